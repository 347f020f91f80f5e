// CSearchAlarm: the alarm search page ("SearchAlarm.xml"): alarms of the
// ticked vehicles in a time span and of one type or all types, from the data
// service; paged by 1000 rows, sorted by time or alarm text, exported to
// CSV, TXT or XLS, and shown as a pie of alarm types (CSearchChart).
//
// Threads: the UI thread runs Notify, paging, sorting, GetItemText and the
// insertion of posted rows; the page's worker (CSearchAlarmThread) runs the
// search and the export. PageLock guards ResultRows, PageRows and the list.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "quillet/QuilletTypes.h"
#include "search/SearchWnd.h"
#include "shell/KvThread.h"

class CSearchAlarm;

class CSearchAlarmThread : public CKvThread {
public:
    ~CSearchAlarmThread() override { Stop(); }

protected:
    void Run(void* user) override;
};

class CSearchAlarm : public CSearchWnd {
public:
    enum Job { kJobExport = 0, kJobSearch = 1 };

    CSearchAlarm(LPCTSTR skinFile, HWND mainWnd);
    ~CSearchAlarm() override;
    // Ends the running search or export and joins the worker.
    void StopWorker();

    void InitPage(IPageHost* owner) override;
    void ShowSelectedDevices() override;
    LPCTSTR GetItemText(dui::CControlUI* pList, int iItem, int iSubItem) override;
    void Notify(dui::TNotifyUI& msg);

    // A posted list element (WM_SEARCH_ALARM_ROW); the list owns it.
    void InsertRow(dui::CControlUI* element);

    // Worker side.
    void RunJob();
    void DoSearch();
    void DoExport();
    int WriteLogExcelFile(const std::wstring& path, const std::vector<AlarmData_t>& rows);
    int WriteLogCsvFile(const std::wstring& path, const std::vector<AlarmData_t>& rows);

    // The display texts of the rows (time, alarm text) and the counts of
    // raised and ended alarms; `stop` ends it early.
    static void MakeDisplayTexts(std::vector<AlarmData_t>& rows, int& raised, int& ended,
                                 const std::atomic<bool>* stop = nullptr);
    // Seconds since 1970 of a picker's wall-clock time taken as UTC.
    static long long PickerSeconds(const SYSTEMTIME& st);

    // State the chart and the tests read.
    std::mutex PageLock;
    std::vector<AlarmData_t> ResultRows;
    std::vector<AlarmData_t> PageRows;
    std::string AlarmTypes;  // the types of the last search (code page 936)
    int PageCount() const { return m_pageCount; }
    int CurrentPage() const { return m_currentPage; }
    int RaisedCount() const { return m_raised; }
    int EndedCount() const { return m_ended; }

private:
    void OnSearchClicked();
    void OnExportClicked();
    void OnChartClicked();
    void ShowPage(int page);
    void SortBy(int column);
    void PostPageRows();
    void Message(LPCTSTR textId, int buttons = 0);
    dui::CListUI* List() const { return m_pList; }

    CSearchAlarmThread m_thread;
    std::atomic<int> m_request{0};
    std::atomic<int> m_job{kJobSearch};
    std::atomic<bool> m_stop{false};
    IPageHost* m_pOwner = nullptr;
    std::wstring m_exportPath;
    // The query as the search button read it (the worker reads no control).
    std::string m_queryStart, m_queryEnd, m_queryTypes;
    SelectedVehicleMap m_querySelection;
    dui::CListUI* m_pList = nullptr;
    std::atomic<int> m_pageCount{0};
    std::atomic<int> m_currentPage{0};
    std::atomic<int> m_raised{0};
    std::atomic<int> m_ended{0};
    bool m_sortTimeAscending = true;
    bool m_sortInfoAscending = true;
};
