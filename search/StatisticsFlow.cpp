/*
 * Asks the flow link for a month of daily data for the vehicle chosen in the device tree, then
 * lists, charts or exports the replies. InitPage comes first: it sets m_pOwner and registers the
 * reply callback. A search clears the old data and stores the new sequence under m_listLock;
 * OnFlowReply takes the same lock and drops replies with another sequence. Accepted rows go to
 * m_month, those of the picked day to m_rows too, and control changes pass through m_tasks. Where
 * both locks are held, m_listLock is taken first.
 */
#include "search/StatisticsFlow.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "search/SearchChart.h"
#include "shell/SystemDep.h"
#include "shell/export/SheetExporter.h"
#include "shell/export/TextExport.h"
#include "shell/host/PageHost.h"
#include "shell/net/FlowMessages.h"
#include "shell/net/FlowQueries.h"
#include "win/Clock.h"
#include "win/CodePage.h"
#include "win/Format.h"

namespace {

constexpr wchar_t kList[] = L"StatisticsFlow_List";
constexpr wchar_t kSearch[] = L"StatisticsFlow_btn_search";
constexpr wchar_t kExport[] = L"StatisticsFlow_btn_outData";
constexpr wchar_t kChart[] = L"StatisticsFlow_btn_createChart";
constexpr wchar_t kDate[] = L"StatisticsFlow_dpt_date";
constexpr wchar_t kVehicle[] = L"StatisticsFlow_text_showCarNo";

// The workbook and text exports title the vehicle column from different text ids, hence the
// parameter. The column order must match ExportCells.
std::vector<std::wstring> ExportHeader(LPCTSTR vehicleTextId) {
    return {GetLangText(vehicleTextId), GetLangText(L"StatisticsFlow_HeaderItem_Date"),
            GetLangText(L"StatisticsFlow_HeaderItem_Day"), GetLangText(L"StatisticsFlow_HeaderItem_Month")};
}

// Rows stay in code page 936 as received and are widened only here. FlowRow declares its fields in
// another order than the columns, so they are named one by one.
std::vector<std::wstring> ExportCells(const FlowRow& row) {
    return {win::Cp936ToWide(row.vehicle), win::Cp936ToWide(row.date), win::Cp936ToWide(row.dayValue),
            win::Cp936ToWide(row.monthValue)};
}

}  // namespace

CStatisticsFlow::CStatisticsFlow(LPCTSTR skinFile, HWND mainWnd) : CSearchWnd(skinFile, mainWnd) {}

CStatisticsFlow::~CStatisticsFlow() {
    // The link calls back into the page: it forgets the page first (and
    // waits for a callback under way).
    if (m_pOwner) m_pOwner->FlowLink()->SetFlowReplyCallback(nullptr, nullptr);
}

void CStatisticsFlow::InitPage(IPageHost* owner) {
    if (!m_pRoot) return;
    m_pOwner = owner;
    dui::CControlUI* list = Find(kList);
    m_pList = list ? static_cast<dui::CListUI*>(list->GetInterface(L"List")) : nullptr;
    if (!m_pList) return;
    // Has to be ready before the callback is registered at the end, since a reply posts through
    // it.
    m_tasks.Create(m_hMainWnd);
    static const wchar_t* const kHeaders[] = {L"StatisticsFlow_HeaderItem_CarNo", L"StatisticsFlow_HeaderItem_Date",
                                              L"StatisticsFlow_HeaderItem_Day", L"StatisticsFlow_HeaderItem_Month"};
    dui::CListHeaderUI* header = m_pList->GetHeader();
    // The skin may define fewer than four header columns; the extra texts are then skipped.
    for (int i = 0; header && i < 4 && i < header->GetCount(); ++i)
        header->GetItemAt(i)->SetText(GetLangText(kHeaders[i]).c_str());
    m_pList->SetTextCallback(this);
    if (dui::CControlUI* c = Find(kDate))
        if (auto* picker = static_cast<dui::CDateTimeUI*>(c->GetInterface(L"DateTime"))) picker->SetFormat(0, true);
    SetText(L"StatisticsFlow_text_carNo", GetLangText(L"StatisticsMileage_text_carNo"));
    SetText(L"StatisticsFlow_text_date", GetLangText(L"StatisticsMileage_text_date"));
    for (LPCTSTR name : {kSearch, kExport, kChart}) SetOwnText(name);
    // There is nothing to export or draw yet; the first reply that matches a query turns both
    // buttons on.
    SetEnabled(kExport, false);
    SetEnabled(kChart, false);
    SetVisible(L"StatisticsFlow_cmb_type", false);
    SetListScrollBarImages(m_pList);
    // Registered last, because from here on the receive thread may call in and use the list and
    // the task queue.
    if (m_pOwner) m_pOwner->FlowLink()->SetFlowReplyCallback(&CStatisticsFlow::FlowReplyCallback, this);
}

LPCTSTR CStatisticsFlow::GetItemText(dui::CControlUI*, int iItem, int iSubItem) {
    // The receive thread may be growing m_rows. The mutex is not recursive, so UI code holding
    // m_listLock must not make the list ask for its texts.
    std::lock_guard<std::mutex> lock(m_listLock);
    return CellText(m_rows, iItem, iSubItem, {&FlowRow::vehicle, &FlowRow::date, &FlowRow::dayValue, &FlowRow::monthValue});
}

// Hands out a copy, so that the chart and the exports can work through it without holding the lock
// while replies still arrive. The year-first, zero-padded date keys make the map run in day order.
std::map<std::string, FlowRow> CStatisticsFlow::MonthRows() const {
    std::lock_guard<std::mutex> lock(m_mapLock);
    return m_month;
}

std::vector<FlowRow> CStatisticsFlow::ListRows() const {
    std::lock_guard<std::mutex> lock(m_listLock);
    return m_rows;
}

void CStatisticsFlow::Message(LPCTSTR textId) const {
    if (m_pOwner) ShowPageMessage(textId, 0);
}

// ---- notifications (UI thread) ------------------------------------------------

void CStatisticsFlow::Notify(dui::TNotifyUI& msg, dui::CTreeListUI* tree) {
    const std::wstring name = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
    if (msg.sType == DUI_MSGTYPE_ITEMCLICK) {
        // This only shows the vehicle's name on the page; the search reads the tree's current node
        // itself.
        if (dui::TreeListNode* node = TreeVehicleOfRow(tree, msg.pSender)) SetText(kVehicle, node->text.GetData());
    } else if (msg.sType == DUI_MSGTYPE_CLICK) {
        if (name == kSearch) OnSearchClicked(tree);
        else if (name == kExport) ExportRows();
        else if (name == kChart) OnChartClicked();
    }
}

// The query spans the whole month: 2024 and 2 give 2024-02-01 to 2024-02-29.
bool CStatisticsFlow::FillQueryBody(const std::string& deviceId, int year, int month, std::uint8_t* body) {
    FlowQueryBody q;
    q.deviceId = deviceId;
    q.firstDay = win::Format("%04d-%02d-%02d", year, month, 1);
    q.lastDay = win::Format("%04d-%02d-%02d", year, month, DaysInMonth(year, month));
    return q.Encode(body);
}

void CStatisticsFlow::OnSearchClicked(dui::CTreeListUI* tree) {
    if (!m_pOwner) return;
    dui::TreeListNode* node = CurrentTreeNode(tree);
    if (!node) return;
    // Group nodes and vehicles without a key cannot be queried and get a message; no current node
    // at all ends quietly above.
    if (node->kind != dui::TREENODE_VEHICLE || node->key.IsEmpty()) {
        Message(L"StatisticsMileage_BtSelectEquipment");
        return;
    }
    const std::string deviceId = win::WideToCp936(node->key.GetData());
    // Year and month set the range asked for; the day only decides, through m_date, which reply is
    // listed.
    const SYSTEMTIME date = PickerTime(Find(kDate));
    std::uint8_t body[FlowQueryBody::kSize];
    // An id that does not fit the query's field would be sent cut, and
    // answered for another device: it is refused instead.
    if (!FillQueryBody(deviceId, date.wYear, date.wMonth, body)) {
        Message(L"StatisticsFlow_IdTooLong");
        return;
    }
    // Clearing, the new name and date, and the new sequence are one step to the receive thread: no
    // reply can land between them.
    std::lock_guard<std::mutex> list(m_listLock);
    {
        std::lock_guard<std::mutex> map(m_mapLock);
        m_month.clear();
    }
    m_rows.clear();
    // Emptied together with m_rows, whose indexes the list's rows stand for.
    if (m_pList) m_pList->RemoveAll();
    // Replies are stored under this name, the tree's text, while the query goes out with the
    // node's key.
    m_deviceName = win::WideToCp936(node->text.GetData());
    m_deviceId = deviceId;
    m_date = win::Format("%04d-%02d-%02d", date.wYear, date.wMonth, date.wDay);
    SetEnabled(kExport, false);
    SetEnabled(kChart, false);
    // Lets the first reply to the new query enable the buttons again.
    m_enablePosted = false;
    // Held across the queueing: a reply that comes at once waits for the
    // new sequence.
    const int sequence = m_pOwner->FlowLink()->QueryFlowData(deviceId, body, FlowQueryBody::kSize);
    // A failed query leaves -1, which no 16-bit sequence equals, so every reply is dropped. A
    // sequence of 65537 is kept as 1.
    m_sequence = sequence < 0 ? -1 : (sequence & 0xFFFF);
}

// ---- replies (the flow link's receive thread) ------------------------------------

void CStatisticsFlow::FlowReplyCallback(unsigned short sequence, std::string, std::string date, std::string dayValue,
                                        std::string monthValue, void* context) {
    if (context) static_cast<CStatisticsFlow*>(context)->OnFlowReply(sequence, date, dayValue, monthValue);
}

void CStatisticsFlow::OnFlowReply(unsigned short sequence, const std::string& date, const std::string& dayValue,
                                  const std::string& monthValue) {
    std::lock_guard<std::mutex> list(m_listLock);
    // A late answer to an earlier query must not mix with the current vehicle's rows.
    if (m_sequence.load() != static_cast<int>(sequence)) return;
    // "2024-03-07" gives "07" as its day; a date shorter than ten characters gives an empty one.
    FlowRow row{dayValue, date, m_deviceName, monthValue, date.size() >= 10 ? date.substr(8) : std::string()};
    // The exchange lets just one reply per query post this task, however many days arrive.
    if (!m_enablePosted.exchange(true)) {
        m_tasks.Post([this, sequence] {
            // Checked again because a new search may have disabled the buttons between posting and
            // running.
            if (m_sequence.load() != static_cast<int>(sequence)) return;
            SetEnabled(kExport, true);
            SetEnabled(kChart, true);
        });
    }
    {
        std::lock_guard<std::mutex> map(m_mapLock);
        // Keyed by date, so a repeated reply for a day replaces the earlier one. It is copied here
        // because the row is moved into m_rows below.
        m_month[date] = row;
    }
    // A text comparison, which works because m_date is built in the same form the replies use.
    if (date != m_date) return;
    const size_t index = m_rows.size();
    m_rows.push_back(std::move(row));
    m_tasks.Post([this, sequence, index] {
        std::lock_guard<std::mutex> lock(m_listLock);
        // A search may have emptied m_rows since the task was posted; the element is added only if
        // its row still belongs to the current query.
        if (m_sequence.load() != static_cast<int>(sequence) || !m_pList || index >= m_rows.size()) return;
        auto* element = new dui::CListTextElementUI;
        element->SetTag(index);
        m_pList->Add(element);
    });
}

// ---- chart and export (UI thread) ---------------------------------------------------

void CStatisticsFlow::OnChartClicked() {
    const std::map<std::string, FlowRow> rows = MonthRows();
    auto* chart = new CFlowWnd;
    if (!chart->Create(m_hMainWnd, GetLangText(L"StatisticsMileage_text_curve").c_str(), UI_WNDSTYLE_DIALOG, 0)) {
        // ShowModal is never reached on this path, so the window object is freed here.
        delete chart;
        return;
    }
    chart->CenterWindow();
    // Days still to come have used nothing yet, whatever the platform
    // answers for them; the value axis tops the tallest bar with room to
    // spare (the month value is a running total, no maximum).
    SYSTEMTIME now{};
    win::GetLocalTime(&now);
    const std::string today = win::Format("%04d-%02d-%02d", now.wYear, now.wMonth, now.wDay);
    std::vector<std::pair<int, double>> bars;
    double tallest = 0;
    for (const auto& [date, row] : rows) {
        // Zero-padded dates compare as text in calendar order: "2024-03-09" sorts before
        // "2024-03-10". Today itself is kept.
        if (date > today) continue;
        // "07" becomes 7, and a value that is not a number counts as 0.
        bars.emplace_back(std::atoi(row.dayOfMonth.c_str()), std::strtod(row.dayValue.c_str(), nullptr));
        tallest = std::max(tallest, bars.back().second);
    }
    if (!bars.empty()) {
        // A tallest bar of 50 gives an axis up to 56. The added 1 keeps the top above zero when
        // every day is 0.
        chart->InitChart(GetLangText(L"Statistics_DayX"), GetLangText(L"Statistics_FlowY"),
                         tallest + tallest / 10 + 1);
        for (const auto& [day, value] : bars) chart->AddPoint(day, value);
    }
    chart->ShowModal();
}

void CStatisticsFlow::ExportRows() {
    if (!m_pOwner) return;
    std::wstring path;
    // Without a chosen file, nothing is written and no message appears.
    if (!ChooseExportFile(m_hMainWnd, path)) return;
    const int result = IsWorkbookPath(path) ? ExportXls(path) : ExportText(path);
    Message(result == 0 ? L"StatisticsMileage_T_OutDataSuccess" : L"StatisticsMileage_T_OutDataFailed");
}

int CStatisticsFlow::ExportXls(const std::wstring& path) {
    const std::map<std::string, FlowRow> rows = MonthRows();
    // An empty month counts as a failure, and no file is started for it.
    if (rows.empty()) return -1;
    SheetExporter sheet(path, L"Flow");
    sheet.BeginTransaction();
    if (!sheet.AddHeaders(ExportHeader(L"StatisticsMileage_HeaderItem_CarNo"))) return -1;
    for (const auto& [date, row] : rows)
        if (!sheet.AddRow(ExportCells(row))) return -1;
    // Reached only when the header and every row were accepted; an earlier failure returns without
    // committing.
    return sheet.Commit() ? 0 : -1;
}

int CStatisticsFlow::ExportText(const std::wstring& path) {
    const std::map<std::string, FlowRow> rows = MonthRows();
    if (rows.empty()) return -1;
    TextExportFile file(path);
    if (!file.IsOpen()) return -1;
    bool ok = file.WriteRow(ExportHeader(L"StatisticsFlow_HeaderItem_CarNo"));
    // After the first failed write the remaining rows are skipped.
    for (const auto& [date, row] : rows)
        if (ok) ok = file.WriteRow(ExportCells(row));
    // Close stands first so that it runs even after a failed write, and its own failure counts
    // too.
    return file.Close() && ok ? 0 : -1;
}
