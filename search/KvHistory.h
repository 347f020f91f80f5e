// CKvHistory: the history track page as the main window sees it. This build
// holds the page's skin, its map-loaded flag with the map initialisation
// timer, the busy flag and stop request the exit road reads, and the replay
// values the speed chart takes; the track queries and the replay come with
// the history subsystem.
//
// Threads: UI thread, except the busy flag and the stop request, which the
// GPS worker reads and sets while a close is pending.
#pragma once

#include <atomic>

#include "dui/UIlib.h"
#include "search/HistroyFrmGPS.h"
#include "search/SpeedGraphWnd.h"

class CMainFrmDlg;

class CKvHistory {
public:
    // Main-window timer that runs the map page's initialisation script.
    static constexpr UINT_PTR kMapInitTimer = 2026;
    static constexpr UINT kMapInitDelayMs = 3000;

    CKvHistory(LPCTSTR skinFile, HWND parent, dui::CPaintManagerUI* pm);
    ~CKvHistory();
    CKvHistory(const CKvHistory&) = delete;
    CKvHistory& operator=(const CKvHistory&) = delete;

    // The built page, or null; owned by the container the main window adds it to.
    dui::CControlUI* GetRoot() const { return m_pRoot; }

    // Binds the page's controls; once, from the main window's initialisation.
    void InitWindow(CMainFrmDlg* pMainFrm);
    // Loads the map page once until the flag is cleared, then starts the
    // main window's timer 2026.
    void LoadMapPage();
    bool IsMapLoaded() const { return m_bMapLoaded; }
    // The local settings changed the map: the next switch to the page reloads it.
    void ClearMapLoaded() { m_bMapLoaded = false; }
    // On timer 2026.
    void InitMapScript();
    // Every notification while the page is shown.
    void Notify(dui::TNotifyUI& msg);

    // Non-zero while a track query or replay runs.
    std::atomic<int> m_busy{0};
    // Set to 1 to ask the running query or replay to stop.
    std::atomic<int> m_stopRequest{0};
    // Replay position and speed, stored before WM_SPEED_GRAPH_POINT is posted.
    double m_replayElapsed = 0;
    double m_replaySpeed = 0;
    // Absent until the page creates its chart.
    CSpeedGraphWnd* m_pSpeedGraph = nullptr;
    // The track's GPS point list.
    CHistroyFrmGPS m_gpsList;

private:
    dui::CPaintManagerUI* m_pPM;
    HWND m_hParent;
    dui::CControlUI* m_pRoot = nullptr;
    CMainFrmDlg* m_pMainFrm = nullptr;
    bool m_bMapLoaded = false;
    bool m_bMapInitialised = false;
};
