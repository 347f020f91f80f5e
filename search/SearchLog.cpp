/*
 * Reads the logs of one chosen kind from the ticked devices through the control link and shows
 * them in pages. The search button stores the query and requests a job; the worker asks for a
 * record count per device, pulls the records one by one, parses them into ResultRows and copies
 * the first page to PageRows. The list draws its texts from PageRows, while sorting and export
 * work on the whole of ResultRows. PageLock guards both stores and the list, and the methods that
 * take it are called only after it has been released.
 */
#include "search/SearchLog.h"

#include <algorithm>

#include "control/Dravlink.h"
#include "search/SearchLogText.h"
#include "shell/SystemDep.h"
#include "shell/host/PageHost.h"
#include "win/CodePage.h"
#include "win/Format.h"
#include "win/Window.h"

namespace {

// One entry of the type box: the name of its item, the id of its text and the kind that the search
// sends.
struct KindItem {
    const wchar_t* name;
    const wchar_t* textId;
    const wchar_t* kind;
};
// The position in this table becomes the item's tag, and OnSearchClicked uses the tag to find the
// kind. The two numbers differ: the third entry has tag 2 and kind "1". Entries can be reordered
// freely, but the first one is the default.
const KindItem kKinds[] = {
    {L"SearchLog_Combo_0", L"SearchLog_LogName1", L"4"}, {L"SearchLog_Combo_1", L"SearchLog_LogName2", L"0"},
    {L"SearchLog_Combo_2", L"SearchLog_LogName3", L"1"}, {L"SearchLog_Combo_3", L"SearchLog_LogName4", L"2"},
    {L"SearchLog_Combo_4", L"SearchLog_LogName5", L"3"}, {L"SearchLog_Combo_5", L"SearchLog_LogName6", L"5"},
    {L"SearchLog_Combo_7", L"SearchLog_LogName8", L"7"},
};

// Serves the list header as well as the export, so a change of the order affects both and must be
// matched in ExportCells and GetItemText.
std::vector<std::wstring> LogExportHeader() {
    return {GetLangText(L"SearchLog_HeaderItem_Index"), GetLangText(L"SearchLog_HeaderItem_CarNo"),
            GetLangText(L"SearchLog_HeaderItem_Time"), GetLangText(L"SearchLog_HeaderItem_Content")};
}

// Numbers the rows through the whole export, unlike row.number, which starts again at 1 for each
// device.
std::vector<std::wstring> ExportCells(size_t index, const DeviceLogRow& row) {
    return {std::to_wstring(index + 1), win::Cp936ToWide(row.vehicle), win::Cp936ToWide(row.time),
            win::Cp936ToWide(row.content)};
}

}  // namespace

void CSearchLogThread::Run(void* user) { static_cast<CSearchLog*>(user)->RunJob(); }

CSearchLog::CSearchLog(LPCTSTR skinFile, HWND mainWnd, CDravlink* control)
    : CSearchWnd(skinFile, mainWnd), m_pControl(control) {}

CSearchLog::~CSearchLog() { StopWorker(); }

// The flag is set first because the loops in DoSearch poll it; without it the thread could be
// asked to end while it still has many records to pull.
void CSearchLog::StopWorker() {
    m_stop = true;
    m_thread.Stop();
}

// The task queue is created before the worker starts, since the jobs post to it. If the list is
// missing, no worker runs.
void CSearchLog::InitPage(IPageHost* owner) {
    if (!m_pRoot) return;
    m_pOwner = owner;
    m_tasks.Create(m_hMainWnd);
    dui::CControlUI* list = Find(L"Search_Log_List");
    m_pList = list ? static_cast<dui::CListUI*>(list->GetInterface(L"List")) : nullptr;
    if (!m_pList) return;
    m_pList->SetTextCallback(this);
    const std::vector<std::wstring> headers = LogExportHeader();
    dui::CListHeaderUI* header = m_pList->GetHeader();
    for (int i = 0; header && i < 4 && i < header->GetCount(); ++i) header->GetItemAt(i)->SetText(headers[i].c_str());
    SetVisible(L"SearchLog_btn_WaitFor", false);
    SetText(L"SearchLog_text_carNo", GetLangText(L"SearchAlarm_text_carNo"));
    for (LPCTSTR name : {L"SearchLog_text_type", L"SearchLog_text_startTime", L"SearchLog_text_endTime",
                         L"SearchLog_btn_search", L"SearchLog_btn_outData", L"SearchLog_text_rowCount"})
        SetOwnText(name);
    SetText(L"SearchLog_total_page", GetLangText(L"SearchGPS_total"));
    SetText(L"SearchLog_last_page", GetLangText(L"SearchGPS_lastPage"));
    SetText(L"SearchLog_next_page", GetLangText(L"SearchGPS_nextPage"));
    if (dui::CControlUI* c = Find(L"SearchLog_cmb_type")) {
        auto* combo = static_cast<dui::CComboUI*>(c->GetInterface(L"Combo"));
        // The loop tests combo too, because GetInterface gives null when the control is not a
        // combo box.
        for (size_t i = 0; combo && i < std::size(kKinds); ++i)
            combo->AddItem(kKinds[i].name, GetLangText(kKinds[i].textId).c_str(), i);
        if (combo) combo->SelectItem(0, false, false);
    }
    PreparePicker(Find(L"SearchLog_dpt_startTime"), 0, 0, 0);
    PreparePicker(Find(L"SearchLog_dpt_endTime"), 23, 59, 59);
    SetListScrollBarImages(m_pList);
    m_thread.Start(this);
    m_sortTimeAscending = m_sortContentAscending = true;
}

void CSearchLog::ShowSelectedDevices() { ShowVehicleLabel(L"SearchLog_text_showCarNo"); }

// The index counts within the page shown, so it is looked up in PageRows and not in ResultRows.
// The rows hold code page 936 text, which is converted here for display. The pointer returned is
// valid until the next call.
LPCTSTR CSearchLog::GetItemText(dui::CControlUI*, int iItem, int iSubItem) {
    std::lock_guard<std::mutex> lock(PageLock);
    m_itemText.clear();
    if (iItem >= 0 && static_cast<size_t>(iItem) < PageRows.size()) {
        const DeviceLogRow& r = PageRows[static_cast<size_t>(iItem)];
        const std::string* f = iSubItem == 0 ? &r.number : iSubItem == 1 ? &r.vehicle : iSubItem == 2 ? &r.time
                             : iSubItem == 3 ? &r.content : nullptr;
        if (f) m_itemText = win::Cp936ToWide(*f);
    }
    return m_itemText.c_str();
}

// Owns the element until the list takes it; without a list it is deleted.
void CSearchLog::InsertRow(dui::CControlUI* element) {
    std::lock_guard<std::mutex> lock(PageLock);
    if (m_pList) m_pList->Add(element);
    else delete element;
}

void CSearchLog::Message(LPCTSTR textId) {
    if (m_pOwner) ShowPageMessage(textId, 0);
}

void CSearchLog::Notify(dui::TNotifyUI& msg) {
    const std::wstring type = msg.sType;
    const std::wstring name = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
    if (type == DUI_MSGTYPE_CLICK) {
        // Pages count from 0. With 3 pages, back works on pages 1 and 2, and next on pages 0 and
        // 1. Before the first result the page count gives no next page.
        if (name == L"SearchLog_last_page" && m_currentPage > 0) ShowPage(m_currentPage - 1);
        else if (name == L"SearchLog_next_page" && m_currentPage < m_pageCount - 1) ShowPage(m_currentPage + 1);
        else if (name == L"SearchLog_btn_search") OnSearchClicked();
        else if (name == L"SearchLog_btn_outData") OnExportClicked();
    } else if (type == DUI_MSGTYPE_HEADERCLICK) {
        if (name == L"SearchLog_HeaderItem_Time") SortBy(2);
        else if (name == L"SearchLog_HeaderItem_Content") SortBy(3);
    }
}

void CSearchLog::OnSearchClicked() {
    if (JobRequested()) return;  // a job runs: its buttons are disabled
    {
        std::lock_guard<std::mutex> lock(PageLock);
        if (m_pList) m_pList->RemoveAll();
        ResultRows.clear();
    }
    SetText(L"SearchLog_text_rowCount", GetLangText(L"SearchLog_text_rowCount") + L"0");
    if (SelectedVehicles.empty()) {
        Message(L"SearchLog_BtSelectEquipment");
        return;
    }
    // The worker reads no control: the query is taken here.
    m_queryStart = static_cast<long>(SystemTimeToUnixTime(PickerTime(Find(L"SearchLog_dpt_startTime"))));
    m_queryEnd = static_cast<long>(SystemTimeToUnixTime(PickerTime(Find(L"SearchLog_dpt_endTime"))));
    // Stays 0, the first kind, when there is no box or nothing is selected.
    size_t item = 0;
    if (dui::CControlUI* c = Find(L"SearchLog_cmb_type")) {
        auto* combo = static_cast<dui::CComboUI*>(c->GetInterface(L"Combo"));
        const int sel = combo ? combo->GetCurSel() : -1;
        if (sel >= 0 && combo->GetItemAt(sel)) item = combo->GetItemAt(sel)->GetTag();
    }
    // A tag beyond the table falls back to the first entry instead of reading past its end.
    m_queryKind = kKinds[item < std::size(kKinds) ? item : 0].kind;
    m_querySelection = SelectedVehicles;
    RequestJob(kJobSearch, m_thread);
}

void CSearchLog::OnExportClicked() { RequestExport(PageLock, ResultRows, L"SearchLog_NoData", m_thread); }

// The caller must pass a page that exists. The list is emptied and PageRows replaced under one
// lock, so no list row can ask for a text by an index that belongs to the other page.
void CSearchLog::ShowPage(int page) {
    {
        std::lock_guard<std::mutex> lock(PageLock);
        if (m_pList) m_pList->RemoveAll();
        CopyPageRows(ResultRows, page, PageRows);
    }
    m_currentPage = page;
    SetText(L"SearchLog_total_page", PageLabelText(m_pageCount, m_currentPage));
    PostPageRows();
}

// Sorts the complete result and then shows the current page number again, so rows can move from
// one page to another. An empty result returns before the direction flips.
void CSearchLog::SortBy(int column) {
    bool& ascending = column == 2 ? m_sortTimeAscending : m_sortContentAscending;
    {
        std::lock_guard<std::mutex> lock(PageLock);
        if (ResultRows.empty()) return;
        SortRowsBy(ResultRows, [column](const DeviceLogRow& r) -> const std::string& {
            return column == 2 ? r.time : r.content;
        }, ascending);
        ascending = !ascending;
    }
    // Stands outside the block because ShowPage takes PageLock itself.
    ShowPage(m_currentPage);
}

// Only the number of rows is needed here, as the elements carry no text. The lock is released
// before they are posted.
void CSearchLog::PostPageRows() {
    size_t n = 0;
    {
        std::lock_guard<std::mutex> lock(PageLock);
        n = PageRows.size();
    }
    PostRowElements(WM_SEARCH_LOG_ROW, n);
}

// ---- the worker -------------------------------------------------------------

void CSearchLog::RunJob() {
    RunRequestedJob(L"SearchLog", [this] { DoSearch(); }, [this] { DoExport(); });
}

// The queried kind is kept as text for composing the content and converted once to a number for
// the request: "4" becomes 4.
void CSearchLog::DoSearch() {
    const bool second = m_queryKind == L"6";
    const long kind = std::wcstol(m_queryKind.c_str(), nullptr, 10);
    for (const auto& [name, deviceId] : m_querySelection) {
        if (m_stop.load()) return;
        // Without a control link the loop ends, and an empty result leads to the message for no
        // data.
        if (!m_pControl) break;
        const long count = second ? m_pControl->SearchDeviceLog2(deviceId, m_queryStart, m_queryEnd)
                                  : m_pControl->SearchDeviceLog(deviceId, 0, kind, m_queryStart, m_queryEnd);
        m_lastCount = static_cast<int>(count);
        // Shows the count of the device being read; the total replaces it when the search is
        // finished.
        m_tasks.Post([this, count] { SetText(L"SearchLog_text_rowCount", TextWithNumber(L"SearchLog_text_rowCount", count)); });
        const std::string vehicle = win::WideToCp936(name);
        for (long i = 0; i < count && !m_stop.load(); ++i) {
            // Gives the next record of the search just started for this device, so the calls must
            // follow that search and run once per counted record.
            const std::wstring text = second ? m_pControl->GetNextDeviceLog2(deviceId) : m_pControl->GetNextDeviceLog(deviceId);
            // An empty record is skipped but keeps its number. If the second of three is empty,
            // the rows are numbered "1" and "3", and the total counts two.
            if (text.empty()) continue;
            const DeviceLogRecord rec = ParseDeviceLogRecord(text);
            DeviceLogRow row{std::to_string(i + 1), vehicle, win::WideToCp936(rec.timeText),
                             win::WideToCp936(ComposeLogContent(m_queryKind, rec.type, rec.subtype, rec.message))};
            // Locked for one row at a time, after the slow calls and the parsing, so the UI thread
            // is held up only briefly.
            std::lock_guard<std::mutex> lock(PageLock);
            ResultRows.push_back(std::move(row));
        }
    }
    size_t n = 0;
    {
        std::lock_guard<std::mutex> lock(PageLock);
        n = ResultRows.size();
        if (n > 0) {
            // The end is cut to n, because a result shorter than a page would otherwise be read
            // past its end.
            PageRows.assign(ResultRows.begin(), ResultRows.begin() + std::min<size_t>(n, kPageSize));
            m_pageCount = PageCountFor(n);
            m_currentPage = 0;
        }
    }
    if (n == 0) {
        m_tasks.Post([this] {
            SetVisible(L"SearchLog_btn_WaitFor", false);
            Message(L"SearchLog_Search_NoData");
        });
        return;
    }
    // The total n is captured by value, since the task runs on the UI thread after this function
    // may have returned.
    m_tasks.Post([this, n] {
        SetText(L"SearchLog_total_page", PageLabelText(m_pageCount, 0));
        SetText(L"SearchLog_text_rowCount", TextWithNumber(L"SearchLog_text_rowCount", static_cast<long long>(n)));
    });
    PostPageRows();
}

void CSearchLog::DoExport() {
    // The writers get a copy in the current sort order, so the user can sort or turn pages while
    // the file is written.
    const std::vector<DeviceLogRow> rows = CopyRowsUnder(PageLock, ResultRows);
    const int result = IsWorkbookPath(m_exportPath) ? ExportXls(m_exportPath, rows) : ExportText(m_exportPath, rows);
    m_tasks.Post([this, result] {
        SetVisible(L"SearchLog_btn_WaitFor", false);
        Message(result == 0 ? L"SearchLog_T_OutDataSuccess" : L"SearchLog_T_OutDataFailed");
    });
}

// Like the text writer below, returns 0 on success, which DoExport turns into the message. The
// callback builds one row at a time from the caller's copy.
int CSearchLog::ExportXls(const std::wstring& path, const std::vector<DeviceLogRow>& rows) {
    return WriteExportWorkbook(path, L"Log", LogExportHeader(), rows.size(),
                               [&rows](size_t i) { return ExportCells(i, rows[i]); });
}

int CSearchLog::ExportText(const std::wstring& path, const std::vector<DeviceLogRow>& rows) {
    return WriteExportText(path, LogExportHeader(), rows.size(), [&rows](size_t i) { return ExportCells(i, rows[i]); });
}
