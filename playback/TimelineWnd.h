// CTimelineWnd: the drawn recording timeline of the playback page: one row
// per channel with the found recordings as segments along a 24-part time
// axis, and one cursor (single-cursor mode: it follows the mouse, and the row
// under the mouse is the selected channel) or two (range mode: start and end
// of a download). A native child window painted with cairo.
//
// What the drawing decides beside the picture (the current row, where the
// frame's channel boxes go) is worked out by Layout(), which every redraw
// runs also when the back end does not paint (headless), so the window
// behaves the same with and without a display.
//
// Threads: every call takes the timeline lock (recursive); the window's
// messages arrive on the UI thread, and only the UI thread changes the window.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shell/Locker.h"
#include "win/WinTypes.h"

struct TimelineSegment {
    std::int32_t x0 = 0, x1 = 0;        // pixels from the drawing origin
    std::int32_t start = 0, end = 0;    // seconds since 1970
    std::uint32_t colour = 0x467767;    // 0xBBGGRR
};

// Called while laying out in range mode with a row and the rectangle of its
// channel box (frame client pixels).
using TimelineRowFn = void (*)(void* user, int row, int left, int top, int right, int bottom);

class CTimelineWnd {
public:
    CTimelineWnd(TimelineRowFn rowFn, void* user);
    ~CTimelineWnd();
    CTimelineWnd(const CTimelineWnd&) = delete;
    CTimelineWnd& operator=(const CTimelineWnd&) = delete;

    // Creates the window with the text "playback_drawtimeline".
    bool Create(HWND parent, const RECT& rect, UINT id);
    HWND GetSafeHwnd() const { return m_hWnd; }

    void SetRange(std::int32_t start, std::int32_t end, bool redraw);
    std::int32_t RangeStart();
    std::int32_t RangeEnd();
    void SetStartCursorTime(std::int32_t t, bool redraw);
    void SetEndCursorTime(std::int32_t t, bool redraw);
    std::int32_t GetStartCursorTime();
    std::int32_t GetEndCursorTime();
    void SetRowCount(int n, bool lock = true);
    int GetRowCount();
    void AddSegment(int row, std::int32_t start, std::int32_t end, bool redraw);
    std::vector<TimelineSegment> Segments(int row);
    void Clear();
    std::int32_t TimeToX(std::int32_t t);
    void Redraw();

    void SetMode(int mode);
    int GetMode();
    int GetCurrentRow();
    void SetLabelPrefix(const std::wstring& prefix);
    std::wstring GetLabelPrefix();
    // Switches repainting off and on around a batch of changes.
    void SetRedraw(bool on);

    // Draws into `cr` over a client area of `width` x `height`.
    void Paint(cairo_t* cr, int width, int height);

    // Mouse input (client pixels), as the window's messages deliver it.
    void OnLButtonDown(int x, int y);
    void OnLButtonUp();
    void OnMouseMove(int x, int y);
    void OnMouseLeave();
    void OnRButtonDown();
    void OnLButtonDblClk();

    Locker& Lock() { return m_lock; }

private:
    static LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    RECT Client();
    int Width();
    std::int32_t CursorX(std::int32_t t);
    std::int32_t XToTime(std::int32_t x, std::int32_t stored);
    void Layout(const RECT& client);
    void DrawCursorLabel(cairo_t* cr, const RECT& client, int x, const std::wstring& text, std::uint32_t fill,
                         bool whiteText, RECT& labelRect);

    HWND m_hWnd = nullptr;
    TimelineRowFn m_rowFn;
    void* m_rowUser;
    Locker m_lock;
    std::wstring m_prefix;
    int m_mouseX = 0, m_mouseY = 0;
    int m_currentRow = 0;
    int m_mode = 0;
    std::int32_t m_firstX = 0, m_secondX = 0;
    RECT m_firstLabel{}, m_secondLabel{};
    bool m_dragFirst = false, m_dragSecond = false;
    std::uint8_t m_front = 1;
    std::int32_t m_start = 0, m_end = 100;
    std::int32_t m_firstTime = 0, m_secondTime = 0;
    int m_rowCount = 0;
    std::vector<std::vector<TimelineSegment>> m_rows;
    bool m_tracking = false;
    bool m_following = false;
    bool m_redraw = true;
};
