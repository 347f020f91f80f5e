/*
 * Keeps a grid of on/off cells, draws it and lets the mouse toggle them. Cell size is the client
 * size divided by the column and row counts, and drawing and hit testing share it. A press on a
 * data cell starts a selection, moves only update the band that Render draws, and the release
 * toggles one cell or the whole rectangle. Row 0 and column 0 hold captions and are never toggled.
 * The counts must be set before Create, which uses them to round the window's size.
 */
#include "devconfig/Linkage.h"

#include <algorithm>

#include "dui/UIRender.h"
#include "win/Window.h"

namespace {

constexpr wchar_t kClassName[] = L"NorvaneLinkage";
constexpr DWORD kWhite = 0xFFFFFFFF;
constexpr DWORD kCaptionFill = 0xFFD2D9DD;
constexpr DWORD kGridColor = 0xFF646464;
constexpr DWORD kOnFill = 0xFF00C800;
constexpr DWORD kTextColor = 0xFF000000;
constexpr DWORD kBandColor = 0xFF3C3C3C;

}  // namespace

// Clamping keeps each later index within the caption and cell arrays. A count of 0 gives a cell
// size of 0, for which hit testing finds nothing and Render paints only the background.
void CLinkage::SetColumnCount(int count) { m_columns = std::clamp(count, 0, kMaxColumns); }
void CLinkage::SetRowCount(int count) { m_rows = std::clamp(count, 0, kMaxRows); }
void CLinkage::SetColumnCaption(int column, const std::wstring& text) {
    // Checked against the array size and not the current count, so captions may be set before the
    // counts.
    if (column >= 0 && column < kMaxColumns) m_columnCaptions[static_cast<size_t>(column)] = text;
}
void CLinkage::SetRowCaption(int row, const std::wstring& text) {
    if (row >= 0 && row < kMaxRows) m_rowCaptions[static_cast<size_t>(row)] = text;
}

// Fails if this object already has a window. The object pointer is stored only after creation, so
// messages sent during creation reach WndProc without an object and get default handling.
HWND CLinkage::CreateChild(HWND parent, LPCWSTR name, UINT id) {
    if (!win::EnsureClass(kClassName, &CLinkage::WndProc) || m_hWnd) return nullptr;
    m_hWnd = win::CreateWindowEx(0, kClassName, name, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent,
                                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
    if (m_hWnd) win::SetWindowLongPtr(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return m_hWnd;
}

HWND CLinkage::Create(DWORD style, const RECT& rect, HWND parent, UINT id) {
    if (!CreateChild(parent, L"linkage", id)) return nullptr;
    RECT r = rect;
    // Whole cells only: with 6 columns a width of 605 becomes 605 / 6 * 6 = 600. The test for 0
    // avoids a division by zero.
    if (m_columns > 0) r.right = r.left + (r.right - r.left) / m_columns * m_columns;
    if (m_rows > 0) r.bottom = r.top + (r.bottom - r.top) / m_rows * m_rows;
    // This replaces the style CreateChild used. WS_CHILD is put back in; whether the window is
    // visible is up to the caller's style.
    win::SetWindowLong(m_hWnd, GWL_STYLE, static_cast<LONG>(style | WS_CHILD));
    win::MoveWindow(m_hWnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    return m_hWnd;
}

void CLinkage::Destroy() {
    if (!m_hWnd) return;
    // Detached first, so that messages sent during destruction no longer reach this object, which
    // may be in its destructor.
    win::SetWindowLongPtr(m_hWnd, GWLP_USERDATA, 0);
    win::DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
}

void CLinkage::SetCells(const LinkageCells& cells) {
    // A smaller matrix keeps its old values, as the array is laid out for the full size with 10
    // entries per column.
    if (m_columns >= kMaxColumns && m_rows >= kMaxRows) m_cells = cells;
    Redraw();
}

void CLinkage::SetClientSize(int width, int height) {
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
}

// Leaves column and row untouched when it returns false. With cells 20 pixels wide, offsets 1 to
// 18 hit and 0 and 19 are border, the same pixels that Render fills.
bool CLinkage::DataCellAt(POINT pt, int& column, int& row) const {
    const int w = CellWidth(), h = CellHeight();
    if (w <= 0 || h <= 0 || pt.x < 0 || pt.y < 0) return false;
    const int c = pt.x / w, r = pt.y / h;
    if (c < 1 || c >= m_columns || r < 1 || r >= m_rows) return false;
    // The inner rectangle leaves one pixel on every side.
    const int x = pt.x % w, y = pt.y % h;
    if (x < 1 || x >= w - 1 || y < 1 || y >= h - 1) return false;
    column = c;
    row = r;
    return true;
}

void CLinkage::OnLButtonDown(POINT pt) {
    int c = 0, r = 0;
    if (!DataCellAt(pt, c, r)) return;
    m_pressed = true;
    m_banding = false;
    m_press = pt;
    m_current = pt;
    // Capture keeps move and release messages coming when the drag leaves the window, so
    // coordinates may then be negative or beyond the client area.
    if (m_hWnd) win::SetCapture(m_hWnd);
}

void CLinkage::OnMouseMove(POINT pt) {
    if (!m_pressed) return;
    m_current = pt;
    // Once the mouse has moved, the band stays on until the release, even if the mouse returns to
    // the press point.
    if (pt.x != m_press.x || pt.y != m_press.y) m_banding = true;
    Redraw();
}

// Needs a cell size above 0 and a count of at least 2, which the caller's hit test of the press
// point ensures. With cells of 20, a release at 60 after a press at 30 gives 60 / 20 = 3, then 2
// because it lies on the starting line. A release at 39 after a press at 70 gives 1, then 2
// because it lies in the last pixel.
int CLinkage::ReleaseIndex(int coordinate, int pressCoordinate, int cellSize, int count) const {
    int index = coordinate < 0 ? -1 : coordinate / cellSize;
    const int offset = coordinate < 0 ? 0 : coordinate % cellSize;
    if (coordinate >= pressCoordinate) {
        // On the line that starts a cell: the cell before it.
        if (coordinate >= 0 && offset == 0) --index;
    } else if (offset == cellSize - 1) {
        // In the right or bottom border moving back: the cell after it.
        ++index;
    }
    return std::clamp(index, 1, count - 1);
}

void CLinkage::OnLButtonUp(POINT pt) {
    if (!m_pressed) return;
    m_pressed = false;
    m_banding = false;
    // Released only if this window still holds the capture, since another window may have taken
    // it.
    if (m_hWnd && win::GetCapture() == m_hWnd) win::ReleaseCapture();
    int pc = 0, pr = 0;
    // Tested again because the cell size may have changed during the drag.
    if (!DataCellAt(m_press, pc, pr)) return;
    if (pt.x == m_press.x && pt.y == m_press.y) {
        int& cell = m_cells[static_cast<size_t>(pc * 10 + pr)];
        cell = cell ? 0 : 1;
        Redraw();
        return;
    }
    int rc = 0, rr = 0;
    // If the release misses a data cell on either axis, both indexes are worked out again by
    // ReleaseIndex.
    if (!DataCellAt(pt, rc, rr)) {
        rc = ReleaseIndex(pt.x, m_press.x, CellWidth(), m_columns);
        rr = ReleaseIndex(pt.y, m_press.y, CellHeight(), m_rows);
    }
    bool changed = false;
    // The drag may go in any direction, hence min and max. Each cell in the rectangle flips by
    // itself, so a mixed area stays mixed; a drag that ends in its first cell flips just that one.
    for (int c = std::min(pc, rc); c <= std::max(pc, rc); ++c) {
        for (int r = std::min(pr, rr); r <= std::max(pr, rr); ++r) {
            int& cell = m_cells[static_cast<size_t>(c * 10 + r)];
            cell = cell ? 0 : 1;
            changed = true;
        }
    }
    if (changed) Redraw();
}

void CLinkage::Render(dui::IRenderEngine& engine) const {
    engine.FillRect(RECT{0, 0, m_width, m_height}, kWhite);
    const int w = CellWidth(), h = CellHeight();
    if (w <= 0 || h <= 0) return;
    for (int c = 0; c < m_columns; ++c) {
        for (int r = 0; r < m_rows; ++r) {
            const RECT inner{c * w + 1, r * h + 1, c * w + w - 1, r * h + h - 1};
            if (r == 0 || c == 0) engine.FillRect(inner, kCaptionFill);
            else if (m_cells[static_cast<size_t>(c * 10 + r)]) engine.FillRect(inner, kOnFill);
        }
    }
    // Lines are drawn after the fills so that they lie on top, with one more line than cells to
    // close the right and bottom edges.
    for (int c = 0; c <= m_columns; ++c) engine.DrawLine(RECT{c * w, 0, c * w, m_rows * h}, 2, kGridColor);
    for (int r = 0; r <= m_rows; ++r) engine.DrawLine(RECT{0, r * h, m_columns * w, r * h}, 2, kGridColor);
    dui::TFontInfo font;
    font.sFontName = L"Tahoma";
    font.iSize = 14;
    const UINT flags = dui::DT_SINGLELINE | dui::DT_CENTER | dui::DT_VCENTER | dui::DT_END_ELLIPSIS | dui::DT_NOPREFIX;
    for (int c = 0; c < m_columns; ++c)
        engine.DrawText(RECT{c * w + 2, 2, (c + 1) * w - 2, h - 2}, m_columnCaptions[static_cast<size_t>(c)],
                        kTextColor, font, flags);
    // Starts at 1 because the corner cell already shows column caption 0.
    for (int r = 1; r < m_rows; ++r)
        engine.DrawText(RECT{2, r * h + 2, w - 2, (r + 1) * h - 2}, m_rowCaptions[static_cast<size_t>(r)],
                        kTextColor, font, flags);
    if (m_pressed && m_banding) {
        const RECT band{std::min(m_press.x, m_current.x), std::min(m_press.y, m_current.y),
                        std::max(m_press.x, m_current.x), std::max(m_press.y, m_current.y)};
        engine.DrawRect(band, 1, kBandColor);
    }
}

void CLinkage::Redraw() {
    if (m_hWnd) win::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CLinkage::OnPaint() {
    RECT update{};
    if (!win::GetUpdateRect(m_hWnd, &update, FALSE)) return;
    // The update rectangle is read before this call empties it. Validating early also means that a
    // failed BeginPaint does not bring WM_PAINT back endlessly.
    win::ValidateRect(m_hWnd, nullptr);
    RECT client{};
    win::GetClientRect(m_hWnd, &client);
    SetClientSize(client.right - client.left, client.bottom - client.top);
    dui::IRenderBackend& backend = dui::GetRenderBackend();
    std::unique_ptr<dui::IRenderEngine> engine = backend.BeginPaint(m_hWnd, nullptr, update);
    if (!engine) return;
    Render(*engine);
    backend.EndPaint(m_hWnd, engine.get());
}

LRESULT CLinkage::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CLinkage*>(win::GetWindowLongPtr(hwnd, GWLP_USERDATA));
    const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (self) {
        switch (msg) {
        // Render fills the whole client area, so erasing first would only cause flicker.
        case WM_ERASEBKGND: return TRUE;
        case WM_PAINT: self->OnPaint(); return 0;
        case WM_SIZE:
            self->SetClientSize(LOWORD(lParam), HIWORD(lParam));
            self->Redraw();
            return 0;
        case WM_LBUTTONDOWN: {
            RECT client{};
            // The size is read afresh, since a WM_SIZE sent during creation did not reach the
            // object and the hit test needs the real size.
            win::GetClientRect(hwnd, &client);
            self->SetClientSize(client.right - client.left, client.bottom - client.top);
            self->OnLButtonDown(pt);
            return 0;
        }
        case WM_MOUSEMOVE: self->OnMouseMove(pt); return 0;
        case WM_LBUTTONUP: self->OnLButtonUp(pt); return 0;
        default: break;
        }
    }
    return win::DefWindowProc(hwnd, msg, wParam, lParam);
}
