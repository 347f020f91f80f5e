// CMyTimelineWnd: the frame around the recording timeline: the drawn
// timeline (CTimelineWnd) to the right of a strip with the 16 channel check
// boxes, which range mode shows beside the rows. It answers the page's
// questions: which range is selected, which channels are marked; and passes a
// double-click on the timeline to the page (play from the cursor).
//
// Threads: UI thread; the getters also from workers (they take the timeline lock).
#pragma once

#include <cstdint>
#include <memory>

#include "playback/TimelineWnd.h"

struct ChannelButtonPlacement {
    int row = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
};

class CMyTimelineWnd {
public:
    static constexpr int kBoxes = 16;
    static constexpr UINT kFirstBoxId = 9000;
    static constexpr UINT kPlaceBoxMessage = WM_USER + 100;
    static constexpr UINT kDblClkMessage = 2026;

    using DblClkFn = void (*)(void* user);
    CMyTimelineWnd(DblClkFn onDblClk, void* user);
    ~CMyTimelineWnd();
    CMyTimelineWnd(const CMyTimelineWnd&) = delete;
    CMyTimelineWnd& operator=(const CMyTimelineWnd&) = delete;

    // The frame's window ("playback_drawtimeline"), then its parts.
    bool Create(HWND parent, const RECT& rect, UINT id);
    void CreateChildren();
    HWND GetSafeHwnd() const { return m_hWnd; }
    CTimelineWnd& Timeline() { return m_timeline; }

    void SetMode(int mode);
    void HideChannelButtons();
    bool GetSelectedRange(std::int32_t& start, std::int32_t& end);
    // Single-cursor mode: the current row. Range mode: marks the rows whose
    // box is checked in `channels` (at least the row count long) and answers
    // -1; -1 too without an array or rows.
    int GetSelectedChannels(std::uint8_t* channels);

    // The check boxes as the frame shows them.
    bool IsBoxChecked(int i) const { return i >= 0 && i < kBoxes && m_boxes[i].checked; }
    bool IsBoxVisible(int i) const { return i >= 0 && i < kBoxes && m_boxes[i].visible; }
    RECT BoxRect(int i) const { return i >= 0 && i < kBoxes ? m_boxes[i].rect : RECT{}; }
    void OnChannelButton(int i);

private:
    struct Box {
        bool checked = false;
        bool visible = false;
        RECT rect{0, 0, 18, 10};
    };
    static LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static void RowCallback(void* user, int row, int left, int top, int right, int bottom);
    void OnPlaceChannelButton(ChannelButtonPlacement* placement);
    void OnSize();

    HWND m_hWnd = nullptr;
    CTimelineWnd m_timeline;
    Box m_boxes[kBoxes];
    DblClkFn m_onDblClk;
    void* m_user;
};
