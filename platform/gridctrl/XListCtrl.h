// The grid control of the fence dialogs: a list in report view whose cells
// can be check boxes, drop-down lists, time (calendar) cells and edit fields,
// in a native child window that a host window places in a layout. It holds
// what its callers set; the window paints it with cairo when the display
// back end paints (the GTK back end) and headless only holds it, so tests
// read and change the cells through this interface or click and type into
// the window through the window layer's input path.
//
// Input: a click toggles a check box, opens a cell's drop-down list or
// starts editing an edit or time cell (a native entry over the cell where the
// back end has one, else the window takes the typed characters; Return
// keeps, Esc drops, a click elsewhere keeps); the wheel scrolls (with Shift
// sideways); Up, Down, Page Up and Page Down move the selection; Space
// toggles the selected row's first check box. A double click tells the
// parent window (WM_XLIST_DBLCLK).
//
// Implements: columns with headings, widths and a header image, rows of
// cells by kind, check states, combo lists (sorted on request), time cells
// kept as "hh:mm:ss", full-row selection and grid lines, redraw off while
// filling. Lacks: column resizing by mouse, sorting by header, multiple
// selection, icons in cells.
//
// Threads: UI thread only (the window's thread).
#pragma once

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "gridctrl/ImageList.h"
#include "win/WinTypes.h"

namespace dui {
class INativeEntry;
}

namespace gridctrl {

// To the parent: wParam the control id, lParam the row double-clicked (-1 none).
constexpr UINT WM_XLIST_DBLCLK = WM_USER + 0x640;

// Extended styles.
constexpr DWORD LVS_EX_GRIDLINES = 0x01;
constexpr DWORD LVS_EX_FULLROWSELECT = 0x20;
constexpr int LVCFMT_LEFT = 0;

enum class CellKind { Text, CheckBox, Combo, Calendar, Edit };

struct GridCell {
    std::wstring text;
    CellKind kind = CellKind::Text;
    int checked = 0;    // check box: 1 ticked
    bool enabled = true;
    std::vector<std::wstring> items;  // drop-down list
    int listHeight = 0;
};

struct GridColumn {
    std::wstring heading;
    int width = 80;
    int format = LVCFMT_LEFT;
    int image = -1;  // header image index, -1 none
};

class CXListCtrl {
public:
    static constexpr int kRowHeight = 22;
    static constexpr int kHeaderHeight = 24;
    static constexpr int kScrollBar = 12;

    CXListCtrl();
    ~CXListCtrl();
    CXListCtrl(const CXListCtrl&) = delete;
    CXListCtrl& operator=(const CXListCtrl&) = delete;

    // A child window of `parent` over `rect` with control id `id`; false on failure.
    bool Create(DWORD style, const RECT& rect, HWND parent, UINT id);
    HWND GetSafeHwnd() const { return m_hWnd; }
    UINT GetDlgCtrlID() const { return m_id; }

    // Columns.
    int InsertColumn(int column, const std::wstring& heading, int format = LVCFMT_LEFT, int width = 80);
    int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
    bool SetColumnWidth(int column, int width);
    int GetColumnWidth(int column) const;
    std::wstring GetColumnHeading(int column) const;
    // The header's images (shared) and the image a column's heading shows.
    void SetHeaderImageList(std::shared_ptr<ImageList> images);
    const ImageList* GetHeaderImageList() const { return m_headerImages.get(); }
    bool SetHeaderImage(int column, int image);
    int GetHeaderImage(int column) const;

    // Rows and cells.
    int InsertItem(int row, const std::wstring& text);
    bool DeleteItem(int row);
    bool DeleteAllItems();
    int GetItemCount() const { return static_cast<int>(m_rows.size()); }
    bool SetItemText(int row, int column, const std::wstring& text);
    std::wstring GetItemText(int row, int column) const;
    bool SetCheckbox(int row, int column, int state);
    bool SetComboBox(int row, int column, bool enable, const std::vector<std::wstring>* items, int listHeight,
                     int preselected, bool sort);
    bool SetCalendar(int row, int column);
    bool SetEdit(int row, int column, bool enable = true);
    // -1 for a cell that does not exist; 0 or 1 otherwise.
    int GetItemCheckedState(int row, int column) const;
    bool SetItemCheckedState(int row, int column, int state);
    // Null for a cell that does not exist.
    const GridCell* GetCell(int row, int column) const;

    // Selection, view and style.
    void SetExtendedStyle(DWORD style);
    DWORD GetExtendedStyle() const { return m_exStyle; }
    bool SetSelectedRow(int row);
    int GetSelectedRow() const { return m_selected; }
    // While off, changes do not repaint; on again repaints once.
    void SetRedraw(bool redraw);
    int GetTopIndex() const { return m_top; }
    void EnsureVisible(int row);
    // The cell's rectangle in client coordinates (scrolled), false when the
    // cell does not exist or lies outside the rows' area.
    bool GetCellRect(int row, int column, RECT& rect) const;
    // Open drop-down list and the cell being edited, for tests and painting.
    bool IsDropListOpen() const { return m_drop.row >= 0; }
    bool IsEditing() const { return m_edit.row >= 0; }
    // The drop-down list's item rectangle (client coordinates).
    bool GetDropItemRect(int index, RECT& rect) const;

    // Draws the grid into `cr` at (0, 0) with the given size.
    void Paint(cairo_t* cr, int width, int height) const;

private:
    struct Row {
        std::vector<GridCell> cells;
    };
    struct Editor {
        int row = -1, column = -1;
        std::wstring text;
        std::unique_ptr<dui::INativeEntry> entry;
    };
    struct DropList {
        int row = -1, column = -1;
        int hot = -1;
    };

    static LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
    GridCell* Cell(int row, int column);
    void Invalidate();
    int VisibleRows() const;
    int ContentWidth() const;
    RECT RowsArea() const;
    void ScrollTo(int top, int left);
    // Row and column under a client point; false outside the cells.
    bool HitCell(POINT pt, int& row, int& column) const;
    void OnLButtonDown(POINT pt);
    void OnKeyDown(UINT vk);
    void OnChar(wchar_t c);
    void OpenDropList(int row, int column);
    void BeginEdit(int row, int column);
    // Keeps (commit) or drops the edited text; a time cell keeps only a valid time.
    void EndEdit(bool commit);
    void PaintCell(cairo_t* cr, const GridCell& cell, const RECT& rc, bool selected) const;
    void PaintDropList(cairo_t* cr) const;

    HWND m_hWnd = nullptr;
    UINT m_id = 0;
    std::vector<GridColumn> m_columns;
    std::vector<Row> m_rows;
    std::shared_ptr<ImageList> m_headerImages;
    DWORD m_exStyle = 0;
    int m_selected = 0;
    int m_top = 0;   // first visible row
    int m_left = 0;  // horizontal scroll in pixels
    bool m_redraw = true;
    Editor m_edit;
    DropList m_drop;
};

// A time cell's text as "hh:mm:ss", or empty when `text` is no time of day.
std::wstring NormaliseTimeText(const std::wstring& text);

}  // namespace gridctrl
