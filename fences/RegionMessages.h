// The private messages of the fence windows: what workers and the notice
// thread post to a fence window so that the window's own thread does the
// work. Each is handled by the one window class named beside it.
#pragma once

#include "win/WinMessages.h"

// CShowProcessDlg: lParam a heap NoticeRequest (fences/UIProcessThread.h),
// which the window frees.
constexpr UINT WM_FENCE_NOTICE = WM_USER + 360;

// RegionAddDlg, sent by the fill worker: lParam the vector of vehicle names
// (std::vector<std::wstring>*) of the next rows, owned by the sender.
constexpr UINT WM_FENCE_FILL_ROWS = WM_USER + 361;
// RegionAddDlg, sent by the fill worker: wParam 1 before the first rows
// (buttons off, rows cleared), 0 after the last.
constexpr UINT WM_FENCE_FILL_STATE = WM_USER + 362;

// RegionAdd_define_Dlg, posted by its add worker: lParam a heap wide text id
// (std::wstring*) of the outcome's message box, which the window frees.
constexpr UINT WM_FENCE_ADD_OUTCOME = WM_USER + 363;

// RegionManageDlg, sent by its workers: lParam a step to run on the
// dialog's thread (const std::function<void()>*), owned by the sender.
constexpr UINT WM_FENCE_MANAGE_STEP = WM_USER + 364;

// RegionManageDlg, posted by a worker whose run has ended: wParam the
// worker's kind.
constexpr UINT WM_FENCE_MANAGE_ENDED = WM_USER + 365;

// The grid windows' double clicks to their owner (grid 5001 and 5003).
constexpr UINT WM_FENCE_GRID_VEHICLES_DBLCLK = WM_USER + 1;
constexpr UINT WM_FENCE_GRID_FENCES_DBLCLK = WM_USER + 2;

// Class style of the fence windows: redraw on resize both ways, double
// clicks, and the screen under them kept (CS_SAVEBITS).
constexpr UINT kRegionClassStyle = 0x080B;

// Timer of the fence dialogs that shows their drop shadow once.
constexpr UINT_PTR kRegionShadowTimer = 2024;
