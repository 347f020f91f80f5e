/*
 * Keeps the time range, the rows of segments and the two cursors, and converts between seconds and
 * pixels for painting and mouse input. Times set by a caller become pixels, and mouse pixels
 * become times; while a window exists, the cursor getters and Paint go by the pixel. Redraw runs
 * Layout and invalidates the window, and the WM_PAINT that follows reaches Paint, which stores the
 * label rectangles that the next OnLButtonDown tests. Set the range before the cursors and
 * segments, because both are checked against it when they are added or moved.
 */
#include "playback/TimelineWnd.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdio>

#include "dui/CairoRender.h"
#include "dui/UIRender.h"
#include "playback/PlayBackTexts.h"
#include "shell/SystemDep.h"
#include "win/CodePage.h"
#include "win/Window.h"

namespace {

constexpr wchar_t kDrawTimelineClass[] = L"playback_drawtimelinewnd";
constexpr int kOrigin = 20;     // the row numbers' strip
constexpr int kRowsTop = 24;
constexpr int kBottomGap = 20;
// Sent to the parent window by OnLButtonDblClk; the parent has to handle the same number.
constexpr UINT kMsgDblClk = 2026;

// The lowest byte is red: 0x00D8FF is red 255, green 216, blue 0.
void SetColour(cairo_t* cr, std::uint32_t bgr) {
    cairo_set_source_rgb(cr, (bgr & 0xFF) / 255.0, ((bgr >> 8) & 0xFF) / 255.0, ((bgr >> 16) & 0xFF) / 255.0);
}

// The text's size and, with a context, the text drawn at (x, y).
SIZE Text(cairo_t* cr, const std::wstring& text, double x, double y, bool draw) {
    // The layout and the font description belong to this function and are released on the
    // measuring path as well as the drawing path.
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Sans 8");
    pango_layout_set_font_description(layout, font);
    const std::string utf8 = win::WideToUtf8(text);
    pango_layout_set_text(layout, utf8.c_str(), -1);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    if (draw) {
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, layout);
    }
    pango_font_description_free(font);
    g_object_unref(layout);
    return {w, h};
}

// Uses the colour and line width set last on the context, so callers call SetColour first.
void Line(cairo_t* cr, double x0, double y0, double x1, double y1) {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
}

}  // namespace

CTimelineWnd::CTimelineWnd(TimelineRowFn rowFn, void* user) : m_rowFn(rowFn), m_rowUser(user) {}

CTimelineWnd::~CTimelineWnd() {
    // The window may be gone already, for instance destroyed along with its parent. Clearing the
    // user data first makes WndProc hand the messages of the destruction to the default procedure
    // instead of this dying object.
    if (m_hWnd && win::IsWindow(m_hWnd)) {
        win::SetWindowLongPtr(m_hWnd, GWLP_USERDATA, 0);
        win::DestroyWindow(m_hWnd);
    }
}

bool CTimelineWnd::Create(HWND parent, const RECT& rect, UINT id) {
    // CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive at all. A second call on an object that
    // has its window returns false.
    if (!win::EnsureClass(kDrawTimelineClass, &CTimelineWnd::WndProc, CS_DBLCLKS) || m_hWnd) return false;
    m_hWnd = win::CreateWindowEx(0, kDrawTimelineClass, L"playback_drawtimeline", WS_CHILD | WS_VISIBLE, rect.left, rect.top,
                                 rect.right - rect.left, rect.bottom - rect.top, parent,
                                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
    if (!m_hWnd) return false;
    // Messages sent while the window is being created find no object yet and go to the default
    // procedure.
    win::SetWindowLongPtr(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    CLockerGuard guard(m_lock);
    m_dragFirst = m_dragSecond = false;
    // Without a window CursorX answers 0, so cursor times set earlier get their real pixels only
    // here.
    m_firstX = CursorX(m_firstTime);
    m_secondX = CursorX(m_secondTime);
    return true;
}

RECT CTimelineWnd::Client() {
    RECT r{};
    if (m_hWnd) win::GetClientRect(m_hWnd, &r);
    return r;
}

// The drawable width without the row numbers' strip; it is negative for a client area narrower
// than 20 pixels.
int CTimelineWnd::Width() {
    const RECT r = Client();
    return r.right - r.left - kOrigin;
}

// Pixel of a segment edge, counted from the origin. With a width of 400 and the range 0 to 100, 25
// gives 100, and 150 is held to the range's end and gives 400. A time before the range gives 0,
// and so does every time while there is no window.
std::int32_t CTimelineWnd::TimeToX(std::int32_t t) {
    CLockerGuard guard(m_lock);
    if (t < m_start || !m_hWnd || m_end <= m_start) return 0;
    const double w = Width();
    return static_cast<std::int32_t>(w / (m_end - m_start) * (std::min(t, m_end) - m_start));
}

// Unlike TimeToX this ends at w - 1, so that a cursor at the range's end is still on a visible
// pixel: 399 for a width of 400.
std::int32_t CTimelineWnd::CursorX(std::int32_t t) {
    if (!m_hWnd || m_end <= m_start) return 0;
    const int w = Width();
    if (t <= m_start) return 0;
    if (t >= m_end) return w - 1;
    return static_cast<std::int32_t>(static_cast<double>(w) / (m_end - m_start) * (t - m_start));
}

// The inverse of CursorX: in a width of 400 over 0 to 100, pixel 100 gives 25 and 399 gives 100.
// `stored` is the answer only without a window, when pixels mean nothing. The two edge tests also
// keep the division away from a width of zero or less.
std::int32_t CTimelineWnd::XToTime(std::int32_t x, std::int32_t stored) {
    if (!m_hWnd) return stored;
    const int w = Width();
    if (x <= 0) return m_start;
    if (x >= w - 1) return m_end;
    return static_cast<std::int32_t>(static_cast<double>(x) / w * (m_end - m_start) + m_start);
}

void CTimelineWnd::SetRange(std::int32_t start, std::int32_t end, bool redraw) {
    {
        CLockerGuard guard(m_lock);
        // An empty, reversed or unchanged range is ignored, and then nothing is redrawn either.
        if (!(start < end) || (start == m_start && end == m_end)) return;
        m_start = start;
        m_end = end;
        // Segment pixels depend on the range and are worked out again from the stored times. One
        // now wholly outside gets two equal edges, which Paint skips. The cursors keep their
        // pixels and so read as other times; set them again after a change of range.
        for (auto& row : m_rows)
            for (TimelineSegment& s : row) {
                s.x0 = TimeToX(s.start);
                s.x1 = TimeToX(s.end);
            }
    }
    if (redraw) Redraw();
}

std::int32_t CTimelineWnd::RangeStart() {
    CLockerGuard guard(m_lock);
    return m_start;
}

std::int32_t CTimelineWnd::RangeEnd() {
    CLockerGuard guard(m_lock);
    return m_end;
}

void CTimelineWnd::SetStartCursorTime(std::int32_t t, bool redraw) {
    {
        CLockerGuard guard(m_lock);
        // A time outside the range is dropped without a sign to the caller, and the cursor stays
        // where it was.
        if (t < m_start || t > m_end) return;
        m_firstTime = t;
        m_firstX = CursorX(t);
    }
    if (redraw) Redraw();
}

void CTimelineWnd::SetEndCursorTime(std::int32_t t, bool redraw) {
    {
        CLockerGuard guard(m_lock);
        if (t < m_start || t > m_end) return;
        m_secondTime = t;
        m_secondX = CursorX(t);
    }
    if (redraw) Redraw();
}

std::int32_t CTimelineWnd::GetStartCursorTime() {
    CLockerGuard guard(m_lock);
    // The time comes from the pixel, so it is only as fine as the window: in a width of 400 over 0
    // to 1600, a cursor set to 10 sits at pixel 2 and reads back as 8. Without a window it reads
    // back as 10.
    return XToTime(m_firstX, m_firstTime);
}

std::int32_t CTimelineWnd::GetEndCursorTime() {
    CLockerGuard guard(m_lock);
    return XToTime(m_secondX, m_secondTime);
}

// Rows that remain keep their segments, and those cut off lose them. Clear passes false for `lock`
// because it holds the lock already; other callers without it need the default.
void CTimelineWnd::SetRowCount(int n, bool lock) {
    if (n <= 0 || n > 255) return;
    if (lock) m_lock.Lock();
    m_rows.resize(static_cast<std::size_t>(n));
    m_rowCount = n;
    // Keeps the current row a valid index after the rows shrink.
    if (m_currentRow >= n) m_currentRow = n - 1;
    if (lock) m_lock.Unlock();
}

int CTimelineWnd::GetRowCount() {
    CLockerGuard guard(m_lock);
    return m_rowCount;
}

void CTimelineWnd::AddSegment(int row, std::int32_t start, std::int32_t end, bool redraw) {
    {
        CLockerGuard guard(m_lock);
        // Until a row count has been set there are no rows, and each segment is refused here.
        if (row < 0 || row >= m_rowCount || !(start < end) || start > m_end || end < m_start) return;
        // The clipped times are the ones stored: 90 to 150 in the range 0 to 100 becomes 90 to
        // 100, and widening the range later does not bring the rest back.
        start = std::max(start, m_start);
        end = std::min(end, m_end);
        m_rows[static_cast<std::size_t>(row)].push_back({TimeToX(start), TimeToX(end), start, end, 0x467767});
    }
    if (redraw && m_hWnd) Redraw();
}

// Returns a copy, so the caller can walk it without holding the lock; a row out of range gives an
// empty list.
std::vector<TimelineSegment> CTimelineWnd::Segments(int row) {
    CLockerGuard guard(m_lock);
    return row >= 0 && row < m_rowCount ? m_rows[static_cast<std::size_t>(row)] : std::vector<TimelineSegment>{};
}

// Leaves one empty row and the current row at 0, while range, cursors and mode stay. It
// invalidates the window directly, so the picture is refreshed even while SetRedraw has switched
// Redraw off.
void CTimelineWnd::Clear() {
    {
        CLockerGuard guard(m_lock);
        m_prefix.clear();
        m_rows.clear();
        m_rowCount = 0;
        SetRowCount(1, false);
    }
    if (m_hWnd) win::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CTimelineWnd::SetMode(int mode) {
    CLockerGuard guard(m_lock);
    m_mode = mode;
}

int CTimelineWnd::GetMode() {
    CLockerGuard guard(m_lock);
    return m_mode;
}

int CTimelineWnd::GetCurrentRow() {
    CLockerGuard guard(m_lock);
    return m_currentRow;
}

void CTimelineWnd::SetLabelPrefix(const std::wstring& prefix) {
    CLockerGuard guard(m_lock);
    m_prefix = prefix;
}

std::wstring CTimelineWnd::GetLabelPrefix() {
    CLockerGuard guard(m_lock);
    return m_prefix;
}

// Switching on draws nothing by itself; call Redraw once after the batch.
void CTimelineWnd::SetRedraw(bool on) {
    CLockerGuard guard(m_lock);
    m_redraw = on;
}

// Must run with the lock held. Rows share the height evenly in whole pixels: a client height of
// 244 leaves 200 between the margins, so four rows get 50 each.
void CTimelineWnd::Layout(const RECT& c) {
    if (m_rowCount <= 0) return;
    const int h = (c.bottom - (c.top + kRowsTop) - kBottomGap) / m_rowCount;
    for (int i = 0; i < m_rowCount; ++i) {
        const int top = c.top + kRowsTop + i * h, bottom = top + h;
        // Both edges count, so on a shared border the lower row wins: with rows 24 to 74 and 74 to
        // 124, a mouse at 74 picks the second. Outside the rows the selection stays.
        if (m_mode == 0 && m_mouseY >= top && m_mouseY <= bottom) m_currentRow = i;
        // The callback runs under the timeline lock and from Paint as well as Redraw, so it should
        // be short and must not trigger another redraw.
        if (m_mode == 1 && i < 16 && m_rowFn) m_rowFn(m_rowUser, i, 0, top, kOrigin, bottom);
    }
}

void CTimelineWnd::Redraw() {
    {
        CLockerGuard guard(m_lock);
        // While switched off, Layout is skipped too, so neither the current row nor the channel
        // boxes move.
        if (!m_redraw) return;
        Layout(Client());
    }
    if (m_hWnd) win::InvalidateRect(m_hWnd, nullptr, FALSE);
}

// Centres the label on x, then pushes it inside the drawing area. With a right edge of 420, a
// label 100 wide at x = 400 would start at 350 and end at 450, so it starts at 320. `label`
// receives the final rectangle for the mouse test.
void CTimelineWnd::DrawCursorLabel(cairo_t* cr, const RECT& c, int x, const std::wstring& text, std::uint32_t fill,
                                   bool whiteText, RECT& label) {
    const SIZE size = Text(cr, text, 0, 0, false);
    int left = std::max(x - static_cast<int>(size.cx) / 2, c.left + kOrigin);
    if (left + size.cx > c.right) left = c.right - size.cx;  // ends at the right edge, right-aligned
    label = {left, c.top + 4, left + size.cx, c.top + 4 + size.cy};
    SetColour(cr, fill);
    cairo_rectangle(cr, label.left, label.top, size.cx, size.cy);
    cairo_fill(cr);
    SetColour(cr, whiteText ? 0xFFFFFF : 0x000000);
    Text(cr, text, label.left, label.top, true);
}

void CTimelineWnd::Paint(cairo_t* cr, int width, int height) {
    CLockerGuard guard(m_lock);
    const RECT c{0, 0, width, height};
    SetColour(cr, 0x1E1E1E);
    cairo_paint(cr);
    cairo_set_line_width(cr, 2);
    if (m_rowCount <= 0) return;
    Layout(c);
    const int origin = c.left + kOrigin;
    const int h = (c.bottom - (c.top + kRowsTop) - kBottomGap) / m_rowCount;
    // Pixels left over by the row division go to the axis: 200 pixels in three rows give 66 each,
    // and the axis gets 22 instead of 20.
    const int yRows = c.top + kRowsTop + m_rowCount * h;
    SetColour(cr, 0x646464);
    Line(cr, origin, c.top + kRowsTop, origin, c.bottom);
    // 25 ticks bound 24 parts, an hour each for a range of one day. Every fourth one has a date
    // label except the two at the ends, where a centred label would stick out of the axis.
    for (int i = 0; i <= 24; ++i) {
        const double x = static_cast<int>(origin + i * static_cast<double>(c.right - origin) / 24);
        const auto t = static_cast<std::int32_t>(m_start + i * static_cast<double>(m_end - m_start) / 24);
        SetColour(cr, i % 4 == 0 ? 0x5002BB : 0x67842B);
        Line(cr, x, yRows, x, c.bottom - (i % 2 == 0 ? 15 : 10));
        if (i % 4 == 0 && i != 0 && i != 24) {
            SetColour(cr, 0x969696);
            const std::wstring label = FormatDateTimeText(t);
            const SIZE size = Text(cr, label, 0, 0, false);
            Text(cr, label, x - size.cx / 2.0, yRows + (c.bottom - yRows - size.cy) / 2.0, true);
        }
    }
    for (int i = 0; i < m_rowCount; ++i) {
        const int top = c.top + kRowsTop + i * h;
        SetColour(cr, 0x646464);
        Line(cr, c.left, top, c.right, top);
        const std::wstring number = std::to_wstring(i + 1);
        const SIZE size = Text(cr, number, 0, 0, false);
        Text(cr, number, (kOrigin - size.cx) / 2.0, top + (h - size.cy) / 2.0, true);
        for (const TimelineSegment& s : m_rows[static_cast<std::size_t>(i)]) {
            if (s.x1 <= s.x0) continue;
            SetColour(cr, s.colour);
            // One pixel is left free above and below, so the segment does not cover the row lines.
            cairo_rectangle(cr, origin + s.x0, top + 1, s.x1 - s.x0, h - 2);
            cairo_fill(cr);
        }
    }
    SetColour(cr, 0x646464);
    Line(cr, c.left, yRows, c.right, yRows);
    const std::wstring prefix = m_prefix.empty() ? L"" : m_prefix + L",";
    auto cursorLine = [&](int x) {
        SetColour(cr, 0xFFFFFF);
        Line(cr, origin + x, 20, origin + x, c.bottom);
    };
    const std::int32_t firstTime = XToTime(m_firstX, m_firstTime);
    if (m_mode == 0) {
        cursorLine(m_firstX);
        DrawCursorLabel(cr, c, origin + m_firstX,
                        prefix + FormatDateTimeText(firstTime) + L" CHN:" + std::to_wstring(m_currentRow + 1), 0xF37D39, true,
                        m_firstLabel);
        return;
    }
    auto drawFirst = [&] {
        cursorLine(m_firstX);
        DrawCursorLabel(cr, c, origin + m_firstX, prefix + FormatDateTimeText(firstTime), 0xF37D39, true, m_firstLabel);
    };
    auto drawSecond = [&] {
        cursorLine(m_secondX);
        DrawCursorLabel(cr, c, origin + m_secondX, FormatDateTimeText(XToTime(m_secondX, m_secondTime)), 0x00D8FF, false,
                        m_secondLabel);
    };
    // The cursor drawn last lies on top where the two labels overlap; m_front names it and follows
    // the label clicked last.
    if (m_front == 0) {
        drawSecond();
        drawFirst();
    } else {
        drawFirst();
        drawSecond();
    }
}

namespace {
// Right and bottom edges are outside, so the empty rectangles held before the first Paint are
// never hit.
bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }
}  // namespace

void CTimelineWnd::OnLButtonDown(int x, int y) {
    {
        CLockerGuard guard(m_lock);
        auto lineTest = [&] {
            if (x < kOrigin || y < 20) return;
            // A line can be grabbed one pixel to either side. Where both lines coincide in range
            // mode the second is taken.
            if (std::abs(x - kOrigin - m_secondX) <= 1 && m_mode == 1) m_dragSecond = true;
            else if (std::abs(x - kOrigin - m_firstX) <= 1) m_dragFirst = true;
        };
        if (m_mode == 0) {
            // One click makes the cursor follow the mouse, and it goes on after the button is
            // released until OnRButtonDown stops it.
            m_following = true;
            if (Inside(m_firstLabel, x, y)) {
                m_front = 0;
                m_dragFirst = true;
            } else {
                lineTest();
            }
        } else if (Inside(m_secondLabel, x, y)) {
            m_front = 1;
            m_dragSecond = true;
        } else if (Inside(m_firstLabel, x, y)) {
            m_front = 0;
            m_dragFirst = true;
        } else {
            lineTest();
        }
    }
    Redraw();
}

void CTimelineWnd::OnLButtonUp() {
    CLockerGuard guard(m_lock);
    m_dragFirst = m_dragSecond = false;
}

void CTimelineWnd::OnMouseMove(int x, int y) {
    {
        CLockerGuard guard(m_lock);
        if (!m_tracking) m_tracking = true;  // the window layer reports the leave itself
        if (m_mode == 0) {
            if (!m_following) return;
            if (x >= kOrigin) {
                m_firstX = x - kOrigin;
                m_firstTime = XToTime(m_firstX, m_firstTime);
            }
            // While the cursor is dragged by its label or line the mouse position is not noted, so
            // Layout keeps the selected row and only the time changes.
            if (!m_dragFirst) {
                m_mouseX = x;
                m_mouseY = y;
            }
        } else if (m_dragFirst && x >= kOrigin) {
            m_firstX = x - kOrigin;
            m_firstTime = XToTime(m_firstX, m_firstTime);
        } else if (m_dragSecond && x >= kOrigin) {
            m_secondX = x - kOrigin;
            m_secondTime = XToTime(m_secondX, m_secondTime);
        } else {
            return;
        }
    }
    Redraw();
}

// Ends a drag, since the button may be released outside the window, but following in single-cursor
// mode goes on when the mouse returns.
void CTimelineWnd::OnMouseLeave() {
    CLockerGuard guard(m_lock);
    m_tracking = false;
    m_dragFirst = m_dragSecond = false;
}

void CTimelineWnd::OnRButtonDown() {
    CLockerGuard guard(m_lock);
    m_following = false;
}

void CTimelineWnd::OnLButtonDblClk() {
    if (GetMode() != 0 || !m_hWnd) return;
    // Carries no row or time; the parent asks the getters. The message is handled before this
    // returns, and the lock is not held by this method meanwhile.
    if (HWND parent = win::GetParent(m_hWnd)) win::SendMessage(parent, kMsgDblClk, 0, 0);
}

LRESULT CTimelineWnd::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CTimelineWnd*>(win::GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (!self) return win::DefWindowProc(hwnd, msg, wParam, lParam);
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    switch (msg) {
    // Paint fills the whole area itself, so erasing first would only cause flicker.
    case WM_ERASEBKGND: return TRUE;
    case WM_PAINT:
        dui::PaintNativeWindow(hwnd, [self](dui::IRenderEngine& engine, const RECT& client) {
            // The drawing needs a cairo context; with another render engine nothing is painted.
            auto* cairoEngine = dynamic_cast<dui::CairoRenderEngine*>(&engine);
            if (!cairoEngine) return;
            cairo_t* cr = cairoEngine->Context();
            cairo_save(cr);
            self->Paint(cr, client.right - client.left, client.bottom - client.top);
            cairo_restore(cr);
        });
        return 0;
    case WM_SIZE: self->Redraw(); return 0;
    case WM_LBUTTONDOWN: self->OnLButtonDown(x, y); return 0;
    case WM_LBUTTONUP: self->OnLButtonUp(); return 0;
    case WM_MOUSEMOVE: self->OnMouseMove(x, y); return 0;
    case WM_MOUSELEAVE: self->OnMouseLeave(); return 0;
    case WM_RBUTTONDOWN: self->OnRButtonDown(); return 0;
    case WM_LBUTTONDBLCLK: self->OnLButtonDblClk(); return 0;
    default: return win::DefWindowProc(hwnd, msg, wParam, lParam);
    }
}
