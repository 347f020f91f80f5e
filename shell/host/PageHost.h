// IPageHost: what a page (search/, playback/, fences/, devconfig/) needs of
// the main window, so that pages include this header and never the main
// window's. The main window implements it; a page test may hand in a host of
// its own or none (every page takes a null host as "no main window").
// Program-wide values that are no window's (the selected vehicle, the sound
// owner, the web-service address, the save folders) are in
// shell/ProgramState.h; the device control is handed to each page when it
// is built.
//
// Below it: the private messages that pages and their workers post to the
// main window (the page's paint window), numbered in the main window's range
// (mainwnd/MainFrmMessageIds.h holds the rest of that range).
//
// Threads: UI thread only.
#pragma once

#include "shell/ProgramState.h"
#include "win/WinTypes.h"

class IFlowQueries;
namespace dui {
class CTreeListUI;
}

class IPageHost {
public:
    virtual ~IPageHost() = default;

    // The main window: owner of the pages' boxes and file dialogs, receiver
    // of the messages below.
    virtual HWND HostWnd() const = 0;
    // The program's local settings (the record the settings page saves).
    virtual LocalSettingsRecord& NativeConfig() = 0;
    // The main device tree, whose selection names the vehicle of a page.
    virtual dui::CTreeListUI* GetMainTree() const = 0;
    // Set while the operator's exit waits for a page's worker to stop.
    virtual bool IsClosePending() const = 0;
    // The program's flow link (the flow statistics page).
    virtual IFlowQueries* FlowLink() = 0;
};

// ---- Messages that pages post (or send) to the main window ----
// Rows arrive as (0, element): a new list element in lParam that the
// receiving list owns once inserted.
constexpr UINT WM_SPEED_GRAPH_POINT = WM_USER + 206;     // elapsed seconds, speed (double's bits) (posted)
constexpr UINT WM_HISTORY_GPS_ROW = WM_USER + 213;       // 0, element
constexpr UINT WM_SEARCH_ALARM_ROW = WM_USER + 214;      // 0, element
constexpr UINT WM_SEARCH_GPS_ROW = WM_USER + 215;        // 0, element
constexpr UINT WM_SEARCH_IO_ROW = WM_USER + 216;         // 0, element
constexpr UINT WM_SEARCH_LOG_ROW = WM_USER + 217;        // 0, element
constexpr UINT WM_MILEAGE_ROW = WM_USER + 218;           // 0, element
constexpr UINT WM_SEARCHGPS_PROGRESS = WM_USER + 234;    // row index (sent)
constexpr UINT WM_WEBSERVICE_FAILED = WM_USER + 236;     // none (posted)
constexpr UINT WM_CREATE_GEO_VIEW = WM_USER + 243;       // none (sent)
constexpr UINT WM_WEBSERVICE_UNREACHABLE = WM_USER + 244;  // none (posted): show the connection box
