// CSearchLog: the device-log search page ("SearchLog.xml"): the log entries
// the recorders of the ticked vehicles keep, of one kind, in a time span,
// asked of each device through the device control one record at a time and
// translated into the operator's language (SearchLogText.h); paged by 1000
// rows, sorted by time or content, exported to CSV, TXT or XLS.
//
// Threads: the UI thread runs Notify, paging, sorting, GetItemText and the
// insertion of posted rows; the worker (CSearchLogThread) runs the search and
// the export and calls the control. PageLock guards ResultRows, PageRows and
// the list.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "search/SearchWnd.h"
#include "shell/KvThread.h"

class CDravlink;

class CSearchLogThread : public CKvThread {
public:
    ~CSearchLogThread() override { Stop(); }

protected:
    void Run(void* user) override;
};

// One row: four code-page-936 texts.
struct DeviceLogRow {
    std::string number;  // within its vehicle's answer, from 1
    std::string vehicle;
    std::string time;
    std::string content;
};

class CSearchLog : public CSearchWnd {
public:

    CSearchLog(LPCTSTR skinFile, HWND mainWnd, CDravlink* control);
    ~CSearchLog() override;
    // Ends and joins the page's workers (the main window's exit, UI thread).
    void StopWorker();

    void InitPage(IPageHost* owner) override;
    void ShowSelectedDevices() override;
    LPCTSTR GetItemText(dui::CControlUI* pList, int iItem, int iSubItem) override;
    void Notify(dui::TNotifyUI& msg);
    void Notify(dui::TNotifyUI& msg, dui::CTreeListUI*) { Notify(msg); }
    // A posted list element (WM_SEARCH_LOG_ROW); the list owns it.
    void InsertRow(dui::CControlUI* element);
    CDravlink* GetControl() const { return m_pControl; }

    // Worker side.
    void RunJob();
    void DoSearch();
    void DoExport();
    // Writers of the export, from a copy of the rows (the page lock is free meanwhile).
    int ExportXls(const std::wstring& path, const std::vector<DeviceLogRow>& rows);
    int ExportText(const std::wstring& path, const std::vector<DeviceLogRow>& rows);

    std::mutex PageLock;
    std::vector<DeviceLogRow> ResultRows;
    std::vector<DeviceLogRow> PageRows;
    int PageCount() const { return m_pageCount; }
    int CurrentPage() const { return m_currentPage; }
    int LastCount() const { return m_lastCount; }

private:
    void OnSearchClicked();
    void OnExportClicked();
    void ShowPage(int page);
    void SortBy(int column);
    void PostPageRows();
    void Message(LPCTSTR textId);

    CSearchLogThread m_thread;
    CDravlink* m_pControl;
    std::atomic<bool> m_stop{false};
    IPageHost* m_pOwner = nullptr;
    dui::CListUI* m_pList = nullptr;
    // The query as the search button read it.
    long m_queryStart = 0, m_queryEnd = 0;
    std::wstring m_queryKind;
    SelectedVehicleMap m_querySelection;
    std::atomic<int> m_pageCount{0};
    std::atomic<int> m_currentPage{0};
    std::atomic<int> m_lastCount{0};
    bool m_sortTimeAscending = true;
    bool m_sortContentAscending = true;
};
