/*
 * Keeps a table of typed cells and turns window messages into changes of it, asking for a repaint
 * as it goes. Messages reach the object through a pointer stored in the window; a click is tried
 * against an open drop-down list first, then the scroll bars, then the cells. Hit testing and cell
 * rectangles use the same scroll offsets and column widths, so they agree. At most one edit and
 * one drop-down list are open, and a row of -1 marks either as closed. Columns must exist before
 * rows can be added.
 */
#include "gridctrl/XListCtrl.h"

#include <algorithm>
#include <cstdio>

#include "dui/CairoRender.h"
#include "dui/NativeEntry.h"
#include "dui/UIRender.h"
#include "win/WinMessages.h"
#include "win/Window.h"

namespace gridctrl {
namespace {

constexpr wchar_t kClassName[] = L"NorvaneXListCtrl";
constexpr int kWheelRows = 3;

}  // namespace

std::wstring NormaliseTimeText(const std::wstring& text) {
    int h = -1, m = -1, s = -1;
    wchar_t extra = 0;
    // The extra %lc catches trailing text. "7:05:09" converts three fields and becomes "07:05:09";
    // "7:05:09x" converts four and "7:05" only two, so both give an empty result.
    if (std::swscanf(text.c_str(), L"%d:%d:%d%lc", &h, &m, &s, &extra) != 3) return {};
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return {};
    wchar_t out[16];
    std::swprintf(out, 16, L"%02d:%02d:%02d", h, m, s);
    return out;
}

CXListCtrl::CXListCtrl() = default;

CXListCtrl::~CXListCtrl() {
    // The entry goes while its parent window still exists. The stored pointer is then cleared so
    // that messages sent during destruction take the default path and not this half-destroyed
    // object. The IsWindow test covers a window that has already gone.
    m_edit.entry.reset();
    if (m_hWnd && win::IsWindow(m_hWnd)) {
        win::SetWindowLongPtr(m_hWnd, GWLP_USERDATA, 0);
        win::DestroyWindow(m_hWnd);
    }
}

bool CXListCtrl::Create(DWORD style, const RECT& rc, HWND parent, UINT id) {
    // A control that already has a window refuses a second one. The class needs CS_DBLCLKS,
    // without which double clicks would arrive as plain button presses.
    if (!win::EnsureClass(kClassName, &CXListCtrl::WndProc, CS_DBLCLKS) || m_hWnd) return false;
    m_hWnd = win::CreateWindowEx(0, kClassName, L"", style | WS_CHILD, rc.left, rc.top, rc.right - rc.left,
                                 rc.bottom - rc.top, parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                                 nullptr, nullptr);
    if (!m_hWnd) return false;
    m_id = id;
    // The pointer is stored only after creation, so messages sent while the window is being made
    // get default handling.
    win::SetWindowLongPtr(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    Invalidate();
    return true;
}

// ---- columns --------------------------------------------------------------------

int CXListCtrl::InsertColumn(int column, const std::wstring& heading, int format, int width) {
    if (column < 0) return -1;
    // A position past the end appends; the return value tells the caller where the column really
    // went.
    column = std::min(column, GetColumnCount());
    m_columns.insert(m_columns.begin() + column, GridColumn{heading, width < 0 ? 80 : width, format, -1});
    // Each row gets a blank cell at the same position. This keeps one cell per column in every
    // row, which Cell relies on when it indexes without looking at the row's own size.
    for (Row& r : m_rows) r.cells.insert(r.cells.begin() + column, GridCell{});
    Invalidate();
    return column;
}

bool CXListCtrl::SetColumnWidth(int column, int width) {
    if (column < 0 || column >= GetColumnCount() || width < 0) return false;
    m_columns[static_cast<size_t>(column)].width = width;
    Invalidate();
    return true;
}

int CXListCtrl::GetColumnWidth(int column) const {
    return column >= 0 && column < GetColumnCount() ? m_columns[static_cast<size_t>(column)].width : 0;
}

std::wstring CXListCtrl::GetColumnHeading(int column) const {
    return column >= 0 && column < GetColumnCount() ? m_columns[static_cast<size_t>(column)].heading : std::wstring();
}

void CXListCtrl::SetHeaderImageList(std::shared_ptr<ImageList> images) {
    m_headerImages = std::move(images);
    Invalidate();
}

bool CXListCtrl::SetHeaderImage(int column, int image) {
    if (column < 0 || column >= GetColumnCount()) return false;
    m_columns[static_cast<size_t>(column)].image = image;
    Invalidate();
    return true;
}

int CXListCtrl::GetHeaderImage(int column) const {
    return column >= 0 && column < GetColumnCount() ? m_columns[static_cast<size_t>(column)].image : -1;
}

// ---- rows and cells ---------------------------------------------------------------

GridCell* CXListCtrl::Cell(int row, int column) {
    if (row < 0 || row >= GetItemCount() || column < 0 || column >= GetColumnCount()) return nullptr;
    return &m_rows[static_cast<size_t>(row)].cells[static_cast<size_t>(column)];
}

// The cast only lets the const getter share the lookup; Cell itself changes nothing.
const GridCell* CXListCtrl::GetCell(int row, int column) const { return const_cast<CXListCtrl*>(this)->Cell(row, column); }

int CXListCtrl::InsertItem(int row, const std::wstring& text) {
    // The text goes into column 0, so a grid without columns cannot take a row.
    if (row < 0 || GetColumnCount() == 0) return -1;
    row = std::min(row, GetItemCount());
    Row r;
    r.cells.resize(m_columns.size());
    r.cells[0].text = text;
    m_rows.insert(m_rows.begin() + row, std::move(r));
    Invalidate();
    return row;
}

bool CXListCtrl::DeleteItem(int row) {
    if (row < 0 || row >= GetItemCount()) return false;
    // An edit or list on this row is closed before the erase, because both find their cell by row
    // number. Those further down move up with their rows: an edit in row 5 is in row 4 after row 2
    // is deleted.
    if (m_edit.row == row) EndEdit(false);
    if (m_drop.row == row) m_drop = DropList{};
    m_rows.erase(m_rows.begin() + row);
    if (m_edit.row > row) --m_edit.row;
    if (m_drop.row > row) --m_drop.row;
    // Clamps the old position again for the shorter list. With 20 rows, 10 visible and the top at
    // 10, one deletion brings the top to 9.
    ScrollTo(m_top, m_left);
    Invalidate();
    return true;
}

bool CXListCtrl::DeleteAllItems() {
    EndEdit(false);
    m_drop = DropList{};
    m_rows.clear();
    // The sideways scroll position stays, because the columns and their total width have not
    // changed.
    m_top = 0;
    Invalidate();
    return true;
}

bool CXListCtrl::SetItemText(int row, int column, const std::wstring& text) {
    GridCell* c = Cell(row, column);
    if (!c) return false;
    c->text = text;
    Invalidate();
    return true;
}

std::wstring CXListCtrl::GetItemText(int row, int column) const {
    const GridCell* c = GetCell(row, column);
    return c ? c->text : std::wstring();
}

// Changes the kind and the tick but leaves the text, which is drawn to the right of the box.
bool CXListCtrl::SetCheckbox(int row, int column, int state) {
    GridCell* c = Cell(row, column);
    if (!c) return false;
    c->kind = CellKind::CheckBox;
    c->checked = state ? 1 : 0;
    Invalidate();
    return true;
}

bool CXListCtrl::SetComboBox(int row, int column, bool enable, const std::vector<std::wstring>* items, int listHeight,
                             int preselected, bool sort) {
    GridCell* c = Cell(row, column);
    if (!c || !items) return false;
    c->kind = CellKind::Combo;
    c->enabled = enable;
    c->items = *items;
    if (sort) std::sort(c->items.begin(), c->items.end());
    c->listHeight = listHeight;
    // The index refers to the caller's order, not the sorted one. With items "b", "a", preselected
    // 0 and sorting on, the list shows "a", "b" and the cell shows "b". An index out of range
    // leaves the cell's text as it was.
    if (preselected >= 0 && preselected < static_cast<int>(items->size()))
        c->text = (*items)[static_cast<size_t>(preselected)];
    Invalidate();
    return true;
}

bool CXListCtrl::SetCalendar(int row, int column) {
    GridCell* c = Cell(row, column);
    if (!c) return false;
    c->kind = CellKind::Calendar;
    Invalidate();
    return true;
}

bool CXListCtrl::SetEdit(int row, int column, bool enable) {
    GridCell* c = Cell(row, column);
    if (!c) return false;
    c->kind = CellKind::Edit;
    c->enabled = enable;
    Invalidate();
    return true;
}

// Reads the state whatever the cell's kind, so a cell that was never ticked answers 0.
int CXListCtrl::GetItemCheckedState(int row, int column) const {
    const GridCell* c = GetCell(row, column);
    return c ? c->checked : -1;
}

bool CXListCtrl::SetItemCheckedState(int row, int column, int state) {
    GridCell* c = Cell(row, column);
    if (!c) return false;
    c->checked = state ? 1 : 0;
    Invalidate();
    return true;
}

// ---- view -----------------------------------------------------------------------------

void CXListCtrl::SetExtendedStyle(DWORD style) {
    m_exStyle = style;
    Invalidate();
}

bool CXListCtrl::SetSelectedRow(int row) {
    // Row 0 is accepted even in an empty grid, where it is also the initial selection.
    if (row < 0 || (row >= GetItemCount() && row != 0)) return false;
    m_selected = row;
    Invalidate();
    return true;
}

void CXListCtrl::SetRedraw(bool redraw) {
    m_redraw = redraw;
    // Requests made while redrawing was off were dropped, so one repaint of the whole window
    // catches up with all of them.
    if (redraw) Invalidate();
}

void CXListCtrl::Invalidate() {
    if (m_redraw && m_hWnd) win::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// The client area less the header and the two scroll bars. A client of 400 x 300 gives 0 to 388
// across and 24 to 288 down. Without a window the extents come out negative, which VisibleRows and
// ScrollTo absorb by clamping.
RECT CXListCtrl::RowsArea() const {
    RECT rc{};
    if (m_hWnd) win::GetClientRect(m_hWnd, &rc);
    rc.top += kHeaderHeight;
    rc.right -= kScrollBar;
    rc.bottom -= kScrollBar;
    return rc;
}

int CXListCtrl::VisibleRows() const {
    const RECT rc = RowsArea();
    // Counts whole rows only: a height of 264 or 270 gives 12. The minimum of 1 keeps paging
    // moving in a tiny window.
    return std::max<int>(1, static_cast<int>(rc.bottom - rc.top) / kRowHeight);
}

int CXListCtrl::ContentWidth() const {
    int w = 0;
    for (const GridColumn& c : m_columns) w += c.width;
    return w;
}

void CXListCtrl::ScrollTo(int top, int left) {
    const RECT rc = RowsArea();
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow. With 30 rows and 12 visible the top can reach 18.
    m_top = std::clamp(top, 0, std::max(0, GetItemCount() - VisibleRows()));
    m_left = std::clamp(left, 0, std::max(0, ContentWidth() - static_cast<int>(rc.right - rc.left)));
    Invalidate();
}

// Scrolls no further than needed. With 12 visible rows and the top at 0, asking for row 20 moves
// the top to 9, which makes row 20 the last whole row.
void CXListCtrl::EnsureVisible(int row) {
    if (row < m_top) ScrollTo(row, m_left);
    else if (row >= m_top + VisibleRows()) ScrollTo(row - VisibleRows() + 1, m_left);
}

bool CXListCtrl::GetCellRect(int row, int column, RECT& rect) const {
    // Only the vertical position is tested. A cell scrolled out sideways still gets a rectangle,
    // whose left edge may be negative.
    if (!GetCell(row, column) || row < m_top || row >= m_top + VisibleRows()) return false;
    const RECT area = RowsArea();
    int x = static_cast<int>(area.left) - m_left;
    for (int c = 0; c < column; ++c) x += m_columns[static_cast<size_t>(c)].width;
    rect.left = x;
    rect.right = x + m_columns[static_cast<size_t>(column)].width;
    rect.top = area.top + (row - m_top) * kRowHeight;
    rect.bottom = rect.top + kRowHeight;
    return true;
}

bool CXListCtrl::HitCell(POINT pt, int& row, int& column) const {
    const RECT area = RowsArea();
    if (!win::PtInRect(&area, pt)) return false;
    row = m_top + static_cast<int>(pt.y - area.top) / kRowHeight;
    if (row >= GetItemCount()) return false;
    int x = static_cast<int>(area.left) - m_left;
    // The output parameter doubles as the loop counter, so both outputs may be written even on a
    // miss and callers must test the result. With widths 80 and 100 and a scroll of 30, the right
    // edges are 50 and 150, and a point at 60 falls in column 1.
    for (column = 0; column < GetColumnCount(); ++column) {
        x += m_columns[static_cast<size_t>(column)].width;
        if (pt.x < x) return true;
    }
    return false;
}

bool CXListCtrl::GetDropItemRect(int index, RECT& rect) const {
    const GridCell* c = GetCell(m_drop.row, m_drop.column);
    RECT cell{};
    if (!c || index < 0 || index >= static_cast<int>(c->items.size()) ||
        !GetCellRect(m_drop.row, m_drop.column, cell))
        return false;
    rect = cell;
    // Items hang below the cell, one row height each. Under a cell that ends at 46, item 2 spans
    // 90 to 112.
    rect.top = cell.bottom + index * kRowHeight;
    rect.bottom = rect.top + kRowHeight;
    return true;
}

// ---- input ------------------------------------------------------------------------------

LRESULT CXListCtrl::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Null before Create has stored the pointer and after the destructor has cleared it.
    auto* self = reinterpret_cast<CXListCtrl*>(win::GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (self) return self->Handle(msg, wParam, lParam);
    return win::DefWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT CXListCtrl::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Decoded for each message, but only the two mouse button cases use it.
    const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (msg) {
    case WM_ERASEBKGND:
        return TRUE;  // the grid covers its whole window
    case WM_PAINT:
        dui::PaintNativeWindow(m_hWnd, [this](dui::IRenderEngine& engine, const RECT& client) {
            // Headless there is no engine: the grid is only held.
            if (auto* cairoEngine = dynamic_cast<dui::CairoRenderEngine*>(&engine)) {
                cairo_t* cr = cairoEngine->Context();
                cairo_save(cr);
                Paint(cr, client.right - client.left, client.bottom - client.top);
                cairo_restore(cr);
            }
        });
        return 0;
    case WM_SIZE:
        // A new size changes how many rows and how much width fit, so the current position has to
        // be clamped again.
        ScrollTo(m_top, m_left);
        return 0;
    case WM_LBUTTONDOWN:
        win::SetFocus(m_hWnd);
        OnLButtonDown(pt);
        return 0;
    case WM_LBUTTONDBLCLK: {
        int row = -1, column = -1;
        // HitCell may have set the row before it missed on the column, so the row is put back to
        // -1 for the parent.
        if (!HitCell(pt, row, column)) row = -1;
        win::SendMessage(win::GetParent(m_hWnd), WM_XLIST_DBLCLK, m_id, row);
        return 0;
    }
    case WM_MOUSEWHEEL: {
        // One wheel notch is 120 and smaller movements divide to 0. A delta of -120 scrolls three
        // rows down, or 66 pixels to the right with Shift.
        const int notches = GET_WHEEL_DELTA_WPARAM(wParam) / 120;
        if (LOWORD(wParam) & MK_SHIFT) ScrollTo(m_top, m_left - notches * 3 * kRowHeight);
        else ScrollTo(m_top - notches * kWheelRows, m_left);
        return 0;
    }
    case WM_KEYDOWN:
        OnKeyDown(static_cast<UINT>(wParam));
        return 0;
    case WM_CHAR:
        OnChar(static_cast<wchar_t>(wParam));
        return 0;
    case WM_KILLFOCUS:
        // Focus that moves to the cell's own entry keeps the edit open.
        if (!m_edit.entry) EndEdit(true);
        return 0;
    default:
        return win::DefWindowProc(m_hWnd, msg, wParam, lParam);
    }
}

void CXListCtrl::OnLButtonDown(POINT pt) {
    // An open list takes the click whether or not it hits an item. Returning here keeps the cell
    // beneath the list from being toggled or opened by the same click.
    if (m_drop.row >= 0) {
        GridCell* c = Cell(m_drop.row, m_drop.column);
        for (int i = 0; c && i < static_cast<int>(c->items.size()); ++i) {
            RECT item{};
            if (GetDropItemRect(i, item) && win::PtInRect(&item, pt)) {
                c->text = c->items[static_cast<size_t>(i)];
                break;
            }
        }
        m_drop = DropList{};
        Invalidate();
        return;
    }
    // The edit ends before scrolling is considered, so a native entry is not left behind at the
    // place its cell has scrolled away from.
    if (m_edit.row >= 0) EndEdit(true);
    const RECT area = RowsArea();
    if (pt.x >= area.right && pt.y >= area.top && pt.y < area.bottom) {  // vertical scroll bar: a page
        const int page = VisibleRows();
        // A click above the middle of the track goes back a page, one below it goes forward.
        // ScrollTo handles any overshoot.
        ScrollTo(m_top + (pt.y < (area.top + area.bottom) / 2 ? -page : page), m_left);
        return;
    }
    if (pt.y >= area.bottom && pt.x < area.right) {  // horizontal scroll bar
        const int page = static_cast<int>(area.right - area.left);
        ScrollTo(m_top, m_left + (pt.x < (area.left + area.right) / 2 ? -page : page));
        return;
    }
    int row = -1, column = -1;
    if (!HitCell(pt, row, column)) return;
    m_selected = row;
    // HitCell has checked both indexes against the current rows and columns, so the lookup cannot
    // give null here.
    GridCell& c = *Cell(row, column);
    switch (c.kind) {
    case CellKind::CheckBox: c.checked = c.checked ? 0 : 1; break;
    case CellKind::Combo:
        if (c.enabled) OpenDropList(row, column);
        break;
    case CellKind::Calendar:
    case CellKind::Edit:
        if (c.enabled) BeginEdit(row, column);
        break;
    default: break;
    }
    Invalidate();
}

void CXListCtrl::OnKeyDown(UINT vk) {
    // A running edit takes the keys first and an open list next, so arrow keys move the selection
    // only when neither is active.
    if (m_edit.row >= 0) {
        if (vk == VK_RETURN) EndEdit(true);
        else if (vk == VK_ESCAPE) EndEdit(false);
        return;
    }
    if (m_drop.row >= 0) {
        if (vk == VK_ESCAPE) m_drop = DropList{};
        Invalidate();
        return;
    }
    const int count = GetItemCount();
    if (count == 0) return;
    int next = m_selected;
    switch (vk) {
    case VK_UP: next -= 1; break;
    case VK_DOWN: next += 1; break;
    case VK_PRIOR: next -= VisibleRows(); break;
    case VK_NEXT: next += VisibleRows(); break;
    case VK_HOME: next = 0; break;
    case VK_END: next = count - 1; break;
    case VK_SPACE:
        // Deleting rows does not adjust the selection, which may therefore lie past the end and is
        // clamped before it is used as an index.
        for (GridCell& c : m_rows[static_cast<size_t>(std::clamp(m_selected, 0, count - 1))].cells) {
            if (c.kind != CellKind::CheckBox) continue;
            c.checked = c.checked ? 0 : 1;
            break;
        }
        Invalidate();
        return;
    default: return;
    }
    // Moves are computed freely and clamped once: Page Up from row 2 with 12 visible rows gives
    // -10 and ends at row 0.
    m_selected = std::clamp(next, 0, count - 1);
    EnsureVisible(m_selected);
    Invalidate();
}

void CXListCtrl::OnChar(wchar_t c) {
    // Serves only edits that run without a native entry, since an entry keeps its own text.
    if (m_edit.row < 0 || m_edit.entry) return;
    if (c == L'\b') {
        if (!m_edit.text.empty()) m_edit.text.pop_back();
    } else if (c >= 32 && c != 127) {
        const GridCell* cell = GetCell(m_edit.row, m_edit.column);
        // Limits typing in a time cell to digits and colons; whether they form a time is decided
        // in EndEdit.
        if (cell && cell->kind == CellKind::Calendar && !((c >= L'0' && c <= L'9') || c == L':')) return;
        m_edit.text.push_back(c);
    }
    Invalidate();
}

void CXListCtrl::OpenDropList(int row, int column) {
    m_drop = DropList{row, column, -1};
    Invalidate();
}

void CXListCtrl::BeginEdit(int row, int column) {
    // Finishes an edit elsewhere first, and before the cell is read, so that its new text is
    // already stored.
    EndEdit(true);
    const GridCell* c = GetCell(row, column);
    if (!c) return;
    m_edit.row = row;
    m_edit.column = column;
    m_edit.text = c->text;
    RECT rc{};
    // With no visible rectangle there is no place for an entry, and the edit stays open on the
    // window's own typed characters.
    if (!GetCellRect(row, column, rc)) return;
    dui::NativeEntryCallbacks callbacks;
    callbacks.onChanged = [this](const std::wstring& text) { m_edit.text = text; };
    // The entry's callbacks may end the edit (and so destroy the entry) at once.
    callbacks.onCommit = [this](const std::wstring& text) {
        // Once the edit has ended the row is -1, so a commit reported again changes nothing.
        if (m_edit.row < 0) return;
        m_edit.text = text;
        EndEdit(true);
    };
    callbacks.onEscape = [this] { EndEdit(false); };
    m_edit.entry = dui::CreateNativeEntry(m_hWnd, rc, std::move(callbacks));
    if (m_edit.entry) {
        m_edit.entry->SetText(m_edit.text);
        m_edit.entry->SelectAll();
        m_edit.entry->Focus();
    }
}

void CXListCtrl::EndEdit(bool commit) {
    if (m_edit.row < 0) return;
    // Taken out first: destroying the entry may call back into this edit.
    std::unique_ptr<dui::INativeEntry> entry = std::move(m_edit.entry);
    // The entry's current text takes precedence over what the change callback last stored.
    if (entry) m_edit.text = entry->GetText();
    GridCell* c = Cell(m_edit.row, m_edit.column);
    if (commit && c) {
        if (c->kind == CellKind::Calendar) {
            const std::wstring time = NormaliseTimeText(m_edit.text);
            // An invalid time such as "25:00:00" leaves the cell's earlier text in place.
            if (!time.empty()) c->text = time;
        } else {
            c->text = m_edit.text;
        }
    }
    // Marked closed before the entry is destroyed below, so a commit or escape raised by that
    // destruction finds a row of -1 and returns.
    m_edit.row = m_edit.column = -1;
    m_edit.text.clear();
    Invalidate();
    entry.reset();
}

}  // namespace gridctrl
