/*
 * Queries one vehicle's mileage for a day or a month and lists, exports or charts the rows. A
 * click on the UI thread copies its inputs into members, sets the job, the busy flag and the
 * request, and wakes the worker, whose RunJob then queries or writes a file. Control changes go
 * back through m_tasks, and list elements go back as window messages that end in InsertRow. m_busy
 * refuses a second search or export until the finishing task has run, so the query fields and the
 * export path stay unchanged while the worker reads them. PageLock covers the two row vectors.
 */
#include "search/StatisticsMileage.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <stdexcept>

#include "quillet/Quillet.h"
#include "search/GpsRows.h"
#include "search/SearchChart.h"
#include "search/WebService.h"
#include "shell/ProgramState.h"
#include "shell/SystemDep.h"
#include "shell/export/SheetExporter.h"
#include "shell/export/TextExport.h"
#include "shell/host/PageHost.h"
#include "win/CodePage.h"
#include "win/Format.h"
#include "win/Window.h"

namespace {

constexpr wchar_t kMileageList[] = L"StatisticsMileage_List";
constexpr wchar_t kMileageSearch[] = L"StatisticsMileage_btn_search";
constexpr wchar_t kMileageExport[] = L"StatisticsMileage_btn_outData";
constexpr wchar_t kMileageChart[] = L"StatisticsMileage_btn_createChart";
constexpr wchar_t kMileagePeriod[] = L"StatisticsMileage_cmb_type";
constexpr wchar_t kMileageVehicle[] = L"StatisticsMileage_text_showCarNo";
constexpr wchar_t kMileageCount[] = L"StatisticsMileage_text_rowCount";
constexpr wchar_t kMileageDate[] = L"StatisticsMileage_dpt_date";
constexpr wchar_t kMileageBusy[] = L"StatisticsMileage_btn_WaitFor";

std::vector<std::wstring> MileageExportHeader() {
    return {GetLangText(L"StatisticsMileage_HeaderItem_Index"), GetLangText(L"StatisticsMileage_HeaderItem_CarNo"),
            GetLangText(L"StatisticsMileage_HeaderItem_StartTime"),
            GetLangText(L"StatisticsMileage_HeaderItem_EndTime"),
            GetLangText(L"StatisticsMileage_HeaderItem_Mileage")};
}

// The cells follow the column order of MileageExportHeader, so a change to one needs the same
// change to the other. Numbering starts at 1: index 0 is written as "1". The row's texts are held
// in code page 936 and are widened here.
std::vector<std::wstring> ExportCells(size_t index, const StatisticsData_t& row) {
    return {std::to_wstring(index + 1), win::Cp936ToWide(row.busId), win::Cp936ToWide(row.startTime),
            win::Cp936ToWide(row.endTime), win::Cp936ToWide(row.km)};
}

}  // namespace

void CStatisticsMileageThread::Run(void* user) { static_cast<CStatisticsMileage*>(user)->RunJob(); }

CStatisticsMileage::CStatisticsMileage(LPCTSTR skinFile, HWND mainWnd) : CSearchWnd(skinFile, mainWnd) {}

// The worker uses the page's members, and those declared after m_thread are destroyed before it.
// Stopping the worker here ends its use of them while they still exist.
CStatisticsMileage::~CStatisticsMileage() { m_thread.Stop(); }

void CStatisticsMileage::InitPage(IPageHost* owner) {
    if (!m_pRoot || !owner) return;
    m_pOwner = owner;
    dui::CControlUI* list = Find(kMileageList);
    m_pList = list ? static_cast<dui::CListUI*>(list->GetInterface(L"List")) : nullptr;
    // Without a list the method ends before the worker is started, so no search or export can run.
    if (!m_pList) return;
    // The task queue must exist before m_thread.Start below, because RunJob posts its control
    // changes through it.
    m_tasks.Create(m_hMainWnd);
    static const wchar_t* const kHeaders[] = {
        L"StatisticsMileage_HeaderItem_CarNo", L"StatisticsMileage_HeaderItem_StartTime",
        L"StatisticsMileage_HeaderItem_EndTime", L"StatisticsMileage_HeaderItem_Mileage"};
    dui::CListHeaderUI* header = m_pList->GetHeader();
    // The loop also ends at the header's own column count, so a skin with fewer than four columns
    // sets just those it has.
    for (int i = 0; header && i < 4 && i < header->GetCount(); ++i)
        header->GetItemAt(i)->SetText(GetLangText(kHeaders[i]).c_str());
    m_pList->SetTextCallback(this);
    SetVisible(kMileageBusy, false);
    for (LPCTSTR name : {kMileageSearch, kMileageExport, kMileageChart, L"StatisticsMileage_text_date", L"StatisticsMileage_text_carNo",
                         L"StatisticsMileage_text_type"})
        SetOwnText(name);
    SetEnabled(kMileageChart, false);
    if (dui::CControlUI* c = Find(kMileagePeriod)) {
        if (auto* combo = static_cast<dui::CComboUI*>(c->GetInterface(L"Combo"))) {
            // CurrentPeriod goes by the selected index, not by the item data, so the day must stay
            // the first item and the month the second.
            combo->AddItem(L"Mileage_cmb_0", GetLangText(L"StatisticsMileage_Day").c_str(), kDay);
            combo->AddItem(L"Mileage_cmb_1", GetLangText(L"StatisticsMileage_Month").c_str(), kMonth);
            combo->SelectItem(0, false, false);
        }
    }
    if (dui::CControlUI* c = Find(kMileageDate))
        if (auto* picker = static_cast<dui::CDateTimeUI*>(c->GetInterface(L"DateTime"))) picker->SetFormat(0, true);
    SetOwnText(kMileageCount);
    SetListScrollBarImages(m_pList);
    m_job = kJobExport;
    // Started last, when the list, the controls and the task queue are ready. With m_request still
    // 0, RunJob returns at once until a click sets it.
    m_thread.Start(this);
}

// Called for the list's cell texts. The lock keeps the worker from replacing ListRows during the
// lookup, and the order of the member pointers is the order of the four columns.
LPCTSTR CStatisticsMileage::GetItemText(dui::CControlUI*, int iItem, int iSubItem) {
    std::lock_guard<std::mutex> lock(PageLock);
    return CellText(ListRows, iItem, iSubItem,
                    {&StatisticsData_t::busId, &StatisticsData_t::startTime, &StatisticsData_t::endTime,
                     &StatisticsData_t::km});
}

// Takes over the element in either case: the list gets it, or it is deleted here when the page has
// no list.
void CStatisticsMileage::InsertRow(dui::CControlUI* element) {
    std::lock_guard<std::mutex> lock(PageLock);
    if (m_pList) m_pList->Add(element);
    else delete element;
}

void CStatisticsMileage::Message(LPCTSTR textId, int buttons) const {
    if (m_pOwner) ShowPageMessage(textId, buttons);
}

// ---- notifications (UI thread) ------------------------------------------------

void CStatisticsMileage::Notify(dui::TNotifyUI& msg, dui::CTreeListUI* tree) {
    const std::wstring name = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
    if (msg.sType == DUI_MSGTYPE_ITEMCLICK) {
        if (dui::TreeListNode* node = TreeVehicleOfRow(tree, msg.pSender)) OnVehicleClicked(node);
    } else if (msg.sType == DUI_MSGTYPE_CLICK) {
        if (name == kMileageSearch) OnSearchClicked(tree);
        else if (name == kMileageExport) OnExportClicked();
        else if (name == kMileageChart) OnChartClicked();
    }
}

void CStatisticsMileage::SelectVehicle(dui::TreeListNode* node) {
    m_deviceId = node->key.GetData();
    m_deviceName = node->text.GetData();
    SetText(kMileageVehicle, m_deviceName);
}

// During a run the selection stays as it was, and the operator is told which job is in the way,
// the query or the export.
void CStatisticsMileage::OnVehicleClicked(dui::TreeListNode* node) {
    if (!m_busy.load()) {
        SelectVehicle(node);
        return;
    }
    Message(m_job.load() == kJobQuery ? L"StatisticsMileage_BtSelect" : L"StatisticsMileage_BtDataOut");
}

// A missing combo or no selection (a negative index) counts as the day.
int CStatisticsMileage::CurrentPeriod() const {
    dui::CControlUI* c = Find(kMileagePeriod);
    auto* combo = c ? static_cast<dui::CComboUI*>(c->GetInterface(L"Combo")) : nullptr;
    return combo && combo->GetCurSel() > 0 ? kMonth : kDay;
}

void CStatisticsMileage::OnSearchClicked(dui::CTreeListUI* tree) {
    if (m_busy.load()) return;  // a run is on: its buttons are disabled
    dui::TreeListNode* current = CurrentTreeNode(tree);
    // The tree's current vehicle wins over the one clicked earlier. If the current node is
    // something else, the earlier choice stays in force.
    if (current && current->kind == dui::TREENODE_VEHICLE) SelectVehicle(current);
    {
        // The rows and the list's elements go together under one lock, so no element is left
        // without its row. This comes before the vehicle check, so a search without a vehicle also
        // ends with an empty list and a count of 0.
        std::lock_guard<std::mutex> lock(PageLock);
        ListRows.clear();
        if (m_pList) m_pList->RemoveAll();
    }
    SetText(kMileageCount, GetLangText(kMileageCount) + L"0");
    if (m_deviceId.empty()) {
        Message(L"StatisticsMileage_BtSelectEquipment");
        return;
    }
    const SYSTEMTIME date = PickerTime(Find(kMileageDate));
    m_year = date.wYear;
    m_month = date.wMonth;
    m_day = date.wDay;
    // Kept apart from the combo, which the operator may change later: the chart must match the
    // period that was queried.
    m_lastPeriod = CurrentPeriod();
    m_queryId = win::WideToCp936(m_deviceId);
    m_queryName = win::WideToCp936(m_deviceName);
    m_job = kJobQuery;
    m_busy = true;
    // The request is raised after the query's fields, the job and the busy flag. The worker tests
    // it first, so once it sees 1 the rest is in place.
    m_request = 1;
    m_thread.Wake();
}

void CStatisticsMileage::OnExportClicked() {
    if (m_busy.load()) return;
    {
        std::lock_guard<std::mutex> lock(PageLock);
        if (ListRows.empty()) {
            Message(L"StatisticsMileage_NoData");
            return;
        }
    }
    if (!m_pOwner) return;
    std::wstring path;
    // A cancelled dialog returns before m_busy is set, so the page stays ready for the next click.
    if (!ChooseExportFile(m_hMainWnd, path)) return;
    m_exportPath = path;
    m_job = kJobExport;
    m_busy = true;
    m_request = 1;
    m_thread.Wake();
}

void CStatisticsMileage::OnChartClicked() {
    const bool month = m_lastPeriod.load() != kDay;
    const SYSTEMTIME date = PickerTime(Find(kMileageDate));
    std::vector<StatisticsData_t> rows;
    {
        // The chart gets its own copy of the rows, so the lock is not held while the modal window
        // is open.
        std::lock_guard<std::mutex> lock(PageLock);
        rows = ChartRows;
    }
    auto* chart = new CMileageWnd;
    if (!chart->Create(m_hMainWnd, GetLangText(L"StatisticsMileage_text_curve").c_str(), UI_WNDSTYLE_DIALOG, 0)) {
        delete chart;
        return;
    }
    chart->CenterWindow();
    // The time axis has 24 positions for a day, or as many as the month has days, for example 30
    // for an April date.
    chart->SetChartData(month ? DaysInMonth(date.wYear, date.wMonth) : 24, ChartDistanceMax(rows),
                        GetLangText(month ? L"History_ChartDay" : L"History_ChartHour"),
                        GetLangText(program::SpeedInMiles ? L"StatisticsMileage_mile" : L"StatisticsMileage_KM"),
                        month ? kMonth : kDay, rows);
    chart->ShowModal();
}

// ---- the worker ------------------------------------------------------------------

void CStatisticsMileage::RunJob() {
    if (!m_request.load()) return;
    m_tasks.Post([this] {
        SetEnabled(kMileageChart, false);
        SetEnabled(kMileageSearch, false);
        SetEnabled(kMileageExport, false);
        SetVisible(kMileageBusy, true);
    });
    try {
        if (m_job.load() == kJobQuery) QueryMileage();
        else ExportRows();
    } catch (const std::exception&) {
        // A failure past the connection test ends the job quietly.
    }
    // Cleared before the finishing task is posted. That task lowers m_busy, and only then can a
    // click raise a new request, so this store cannot wipe out a newer one.
    m_request = 0;
    m_tasks.Post([this] {
        const bool month = CurrentPeriod() != kDay;
        SetVisible(kMileageChart, month);
        SetEnabled(kMileageChart, month);
        SetEnabled(kMileageSearch, true);
        SetEnabled(kMileageExport, true);
        SetVisible(kMileageBusy, false);
        m_busy = false;
    });
}

// The range covers whole days, from the first second to the last. For 2024, 2, 15 a day query
// gives "2024-02-15 00:00:00" to "2024-02-15 23:59:59"; a month query ignores the 15 and gives
// "2024-02-01 00:00:00" to "2024-02-29 23:59:59".
void CStatisticsMileage::QueryTimes(int year, int month, int day, int period, std::string& start,
                                    std::string& end) {
    if (period == kDay) {
        start = win::Format("%04d-%02d-%02d 00:00:00", year, month, day);
        end = win::Format("%04d-%02d-%02d 23:59:59", year, month, day);
    } else {
        start = win::Format("%04d-%02d-01 00:00:00", year, month);
        end = win::Format("%04d-%02d-%02d 23:59:59", year, month, DaysInMonth(year, month));
    }
}

void CStatisticsMileage::FormatDistance(const std::string& km, bool miles, std::string& withUnit,
                                        std::string& number) {
    withUnit = win::WideToCp936(MileageText(km, miles));
    // The number is what stands before the first space: "12.5 km" would give "12.5". Without a
    // space, find returns npos and substr takes the whole text.
    number = withUnit.substr(0, withUnit.find(' '));
}

// Leaves about a tenth of headroom. atoi drops the fraction, so a highest value of 95.7 counts as
// 95 and gives 95 + 9 + 1 = 105. The added 1 makes up for the dropped fraction and keeps the axis
// above zero when there are no rows.
int CStatisticsMileage::ChartDistanceMax(const std::vector<StatisticsData_t>& rows) {
    int max = 0;
    for (const StatisticsData_t& row : rows) max = std::max(max, std::atoi(row.km.c_str()));
    return max + max / 10 + 1;
}

int CStatisticsMileage::TimeZoneHours() {
    tzset();
    // timezone counts seconds west of UTC, hence the minus sign: for UTC+8 it is -28800, which
    // gives 8. The division drops part hours, so UTC+5:30 gives 5.
    return static_cast<int>(-(timezone / 3600));
}

// Asks for the count first and fetches rows only when it is positive. The connection belongs to
// this run alone, and the unique_ptr releases it on each early return.
void CStatisticsMileage::QueryMileage() {
    std::string start, end;
    const int period = m_lastPeriod.load();
    QueryTimes(m_year, m_month, m_day, period, start, end);
    std::unique_ptr<CQuillet> ws(ConnectWebService());
    if (!ws) return;
    int count = 0;
    try {
        if (!ws->GetConnectoin()) {
            m_tasks.Post([this] {
                SetVisible(kMileageBusy, false);
                if (m_pOwner && ShowPageMessage(L"StatisticsMileage_MessageConnectWrapper", 1) == 1)
                    win::PostMessage(m_hMainWnd, WM_WEBSERVICE_FAILED, 0, 0);
            });
            return;
        }
        count = ws->GetDistinceByTimeCount(m_queryId.c_str(), start.c_str(), end.c_str(), period);
    } catch (const std::exception&) {
        m_tasks.Post([this] {
            SetVisible(kMileageBusy, false);
            Message(L"StatisticsMileage_MessageConnectWrapper");
        });
        return;
    }
    m_tasks.Post([this, count] { SetText(kMileageCount, TextWithNumber(kMileageCount, count)); });
    if (count <= 0) {
        m_tasks.Post([this] {
            SetVisible(kMileageBusy, false);
            Message(L"StatisticsMileage_Search_NoData");
        });
        return;
    }
    // The rows are fetched outside the lock, so that a slow service never
    // holds up the list.
    std::vector<StatisticsData_t> rows;
    ws->GetDistinceByTime(m_queryId.c_str(), start.c_str(), end.c_str(), period, rows, TimeZoneHours());
    ws.reset();
    if (rows.empty()) return;
    // Read once, so that all rows of one answer carry the same unit even if the setting changes
    // meanwhile.
    const bool miles = program::SpeedInMiles;
    std::lock_guard<std::mutex> lock(PageLock);
    ListRows = std::move(rows);
    // Copied before the loop below changes ListRows. From here the two differ: the list's distance
    // carries its unit, while the chart's is a bare number that ChartDistanceMax can parse.
    ChartRows = ListRows;
    for (size_t i = 0; i < ListRows.size(); ++i) {
        std::string withUnit, number;
        FormatDistance(ListRows[i].km, miles, withUnit, number);
        ListRows[i].busId = m_queryName;
        ListRows[i].km = withUnit;
        ChartRows[i].km = number;
    }
    // The count and the rows come from two separate calls and may differ. With a count of 10 and
    // 12 rows, 10 elements are posted, while the export still writes all 12.
    const size_t shown = std::min(ListRows.size(), static_cast<size_t>(count));
    for (size_t i = 0; i < shown; ++i) {
        auto* element = new dui::CListTextElementUI;
        element->SetTag(i);
        // A posted element belongs to the UI thread, which hands it to InsertRow; one that could
        // not be posted is deleted here. InsertRow waits for PageLock, which is held until this
        // method returns, so no element is added before its row is ready.
        if (!win::PostMessage(m_hMainWnd, WM_MILEAGE_ROW, 0, reinterpret_cast<LPARAM>(element))) delete element;
    }
}

void CStatisticsMileage::ExportRows() {
    const int result = IsWorkbookPath(m_exportPath) ? ExportXls(m_exportPath) : ExportText(m_exportPath);
    m_tasks.Post([this, result] {
        SetVisible(kMileageBusy, false);
        Message(result == 0 ? L"StatisticsMileage_T_OutDataSuccess" : L"StatisticsMileage_T_OutDataFailed");
    });
}

// Works on a copy of the rows, so the list can still be drawn while the file is written. A failed
// header or row returns -1 before Commit is reached.
int CStatisticsMileage::ExportXls(const std::wstring& path) {
    std::vector<StatisticsData_t> rows;
    {
        std::lock_guard<std::mutex> lock(PageLock);
        rows = ListRows;
    }
    SheetExporter sheet(path, L"MileageLog");
    sheet.BeginTransaction();
    if (!sheet.AddHeaders(MileageExportHeader())) return -1;
    // Every row, in day mode too: a day's rows are the whole answer.
    for (size_t i = 0; i < rows.size(); ++i)
        if (!sheet.AddRow(ExportCells(i, rows[i]))) return -1;
    return sheet.Commit() ? 0 : -1;
}

int CStatisticsMileage::ExportText(const std::wstring& path) {
    std::vector<StatisticsData_t> rows;
    {
        std::lock_guard<std::mutex> lock(PageLock);
        rows = ListRows;
    }
    TextExportFile file(path);
    if (!file.IsOpen()) return -1;
    bool ok = file.WriteRow(MileageExportHeader());
    for (size_t i = 0; ok && i < rows.size(); ++i) ok = file.WriteRow(ExportCells(i, rows[i]));
    // Close stands first in the condition so that it runs even after a failed row. Success needs
    // both a good close and good writes.
    return file.Close() && ok ? 0 : -1;
}
