// Drawing of the grid control with cairo (shapes) and the UI layer's cairo
// engine (texts).
#include <cmath>

#include "dui/CairoRender.h"
#include "dui/UIDefine.h"
#include "gridctrl/XListCtrl.h"

namespace gridctrl {
namespace {

void Rgb(cairo_t* cr, unsigned c) {
    cairo_set_source_rgb(cr, ((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0, (c & 255) / 255.0);
}

void Fill(cairo_t* cr, double x, double y, double w, double h, unsigned c) {
    Rgb(cr, c);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

dui::TFontInfo GridFont() {
    dui::TFontInfo f;
    f.sFontName = L"Sans";
    f.iSize = 12;
    return f;
}

// Insets the text by 4 pixels on the left and 2 on the right, so a rectangle 6 pixels wide or less
// draws nothing. The engine takes colours with alpha, hence the opaque top byte.
void Text(dui::CairoRenderEngine& engine, RECT rc, const std::wstring& text, unsigned colour) {
    rc.left += 4;
    rc.right -= 2;
    if (rc.right <= rc.left) return;
    engine.DrawText(rc, text, 0xFF000000u | colour, GridFont(),
                    dui::DT_LEFT | dui::DT_VCENTER | dui::DT_SINGLELINE | dui::DT_END_ELLIPSIS);
}

// A check box square at (x, y), ticked or not.
void CheckBox(cairo_t* cr, double x, double y, bool on) {
    // The fill covers the 12 x 12 inside of a 14 x 14 box. The outline runs along half pixels so
    // that its 1-pixel stroke fills whole pixels instead of blurring over two.
    Fill(cr, x + 1, y + 1, 12, 12, on ? 0x2C6AAE : 0xFFFFFF);
    Rgb(cr, on ? 0x245A94 : 0x7A8591);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, x + 0.5, y + 0.5, 13, 13);
    cairo_stroke(cr);
    if (!on) return;
    Rgb(cr, 0xFFFFFF);
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, x + 3.5, y + 7);
    cairo_line_to(cr, x + 6, y + 9.5);
    cairo_line_to(cr, x + 10.5, y + 4);
    cairo_stroke(cr);
}

// A small downward arrow ending the cell (drop-down and time cells).
void Arrow(cairo_t* cr, const RECT& rc, unsigned colour) {
    // The arrow spans from 13 to 5 pixels left of the cell's right edge, inside the 16 pixels that
    // PaintCell takes from the text.
    const double cx = rc.right - 9, cy = (rc.top + rc.bottom) / 2.0;
    Rgb(cr, colour);
    cairo_move_to(cr, cx - 4, cy - 2);
    cairo_line_to(cr, cx + 4, cy - 2);
    cairo_line_to(cr, cx, cy + 3);
    cairo_close_path(cr);
    cairo_fill(cr);
}

}  // namespace

void CXListCtrl::PaintCell(cairo_t* cr, const GridCell& cell, const RECT& rc, bool selected) const {
    dui::CairoRenderEngine engine(cr);
    // Disabled wins over selected, so a disabled cell stays grey in the selected row.
    const unsigned ink = !cell.enabled ? 0x9AA0A6 : selected ? 0x10325A : 0x1F2329;
    RECT text = rc;
    switch (cell.kind) {
    case CellKind::CheckBox:
        // The 14-pixel box is centred in the 22-pixel row, 4 pixels from the top. It ends 18
        // pixels into the cell, and the text starts at 24: the 20 added here plus the inset of 4
        // in Text.
        CheckBox(cr, rc.left + 4, rc.top + (kRowHeight - 14) / 2.0, cell.checked != 0);
        text.left += 20;
        break;
    case CellKind::Combo:
    case CellKind::Calendar:
        Arrow(cr, rc, cell.enabled ? 0x5C6670 : 0xB8BDC2);
        text.right -= 16;
        break;
    case CellKind::Edit:
        if (cell.enabled) Fill(cr, rc.left + 2, rc.top + 2, rc.right - rc.left - 4, rc.bottom - rc.top - 4, 0xFBFCFD);
        break;
    default: break;
    }
    Text(engine, text, cell.text, ink);
}

void CXListCtrl::PaintDropList(cairo_t* cr) const {
    const GridCell* c = GetCell(m_drop.row, m_drop.column);
    RECT first{};
    // The first item has no rectangle when the owning cell is scrolled out of view vertically, and
    // then nothing of the list is drawn.
    if (!c || c->items.empty() || !GetDropItemRect(0, first)) return;
    const double height = static_cast<double>(c->items.size()) * kRowHeight;
    Fill(cr, first.left, first.top, first.right - first.left, height, 0xFFFFFF);
    Rgb(cr, 0x3C7FC6);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, first.left + 0.5, first.top + 0.5, first.right - first.left - 1, height - 1);
    cairo_stroke(cr);
    dui::CairoRenderEngine engine(cr);
    for (size_t i = 0; i < c->items.size(); ++i) {
        RECT item{};
        if (!GetDropItemRect(static_cast<int>(i), item)) continue;
        // The current choice is found by comparing texts, so equal entries are all highlighted,
        // and none is when the cell's text is not in the list.
        if (c->items[i] == c->text) Fill(cr, item.left + 1, item.top, item.right - item.left - 2, kRowHeight, 0xCFE0F0);
        Text(engine, item, c->items[i], 0x1F2329);
    }
}

// Paints from back to front: background, rows, header, scroll bars, then the drop-down list. The
// layout comes from the window's client area through RowsArea; the size passed in only sets the
// extent of the background and of the header's shading.
void CXListCtrl::Paint(cairo_t* cr, int width, int height) const {
    Fill(cr, 0, 0, width, height, 0xFFFFFF);
    dui::CairoRenderEngine engine(cr);
    const RECT area = RowsArea();

    // Rows, clipped to their area.
    cairo_save(cr);
    cairo_rectangle(cr, area.left, area.top, area.right - area.left, area.bottom - area.top);
    cairo_clip(cr);
    for (int row = m_top; row < GetItemCount() && row < m_top + VisibleRows() + 1; ++row) {
        const bool selected = row == m_selected;
        const double y = area.top + (row - m_top) * kRowHeight;
        if (selected && (m_exStyle & LVS_EX_FULLROWSELECT))
            Fill(cr, area.left, y, area.right - area.left, kRowHeight, 0xDCE9F7);
        for (int column = 0; column < GetColumnCount(); ++column) {
            RECT rc{};
            if (!GetCellRect(row, column, rc)) continue;
            PaintCell(cr, m_rows[static_cast<size_t>(row)].cells[static_cast<size_t>(column)], rc, selected);
            // Without a native entry the grid draws the edit field itself, over the cell just
            // painted. The bar after the text stands for the caret, which is at the end because
            // OnChar only appends and removes there.
            if (m_edit.row == row && m_edit.column == column && !m_edit.entry) {
                Fill(cr, rc.left + 1, rc.top + 1, rc.right - rc.left - 2, kRowHeight - 2, 0xFFFFFF);
                Rgb(cr, 0x3C7FC6);
                cairo_rectangle(cr, rc.left + 0.5, rc.top + 0.5, rc.right - rc.left - 1, kRowHeight - 1);
                cairo_stroke(cr);
                Text(engine, rc, m_edit.text + L"|", 0x1F2329);
            }
        }
        if (m_exStyle & LVS_EX_GRIDLINES) {
            Rgb(cr, 0xE1E5EA);
            cairo_set_line_width(cr, 1);
            // Half a pixel above the row's lower edge, so the line fills exactly its last pixel
            // row: for a row from 24 to 46 that is pixel row 45.
            cairo_move_to(cr, area.left, y + kRowHeight - 0.5);
            cairo_line_to(cr, area.right, y + kRowHeight - 0.5);
            cairo_stroke(cr);
        }
    }
    if (m_exStyle & LVS_EX_GRIDLINES) {
        // Starts from the same scrolled origin as GetCellRect, so the lines meet the cells' right
        // edges. Lines longer than the area are cut by the clip, and all are stroked as one path.
        double x = area.left - m_left;
        Rgb(cr, 0xE1E5EA);
        for (const GridColumn& c : m_columns) {
            x += c.width;
            cairo_move_to(cr, x - 0.5, area.top);
            cairo_line_to(cr, x - 0.5, area.top + (GetItemCount() - m_top) * kRowHeight);
        }
        cairo_stroke(cr);
    }
    cairo_restore(cr);

    // Header.
    cairo_save(cr);
    // Clipped at the right edge of the rows, so a wide heading cannot run into the corner above
    // the vertical scroll bar.
    cairo_rectangle(cr, 0, 0, area.right, kHeaderHeight);
    cairo_clip(cr);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, kHeaderHeight);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.98, 0.98, 0.99);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.89, 0.91, 0.93);
    cairo_set_source(cr, g);
    cairo_rectangle(cr, 0, 0, width, kHeaderHeight);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    // The header moves sideways with the cells but stays put when rows scroll.
    double x = -m_left;
    for (const GridColumn& c : m_columns) {
        RECT rc{static_cast<LONG>(x), 0, static_cast<LONG>(x + c.width), kHeaderHeight};
        // Image answers null for an index out of range, so a column with image -1 needs no test of
        // its own.
        if (cairo_surface_t* image = m_headerImages ? m_headerImages->Image(c.image) : nullptr) {
            cairo_set_source_surface(cr, image, x + 3, (kHeaderHeight - m_headerImages->Height()) / 2.0);
            cairo_paint(cr);
            // Moves the heading clear of the image. An image 16 wide covers 3 to 19 from the
            // column's left edge, and the text starts at 24 once Text has added its inset.
            rc.left += m_headerImages->Width() + 4;
        }
        Text(engine, rc, c.heading, 0x2B3036);
        Rgb(cr, 0xB9C0C8);
        cairo_set_line_width(cr, 1);
        cairo_move_to(cr, x + c.width - 0.5, 3);
        cairo_line_to(cr, x + c.width - 0.5, kHeaderHeight - 3);
        cairo_stroke(cr);
        x += c.width;
    }
    cairo_restore(cr);

    // Scroll bars: tracks with thumbs in proportion.
    Fill(cr, area.right, area.top, kScrollBar, area.bottom - area.top, 0xF0F2F4);
    Fill(cr, area.left, area.bottom, area.right - area.left, kScrollBar, 0xF0F2F4);
    const int rows = GetItemCount(), visible = VisibleRows();
    if (rows > visible) {
        const double track = area.bottom - area.top;
        // Position and length are the top row's and the visible rows' shares of the total. With 30
        // rows, 12 visible and a track of 264, the thumb is 105.6 long, and at top row 18 it
        // starts at 158.4 and just reaches the end. The minimum of 12 keeps it visible in long
        // lists.
        Fill(cr, area.right + 2, area.top + track * m_top / rows, kScrollBar - 4, std::max(12.0, track * visible / rows),
             0xB4BCC5);
    }
    const int content = ContentWidth(), shown = static_cast<int>(area.right - area.left);
    if (content > shown) {
        const double track = shown;
        // The same proportions sideways, in pixels of column width instead of rows.
        Fill(cr, area.left + track * m_left / content, area.bottom + 2, std::max(12.0, track * shown / content),
             kScrollBar - 4, 0xB4BCC5);
    }
    // Drawn last and outside the clips above, so the list can lie over rows and scroll bars.
    PaintDropList(cr);
}

}  // namespace gridctrl
