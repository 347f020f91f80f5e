// RegionDashshipAlarm_map: tab 1 of the zone alarm window
// ("RegionDashShipAlaram_map.xml"). For the boat chosen in the window's
// tree and a span of at most 48 hours its worker (CRegionDashshipGetThread)
// fetches the zone alarms in pages of 10,000, draws them as a path on the
// map page ("histroymap") and replays them point by point (CTrackReplay):
// the point list (CDashshipHistroyFrmGPS, tab 0) fills row by row and the
// chart (CDashshipSpeedGraphWnd, tab 1) plots the water value. The points
// are saved to and loaded from ".gps_dash_ship" files; a loaded track is
// replayed the same way.
//
// Threads: the UI thread runs the notifications, the map loading, the track
// files and every control change; the worker runs the fetch and the replay
// and hands its control changes and map scripts to the UI thread in order
// (CPageTasks). The row lock guards Rows.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dui/UIlib.h"
#include "fences/ZoneTrack.h"
#include "search/TrackPage.h"
#include "shell/KvThread.h"
#include "shell/ProgramState.h"

class RegionDashAlarmDlg;
class IPageHost;
class CDashshipHistroyFrmGPS;
class CDashshipSpeedGraphWnd;

class CRegionDashshipGetThread : public CKvThread {
public:
    ~CRegionDashshipGetThread() override { Stop(); }

protected:
    void Run(void* user) override;
};

class RegionDashshipAlarm_map : public CTrackPage {
public:
    // `clock`: what the replay waits on (null: the program's clock).
    RegionDashshipAlarm_map(RegionDashAlarmDlg* owner, LPCTSTR skinFile, dui::CPaintManagerUI* ownerPM,
                            win::Clock* clock = nullptr);
    ~RegionDashshipAlarm_map() override;

    bool CreatePage();
    dui::CControlUI* GetRoot() const { return m_pRoot; }
    void RootAdopted() { m_bRootAdopted = true; }
    // Binds the controls, starts the worker, builds the point list and the chart.
    virtual void InitWindow();
    void LoadMapPage();
    bool IsMapLoaded() const { return m_bMapLoaded; }
    void Notify(dui::TNotifyUI& msg, dui::CTreeListUI* tree);
    // The window's WM_HISTORY_GPS_ROW: a point list element.
    void AddPostedPoint(dui::CControlUI* element);

    bool CheckTimeSpan(bool withMessage = true);
    void ResetReplay();
    // Track files (UI thread).
    void ExportTrackFile();
    void ImportTrackFile();
    int WriteTrackFile(const std::wstring& path);
    int ReadTrackFile(const std::wstring& path);

    bool IsActive() const { return m_replay.Busy.load() != 0; }
    CDashshipHistroyFrmGPS* GetPointList() const { return m_pGpsList.get(); }
    CDashshipSpeedGraphWnd* GetSpeedGraph() const { return m_pSpeedGraph.get(); }
    std::vector<ZoneAlarmRow> RowsCopy() const;

private:
    class Factory;
    // The main window through the zone alarm window's fence page, or null.
    IPageHost* Host() const;
    dui::CControlUI* Find(LPCTSTR name) const;
    void SetVisible(LPCTSTR name, bool visible) const;
    void Message(LPCTSTR caption, LPCTSTR textId);
    void ReplayLoaded(int generation) override { DrawTrack(RowsCopy(), generation); }
    void Fetch(int generation) override;
    void WakeWorker() override { m_thread.Wake(); }
    void DrawTrack(const std::vector<ZoneAlarmRow>& rows, int generation);

    RegionDashAlarmDlg* m_pOwner;
    std::wstring m_skinFile;
    dui::CPaintManagerUI* m_pOwnerPM;
    HWND m_hPaintWnd;
    bool m_bRootAdopted = false;
    CRegionDashshipGetThread m_thread;
    std::unique_ptr<CDashshipHistroyFrmGPS> m_pGpsList;
    std::unique_ptr<CDashshipSpeedGraphWnd> m_pSpeedGraph;
    bool m_bMapLoaded = false;
    LocalSettingsRecord m_settings;
    // The request as the play button read it (the worker reads no control).
    SYSTEMTIME m_start{}, m_end{};
    std::wstring m_deviceId, m_deviceName;
    int m_firstTime = 0;
    mutable std::mutex m_rowLock;
    std::vector<ZoneAlarmRow> Rows;
};
