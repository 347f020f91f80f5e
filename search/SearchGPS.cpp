/*
 * Fetches the recorded positions of the ticked vehicles from the web service and shows them page
 * by page, asking for each missing address when its cell is drawn. The UI thread stores the query,
 * sets m_mode and then m_request, and wakes the worker; RunJob performs the search or the export
 * and clears m_request at the end, so one job runs at a time. The search changes controls through
 * m_tasks and sends each list row as a posted message. ResultRows holds the result in order,
 * RowsByVehicle the same rows by vehicle and record, and PageRows the copies on show; PageLock
 * guards all three.
 */
#include "search/SearchGPS.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "quillet/Quillet.h"
#include "search/SearchFilter.h"
#include "search/WebService.h"
#include "shell/ProgramState.h"
#include "shell/SystemDep.h"
#include "shell/host/PageHost.h"
#include "web/GeoRequests.h"
#include "web/Requesters.h"
#include "win/CodePage.h"
#include "win/Window.h"

namespace {

// Listed in column order, which must match the sub-item numbers in GetItemText; InitPage also
// relies on the speed header being number 5.
const wchar_t* const kHeaders[] = {L"SearchGPS_HeaderItem_CarNo",    L"SearchGPS_HeaderItem_GpsTime",
                                   L"SearchGPS_HeaderItem_Longitude", L"SearchGPS_HeaderItem_Latitude",
                                   L"SearchGPS_HeaderItem_Course",    L"SearchGPS_HeaderItem_Speed",
                                   L"SearchGPS_HeaderItem_KM",        L"MainFrm_GPS_Pos"};
// Clockwise from north in steps of 45 degrees. InitPage translates them into m_directions, which
// the search passes to BuildGpsRow.
const wchar_t* const kDirections[] = {L"SearchGPS_north", L"SearchGPS_northeast", L"SearchGPS_east",
                                      L"SearchGPS_southeast", L"SearchGPS_south", L"SearchGPS_southwest",
                                      L"SearchGPS_west", L"SearchGPS_northwest"};

// Thrown by DoSearch when the service reports a failed query; RunJob catches it as a
// std::exception and shows the connection message.
struct GpsQueryFailed : std::runtime_error {
    GpsQueryFailed() : std::runtime_error("query failed") {}
};

// Turns a local picker time into the UTC text used in the query. With local time eight hours ahead
// of UTC, 2024-03-05 07:09:00 becomes "2024-03-04 23:09:00".
std::string UtcText(const SYSTEMTIME& local) {
    SYSTEMTIME utc = local;
    LocalToUtcSystemTime(local, utc);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d-%02d-%02d %02d:%02d:%02d", utc.wYear, utc.wMonth, utc.wDay, utc.wHour,
                  utc.wMinute, utc.wSecond);
    return buf;
}

}  // namespace

// Without a frame the result and correct are false, but miles is still set.
bool GpsPageSettings(IPageHost* pMainFrm, bool& miles, bool& correct) {
    miles = program::SpeedInMiles;
    correct = pMainFrm && pMainFrm->NativeConfig().CheckConvertgps != 0;
    return pMainFrm != nullptr;
}

// user is the pointer that InitPage gives to Start; it went in as a CSearchGPS*, so it must be
// cast back to exactly that type.
void CSearchGPSThread::Run(void* user) { static_cast<CSearchGPS*>(user)->RunJob(); }

CSearchGPS::CSearchGPS(LPCTSTR skinFile, HWND mainWnd) : CSearchWnd(skinFile, mainWnd) {
    // The id goes out with each address request, so that the answer can be matched to this page.
    m_geoId = kvweb::GeoRequesters().Add(kGeoRequesterKind, this);
}

CSearchGPS::~CSearchGPS() {
    kvweb::GeoRequesters().Remove(m_geoId);
    StopWorker();
}

// The flags go up before the join: DoSearch tests m_closingSearch between vehicles and between
// rows, and without it Stop would have to wait for the whole search. SignalExport follows m_stop
// so that an export it wakes already finds the flag set.
void CSearchGPS::StopWorker() {
    m_closingSearch = true;
    m_closingExport = true;
    m_stop = true;
    SignalExport();
    m_thread.Stop();
}

void CSearchGPS::InitPage(IPageHost* owner) {
    if (!m_pRoot || !owner) return;
    m_pMainFrm = owner;
    dui::CControlUI* list = Find(L"Search_GPS_List");
    m_pList = list ? static_cast<dui::CListUI*>(list->GetInterface(L"List")) : nullptr;
    if (!m_pList) return;
    // Must exist before the worker starts, because RunJob posts its control changes to it.
    m_tasks.Create(m_hMainWnd);
    if (dui::CListHeaderUI* header = m_pList->GetHeader()) {
        for (int i = 0; i < 8 && i < header->GetCount(); ++i) {
            header->GetItemAt(i)->SetText(GetLangText(kHeaders[i]).c_str());
            // Column 5 is the speed header, whose click opens the filter menu; it is kept from
            // being dragged.
            if (i == 5) {
                auto* item = static_cast<dui::CListHeaderItemUI*>(header->GetItemAt(i)->GetInterface(L"ListHeaderItem"));
                if (item) item->SetDragable(false);
            }
        }
    }
    // From here on the list asks GetItemText for the cell texts, so the row elements carry only
    // their index as a tag.
    m_pList->SetTextCallback(this);
    SetVisible(L"SearchGPS_btn_WaitFor", false);
    for (LPCTSTR name : {L"SearchGPS_text_carNo", L"SearchGPS_text_startTime", L"SearchGPS_text_endTime",
                         L"SearchGPS_text_rowCount", L"SearchGPS_btn_search", L"SearchGPS_btn_outData"})
        SetOwnText(name);
    SetText(L"SearchGPS_total_page", GetLangText(L"SearchGPS_total"));
    SetText(L"SearchGPS_last_page", GetLangText(L"SearchGPS_lastPage"));
    SetText(L"SearchGPS_next_page", GetLangText(L"SearchGPS_nextPage"));
    // The default span is one whole day, from 00:00:00 to 23:59:59.
    PreparePicker(Find(L"SearchGPS_dpt_startTime"), 0, 0, 0);
    PreparePicker(Find(L"SearchGPS_dpt_endTime"), 23, 59, 59);
    SetListScrollBarImages(m_pList);
    // The worker reads m_directions only during a search, which needs a click on the UI thread, so
    // the names can still be filled in after the start.
    m_thread.Start(this);
    m_sortAscending = true;
    for (size_t i = 0; i < 8; ++i) m_directions[i] = GetLangText(kDirections[i]);
    m_mode = 0;
    SignalExport();
}

void CSearchGPS::ShowSelectedDevices() { ShowVehicleLabel(L"SearchGPS_text_showCarNo"); }

void CSearchGPS::Message(LPCTSTR textId, int buttons) {
    if (m_pMainFrm) ShowPageMessage(textId, buttons);
}

// Takes over a row element posted by the search or by RepostShownRows: the list receives it, or it
// is deleted when there is no list. The tag is the index into PageRows, and it is checked because
// the rows may have become fewer since the message was posted.
void CSearchGPS::InsertRow(dui::CControlUI* element) {
    std::lock_guard<std::mutex> lock(PageLock);
    if (!m_pList) {
        delete element;
        return;
    }
    m_pList->Add(element);
    const size_t row = static_cast<size_t>(element->GetTag());
    if (row < PageRows.size()) PageRows[row].element = element;
}

// Supplies one cell's text from PageRows. The returned pointer refers to m_itemText and holds only
// until the next call. Drawing the address column also triggers the address request, so addresses
// are fetched just for rows that are actually drawn.
LPCTSTR CSearchGPS::GetItemText(dui::CControlUI*, int iItem, int iSubItem) {
    std::unique_lock<std::mutex> lock(PageLock);
    m_itemText.clear();
    if (iItem < 0 || static_cast<size_t>(iItem) >= PageRows.size()) return m_itemText.c_str();
    GpsSearchRow& row = PageRows[static_cast<size_t>(iItem)];
    switch (iSubItem) {
    case 0: m_itemText = row.vehicle; break;
    case 1: m_itemText = row.gpsTime; break;
    case 2: m_itemText = row.longitude; break;
    case 3: m_itemText = row.latitude; break;
    case 4: m_itemText = row.course; break;
    case 5: m_itemText = row.speed; break;
    case 6: m_itemText = row.mileage; break;
    case 7: {
        m_itemText = row.address;
        // One request per shown row: a known address or a request already made ends here,
        // otherwise each repaint would ask again.
        if (!row.address.empty() || row.addressRequested) break;
        kvweb::IGeoRequests* geo = kvweb::GetGeoRequests();
        // A refusal leaves addressRequested at 0, so a later repaint tries again.
        if (!geo || !m_pMainFrm || !kvweb::getgeocount::GetInstance().Allow()) break;
        row.addressRequested = 1;
        // Copied while the lock is held, because row may no longer exist once it is released.
        const std::wstring lat = GeoCoordinate(row.latitude), lon = GeoCoordinate(row.longitude);
        // The answer takes the lock again: the request goes out without it.
        lock.unlock();
        geo->RequestPoint(lat, lon, m_geoId, iItem);
        break;
    }
    default: break;
    }
    return m_itemText.c_str();
}

void CSearchGPS::Notify(dui::TNotifyUI& msg) {
    const std::wstring type = msg.sType;
    const std::wstring name = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
    if (type == DUI_MSGTYPE_CLICK) {
        // Pages count from 0. With no pages the next button does nothing, since 0 < -1 is false.
        if (name == L"SearchGPS_last_page" && m_currentPage > 0) ShowPage(m_currentPage - 1);
        else if (name == L"SearchGPS_next_page" && m_currentPage < m_pageCount - 1) ShowPage(m_currentPage + 1);
        else if (name == L"SearchGPS_btn_search") OnSearchClicked();
        else if (name == L"SearchGPS_btn_outData") OnExportClicked();
    } else if (type == DUI_MSGTYPE_HEADERCLICK) {
        if (name == L"SearchGPS_HeaderItem_GpsTime") {
            SortByTime();
        } else if (name == L"SearchGPS_HeaderItem_Speed" && msg.pSender) {
            POINT pt{};
            win::GetCursorPos(&pt);
            auto* menu = new CSearchMenu;
            menu->Init(msg.pSender, L"search_menu.xml", pt);
        }
    } else if (type == L"Search_Menu_Filter") {
        OnSpeedFilter();
    }
}

void CSearchGPS::OnSearchClicked() {
    // The worker reads the query fields while a job runs, so clicks are ignored until RunJob
    // clears m_request.
    if (m_request.load()) return;
    SetText(L"SearchGPS_total_page", GetLangText(L"SearchGPS_total"));
    {
        std::lock_guard<std::mutex> lock(PageLock);
        if (m_pMainFrm) win::SendMessage(m_hMainWnd, WM_CREATE_GEO_VIEW, 0, 0);
        RowsByVehicle.clear();
        ResultRows.clear();
        PageRows.clear();
        if (m_pList) m_pList->RemoveAll();
    }
    SetText(L"SearchGPS_text_rowCount", GetLangText(L"SearchGPS_text_rowCount") + L"0");
    // Tested after the old result is dropped, so a search without a ticked vehicle leaves an empty
    // list.
    if (SelectedVehicles.empty()) {
        Message(L"SearchGPS_BtSelectEquipment");
        return;
    }
    m_queryStart = UtcText(PickerTime(Find(L"SearchGPS_dpt_startTime")));
    m_queryEnd = UtcText(PickerTime(Find(L"SearchGPS_dpt_endTime")));
    // The worker walks this copy, so ticking other vehicles during the search does not disturb it.
    m_querySelection = SelectedVehicles;
    // RunJob tests m_request first and then reads m_mode, so the mode and the query must be
    // complete before the request is set.
    m_mode = 1;
    m_request = 1;
    m_thread.Wake();
}

void CSearchGPS::OnExportClicked() {
    // One button both starts and stops the export. RunJob gives it the stop text while an export
    // runs, and that text is what tells the two clicks apart.
    if (dui::CControlUI* button = Find(L"SearchGPS_btn_outData");
        button && button->GetText() == GetLangText(L"SearchGPS_btn_stop")) {
        m_stop = true;
        SignalExport();
        return;
    }
    bool empty;
    {
        std::lock_guard<std::mutex> lock(PageLock);
        empty = PageRows.empty();
    }
    if (empty) {
        Message(L"SearchGPS_NoData");
        return;
    }
    if (m_request.load()) return;
    m_mode = 0;
    m_request = 1;
    m_thread.Wake();
}

void CSearchGPS::OnSpeedFilter() {
    // Reset before the dialog opens, so that a set flag afterwards can only come from this run of
    // it.
    m_rowsChanged = false;
    auto* dlg = new CSearchFilter(this);
    if (!dlg->Create(m_hMainWnd, L"SearchFilter", UI_WNDSTYLE_DIALOG, 0)) {
        delete dlg;
        return;
    }
    dlg->CenterWindow();
    dlg->ShowModal();
    size_t shown;
    {
        std::lock_guard<std::mutex> lock(PageLock);
        shown = PageRows.size();
    }
    SetText(L"SearchGPS_text_rowCount", TextWithNumber(L"SearchGPS_text_rowCount", static_cast<long long>(shown)));
    if (m_rowsChanged.load()) RepostShownRows();
}

// Refills PageRows from ResultRows, beginning at page * kPageSize; the last page may be shorter. A
// speed filter or time sort is lost by this, as both change only PageRows, whereas addresses
// survive because SetDevicePosInfo also stores them in ResultRows.
void CSearchGPS::ShowPage(int page) {
    {
        std::lock_guard<std::mutex> lock(PageLock);
        if (m_pList) m_pList->RemoveAll();
        PageRows.clear();
        const size_t first = static_cast<size_t>(page) * kPageSize;
        for (size_t i = first; i < ResultRows.size() && i < first + kPageSize; ++i) {
            PageRows.push_back(ResultRows[i]);
            PageRows.back().element = nullptr;
            PageRows.back().addressRequested = 0;
        }
    }
    m_currentPage = page;
    SetText(L"SearchGPS_total_page", PageLabelText(m_pageCount, m_currentPage));
    RepostShownRows();
}

// Sorts only the shown rows, by comparing their time texts, and flips the direction for the next
// click. The sort is stable, so rows with equal times keep their order. An empty list leaves the
// direction unchanged.
void CSearchGPS::SortByTime() {
    {
        std::lock_guard<std::mutex> lock(PageLock);
        if (PageRows.empty()) return;
        if (m_sortAscending)
            std::stable_sort(PageRows.begin(), PageRows.end(),
                             [](const GpsSearchRow& a, const GpsSearchRow& b) { return a.gpsTime < b.gpsTime; });
        else
            std::stable_sort(PageRows.begin(), PageRows.end(),
                             [](const GpsSearchRow& a, const GpsSearchRow& b) { return b.gpsTime < a.gpsTime; });
        m_sortAscending = !m_sortAscending;
    }
    RepostShownRows();
}

// Rebuilds the visible list from PageRows on the UI thread. The old elements go first and the
// pointers to them are cleared, since RemoveAll would leave them dangling; InsertRow fills them in
// again as the messages arrive.
void CSearchGPS::RepostShownRows() {
    size_t n;
    {
        std::lock_guard<std::mutex> lock(PageLock);
        if (m_pList) m_pList->RemoveAll();
        for (GpsSearchRow& row : PageRows) row.element = nullptr;
        n = PageRows.size();
    }
    for (size_t i = 0; i < n; ++i) {
        auto* element = new dui::CListTextElementUI;
        element->SetTag(i);
        // A posted element belongs to whoever handles the message; if posting fails, nobody else
        // will free it.
        if (!win::PostMessage(m_hMainWnd, WM_SEARCH_GPS_ROW, 0, reinterpret_cast<LPARAM>(element))) delete element;
    }
}

// ---- worker: the search ----------------------------------------------------

void CSearchGPS::RunJob() {
    // A wake-up without a request is ignored, so Wake alone starts nothing.
    if (!m_request.load()) return;
    const bool search = m_mode.load() == 1;
    m_tasks.Post([this, search] {
        SetEnabled(L"SearchGPS_btn_search", false);
        SetVisible(L"SearchGPS_btn_WaitFor", true);
        if (search) {
            SetProgress(0);
            SetEnabled(L"SearchGPS_btn_outData", false);
            SetOwnText(L"SearchGPS_btn_outData");
        } else {
            // OnExportClicked recognises a stop click by this text.
            SetText(L"SearchGPS_btn_outData", GetLangText(L"SearchGPS_btn_stop"));
        }
    });
    try {
        if (search) {
            m_busy = true;
            DoSearch();
        } else {
            m_stop = false;
            DoExport();
        }
    } catch (const std::exception&) {
        // The exception is handled on the worker, but the message box has to be shown by the UI
        // thread.
        m_tasks.Post([this] {
            SetVisible(L"SearchGPS_btn_WaitFor", false);
            Message(L"SearchGPS_MessageConnectWrapper");
        });
    }
    m_busy = false;
    m_stop = false;
    // New clicks are accepted from here on, so the other flags are reset first.
    m_request = 0;
    // Reached after success, an early return and an exception alike, so the buttons come back in
    // each case.
    m_tasks.Post([this] {
        SetEnabled(L"SearchGPS_btn_outData", true);
        SetOwnText(L"SearchGPS_btn_outData");
        SetEnabled(L"SearchGPS_btn_search", true);
        SetVisible(L"SearchGPS_btn_WaitFor", false);
    });
}

// Works in two passes: it first collects the records of all chosen vehicles, then builds the rows.
// A failure in the first pass therefore leaves no partial result, because the records are still
// local.
void CSearchGPS::DoSearch() {
    std::unique_ptr<CQuillet> q(ConnectWebService());
    if (!q) return;
    std::vector<std::pair<std::wstring, HistoryGPS_t>> records;
    for (const auto& [name, deviceId] : m_querySelection) {
        if (m_closingSearch.load()) return;
        if (!q->GetConnectoin()) {
            std::atomic<bool>& closing = m_closingSearch;
            bool ok = false;
            // Call is used instead of Post because the answer in ok is needed on the next line.
            m_tasks.Call(
                [this, &ok] {
                    SetVisible(L"SearchGPS_btn_WaitFor", false);
                    ok = m_pMainFrm && ShowPageMessage(L"SearchGPS_MessageConnectWrapper", 1) == 1;
                },
                closing);
            if (ok) win::PostMessage(m_hMainWnd, WM_WEBSERVICE_FAILED, 0, 0);
            return;
        }
        const std::string id = win::WideToCp936(deviceId);
        // The count comes first because the fetch asks for records 1 to count by number. A
        // negative count fails the whole search, while 0 just moves on to the next vehicle.
        const int count = q->GetHistoryGPSDataCount(id.c_str(), m_queryStart.c_str(), m_queryEnd.c_str());
        if (count < 0) throw GpsQueryFailed();
        m_tasks.Post([this, count] {
            SetText(L"SearchGPS_text_rowCount", TextWithNumber(L"SearchGPS_text_rowCount", count));
        });
        if (count == 0) continue;
        std::vector<HistoryGPS_t> rows;
        if (q->GetHistoryGPSData(id.c_str(), "1", std::to_string(count).c_str(), m_queryStart.c_str(),
                                 m_queryEnd.c_str(), rows) != 0)
            throw GpsQueryFailed();
        for (HistoryGPS_t& r : rows) records.emplace_back(name, std::move(r));
    }
    // The service is no longer needed, so it is released before the rows are built.
    q.reset();
    if (records.empty()) {
        m_tasks.Post([this] {
            SetVisible(L"SearchGPS_btn_WaitFor", false);
            Message(L"SearchAlarm_Search_NoData");
        });
        return;
    }
    const int pageCount = PageCountFor(records.size());
    m_pageCount = pageCount;
    m_currentPage = 0;
    m_tasks.Post([this, pageCount] { SetText(L"SearchGPS_total_page", PageLabelText(pageCount, 0)); });
    bool miles = false, correct = false;
    std::wstring lastName;
    std::string lastKey;  // the vehicle's name in code page 936, converted once per vehicle
    for (size_t i = 0; i < records.size(); ++i) {
        if (m_closingSearch.load()) return;
        GpsPageSettings(m_pMainFrm, miles, correct);
        auto& [name, record] = records[i];
        // Records of one vehicle follow each other, so a change of name marks the next vehicle.
        // The second test covers the first record, when no key has been made yet.
        if (name != lastName || lastKey.empty()) {
            lastName = name;
            lastKey = win::WideToCp936(name);
        }
        // i becomes the row's index and equals its position in ResultRows, which OnSearchClicked
        // has emptied; SetDevicePosInfo depends on that.
        GpsSearchRow row = BuildGpsRow(record, static_cast<int>(i), name, m_directions, miles, correct);
        // Locked for one row at a time, so the UI thread can get in between during a long result.
        std::lock_guard<std::mutex> lock(PageLock);
        ResultRows.push_back(row);
        // A record id that occurs twice for a vehicle keeps the later row here, while ResultRows
        // keeps both.
        RowsByVehicle[lastKey][row.recordId] = row;
    }
    const long long total = static_cast<long long>(records.size());
    m_tasks.Post([this, total] {
        SetText(L"SearchGPS_text_rowCount", TextWithNumber(L"SearchGPS_text_rowCount", total));
    });
    size_t shown;
    {
        std::lock_guard<std::mutex> lock(PageLock);
        // The first page; the minimum keeps the end iterator within a result smaller than
        // kPageSize.
        PageRows.assign(ResultRows.begin(), ResultRows.begin() + std::min<size_t>(ResultRows.size(), kPageSize));
        shown = PageRows.size();
    }
    // RepostShownRows is not used here because it changes the list directly, which is left to the
    // UI thread; OnSearchClicked has already emptied the list.
    for (size_t i = 0; i < shown; ++i) {
        auto* element = new dui::CListTextElementUI;
        element->SetTag(i);
        if (!win::PostMessage(m_hMainWnd, WM_SEARCH_GPS_ROW, 0, reinterpret_cast<LPARAM>(element))) delete element;
    }
}

// ---- address answers (UI thread) ----------------------------------------------

void CSearchGPS::SetDevicePosInfo(int row, std::uint64_t entry, const std::wstring& address) {
    dui::CControlUI* repaint = nullptr;
    {
        std::lock_guard<std::mutex> lock(PageLock);
        // The list may have become shorter since the request went out, so the row number is
        // checked again.
        if (row < 0 || static_cast<size_t>(row) >= PageRows.size()) return;
        GpsSearchRow& shown = PageRows[static_cast<size_t>(row)];
        shown.address = address;
        // The address goes into all three stores: PageRows for the display, RowsByVehicle for the
        // speed filter and the export choice, and ResultRows for later page changes. The key is
        // converted to code page 936 just as DoSearch did when it stored the row.
        auto vehicle = RowsByVehicle.find(win::WideToCp936(shown.vehicle));
        if (vehicle != RowsByVehicle.end()) {
            auto it = vehicle->second.find(shown.recordId);
            if (it != vehicle->second.end()) it->second.address = address;
        }
        if (shown.index >= 0 && static_cast<size_t>(shown.index) < ResultRows.size())
            ResultRows[static_cast<size_t>(shown.index)].address = address;
        repaint = shown.element;
    }
    if (entry) CountAnswer(entry);
    // Redrawing makes the list call GetItemText, which now finds the address; a row without an
    // element or out of view needs no repaint.
    if (repaint && repaint->IsVisible()) repaint->Invalidate();
}
