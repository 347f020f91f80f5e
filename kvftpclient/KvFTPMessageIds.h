// The private window messages and timers of KvFTPClient's main window. The
// link threads post the messages; the UI thread handles them.
#pragma once

#include "win/WinMessages.h"

// Device-list chunks wait in the queue (wParam 0, lParam 0); posted once
// until the window takes them.
constexpr UINT WM_DEVICE_LIST_CHUNK = WM_USER + 101;
// One more information-log row (wParam: entries the log held before).
constexpr UINT WM_KVFTP_INFO_ROW = WM_USER + 102;
// Rules messages were stored: show those of the selected device.
constexpr UINT WM_KVFTP_SHOW_RULES = WM_USER + 103;
// Record-search rows arrived.
constexpr UINT WM_KVFTP_RECORD_ROWS = WM_USER + 104;
// SIGTERM or SIGINT (wParam: the signal): the tool ends as a system close ends it.
constexpr UINT WM_KVFTP_STOP_SIGNAL = WM_USER + 105;

// Main-window timers.
constexpr UINT_PTR TIMER_SHOW_REQUEST = 101;  // 100 ms: Norvane's show request
constexpr UINT_PTR TIMER_FIND_RESET = 2024;   // 1 ms after a find
constexpr UINT_PTR TIMER_DEVICE_SLICE = 103;  // the next slice of a device list
