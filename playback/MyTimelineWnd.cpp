/*
 * Places the timeline beside a strip of check boxes and keeps the state of those boxes. The boxes
 * are not windows: the frame paints them and matches clicks against their rectangles itself. Their
 * positions come from the timeline, whose row callback posts a heap-allocated placement to the
 * frame; the window procedure applies and frees it. Questions about the selection combine the
 * timeline's mode and cursors with the checked flags held here. Create has to come before
 * CreateChildren, which uses the frame's window as the parent of the timeline.
 */
#include "playback/MyTimelineWnd.h"

#include "dui/CairoRender.h"
#include "dui/UIRender.h"
#include "win/Window.h"

namespace {
constexpr wchar_t kTimelineClass[] = L"playback_timelinewnd";
// Width in pixels of the strip left of the timeline, used at creation and at each resize.
constexpr int kStrip = 20;
}  // namespace

CMyTimelineWnd::CMyTimelineWnd(DblClkFn onDblClk, void* user)
    : m_timeline(&CMyTimelineWnd::RowCallback, this), m_onDblClk(onDblClk), m_user(user) {}

CMyTimelineWnd::~CMyTimelineWnd() {
    // IsWindow covers a frame that was already destroyed along with its parent; its handle must
    // not be used again.
    if (m_hWnd && win::IsWindow(m_hWnd)) {
        // Placements still queued are freed here: the window takes none after this.
        MSG msg{};
        while (win::PeekMessage(&msg, m_hWnd, kPlaceBoxMessage, kPlaceBoxMessage, PM_REMOVE))
            delete reinterpret_cast<ChannelButtonPlacement*>(msg.lParam);
        // With the pointer cleared, the messages that DestroyWindow sends get default handling and
        // do not reach this object.
        win::SetWindowLongPtr(m_hWnd, GWLP_USERDATA, 0);
        win::DestroyWindow(m_hWnd);
    }
}

bool CMyTimelineWnd::Create(HWND parent, const RECT& rect, UINT id) {
    if (!win::EnsureClass(kTimelineClass, &CMyTimelineWnd::WndProc) || m_hWnd) return false;
    m_hWnd = win::CreateWindowEx(0, kTimelineClass, L"playback_drawtimeline", WS_CHILD | WS_VISIBLE, rect.left, rect.top,
                                 rect.right - rect.left, rect.bottom - rect.top, parent,
                                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
    if (!m_hWnd) return false;
    // A WM_SIZE sent during CreateWindowEx comes before this pointer and does not reach OnSize, so
    // CreateChildren reads the client size itself.
    win::SetWindowLongPtr(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return true;
}

// Resets the boxes to hidden with the first one checked, then creates the timeline in the frame.
void CMyTimelineWnd::CreateChildren() {
    for (Box& b : m_boxes) b = Box{};
    m_boxes[0].checked = true;
    RECT client{};
    if (m_hWnd) win::GetClientRect(m_hWnd, &client);
    // The right edge is at least one pixel past the strip: a client width of 10 gives 21, a
    // timeline one pixel wide and not an inverted rectangle.
    m_timeline.Create(m_hWnd, RECT{kStrip, 0, std::max<LONG>(client.right, kStrip + 1), client.bottom}, 1000);
}

// Gives the timeline what the strip leaves, at least one pixel: a client 300 wide puts it at x 20
// with a width of 280.
void CMyTimelineWnd::OnSize() {
    RECT client{};
    win::GetClientRect(m_hWnd, &client);
    if (m_timeline.GetSafeHwnd())
        win::MoveWindow(m_timeline.GetSafeHwnd(), client.left + kStrip, 0,
                        std::max<LONG>(client.right - client.left - kStrip, 1), client.bottom - client.top, TRUE);
}

// Boxes show in mode 1 alone and just for rows that exist: with 4 rows, boxes 0 to 3. The checked
// flags are untouched, so marks survive a change of mode. Rows from the 17th on have no box.
void CMyTimelineWnd::SetMode(int mode) {
    const int rows = m_timeline.GetRowCount();
    for (int i = 0; i < kBoxes; ++i) m_boxes[i].visible = mode == 1 && i < rows;
    m_timeline.SetMode(mode);
    m_timeline.Redraw();
    if (m_hWnd) win::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CMyTimelineWnd::HideChannelButtons() {
    for (Box& b : m_boxes) b.visible = false;
    if (m_hWnd) win::InvalidateRect(m_hWnd, nullptr, FALSE);
}

// The lock is held across the reads, so both cursors belong to the same moment. In mode 0 the
// range runs from the start cursor to RangeEnd, and `start` is written even when the answer is
// false.
bool CMyTimelineWnd::GetSelectedRange(std::int32_t& start, std::int32_t& end) {
    CLockerGuard guard(m_timeline.Lock());
    if (m_timeline.GetMode() == 0) {
        start = m_timeline.GetStartCursorTime();
        if (start > m_timeline.GetEndCursorTime()) return false;
        end = m_timeline.RangeEnd();
        return true;
    }
    std::int32_t a = m_timeline.GetStartCursorTime(), b = m_timeline.GetEndCursorTime();
    if (a == b) return false;
    // The cursors may stand in either order: 500 and 200 become the range 200 to 500. Equal
    // cursors were already refused as an empty range.
    if (a > b) std::swap(a, b);
    start = a;
    end = b;
    return true;
}

// Writes just the ones and clears nothing, so the caller must hand in a zeroed array.
int CMyTimelineWnd::GetSelectedChannels(std::uint8_t* channels) {
    if (m_timeline.GetMode() == 0) return m_timeline.GetCurrentRow();
    const int rows = m_timeline.GetRowCount();
    if (!channels || rows <= 0) return -1;
    for (int i = 0; i < rows && i < kBoxes; ++i)
        if (m_boxes[i].checked) channels[i] = 1;
    return -1;
}

void CMyTimelineWnd::OnChannelButton(int i) {
    if (i < 0 || i >= kBoxes) return;
    m_boxes[i].checked = !m_boxes[i].checked;
    if (m_hWnd) win::InvalidateRect(m_hWnd, nullptr, FALSE);
}

// Called by the timeline with the place of a row. The box is not changed here; a message carries
// the place to the window procedure.
void CMyTimelineWnd::RowCallback(void* user, int row, int left, int top, int right, int bottom) {
    auto* self = static_cast<CMyTimelineWnd*>(user);
    if (!self || row < 0 || row >= kBoxes || row >= self->m_timeline.GetRowCount() || !self->m_hWnd) return;
    const RECT& r = self->m_boxes[row].rect;
    // A visible box that is already in place needs no message, so repeated calls for the same
    // layout do not fill the queue or repaint the frame.
    if (r.left == left && r.top == top && r.right == right && r.bottom == bottom && self->m_boxes[row].visible) return;
    auto* p = new ChannelButtonPlacement{row, left, top, right, bottom};
    // A successful post passes ownership to the receiver of the message; after a failed one the
    // placement is still ours to free.
    if (!win::PostMessage(self->m_hWnd, kPlaceBoxMessage, 0, reinterpret_cast<LPARAM>(p))) delete p;
}

// Takes ownership of the placement and frees it even when it is not applied.
void CMyTimelineWnd::OnPlaceChannelButton(ChannelButtonPlacement* p) {
    if (!p) return;
    // The mode can change between posting and delivery. Testing it again keeps a late placement
    // from showing a box outside mode 1.
    if (p->row >= 0 && p->row < kBoxes && m_timeline.GetMode() == 1) {
        Box& b = m_boxes[p->row];
        b.rect = {p->left, p->top, p->right, p->bottom};
        b.visible = true;
        if (m_hWnd) win::InvalidateRect(m_hWnd, nullptr, FALSE);
    }
    delete p;
}

LRESULT CMyTimelineWnd::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CMyTimelineWnd*>(win::GetWindowLongPtr(hwnd, GWLP_USERDATA));
    // Handled before the test for a missing object, because the placement in lParam must be freed
    // either way.
    if (msg == kPlaceBoxMessage) {
        auto* p = reinterpret_cast<ChannelButtonPlacement*>(lParam);
        if (self) self->OnPlaceChannelButton(p);
        else delete p;
        return 0;
    }
    if (!self) return win::DefWindowProc(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_ERASEBKGND: return TRUE;
    case WM_SIZE: self->OnSize(); return 0;
    case kDblClkMessage:
        if (self->m_onDblClk) self->m_onDblClk(self->m_user);
        return 0;
    case WM_COMMAND: {
        const UINT id = LOWORD(wParam);
        // Ids 9000 to 9015 stand for boxes 0 to 15.
        if (id >= kFirstBoxId && id < kFirstBoxId + kBoxes) self->OnChannelButton(static_cast<int>(id - kFirstBoxId));
        return 0;
    }
    case WM_LBUTTONDOWN: {
        // The boxes are drawn by the frame: a click on a shown one is its command.
        const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        for (int i = 0; i < kBoxes; ++i) {
            const Box& b = self->m_boxes[i];
            // The right and bottom edges are excluded, so boxes that touch do not both react to
            // one click.
            if (b.visible && x >= b.rect.left && x < b.rect.right && y >= b.rect.top && y < b.rect.bottom)
                self->OnChannelButton(i);
        }
        return 0;
    }
    case WM_PAINT:
        dui::PaintNativeWindow(hwnd, [self](dui::IRenderEngine& engine, const RECT& client) {
            // The drawing needs a Cairo context; with another render engine nothing is painted.
            auto* cairoEngine = dynamic_cast<dui::CairoRenderEngine*>(&engine);
            if (!cairoEngine) return;
            cairo_t* cr = cairoEngine->Context();
            cairo_save(cr);
            cairo_set_source_rgb(cr, 30 / 255.0, 30 / 255.0, 30 / 255.0);
            cairo_rectangle(cr, 0, 0, client.right - client.left, client.bottom - client.top);
            cairo_fill(cr);
            for (const Box& b : self->m_boxes) {
                if (!b.visible) continue;
                // Centres a 10-pixel square in the box: the default rectangle, 18 wide and 10
                // high, puts it at x 4, y 0. A checked box gets a 6-pixel square inside it.
                const double size = 10, x = b.rect.left + (b.rect.right - b.rect.left - size) / 2,
                             y = b.rect.top + (b.rect.bottom - b.rect.top - size) / 2;
                cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
                cairo_rectangle(cr, x, y, size, size);
                cairo_fill(cr);
                if (b.checked) {
                    cairo_set_source_rgb(cr, 0.1, 0.4, 0.8);
                    cairo_rectangle(cr, x + 2, y + 2, size - 4, size - 4);
                    cairo_fill(cr);
                }
            }
            cairo_restore(cr);
        });
        return 0;
    default: return win::DefWindowProc(hwnd, msg, wParam, lParam);
    }
}
