// CSearchWnd: the base of every search and statistics result page: the
// vehicles to search, the busy flag, the skin and its root, the list text
// callback. CPageTasks carries a page worker's control changes and message
// boxes to the UI thread. The shared paging and message helpers of the
// result pages live here too.
//
// Threads: the page's UI-thread operations (notifications, list texts,
// paging) run on the UI thread; SelectedVehicles is replaced by the shell on
// the UI thread while the page is not busy; the busy flag is written by the
// worker and read by the shell.
#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "control/WindowExecutor.h"
#include "dui/UIlib.h"
#include "dui/UITreeList.h"
#include "shell/KvThread.h"
#include "win/CodePage.h"

class IPageHost;

// Vehicle name -> device id, ordered by name.
using SelectedVehicleMap = std::map<std::wstring, std::wstring>;

// Runs work on the UI thread from a page's worker, in the order posted.
class CPageTasks {
public:
    CPageTasks() = default;
    ~CPageTasks();
    CPageTasks(const CPageTasks&) = delete;
    CPageTasks& operator=(const CPageTasks&) = delete;

    // UI thread: the hidden window that receives the work (a child of `parent`).
    bool Create(HWND parent);
    // Any thread; dropped when the page has no window.
    void Post(std::function<void()> work);
    // Runs `work` on the UI thread and waits for it; on the UI thread it runs
    // at once. False, without waiting further, once `abandon` is set.
    bool Call(std::function<void()> work, const std::atomic<bool>& abandon);

private:
    static LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    HWND m_hWnd = nullptr;
    DWORD m_uiThread = 0;
    CWindowExecutor m_executor;
};

class CSearchWnd : public dui::IListCallbackUI {
public:
    static constexpr int kPageSize = 1000;

    CSearchWnd(LPCTSTR skinFile, HWND mainWnd);
    ~CSearchWnd() override;
    CSearchWnd(const CSearchWnd&) = delete;
    CSearchWnd& operator=(const CSearchWnd&) = delete;

    LPCTSTR GetItemText(dui::CControlUI* pList, int iItem, int iSubItem) override;
    virtual void ShowSelectedDevices() {}
    virtual void InitPage(IPageHost* owner) = 0;
    virtual void SetListScrollBarImages(dui::CListUI* list);

    // Builds the skin into the root; false when no root was built.
    bool CreatePage();
    dui::CControlUI* GetRoot() const { return m_pRoot; }
    // The shell put the root into its tab layout, which owns it from now on.
    void RootAdopted() { m_bRootAdopted = true; }

    SelectedVehicleMap SelectedVehicles;
    std::atomic<bool> m_busy{false};

protected:
    dui::CControlUI* Find(LPCTSTR name) const;
    void SetText(LPCTSTR name, const std::wstring& text) const;
    void SetEnabled(LPCTSTR name, bool enabled) const;
    void SetVisible(LPCTSTR name, bool visible) const;
    // The control's text is the language text of its own name.
    void SetOwnText(LPCTSTR name) const;
    // The selected-vehicles label: one name, or "SearchLog_MultiDevice".
    void ShowVehicleLabel(LPCTSTR label) const;
    // Posts `count` new list elements tagged 0..count-1 as `rowMessage` to
    // the main window (any thread).
    void PostRowElements(UINT rowMessage, size_t count) const;

    // ---- The job request of a page whose search and export buttons each
    // raise one job of its worker (the IO, event and device-log searches).
    enum PageJob { kJobExport = 0, kJobSearch = 1 };
    // A job was raised and the worker has not finished it (its buttons are
    // disabled meanwhile). Any thread.
    bool JobRequested() const { return m_request.load() != 0; }
    // UI thread: `worker` wakes and runs `job`.
    void RequestJob(PageJob job, CKvThread& worker) {
        m_job = job;
        m_request = 1;
        worker.Wake();
    }
    // The export button: with no rows in `rows` (read under `lock`)
    // `noDataId` is shown; otherwise the save dialog sets m_exportPath and
    // the export is raised (nothing when cancelled). UI thread.
    template <class Row>
    void RequestExport(std::mutex& lock, const std::vector<Row>& rows, LPCTSTR noDataId, CKvThread& worker) {
        bool hasRows = false;
        {
            std::lock_guard<std::mutex> guard(lock);
            hasRows = !rows.empty();
        }
        if (AskExportPath(hasRows, noDataId)) RequestJob(kJobExport, worker);
    }
    // Worker: the raised job, if any, between the page's start and end
    // marks (the prefix's search and export buttons disabled and its busy
    // mark shown, then all undone; a std::exception ends the job); a search
    // marks the page busy. The request is cleared after it.
    void RunRequestedJob(const std::wstring& prefix, const std::function<void()>& doSearch,
                         const std::function<void()>& doExport);
    // The box of the result pages over the main window: caption
    // "History_Message_ClueOn", warning icon; 1 OK, 2 Cancel. UI thread.
    UINT ShowPageMessage(LPCTSTR textId, int buttons) const;
    // The list text of a cell: the code-page-936 field that `columns` names
    // for the column, of rows[row]; empty out of range. Kept until the next call.
    template <class Row>
    LPCTSTR CellText(const std::vector<Row>& rows, int row, int column,
                     std::initializer_list<std::string Row::*> columns) {
        m_itemText.clear();
        if (row >= 0 && static_cast<size_t>(row) < rows.size() && column >= 0 &&
            static_cast<size_t>(column) < columns.size())
            m_itemText = win::Cp936ToWide(rows[static_cast<size_t>(row)].*(columns.begin()[column]));
        return m_itemText.c_str();
    }

    HWND m_hMainWnd;
    std::wstring m_skinFile;
    dui::CControlUI* m_pRoot = nullptr;
    bool m_bRootAdopted = false;
    CPageTasks m_tasks;
    std::wstring m_itemText;  // what GetItemText answered last
    std::wstring m_exportPath;  // chosen by RequestExport

private:
    bool AskExportPath(bool hasRows, LPCTSTR noDataId);

    std::atomic<int> m_request{0};
    std::atomic<int> m_job{kJobExport};
};

// The rows of page `page` (of kPageSize rows) of `all`.
template <class Row>
void CopyPageRows(const std::vector<Row>& all, int page, std::vector<Row>& out) {
    out.clear();
    const size_t first = static_cast<size_t>(page) * CSearchWnd::kPageSize;
    for (size_t i = first; i < all.size() && i < first + CSearchWnd::kPageSize; ++i) out.push_back(all[i]);
}
// Sorts by the text `key` gives (std::string compares as unsigned bytes:
// code-page-936 order; std::wstring by character code); equal keys keep
// their order.
template <class Row, class Key>
void SortRowsBy(std::vector<Row>& rows, Key key, bool ascending) {
    if (ascending) std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) { return key(a) < key(b); });
    else std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) { return key(b) < key(a); });
}

// A copy of `rows` taken under `lock`: an export writes from it, so the list
// is not held up while the file is written.
template <class Row>
std::vector<Row> CopyRowsUnder(std::mutex& lock, const std::vector<Row>& rows) {
    std::lock_guard<std::mutex> guard(lock);
    return rows;
}
// Paging texts shared by the paging pages.
int PageCountFor(size_t rows);
std::wstring PageLabelText(int pageCount, int currentPage);
// The language text of `id` followed by a number ("%s%d").
std::wstring TextWithNumber(LPCTSTR id, long long n);
// The date-time of a picker, or a zero time without one.
SYSTEMTIME PickerTime(dui::CControlUI* picker);
// Sets a picker's time of day, keeps its date, and shows date and time.
void PreparePicker(dui::CControlUI* picker, WORD hour, WORD minute, WORD second);
// A save dialog with the export filter over `owner`; false when cancelled.
bool ChooseExportFile(HWND owner, std::wstring& path);
// True when the export goes to a workbook: the path contains ".xls" as written
// ("report.xls.txt" too; "REPORT.XLS" is text).
bool IsWorkbookPath(const std::wstring& path);
// The cells of export row `index`.
using ExportCellsFn = std::function<std::vector<std::wstring>(size_t index)>;
// A result export: the header row, then `rows` rows, as a worksheet named
// `sheet` or as comma-separated text lines. 0 when written, -1 otherwise.
int WriteExportWorkbook(const std::wstring& path, LPCTSTR sheet, const std::vector<std::wstring>& header,
                        size_t rows, const ExportCellsFn& cells);
int WriteExportText(const std::wstring& path, const std::vector<std::wstring>& header, size_t rows,
                    const ExportCellsFn& cells);
// The vehicle node of a row of `tree` (a label row of a vehicle), or null.
dui::TreeListNode* TreeVehicleOfRow(dui::CTreeListUI* tree, dui::CControlUI* row);
// The node of the tree's current row, or null.
dui::TreeListNode* CurrentTreeNode(dui::CTreeListUI* tree);
