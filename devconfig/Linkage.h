// CLinkage: the rule matrix of the alarm-linkage page: a child window with a
// caption row, a caption column and data cells that a click or a dragged
// rectangle toggles. It holds the cell values; the page sets them for the
// clicked vehicle and reads them when it saves. It sends nothing to its
// parent.
//
// Drawing goes through the UI layer's render back end (cairo in the GTK back
// end); Render draws into any engine, which is how tests look at it.
//
// Threads: UI thread only.
#pragma once

#include <array>
#include <string>

#include "devconfig/AlarmLinkageRules.h"
#include "win/WinTypes.h"

namespace dui {
class IRenderEngine;
}

class CLinkage {
public:
    static constexpr int kMaxColumns = kLinkageColumns;
    static constexpr int kMaxRows = kLinkageRows;

    CLinkage() = default;
    ~CLinkage() { Destroy(); }
    CLinkage(const CLinkage&) = delete;
    CLinkage& operator=(const CLinkage&) = delete;

    // Set before the window is created and not changed later.
    void SetColumnCount(int count);
    void SetRowCount(int count);
    void SetColumnCaption(int column, const std::wstring& text);
    void SetRowCaption(int row, const std::wstring& text);
    int ColumnCount() const { return m_columns; }
    int RowCount() const { return m_rows; }

    // A visible child window of `parent` named `name` with id `id` and an
    // empty rectangle; null on failure.
    HWND CreateChild(HWND parent, LPCWSTR name, UINT id);
    // A window named "linkage" whose right and bottom edges are rounded down
    // to multiples of the column and row counts.
    HWND Create(DWORD style, const RECT& rect, HWND parent, UINT id);
    void Destroy();
    HWND GetHWND() const { return m_hWnd; }

    // Copies the 6 x 10 values when the matrix is that large, then redraws.
    void SetCells(const LinkageCells& cells);
    LinkageCells GetCells() const { return m_cells; }

    // The selection, in client coordinates of a client area of `size`.
    void OnLButtonDown(POINT pt);
    void OnMouseMove(POINT pt);
    void OnLButtonUp(POINT pt);
    // The client size the geometry uses (the window's, kept on WM_SIZE).
    void SetClientSize(int width, int height);

    void Render(dui::IRenderEngine& engine) const;
    // The data cell whose inner rectangle holds `pt`; false for none.
    bool DataCellAt(POINT pt, int& column, int& row) const;
    int CellWidth() const { return m_columns > 0 ? m_width / m_columns : 0; }
    int CellHeight() const { return m_rows > 0 ? m_height / m_rows : 0; }

private:
    static LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void OnPaint();
    void Redraw();
    // The cell index along one axis that a release point outside the data
    // cells stands for, clipped to the data cells.
    int ReleaseIndex(int coordinate, int pressCoordinate, int cellSize, int count) const;

    HWND m_hWnd = nullptr;
    int m_columns = 0, m_rows = 0;
    std::array<std::wstring, kMaxColumns> m_columnCaptions;
    std::array<std::wstring, kMaxRows> m_rowCaptions;
    LinkageCells m_cells{};
    int m_width = 0, m_height = 0;
    bool m_pressed = false;
    bool m_banding = false;
    POINT m_press{}, m_current{};
};
