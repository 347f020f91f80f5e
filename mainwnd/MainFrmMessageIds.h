// The main window's private messages (WM_USER+200 .. WM_USER+250, and the
// stop signal's): with the page host's (shell/host/PageHost.h: those that
// pages post), the table of their numbers. The control's events come from
// the control host (ControlEvents.h); the main window's own workers post
// theirs with the rest.
// Rows arrive as (0, element): a new list element in lParam that the
// receiving list owns once inserted.
//
// Other windows use numbers of this range for their own messages, so a
// number means something only together with the window it is sent to.
#pragma once

#include "control/ControlEvents.h"
#include "shell/host/PageHost.h"

constexpr UINT WM_GPS_PANEL_REFRESH = WM_USER + 207;     // none (posted)
constexpr UINT WM_ALARM_GPS_ROW = WM_USER + 208;         // 0, element
constexpr UINT WM_ALARM_OTHER_ROW = WM_USER + 209;       // 0, element
constexpr UINT WM_ALARM_EXIGENCE_ROW = WM_USER + 210;    // 0, element
constexpr UINT WM_ALARM_TRACK_ROW = WM_USER + 211;       // 0, element
constexpr UINT WM_ALARM_OVERSPEED_ROW = WM_USER + 212;   // 0, element
constexpr UINT WM_ALARM_PARSED = WM_USER + 219;          // 0, heap parsed alarm (freed by the handler)
constexpr UINT WM_GPS_PARSED = WM_USER + 220;            // 0, heap hand-off record (freed by the handler)
constexpr UINT WM_ALARM_ONOFFLINE_ROW = WM_USER + 222;   // 0, element
constexpr UINT WM_ALARM_HDD_ROW = WM_USER + 226;         // 0, element
constexpr UINT WM_ALARM_TYRE_ROW = WM_USER + 229;        // 0, element
constexpr UINT WM_CLOSEVIDEO_ASK = WM_USER + 231;        // message box, pane (posted by the close-video worker)
constexpr UINT WM_CLOSEVIDEO_KEEP = WM_USER + 232;       // -, pane (the box's OK)
// The box's Cancel or close box: the main window, pane; the close-video
// worker's close of an unanswered box's pane (posted): that box, pane.
constexpr UINT WM_CLOSEVIDEO_CLOSE = WM_USER + 233;
constexpr UINT WM_SEARCH_ALARM_ROW2 = WM_USER + 239;     // 0, element; as WM_SEARCH_ALARM_ROW
constexpr UINT WM_VOICE_TALK_SHOW = WM_USER + 245;       // none (posted): a voice worker's toggle ended
constexpr UINT WM_ALARM_LINKAGE = WM_USER + 250;         // operation, heap vehicle name or 0
// Outside the private range: posted by the stop-signal watcher (win/StopSignals.h).
constexpr UINT WM_STOP_SIGNAL = WM_USER + 260;           // signal number, 0
// Outside the private range: an address request of a list made off the UI
// thread (the GPS panel's map feed), handed to the UI thread.
constexpr UINT WM_GEOCODE_REQUEST = WM_USER + 261;       // 0, heap request (freed by the handler)
