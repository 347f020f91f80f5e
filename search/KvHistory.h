// CKvHistory: the history track page ("HistroyFrm.xml"). The operator picks
// one vehicle in the main device tree and a span of at most 48 hours; the
// page's worker fetches the track from the data service in pages of 10,000
// rows, draws it on the map page ("histroymap") and replays it point by point
// (CTrackReplay) with the point list (CHistroyFrmGPS, tab 0) and the speed
// chart (CSpeedGraphWnd, tab 1) following. The track is saved to and loaded
// from ".gps" track files; a loaded track is replayed the same way.
//
// Threads: the UI thread runs the notifications, the map loading, the track
// files and every control change; the worker (CHistoryThread) runs the query
// and the replay, and hands its control changes and map scripts to the UI
// thread in order (CPageTasks). The track lock guards TrackRows.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dui/UIlib.h"
#include "quillet/QuilletTypes.h"
#include "search/HistroyFrmGPS.h"
#include "search/SearchWnd.h"
#include "search/SpeedGraphWnd.h"
#include "search/TrackPage.h"
#include "search/TrackReplay.h"
#include "shell/DeviceRecords.h"
#include "shell/KvThread.h"
#include "shell/ProgramState.h"

class IPageHost;
class CKvHistory;
namespace kvweb {
class CWkeWebkitUI;
}

class CHistoryThread : public CKvThread {
public:
    ~CHistoryThread() override { Stop(); }

protected:
    void Run(void* user) override;
};

class CKvHistory : public CTrackPage {
public:
    // Main-window timer that runs the map page's initialisation script.
    static constexpr UINT_PTR kMapInitTimer = 2026;
    static constexpr UINT kMapInitDelayMs = 3000;

    // `clock`: what the replay waits on (null: the program's clock).
    CKvHistory(LPCTSTR skinFile, HWND parent, dui::CPaintManagerUI* pm, win::Clock* clock = nullptr);
    ~CKvHistory() override;
    // Ends a replay and joins the track worker (the main window's exit, UI thread).
    void StopWorker();

    // The built page, or null; owned by the container the main window adds it to.
    dui::CControlUI* GetRoot() const { return m_pRoot; }

    // Binds the page's controls, starts the worker, builds the point list and
    // the chart; once, from the main window's initialisation.
    void InitWindow(IPageHost* pMainFrm);
    void LoadMapPage();
    bool IsMapLoaded() const { return m_bMapLoaded; }
    void ClearMapLoaded() { m_bMapLoaded = false; }
    // On timer 2026.
    void InitMapScript();
    void Notify(dui::TNotifyUI& msg);
    // A posted row of the point list (WM_HISTORY_GPS_ROW).
    void InsertPostedRow(dui::CControlUI* element);

    // Track files (UI thread).
    void SaveTrackFile();
    void ImportTrackFile();
    int WriteTrackFile(const std::wstring& path);
    int ReadTrackFile(const std::wstring& path);
    // The range check of the two pickers; resets the chart's time axis when
    // it passes, shows "History_MessageTime48" when it does not.
    bool CheckTimeRange();

    bool IsBusy() const { return m_replay.Busy.load() != 0; }
    CHistroyFrmGPS* GetGpsList() const { return m_pGpsList.get(); }
    CSpeedGraphWnd* GetSpeedGraph() const { return m_pSpeedGraph.get(); }
    std::vector<HistoryGPS_t> TrackRowsCopy() const;
    // The newest speed point (also carried by WM_SPEED_GRAPH_POINT).
    double m_replayElapsed = 0;
    double m_replaySpeed = 0;

private:
    class Factory;
    bool Miles() const { return program::SpeedInMiles; }
    void CopySettings();
    void ReplayTrack(const std::vector<HistoryGPS_t>& track, int generation);
    void ReplayLoaded(int generation) override;
    void Fetch(int generation) override;
    void WakeWorker() override { m_thread.Wake(); }
    void Message(LPCTSTR caption, LPCTSTR textId);
    dui::CControlUI* Find(LPCTSTR name) const;
    void SetVisible(LPCTSTR name, bool visible) const;

    CHistoryThread m_thread;
    dui::CPaintManagerUI* m_pPM;
    HWND m_hParent;
    IPageHost* m_pMainFrm = nullptr;
    std::unique_ptr<CHistroyFrmGPS> m_pGpsList;
    std::unique_ptr<CSpeedGraphWnd> m_pSpeedGraph;
    bool m_bMapLoaded = false;
    bool m_bMapInitialised = false;
    LocalSettingsRecord m_settings;
    // The query as the play button read it (the worker reads no control).
    SYSTEMTIME m_start{}, m_end{};
    std::wstring m_deviceId, m_deviceName;
    int m_firstTime = 0;
    mutable std::mutex m_trackLock;
    std::vector<HistoryGPS_t> TrackRows;
};
