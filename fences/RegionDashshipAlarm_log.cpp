/*
 * Queries one vehicle's zone alarms on a worker thread and shows them in a list that asks for its
 * cell texts. StartQuery empties the list, raises m_generation and wakes the worker. WorkerPass
 * reads the time pickers through m_tasks, fetches the records, fills Rows under m_listLock and
 * posts one list element per row to the window, which hands it to AddPostedRow. The elements carry
 * no text: GetItemText takes it from Rows. m_queryPending stays set until the pass ends, so one
 * query runs at a time.
 */
#include "fences/RegionDashshipAlarm_log.h"

#include <memory>
#include <stdexcept>

#include "fences/RegionDashAlarmDlg.h"
#include "quillet/Quillet.h"
#include "search/WebService.h"
#include "shell/ProgramState.h"
#include "shell/SystemDep.h"
#include "shell/host/PageHost.h"
#include "shell/ui/MessageDialog.h"
#include "win/CodePage.h"
#include "win/Window.h"

namespace {

struct HeaderText {
    const wchar_t* item;
    const wchar_t* textId;
};
const HeaderText kHeaders[] = {
    {L"regiondashship_Alarm_autoid", L"RegionDashShip_Autoid"},
    {L"regiondashship_Alarm_busid", L"SearchAlarm_HeaderItem_CarNo"},
    {L"regiondashship_Alarm_sign", L"RegionDashShip_Sign"},
    {L"regiondashship_Alarm_status", L"RegionDashShip_Status"},
    {L"regiondashship_Alarm_Latitude", L"RegionDashShip_Latitude"},
    {L"regiondashship_Alarm_Longitude", L"RegionDashShip_Longitude"},
    {L"RegionDashShip_Height", L"RegionDashShip_Height"},
    {L"regiondashship_Alarm_speed", L"RegionDashShip_Speed"},
    {L"regiondashship_Alarm_course", L"RegionDashShip_Course"},
    {L"regiondashship_Alarm_opt", L"RegionDashShip_Opt"},
    {L"regiondashship_Alarm_zonetype", L"RegionDashShip_zoneType"},
    {L"regiondashship_Alarm_zoneid", L"RegionDashShip_zoneID"},
    {L"regiondashship_Alarm_dbtime", L"RegionDashShip_dbTime"},
    {L"regiondashship_Alarm_waterval", L"RegionDashShip_waterVal"},
};

// A failed data call: the query ends with the connection message.
struct QueryFailed : std::runtime_error {
    QueryFailed() : std::runtime_error("zone alarm query failed") {}
};

// The language text of `prefix` + the digit, for the digits 0..last only.
std::wstring CodeText(const std::wstring& code, const wchar_t* prefix, wchar_t last) {
    // With prefix "RegionDashShip_Sign" and last '2', code "1" looks up "RegionDashShip_Sign1",
    // while "3", "12" and an empty code give an empty text.
    if (code.size() != 1 || code[0] < L'0' || code[0] > last) return std::wstring();
    return GetLangText((prefix + code).c_str());
}

}  // namespace

void CSearchDashShipAlarmThread::Run(void* user) { static_cast<RegionDashshipAlarm_log*>(user)->WorkerPass(); }

RegionDashshipAlarm_log::RegionDashshipAlarm_log(RegionDashAlarmDlg* owner, LPCTSTR skinFile, HWND paintWnd)
    : CSearchWnd(skinFile, paintWnd), m_pOwner(owner) {
    m_thread.Start(this);
}

RegionDashshipAlarm_log::~RegionDashshipAlarm_log() {
    // Raised before the thread is stopped, so that a pass in its row loops or waiting for the UI
    // thread gives up early.
    m_stop = true;
    m_thread.Stop();
    // The list can outlive this page once the tab control has adopted the root, so it must not
    // keep a pointer to it.
    if (m_pList) m_pList->SetTextCallback(nullptr);
}

void RegionDashshipAlarm_log::InitPage(IPageHost*) {
    m_tasks.Create(m_hMainWnd);
    dui::CControlUI* c = Find(L"regiondashship_Alarm_List");
    m_pList = c ? static_cast<dui::CListUI*>(c->GetInterface(L"List")) : nullptr;
    SetText(L"regiondashship_Lookup", GetLangText(L"RegionDashShip_Lookup"));
    for (const HeaderText& h : kHeaders) SetText(h.item, GetLangText(h.textId));
    if (m_pList) m_pList->SetTextCallback(this);
    SetVisible(L"regiondashship_btn_WaitFor", false);
    SetText(L"regiondashship_btn_WaitFor", GetLangText(L"History_Schedule"));
    SetText(L"regiondashship_text_carNo", GetLangText(L"SearchGPS_text_carNo"));
    SetText(L"regiondashship_text_startTime", GetLangText(L"SearchGPS_text_startTime"));
    SetText(L"regiondashship_text_endTime", GetLangText(L"SearchGPS_text_endTime"));
    PreparePicker(Find(L"regiondashship_dpt_startTime"), 0, 0, 0);
    PreparePicker(Find(L"regiondashship_dpt_endTime"), 23, 59, 59);
    SetListScrollBarImages(m_pList);
}

void RegionDashshipAlarm_log::ShowVehicleName(const std::wstring& name) {
    SetText(L"regiondashship_text_showCarNo", name);
}

void RegionDashshipAlarm_log::Notify(dui::TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && std::wstring(msg.pSender->GetName()) == L"regiondashship_Lookup")
        StartQuery();
}

void RegionDashshipAlarm_log::StartQuery() {
    std::wstring name, id;
    if (m_pOwner) m_pOwner->GetSelectedVehicle(name, id);
    // Nothing happens until a vehicle has been clicked, or while an earlier query is still
    // running.
    if (id.empty() || m_queryPending.load()) return;
    {
        std::lock_guard<std::mutex> lock(m_listLock);
        // Elements still on their way belong to the rows being replaced.
        ++m_generation;
        if (m_pList) m_pList->RemoveAll();
    }
    // Set before the wake: a pass that found nothing pending would return at once and the query
    // would be lost.
    m_queryPending = 1;
    m_thread.Wake();
}

void RegionDashshipAlarm_log::AddPostedRow(dui::CControlUI* posted) {
    std::unique_ptr<dui::CControlUI> element(posted);
    std::lock_guard<std::mutex> lock(m_listLock);
    // The tag's upper 32 bits hold the generation and the lower 32 the row index. Generation 3,
    // row 5 is 0x300000005, accepted only while m_generation is 3 and Rows holds at least 6 rows.
    // A refused element is freed by the unique_ptr.
    if (!m_pList || !element || (element->GetTag() >> 32) != m_generation ||
        (element->GetTag() & 0xFFFFFFFFu) >= Rows.size())
        return;
    // GetItemText finds a row by list position, so elements have to be added in index order, as
    // the worker posts them.
    m_pList->Add(element.release());
}

std::vector<ZoneAlarmRow> RegionDashshipAlarm_log::RowsCopy() const {
    std::lock_guard<std::mutex> lock(m_listLock);
    return Rows;
}

LPCTSTR RegionDashshipAlarm_log::GetItemText(dui::CControlUI*, int iItem, int iSubItem) {
    std::lock_guard<std::mutex> lock(m_listLock);
    // The returned pointer leads into m_itemText, which the next call overwrites, so the caller
    // must be done with one cell before asking for another.
    m_itemText.clear();
    if (iItem < 0 || static_cast<size_t>(iItem) >= Rows.size()) return m_itemText.c_str();
    const ZoneAlarmRow& row = Rows[static_cast<size_t>(iItem)];
    // The two code columns show a language text, or nothing for an unknown code. The device id is
    // replaced by the vehicle's name when it is the queried device; other cells show the stored
    // text.
    if (iSubItem == kZoneOpt) m_itemText = CodeText(row[kZoneOpt], L"RegionDashShip_Sign", L'2');
    else if (iSubItem == kZoneType) m_itemText = CodeText(row[kZoneType], L"RegionDashShip_ZoneType", L'3');
    else if (iSubItem == kZoneBusId && !m_rowsVehicle.empty() && row[kZoneBusId] == m_rowsDeviceId)
        m_itemText = m_rowsVehicle;
    else if (iSubItem >= 0 && iSubItem <= kZoneWaterVal) m_itemText = row[iSubItem];
    return m_itemText.c_str();
}

void RegionDashshipAlarm_log::Message(LPCTSTR textId, int buttons) {
    // The task keeps textId as a bare pointer and runs later, so callers have to pass text that
    // lasts, such as a literal.
    m_tasks.Post([this, textId, buttons] {
        SetVisible(L"regiondashship_btn_WaitFor", false);
        if (ShowPageMessage(textId, buttons) == 1 && buttons == 1 && program::MainWindow)
            win::PostMessage(program::MainWindow, WM_WEBSERVICE_FAILED, 0, 0);
    });
}

// ---- the worker -------------------------------------------------------------

void RegionDashshipAlarm_log::WorkerPass() {
    if (!m_queryPending.load() || m_stop.load()) return;
    m_tasks.Post([this] {
        SetEnabled(L"regiondashship_Lookup", false);
        SetVisible(L"regiondashship_btn_WaitFor", true);
    });
    // Exceptions end here so that the steps below still run; otherwise the button would stay
    // disabled and m_queryPending would block further queries.
    try {
        QueryZoneAlarms();
    } catch (const std::exception&) {
        Message(L"SearchGPS_MessageConnectWrapper", 0);
    }
    m_tasks.Post([this] {
        SetEnabled(L"regiondashship_Lookup", true);
        SetVisible(L"regiondashship_btn_WaitFor", false);
    });
    m_queryPending = 0;
}

void RegionDashshipAlarm_log::QueryZoneAlarms() {
    std::string start, end;
    // The pickers belong to the UI thread, so the worker has them read there and waits for the
    // result. m_stop can end that wait with the times unread, hence the test that follows.
    m_tasks.Call([this, &start, &end] {
        start = ZoneQueryTime(PickerTime(Find(L"regiondashship_dpt_startTime")));
        end = ZoneQueryTime(PickerTime(Find(L"regiondashship_dpt_endTime")));
    }, m_stop);
    if (m_stop.load()) return;
    std::unique_ptr<CQuillet> q(ConnectWebService());
    if (!q) return;
    std::wstring name, deviceId;
    if (m_pOwner) m_pOwner->GetSelectedVehicle(name, deviceId);
    const std::string id = win::WideToCp936(deviceId);
    if (!q->GetConnectoin()) {
        Message(L"SearchGPS_MessageConnectWrapper", 1);
        return;
    }
    const int count = q->GetRegionShipDashDataCount(id.c_str(), start.c_str(), end.c_str());
    // A failed count is a failed query: it is never a page size.
    if (count < 0) throw QueryFailed();
    std::vector<region_dashship_data> records;
    if (count > 0) {
        // The count serves as the page size, so page "1" holds the whole result: 250 records are
        // asked for as one page of 250.
        std::lock_guard<std::mutex> lock(m_queryLock);
        const int result = q->GetRegionShipDashData(id.c_str(), start.c_str(), end.c_str(), "1",
                                                    std::to_string(count).c_str(), records);
        // -3: an answer without rows.
        if (result != 0 && result != -3) throw QueryFailed();
    }
    q.reset();
    if (records.empty()) {
        Message(L"SearchAlarm_Search_NoData", 0);
        return;
    }
    size_t n = 0;
    std::uint32_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(m_listLock);
        Rows.clear();
        // Kept beside the rows so that they still show the queried vehicle's name after another
        // one is clicked in the tree.
        m_rowsVehicle = name;
        m_rowsDeviceId = deviceId;
        for (const region_dashship_data& r : records) {
            if (m_stop.load()) break;
            if (r.opt == "0") continue;
            Rows.push_back(MakeZoneAlarmRow(r));
        }
        // Records with opt "0" were skipped, so the number of elements comes from Rows and not
        // from records. The generation is read under the same lock, which ties the elements to
        // these rows.
        n = Rows.size();
        generation = m_generation;
    }
    for (size_t i = 0; i < n && !m_stop.load(); ++i) {
        auto* element = new dui::CListTextElementUI;
        // The generation is widened before the shift, as shifting a 32-bit value by 32 is
        // undefined.
        element->SetTag((static_cast<UINT_PTR>(generation) << 32) | i);
        if (!win::PostMessage(m_hMainWnd, WM_SEARCH_GPS_ROW, 0, reinterpret_cast<LPARAM>(element))) delete element;
    }
}
