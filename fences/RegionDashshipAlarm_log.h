// RegionDashshipAlarm_log: tab 0 of the zone alarm window
// ("RegionDashShipAlaram_log.xml"). For the boat chosen in the window's
// tree and a time range it lists the boat's zone alarms from the data
// service (leaving out those whose operation is "0"). Its polling worker
// (CSearchDashShipAlarmThread) runs the query; the rows reach the list as
// elements posted to the zone alarm window (WM_SEARCH_GPS_ROW).
//
// Threads: notifications, list texts and insertions on the UI thread; the
// query on the worker, which hands every control change and message box to
// the UI thread (CPageTasks). The list lock guards Rows; the query lock is
// held around the data call.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "fences/ZoneTrack.h"
#include "search/SearchWnd.h"
#include "shell/KvThread.h"

class RegionDashAlarmDlg;
class RegionDashshipAlarm_log;

class CSearchDashShipAlarmThread : public CKvThread {
public:
    ~CSearchDashShipAlarmThread() override { Stop(); }

protected:
    void Run(void* user) override;
};

class RegionDashshipAlarm_log : public CSearchWnd {
public:
    RegionDashshipAlarm_log(RegionDashAlarmDlg* owner, LPCTSTR skinFile, HWND paintWnd);
    ~RegionDashshipAlarm_log() override;

    LPCTSTR GetItemText(dui::CControlUI* pList, int iItem, int iSubItem) override;
    void InitPage(IPageHost* owner) override;
    void Notify(dui::TNotifyUI& msg);
    // Lookup: a query of the selected vehicle, unless one is pending.
    void StartQuery();
    // The zone alarm window's WM_SEARCH_GPS_ROW: the list owns the element.
    void AddPostedRow(dui::CControlUI* element);
    // The selected vehicle's name in the vehicle label.
    void ShowVehicleName(const std::wstring& name);

    // Worker.
    void WorkerPass();
    void QueryZoneAlarms();

    bool IsQueryPending() const { return m_queryPending.load() != 0; }
    std::vector<ZoneAlarmRow> RowsCopy() const;

private:
    void Message(LPCTSTR textId, int buttons);

    CSearchDashShipAlarmThread m_thread;
    RegionDashAlarmDlg* m_pOwner;
    dui::CListUI* m_pList = nullptr;
    mutable std::mutex m_listLock;
    std::mutex m_queryLock;
    std::vector<ZoneAlarmRow> Rows;
    // The vehicle whose device the rows are of: the vehicle column names it,
    // not its device id.
    std::wstring m_rowsVehicle, m_rowsDeviceId;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_queryPending{0};
    // Counts Lookups: an element posted for older rows is dropped.
    std::uint32_t m_generation = 0;
};
