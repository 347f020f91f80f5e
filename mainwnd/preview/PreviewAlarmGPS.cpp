#include "preview/PreviewAlarmGPS.h"

#include "mainwnd/MainFrmMessageIds.h"
#include "preview/MainWindowCalls.h"
#include "shell/SystemDep.h"
#include "web/GeoRequests.h"
#include "web/Requesters.h"

// ---- map feed -------------------------------------------------------------------------

CDisplayGPSToMapThread::~CDisplayGPSToMapThread() { Stop(); }

void CDisplayGPSToMapThread::Push(const Entry& entry) {
    {
        CLockerGuard lock(m_lock);
        m_queue.push_back(entry);
    }
    Wake();
}

size_t CDisplayGPSToMapThread::QueuedCount() {
    CLockerGuard lock(m_lock);
    return m_queue.size();
}

void CDisplayGPSToMapThread::Run(void* user) {
    auto* panel = static_cast<CPreviewAlarmGPS*>(user);
    if (!panel) return;
    Entry entry;
    {
        CLockerGuard lock(m_lock);
        if (m_queue.empty()) return;
        entry = std::move(m_queue.front());
        m_queue.pop_front();
        if (!m_queue.empty()) Wake();  // one row per round
    }
    panel->RequestRowGeocode(entry.row);
}

// ---- what both GPS panels share ------------------------------------------------------

CPreviewAlarmPoints::CPreviewAlarmPoints(LPCTSTR skinFile, HWND owner, const wchar_t* listName,
                                         std::vector<HeaderItem> headerItems, int requesterKind)
    : CPreviewAlarm(skinFile, owner, listName, std::move(headerItems)),
      m_requesterId(kvweb::GeoRequesters().Add(requesterKind, this)) {}

CPreviewAlarmPoints::~CPreviewAlarmPoints() { kvweb::GeoRequesters().Remove(m_requesterId); }

void CPreviewAlarmPoints::SetMainWindow(CMainFrmDlg* pMainFrm) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_pMainFrm = pMainFrm;
    CPreviewAlarm::SetMainWindow(pMainFrm);
}

// The row's point is copied under the lock and asked for without it: the
// request reaches a web view, on the UI thread.
void CPreviewAlarmPoints::RequestRowGeocode(int row) {
    std::wstring lat, lon;
    CMainFrmDlg* main = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        const int at = RowAt(row);
        if (at < 0 || !m_pMainFrm) return;
        lat = m_rows[static_cast<size_t>(at)].latitudeValue;
        lon = m_rows[static_cast<size_t>(at)].longitudeValue;
        main = m_pMainFrm;
    }
    MainWindowSetDeviceInfoToJS(main, m_requesterId, row, lat, lon);
}

int CPreviewAlarmPoints::GetRowCount() const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return static_cast<int>(m_rows.size());
}

GpsDisplayInfo CPreviewAlarmPoints::GetRow(int index) const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const int at = RowAt(index);
    return at < 0 ? GpsDisplayInfo() : m_rows[static_cast<size_t>(at)];
}

const std::wstring* CPreviewAlarmPoints::CellText(int row, int column) {
    const int at = RowAt(row);
    if (at < 0) return nullptr;
    GpsDisplayInfo& r = m_rows[static_cast<size_t>(at)];
    // A new time asks for its address once, when the throttle lets it.
    if (column == 1 && r.timeText != r.lastGeocodeTime) {
        if (kvweb::getgeocount::GetInstance().Allow()) RequestRowGeocode(row);
        r.lastGeocodeTime = r.timeText;
    }
    return Field(r, column);
}

// ---- GPS panel ------------------------------------------------------------------------

CPreviewAlarmGPS::CPreviewAlarmGPS(HWND owner)
    : CPreviewAlarmPoints(L"Preview_Alarm_GPS.xml", owner, L"Preview_Alarm_List",
                          {{L"Preview_Alarm_Number", L"MainFrm_GPS_CarNumber"},
                           {L"Preview_Alarm_Time", L"MainFrm_GPS_Time"},
                           {L"Preview_Alarm_Longitude", L"MainFrm_GPS_Longitude"},
                           {L"Preview_Alarm_Latitude", L"MainFrm_GPS_Latitude"},
                           {L"Preview_Alarm_Course", L"MainFrm_GPS_Course"},
                           {L"Preview_Alarm_Speed", L"MainFrm_GPS_Speed"},
                           {L"Preview_Alarm_Pos", L"MainFrm_GPS_Pos"}},
                          kvweb::kGeoGpsPanel) {}

CPreviewAlarmGPS::~CPreviewAlarmGPS() { m_mapFeed.Stop(); }

void CPreviewAlarmGPS::InitHeader() {
    CPreviewAlarm::InitHeader();
    if (m_pList) m_pList->SetVirtual(true, kVirtualRowHeight);
    m_mapFeed.Start(this);
}

const std::wstring* CPreviewAlarmGPS::Field(const GpsDisplayInfo& r, int column) const {
    switch (column) {
    case 0: return &r.vehicleName;
    case 1: return &r.timeText;
    case 2: return &r.longitudeText;
    case 3: return &r.latitudeText;
    case 4: return &r.courseText;
    case 5: return &r.speedText;
    case 6: return &r.extraText2;
    default: return nullptr;
    }
}

void CPreviewAlarmGPS::PrepareElement(dui::CListTextElementUI* element) {
    element->SetTextStyle(6, dui::DT_SINGLELINE | dui::DT_VCENTER);
}

int CPreviewAlarmGPS::RowAt(int row) const { return row >= 0 && row < static_cast<int>(m_rows.size()) ? row : -1; }

void CPreviewAlarmGPS::AddRow(const std::wstring& vehicleName, const std::wstring& position,
                              const GpsStatusRecord& fix, const GpsDisplayInfo& point) {
    if (point.latitudeText.empty()) return;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_pList) return;
    auto known = m_rowIndex.find(vehicleName);
    if (known == m_rowIndex.end()) {
        m_rowIndex.emplace(vehicleName, static_cast<int>(m_rows.size()));
        m_rows.push_back(point);
        m_rows.back().extraText2 = position;
        m_pList->SetVirtualItemCount(static_cast<int>(m_rows.size()));
        return;
    }
    const size_t at = static_cast<size_t>(known->second);
    InvalidateRow(known->second);
    GpsDisplayInfo& row = m_rows[at];
    row.latitudeText = point.latitudeText;
    row.longitudeText = point.longitudeText;
    row.latitudeValue = fix.mapLatitude;
    row.longitudeValue = fix.mapLongitude;
    row.timeText = point.timeText;
    row.courseText = point.courseText;
    row.speedText = point.speedText;
}

void CPreviewAlarmGPS::InsertElement(dui::CControlUI* element) { delete element; }

void CPreviewAlarmGPS::InvalidateRow(int row) {
    if (!m_pList || !m_pList->GetManager() || !m_pList->IsVisible()) return;
    const RECT body = m_pList->GetList()->GetPos();
    const int top = m_pList->GetTopIndex();
    if (row >= top && row <= top + (body.bottom - body.top) / kVirtualRowHeight + 1) m_pList->Invalidate();
}

void CPreviewAlarmGPS::Clear() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    ClearRows();
    if (m_pList) m_pList->SetVirtualItemCount(0);
}

void CPreviewAlarmGPS::ClearRows() {
    m_rows.clear();
    m_rowIndex.clear();
}

void CPreviewAlarmGPS::SetPositionText(int row, const std::wstring& text) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (row < 0 || row >= static_cast<int>(m_rows.size())) return;
    m_rows[static_cast<size_t>(row)].extraText2 = text;
    InvalidateRow(row);
}

void CPreviewAlarmGPS::SetPositionByName(const char* vehicleName, const char* position) {
    if (!vehicleName || !position) return;
    CodeConv name, text;
    name.ToWide(vehicleName);
    text.ToWide(position);
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto it = m_rowIndex.find(name.wide);
    if (it != m_rowIndex.end()) m_rows[static_cast<size_t>(it->second)].extraText2 = text.wide;
}

void CPreviewAlarmGPS::SelectRowByName(const std::wstring& name) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_pList) return;
    // The row of that very name, unless a row of the name in other letter
    // case comes before it.
    auto exact = m_rowIndex.find(name);
    const size_t end = exact != m_rowIndex.end() ? static_cast<size_t>(exact->second) : m_rows.size();
    for (size_t i = 0; i < end; ++i) {
        if (m_rows[i].vehicleName.size() != name.size()) continue;
        if (dui::CompareNoCase(m_rows[i].vehicleName.c_str(), name.c_str()) == 0) {
            m_pList->SelectItem(static_cast<int>(i));
            return;
        }
    }
    if (end < m_rows.size()) m_pList->SelectItem(static_cast<int>(end));
}

// ---- track panel ----------------------------------------------------------------------

CPreviewAlarmTrack::CPreviewAlarmTrack(HWND owner)
    : CPreviewAlarmPoints(L"Preview_Alarm_Track.xml", owner, L"Preview_AlarmTrack_List",
                          {{L"Preview_AlarmTrack_Number", L"MainFrm_GPS_CarNumber"},
                           {L"Preview_AlarmTrack_Time", L"MainFrm_GPS_Time"},
                           {L"Preview_AlarmTrack_Pos", L"MainFrm_GPS_Longitude"},
                           {L"Preview_AlarmTrack_Course", L"MainFrm_GPS_Latitude"},
                           {L"Preview_AlarmTrack_Speed", L"MainFrm_GPS_Speed"},
                           {L"Preview_AlarmTrack_PosInfo", L"MainFrm_GPS_Pos"}},
                          kvweb::kGeoTrackPanel) {}

const std::wstring* CPreviewAlarmTrack::Field(const GpsDisplayInfo& r, int column) const {
    switch (column) {
    case 0: return &r.vehicleName;
    case 1: return &r.timeText;
    case 2: return &r.longitudeText;
    case 3: return &r.latitudeText;
    case 4: return &r.speedText;
    case 5: return &r.extraText2;
    default: return nullptr;
    }
}

// Row 0 is the newest: the rows are kept oldest first.
int CPreviewAlarmTrack::RowAt(int row) const {
    const int n = static_cast<int>(m_rows.size());
    return row >= 0 && row < n ? n - 1 - row : -1;
}

void CPreviewAlarmTrack::AddRow(const std::wstring& vehicleName, const GpsDisplayInfo& point) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (vehicleName != m_tracked || !m_pList) return;
    if (!PostElement(WM_ALARM_TRACK_ROW, static_cast<int>(m_rows.size()))) return;
    m_rows.push_back(point);
}

void CPreviewAlarmTrack::InsertElement(dui::CControlUI* element) { InsertElementLimited(element); }

void CPreviewAlarmTrack::Clear() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    EmptyList();
    ClearRows();
}

void CPreviewAlarmTrack::SetPositionText(int row, const std::wstring& text) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const int at = RowAt(row);
    if (at < 0) return;
    m_rows[static_cast<size_t>(at)].extraText2 = text;
    if (m_pList) m_pList->Invalidate();
}

void CPreviewAlarmTrack::SetTrackedVehicle(const std::wstring& name) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    EmptyList();
    ClearRows();
    m_tracked = name;
}

std::wstring CPreviewAlarmTrack::TrackedVehicle() const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_tracked;
}
