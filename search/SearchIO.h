// CSearchIO: the IO search page ("SearchIO.xml"): every change of a switch
// input of the ticked vehicles in a time span, from the data service; all
// rows listed at once (no paging), sorted by time or input, exported in
// query order to CSV, TXT or XLS.
//
// Threads: the UI thread runs Notify, sorting, GetItemText and the insertion
// of posted rows; the worker (CSearchIOThread) runs the search and the
// export. PageLock guards IoRecords, ResultRows and the list.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "quillet/QuilletTypes.h"
#include "search/SearchWnd.h"
#include "shell/KvThread.h"

class CSearchIOThread : public CKvThread {
public:
    ~CSearchIOThread() override { Stop(); }

protected:
    void Run(void* user) override;
};

struct IoRow {
    std::wstring vehicle;
    std::wstring time;
    std::wstring io;
    std::wstring state;
};

class CSearchIO : public CSearchWnd {
public:

    CSearchIO(LPCTSTR skinFile, HWND mainWnd);
    ~CSearchIO() override;
    // Ends and joins the page's workers (the main window's exit, UI thread).
    void StopWorker();

    void InitPage(IPageHost* owner) override;
    void ShowSelectedDevices() override;
    LPCTSTR GetItemText(dui::CControlUI* pList, int iItem, int iSubItem) override;
    void Notify(dui::TNotifyUI& msg);
    void InsertRow(dui::CControlUI* element);

    void RunJob();
    void DoSearch();
    void DoExport();
    // Writers of the export, from a copy of the rows (the page lock is free meanwhile).
    int WriteLogExcelFile(const std::wstring& path, const std::vector<io_state_info>& rows);
    int WriteLogCsvFile(const std::wstring& path, const std::vector<io_state_info>& rows);
    // The list row of one record; a state outside the two texts shows its
    // number.
    IoRow MakeRow(const io_state_info& record, const std::wstring& vehicle) const;

    std::mutex PageLock;
    std::vector<io_state_info> IoRecords;
    std::vector<IoRow> ResultRows;
    int LastCount() const { return m_lastCount; }

private:
    void OnSearchClicked();
    void OnExportClicked();
    void SortBy(int column);
    void Message(LPCTSTR textId, int buttons = 0);

    CSearchIOThread m_thread;
    IPageHost* m_pOwner = nullptr;
    dui::CListUI* m_pList = nullptr;
    std::string m_queryStart, m_queryEnd;
    SelectedVehicleMap m_querySelection;
    std::wstring m_stateTexts[2];
    std::atomic<int> m_lastCount{0};
    bool m_sortTimeAscending = true;
    bool m_sortIoAscending = true;
};
