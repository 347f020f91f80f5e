/*
 * Runs an alarm search in three stages: the UI thread copies the query out of the controls, the
 * worker fetches and formats the rows, and list elements posted to the main window make them
 * appear. One request flag and a job kind drive the worker, which returns control changes to the
 * UI thread as tasks posted through m_tasks. ResultRows holds the whole result and PageRows the
 * visible page; both are shared between the threads under PageLock. InitPage has to come first,
 * since it creates the task queue and starts the worker.
 */
#include "search/SearchAlarm.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <stdexcept>

#include "quillet/Quillet.h"
#include "search/SearchChart.h"
#include "search/WebService.h"
#include "shell/SystemDep.h"
#include "shell/export/SheetExporter.h"
#include "shell/export/TextExport.h"
#include "shell/host/PageHost.h"
#include "win/CodePage.h"
#include "win/Format.h"
#include "win/Window.h"

namespace {

// One entry of the alarm type combo: the control name, the text id of its caption, and the
// comma-separated type list that is sent to the service.
struct TypeItem {
    const wchar_t* name;
    const wchar_t* textId;
    const char* types;
};
// The position in this table is the combo item's tag. Entry 0 is preselected and is the fallback,
// and its list joins the types of all the entries below, so a new type belongs both there and in
// an entry of its own.
const TypeItem kTypeItems[] = {
    {L"SearchAlarm_Combo_0", L"SearchAlarm_AlarmType0", "0,1,2,3,4,5,6,9,10,11,13,14,15,16,19,20,22"},
    {L"SearchAlarm_Combo_1", L"SearchAlarm_AlarmType1", "0"},
    {L"SearchAlarm_Combo_2", L"SearchAlarm_AlarmType2", "1"},
    {L"SearchAlarm_Combo_3", L"SearchAlarm_AlarmType3", "2"},
    {L"SearchAlarm_Combo_4", L"SearchAlarm_AlarmType4", "3"},
    {L"SearchAlarm_Combo_5", L"SearchAlarm_AlarmType5", "4"},
    {L"SearchAlarm_Combo_6", L"SearchAlarm_AlarmType6", "5"},
    {L"SearchAlarm_Combo_7", L"SearchAlarm_AlarmType7", "6"},
    {L"SearchAlarm_Combo_10", L"SearchAlarm_AlarmType10", "9"},
    {L"SearchAlarm_Combo_11", L"SearchAlarm_AlarmType11", "10"},
    {L"SearchAlarm_Combo_12", L"SearchAlarm_AlarmType12", "11"},
    {L"SearchAlarm_Combo_14", L"SearchAlarm_AlarmType14", "13"},
    {L"SearchAlarm_Combo_15", L"SearchAlarm_AlarmType15", "14"},
    {L"SearchAlarm_Combo_16", L"SearchAlarm_AlarmType16", "15"},
    {L"SearchAlarm_Combo_17", L"SearchAlarm_AlarmType17", "16"},
    {L"SearchAlarm_Combo_20", L"SearchAlarm_AlarmType20", "19"},
    {L"SearchAlarm_Combo_21", L"SearchAlarm_AlarmType21", "20"},
    {L"SearchAlarm_Combo_22", L"SearchAlarm_AlarmType22", "22"},
};

// The text id of a type's name, or null for a type without one.
const wchar_t* TypeNameId(const std::string& type) {
    // The two arrays are paired by position, so they must grow together. The number in the id is
    // usually the type plus one, as in "3" and AlarmType4, but "22" maps to AlarmType22, which is
    // why a table is used and not a sum.
    static const char* const kTypes[] = {"0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10",
                                         "11", "12", "13", "14", "15", "16", "18", "19", "20", "22"};
    static const wchar_t* const kIds[] = {
        L"SearchAlarm_AlarmType1",  L"SearchAlarm_AlarmType2",  L"SearchAlarm_AlarmType3",
        L"SearchAlarm_AlarmType4",  L"SearchAlarm_AlarmType5",  L"SearchAlarm_AlarmType6",
        L"SearchAlarm_AlarmType7",  L"SearchAlarm_AlarmType8",  L"SearchAlarm_AlarmType9",
        L"SearchAlarm_AlarmType10", L"SearchAlarm_AlarmType11", L"SearchAlarm_AlarmType12",
        L"SearchAlarm_AlarmType13", L"SearchAlarm_AlarmType14", L"SearchAlarm_AlarmType15",
        L"SearchAlarm_AlarmType16", L"SearchAlarm_AlarmType17", L"SearchAlarm_AlarmType19",
        L"SearchAlarm_AlarmType20", L"SearchAlarm_AlarmType21", L"SearchAlarm_AlarmType22"};
    for (size_t i = 0; i < sizeof kTypes / sizeof kTypes[0]; ++i)
        if (type == kTypes[i]) return kIds[i];
    // Types such as "17" and "21" end here; MakeDisplayTexts then shows the state word alone.
    return nullptr;
}

// Strips spaces only, not tabs. For "  ab " the first other character is at 2 and the last at 3,
// so two characters are kept; an empty or all-space text gives an empty one.
std::wstring TrimSpaces(const std::wstring& s) {
    const size_t a = s.find_first_not_of(L' ');
    if (a == std::wstring::npos) return std::wstring();
    return s.substr(a, s.find_last_not_of(L' ') - a + 1);
}

// A query that answered -1 failed; the job ends with the connection message.
struct QueryFailed : std::runtime_error {
    QueryFailed() : std::runtime_error("query failed") {}
};

}  // namespace

// `user` is the page that InitPage passed to Start.
void CSearchAlarmThread::Run(void* user) { static_cast<CSearchAlarm*>(user)->RunJob(); }

CSearchAlarm::CSearchAlarm(LPCTSTR skinFile, HWND mainWnd) : CSearchWnd(skinFile, mainWnd) {}

// The worker uses this object's members, so it has to end before they are destroyed. m_thread is
// declared ahead of the query fields and would itself be destroyed after them, which is too late.
CSearchAlarm::~CSearchAlarm() { StopWorker(); }

void CSearchAlarm::StopWorker() {
    // The flag is set before Stop so that a running search leaves its loops early and the wait is
    // short. Nothing clears it again, so the page is done with searching after this call.
    m_stop = true;
    m_thread.Stop();
}

void CSearchAlarm::InitPage(IPageHost* owner) {
    m_pOwner = owner;
    m_tasks.Create(m_hMainWnd);
    dui::CControlUI* list = Find(L"Search_Alarm_List");
    m_pList = list ? static_cast<dui::CListUI*>(list->GetInterface(L"List")) : nullptr;
    if (m_pList) {
        m_pList->SetTextCallback(this);
        static const wchar_t* const kHeaders[] = {L"SearchAlarm_HeaderItem_CarNo", L"SearchAlarm_HeaderItem_AlarmTime",
                                                  L"SearchAlarm_HeaderItem_AlarmInfo"};
        dui::CListHeaderUI* header = m_pList->GetHeader();
        // The header count is checked too, as the skin may define fewer than three columns.
        for (int i = 0; header && i < 3 && i < header->GetCount(); ++i)
            header->GetItemAt(i)->SetText(GetLangText(kHeaders[i]).c_str());
    }
    SetVisible(L"SearchAlarm_btn_WaitFor", false);
    for (LPCTSTR name : {L"SearchAlarm_text_carNo", L"SearchAlarm_text_type", L"SearchAlarm_text_startTime",
                         L"SearchAlarm_text_endTime", L"SearchAlarm_text_rowCount", L"SearchAlarm_btn_search",
                         L"SearchAlarm_btn_outData", L"SearchAlarm_btn_Chart"})
        SetOwnText(name);
    // Stays disabled until a search over several types has returned rows; see DoSearch.
    SetEnabled(L"SearchAlarm_btn_Chart", false);
    PreparePicker(Find(L"SearchAlarm_dpt_startTime"), 0, 0, 0);
    PreparePicker(Find(L"SearchAlarm_dpt_endTime"), 23, 59, 59);
    if (dui::CControlUI* c = Find(L"SearchAlarm_cmb_AlarmType")) {
        auto* combo = static_cast<dui::CComboUI*>(c->GetInterface(L"Combo"));
        // Each item carries its index in kTypeItems, which OnSearchClicked reads back as the tag,
        // so the lookup does not depend on the caption's language.
        for (size_t i = 0; combo && i < sizeof kTypeItems / sizeof kTypeItems[0]; ++i)
            combo->AddItem(kTypeItems[i].name, GetLangText(kTypeItems[i].textId).c_str(), i);
        if (combo) combo->SelectItem(0, false, false);
    }
    SetText(L"SearchAlarm_total_page", GetLangText(L"SearchGPS_total"));
    SetText(L"SearchAlarm_last_page", GetLangText(L"SearchGPS_lastPage"));
    SetText(L"SearchAlarm_next_page", GetLangText(L"SearchGPS_nextPage"));
    SetListScrollBarImages(m_pList);
    m_sortTimeAscending = m_sortInfoAscending = true;
    // Started last: RunJob posts through m_tasks and its tasks touch the controls, so both must be
    // ready before a job can run.
    m_thread.Start(this);
}

void CSearchAlarm::ShowSelectedDevices() { ShowVehicleLabel(L"SearchAlarm_text_showCarNo"); }

LPCTSTR CSearchAlarm::GetItemText(dui::CControlUI*, int iItem, int iSubItem) {
    // The worker may replace PageRows while the list is painting. The member pointers are in
    // column order: vehicle, time, alarm text.
    std::lock_guard<std::mutex> lock(PageLock);
    return CellText(PageRows, iItem, iSubItem, {&AlarmData_t::BusID, &AlarmData_t::Timestamp, &AlarmData_t::tire_temp_value});
}

void CSearchAlarm::InsertRow(dui::CControlUI* element) {
    std::lock_guard<std::mutex> lock(PageLock);
    // The element belongs to this method until the list takes it, so it is deleted when the skin
    // has no list.
    if (m_pList) m_pList->Add(element);
    else delete element;
}

void CSearchAlarm::Notify(dui::TNotifyUI& msg) {
    const std::wstring type = msg.sType;
    const std::wstring name = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
    if (type == DUI_MSGTYPE_CLICK) {
        // Pages count from 0. With m_pageCount 3 the valid pages are 0 to 2, so "next" on page 2
        // and "last" on page 0 do nothing.
        if (name == L"SearchAlarm_last_page" && m_currentPage > 0) ShowPage(m_currentPage - 1);
        else if (name == L"SearchAlarm_next_page" && m_currentPage < m_pageCount - 1) ShowPage(m_currentPage + 1);
        else if (name == L"SearchAlarm_btn_search") OnSearchClicked();
        else if (name == L"SearchAlarm_btn_outData") OnExportClicked();
        else if (name == L"SearchAlarm_btn_Chart") OnChartClicked();
    } else if (type == DUI_MSGTYPE_HEADERCLICK) {
        if (name == L"SearchAlarm_HeaderItem_AlarmTime") SortBy(1);
        else if (name == L"SearchAlarm_HeaderItem_AlarmInfo") SortBy(2);
    }
}

// Shows nothing until InitPage has set the owner.
void CSearchAlarm::Message(LPCTSTR textId, int buttons) {
    if (m_pOwner) ShowPageMessage(textId, buttons);
}

// ---- search, paging, sorting (UI thread) ------------------------------------

long long CSearchAlarm::PickerSeconds(const SYSTEMTIME& st) { return static_cast<long long>(SystemTimeToUnixTime(st)); }

void CSearchAlarm::OnSearchClicked() {
    {
        // The old result goes before the checks below, so a click with no vehicle ticked also
        // leaves an empty page. List and rows are cleared under one lock because list items find
        // their text by index in PageRows.
        std::lock_guard<std::mutex> lock(PageLock);
        ResultRows.clear();
        PageRows.clear();
        if (m_pList) m_pList->RemoveAll();
    }
    SetText(L"SearchAlarm_text_rowCount", GetLangText(L"SearchAlarm_text_rowCount") + L"0");
    if (SelectedVehicles.empty()) {
        Message(L"SearchAlarm_BtSelectEquipment");
        return;
    }
    if (m_request.load()) return;  // a job runs: the buttons are disabled
    // The worker never reads controls: the query is taken here.
    m_queryStart = std::to_string(PickerSeconds(PickerTime(Find(L"SearchAlarm_dpt_startTime"))));
    m_queryEnd = std::to_string(PickerSeconds(PickerTime(Find(L"SearchAlarm_dpt_endTime"))));
    // Without a combo or a selection, item 0 stays in force and all types are searched.
    size_t item = 0;
    if (dui::CControlUI* c = Find(L"SearchAlarm_cmb_AlarmType")) {
        auto* combo = static_cast<dui::CComboUI*>(c->GetInterface(L"Combo"));
        const int sel = combo ? combo->GetCurSel() : -1;
        if (sel >= 0 && combo->GetItemAt(sel)) item = combo->GetItemAt(sel)->GetTag();
    }
    if (item >= sizeof kTypeItems / sizeof kTypeItems[0]) item = 0;
    m_queryTypes = kTypeItems[item].types;
    // A copy, so ticking other vehicles during the search does not change it.
    m_querySelection = SelectedVehicles;
    m_job = kJobSearch;
    // The request is raised only after the query fields and the job kind are written. The worker
    // reads them once it sees this atomic set, so an earlier store could let it run with a
    // half-filled query.
    m_request = 1;
    m_thread.Wake();
}

void CSearchAlarm::OnExportClicked() {
    {
        std::lock_guard<std::mutex> lock(PageLock);
        if (ResultRows.empty()) {
            Message(L"SearchAlarm_NoData");
            return;
        }
    }
    std::wstring path;
    // Cancelling the file dialog leaves the worker untouched.
    if (!ChooseExportFile(m_hMainWnd, path)) return;
    m_exportPath = path;
    m_job = kJobExport;
    m_request = 1;
    m_thread.Wake();
}

void CSearchAlarm::OnChartClicked() {
    {
        std::lock_guard<std::mutex> lock(PageLock);
        if (ResultRows.empty()) {
            Message(L"SearchAlarm_NoData");
            return;
        }
    }
    // PageLock has been released by now. CSearchChart::InitWindow takes it itself, and a
    // std::mutex must not be locked twice by one thread.
    auto* chart = new CSearchChart(this);
    if (!chart->Create(m_hMainWnd, L"SearchChart", UI_WNDSTYLE_DIALOG, 0)) {
        delete chart;
        return;
    }
    chart->CenterWindow();
    chart->ShowModal();
}

// Empties the list, refills PageRows and has new elements posted; their texts are then fetched
// through GetItemText. `page` must be within the page count, which Notify checks for the paging
// buttons.
void CSearchAlarm::ShowPage(int page) {
    {
        std::lock_guard<std::mutex> lock(PageLock);
        if (m_pList) m_pList->RemoveAll();
        CopyPageRows(ResultRows, page, PageRows);
    }
    m_currentPage = page;
    SetText(L"SearchAlarm_total_page", PageLabelText(m_pageCount, m_currentPage));
    PostPageRows();
}

void CSearchAlarm::SortBy(int column) {
    // Each column remembers its own direction, which flips after every sort, so repeated clicks on
    // one header alternate. An empty result returns before the flip.
    bool& ascending = column == 1 ? m_sortTimeAscending : m_sortInfoAscending;
    {
        std::lock_guard<std::mutex> lock(PageLock);
        if (ResultRows.empty()) return;
        // Sorts the whole result, not just the visible page. Comparing the time as text gives time
        // order because MakeDisplayTexts writes it year first and zero-padded.
        SortRowsBy(ResultRows, [column](const AlarmData_t& r) -> const std::string& {
            return column == 1 ? r.Timestamp : r.tire_temp_value;
        }, ascending);
        ascending = !ascending;
    }
    // Called outside the lock, as ShowPage takes PageLock itself.
    ShowPage(m_currentPage);
}

// Used by both threads. Only the row count is read under the lock, which is free again before the
// elements are posted.
void CSearchAlarm::PostPageRows() {
    size_t n = 0;
    {
        std::lock_guard<std::mutex> lock(PageLock);
        n = PageRows.size();
    }
    PostRowElements(WM_SEARCH_ALARM_ROW, n);
}

// ---- the worker -------------------------------------------------------------

void CSearchAlarm::RunJob() {
    // A wake-up without a request does nothing.
    if (!m_request.load()) return;
    m_tasks.Post([this] {
        SetEnabled(L"SearchAlarm_btn_search", false);
        SetEnabled(L"SearchAlarm_btn_outData", false);
        SetVisible(L"SearchAlarm_btn_WaitFor", true);
    });
    try {
        if (m_job.load() == kJobSearch) {
            m_busy = true;
            DoSearch();
        } else {
            DoExport();
        }
    } catch (const std::exception&) {
        // A failure inside the queries: the connection message, OK only.
        m_tasks.Post([this] {
            SetVisible(L"SearchAlarm_btn_WaitFor", false);
            Message(L"SearchAlarm_MessageConnectWrapper");
        });
    }
    m_busy = false;
    // Cleared before the buttons are enabled again by the task below; a click that arrives earlier
    // would be dropped by the request check in OnSearchClicked.
    m_request = 0;
    m_tasks.Post([this] {
        SetEnabled(L"SearchAlarm_btn_search", true);
        SetEnabled(L"SearchAlarm_btn_outData", true);
        SetVisible(L"SearchAlarm_btn_WaitFor", false);
    });
}

void CSearchAlarm::DoSearch() {
    std::unique_ptr<CQuillet> q(ConnectWebService());
    // RunJob still restores the buttons after this and every other early return.
    if (!q) return;
    {
        // The types are stored together with the rows because the chart reads both under the same
        // lock.
        std::lock_guard<std::mutex> lock(PageLock);
        ResultRows.clear();
        AlarmTypes = m_queryTypes;
    }
    // A list with a comma means several types, so "0,1,2" gives true and "10" gives false. A pie
    // of a single type would be one full slice.
    const bool allTypes = m_queryTypes.find(',', 1) != std::string::npos;
    for (const auto& [name, deviceId] : m_querySelection) {
        if (m_stop.load()) return;
        if (!q->GetConnectoin()) {
            m_tasks.Post([this] {
                SetVisible(L"SearchAlarm_btn_WaitFor", false);
                if (m_pOwner && ShowPageMessage(L"SearchAlarm_MessageConnectWrapper", 1) == 1)
                    win::PostMessage(m_hMainWnd, WM_WEBSERVICE_FAILED, 0, 0);
            });
            return;
        }
        const std::string id = win::WideToCp936(deviceId);
        const int count = q->GetAlarmDataCount(id.c_str(), m_queryTypes.c_str(), m_queryStart.c_str(), m_queryEnd.c_str());
        // A negative count is an error and ends the whole job through the catch in RunJob, while
        // zero only skips this vehicle.
        if (count < 0) throw QueryFailed();
        if (count == 0) continue;
        std::vector<AlarmData_t> rows;
        if (q->GetAlarmData(id.c_str(), m_queryTypes.c_str(), "1", std::to_string(count).c_str(), m_queryStart.c_str(),
                            m_queryEnd.c_str(), rows) != 0)
            throw QueryFailed();
        // The second query can come back empty although the first one counted rows.
        if (rows.empty()) continue;
        m_tasks.Post([this, allTypes] { SetEnabled(L"SearchAlarm_btn_Chart", allTypes); });
        const std::string vehicle = win::WideToCp936(name);
        // Locked only while rows are appended, not during the queries, so the UI thread does not
        // wait for the network.
        std::lock_guard<std::mutex> lock(PageLock);
        for (AlarmData_t& row : rows) {
            // Replaces the service's value with the vehicle name from the selection, which is what
            // the list and the exports show.
            row.BusID = vehicle;
            ResultRows.push_back(std::move(row));
        }
    }
    q.reset();
    if (m_stop.load()) return;

    std::vector<AlarmData_t> rows;
    {
        std::lock_guard<std::mutex> lock(PageLock);
        // Takes the raw rows out, so that the slow formatting runs without the lock and the UI
        // thread sees an empty result instead of unformatted rows.
        rows.swap(ResultRows);
    }
    if (rows.empty()) {
        m_tasks.Post([this] {
            SetVisible(L"SearchAlarm_btn_WaitFor", false);
            SetEnabled(L"SearchAlarm_btn_Chart", false);
            Message(L"SearchAlarm_Search_NoData");
        });
        return;
    }
    int raised = 0, ended = 0;
    MakeDisplayTexts(rows, raised, ended, &m_stop);
    if (m_stop.load()) return;
    {
        std::lock_guard<std::mutex> lock(PageLock);
        // Publishes the formatted rows, first page and counters in one locked step. The std::min
        // keeps the page's end iterator inside a result shorter than kPageSize.
        ResultRows.swap(rows);
        PageRows.assign(ResultRows.begin(), ResultRows.begin() + std::min<size_t>(ResultRows.size(), kPageSize));
        m_pageCount = PageCountFor(ResultRows.size());
        m_currentPage = 0;
        m_raised = raised;
        m_ended = ended;
    }
    m_tasks.Post([this] { SetText(L"SearchAlarm_total_page", PageLabelText(m_pageCount, 0)); });
    PostPageRows();
    m_tasks.Post([this, raised, ended] {
        SetText(L"SearchAlarm_text_rowCount",
                win::Format(L"%s%d  %s%d", GetLangText(L"SearchAlarm_text_rowCount").c_str(), raised,
                            GetLangText(L"SearchAlarm_text_RestoreCount").c_str(), ended));
    });
}

// Rewrites the rows in place, so it may run only once per row: a second pass would read
// "2020-01-01 ..." as 2020 seconds. An early stop leaves the rows partly converted, and DoSearch
// then drops them.
void CSearchAlarm::MakeDisplayTexts(std::vector<AlarmData_t>& rows, int& raised, int& ended,
                                    const std::atomic<bool>* stop) {
    raised = ended = 0;
    const std::wstring alarmWord = GetLangText(L"SearchAlarm_Alarm");
    const std::wstring restoreWord = GetLangText(L"SearchAlarm_Restore");
    for (AlarmData_t& row : rows) {
        if (stop && stop->load()) return;
        const time_t t = static_cast<time_t>(std::strtoll(row.Timestamp.c_str(), nullptr, 10));
        std::tm tm{};
        // UTC on purpose, to match PickerSeconds, which takes the picker's time as UTC; a local
        // conversion would shift the times shown. A timestamp of "0" becomes "1970-01-01 00:00:00
        // ".
        gmtime_r(&t, &tm);
        row.Timestamp = win::Format("%04d-%02d-%02d %02d:%02d:%02d ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                                    tm.tm_hour, tm.tm_min, tm.tm_sec);
        const wchar_t* nameId = TypeNameId(row.ALARMTYPENAME);
        const std::wstring typeName = nameId ? TrimSpaces(GetLangText(nameId)) : std::wstring();
        // Any state other than "1" counts as ended.
        const bool isRaised = row.StateID == "1";
        (isRaised ? raised : ended) += 1;
        const std::wstring& word = isRaised ? alarmWord : restoreWord;
        std::wstring text = typeName.empty() ? word : typeName + L" ; " + word;
        const std::string& type = row.ALARMTYPENAME;
        if (type == "0" || type == "3" || type == "6" || type == "13") {
            // For these four types the low eight bits of `id` are a mask of numbers counted from
            // 1. An id of "5" has bits 0 and 2 set and adds "[01] [03] ".
            const unsigned bits = static_cast<unsigned>(std::strtol(row.id.c_str(), nullptr, 10)) & 0xFF;
            for (int b = 0; b < 8; ++b)
                if (bits & (1u << b)) text += win::Format(L"[%02d] ", b + 1);
        }
        row.tire_temp_value = win::WideToCp936(text);
    }
}

void CSearchAlarm::DoExport() {
    std::vector<AlarmData_t> rows;
    {
        std::lock_guard<std::mutex> lock(PageLock);
        // Works on a copy, so paging and sorting need not wait for the file to be written.
        rows = ResultRows;
    }
    const int result = IsWorkbookPath(m_exportPath) ? WriteLogExcelFile(m_exportPath, rows)
                                                    : WriteLogCsvFile(m_exportPath, rows);
    m_tasks.Post([this, result] {
        Message(result == 0 ? L"SearchAlarm_T_OutDataSuccess" : L"SearchAlarm_T_OutDataFailed");
    });
}

namespace {
// The column order must match ExportCells.
std::vector<std::wstring> AlarmExportHeader() {
    return {GetLangText(L"SearchAlarm_HeaderItem_Index"), GetLangText(L"SearchAlarm_HeaderItem_CarNo"),
            GetLangText(L"SearchAlarm_HeaderItem_AlarmTime"), GetLangText(L"SearchAlarm_HeaderItem_AlarmInfo")};
}
std::vector<std::wstring> ExportCells(size_t index, const AlarmData_t& row) {
    // Row numbers start at 1 and follow the current sort order of the whole result.
    return {std::to_wstring(index + 1), win::Cp936ToWide(row.BusID), win::Cp936ToWide(row.Timestamp),
            win::Cp936ToWide(row.tire_temp_value)};
}
}  // namespace

int CSearchAlarm::WriteLogExcelFile(const std::wstring& path, const std::vector<AlarmData_t>& rows) {
    SheetExporter sheet(path, L"AlarmInfoLog");
    sheet.BeginTransaction();
    // Any failure returns before Commit, so 0 is returned only when each row and the commit
    // succeeded.
    if (!sheet.AddHeaders(AlarmExportHeader())) return -1;
    for (size_t i = 0; i < rows.size(); ++i)
        if (!sheet.AddRow(ExportCells(i, rows[i]))) return -1;
    return sheet.Commit() ? 0 : -1;
}

int CSearchAlarm::WriteLogCsvFile(const std::wstring& path, const std::vector<AlarmData_t>& rows) {
    TextExportFile file(path);
    if (!file.IsOpen()) return -1;
    bool ok = file.WriteRow(AlarmExportHeader());
    // Stops at the first row that cannot be written.
    for (size_t i = 0; ok && i < rows.size(); ++i) ok = file.WriteRow(ExportCells(i, rows[i]));
    // Close stands first in the condition so that it also runs after a failed row; its own failure
    // counts as a failed export.
    return file.Close() && ok ? 0 : -1;
}
