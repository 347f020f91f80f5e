/*
 * Holds the two panels that show positions: one keeps a single row per vehicle and updates it in
 * place, the other collects the points of one tracked vehicle, newest on top. Both share the row
 * storage, and RowAt turns a displayed row into an index of it. An address is requested when the
 * list asks for the time cell of a row with a new time, or when the map feed's worker takes a
 * queued entry; SetPositionText writes an address text into a row. Rows, lookup tables and the
 * tracked name are guarded by the panel's lock, the feed's queue by a separate one.
 */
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
    // Woken after the queue lock is released, so that the worker does not run straight into it.
    Wake();
}

size_t CDisplayGPSToMapThread::QueuedCount() {
    CLockerGuard lock(m_lock);
    return m_queue.size();
}

void CDisplayGPSToMapThread::Run(void* user) {
    // The pointer arrives untyped, so Start must have been given a CPreviewAlarmGPS.
    auto* panel = static_cast<CPreviewAlarmGPS*>(user);
    if (!panel) return;
    Entry entry;
    {
        CLockerGuard lock(m_lock);
        // A wake-up may find nothing to do, for instance when an earlier round has already taken
        // the entry.
        if (m_queue.empty()) return;
        entry = std::move(m_queue.front());
        m_queue.pop_front();
        // With three entries queued, the first round takes one and wakes the thread again, the
        // second does the same, and the third leaves the queue empty and wakes nothing.
        if (!m_queue.empty()) Wake();  // one row per round
    }
    // Called without the queue lock: the panel's lock is taken inside, and Push must not have to
    // wait for it.
    panel->RequestRowGeocode(entry.row);
}

// ---- what both GPS panels share ------------------------------------------------------

CPreviewAlarmPoints::CPreviewAlarmPoints(LPCTSTR skinFile, HWND owner, const wchar_t* listName,
                                         std::vector<HeaderItem> headerItems, int requesterKind)
    : CPreviewAlarm(skinFile, owner, listName, std::move(headerItems)),
      m_requesterId(kvweb::GeoRequesters().Add(requesterKind, this)) {}

// Requests carry the id, not the panel's address; removing it here keeps the registry from holding
// a pointer to a destroyed panel.
CPreviewAlarmPoints::~CPreviewAlarmPoints() { kvweb::GeoRequesters().Remove(m_requesterId); }

void CPreviewAlarmPoints::SetMainWindow(CMainFrmDlg* pMainFrm) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Stored before the base class hooks up the list, so that the first cell asked for can already
    // send a request. The base class takes the same lock again.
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
        // A queued row may have been cleared since, and RowAt then answers -1.
        if (at < 0 || !m_pMainFrm) return;
        lat = m_rows[static_cast<size_t>(at)].latitudeValue;
        lon = m_rows[static_cast<size_t>(at)].longitudeValue;
        main = m_pMainFrm;
    }
    // Passes the displayed row number, not the storage index `at`; SetPositionText expects the
    // displayed number as well.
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
        // Tied to the time column, so drawing the other cells of a row sends nothing.
        if (kvweb::getgeocount::GetInstance().Allow()) RequestRowGeocode(row);
        // Recorded even when the throttle refused: that time is not tried again, and the next
        // attempt comes with the next new time. This write is why the function cannot be const.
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

// The worker calls into the panel and its virtual RowAt, so it has to end while the object is
// still whole, before members and base classes are destroyed.
CPreviewAlarmGPS::~CPreviewAlarmGPS() { m_mapFeed.Stop(); }

void CPreviewAlarmGPS::InitHeader() {
    CPreviewAlarm::InitHeader();
    // Started after the list has been looked up; a panel whose InitHeader never ran has no worker.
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
    // Column 6 is the address text, as in Field.
    element->SetTextStyle(6, dui::DT_SINGLELINE | dui::DT_VCENTER);
}

// Storage order is display order here, so a valid row is its own index.
int CPreviewAlarmGPS::RowAt(int row) const { return row >= 0 && row < static_cast<int>(m_rows.size()) ? row : -1; }

void CPreviewAlarmGPS::AddRow(const std::wstring& vehicleName, const std::wstring& position,
                              const GpsStatusRecord& fix, const GpsDisplayInfo& point) {
    // A point without a latitude text neither creates nor changes a row.
    if (point.latitudeText.empty()) return;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto known = m_rowIndex.find(vehicleName);
    if (known == m_rowIndex.end()) {
        dui::CListTextElementUI* element = PostElement(WM_ALARM_GPS_ROW, static_cast<int>(m_rows.size()));
        // Nothing has been stored yet, so the vehicle stays unknown and its next point tries
        // again.
        if (!element) return;
        // The index is the same in both vectors: the third vehicle gets 2 in the map, m_rows[2]
        // and m_elements[2]. The three must grow together.
        m_rowIndex.emplace(vehicleName, static_cast<int>(m_rows.size()));
        m_rows.push_back(point);
        // The given position text is used for a new row only; later points leave the address as it
        // is until one of the SetPosition functions replaces it.
        m_rows.back().extraText2 = position;
        m_elements.push_back(element);
        return;
    }
    const size_t at = static_cast<size_t>(known->second);
    // An element still on its way to the list has no manager and needs no repaint. Invalidating
    // before the values are written does no harm, because the paint comes later and reads the
    // cells under the lock.
    if (dui::CListTextElementUI* element = m_elements[at]; element && element->IsVisible() && element->GetManager())
        element->Invalidate();
    GpsDisplayInfo& row = m_rows[at];
    row.latitudeText = point.latitudeText;
    row.longitudeText = point.longitudeText;
    row.latitudeValue = fix.mapLatitude;
    row.longitudeValue = fix.mapLongitude;
    row.timeText = point.timeText;
    row.courseText = point.courseText;
    row.speedText = point.speedText;
}

void CPreviewAlarmGPS::InsertElement(dui::CControlUI* element) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    TakeElement(element);  // one row per vehicle: no limit
}

void CPreviewAlarmGPS::Clear() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Runs even when the list shows nothing, so that elements still in flight are marked stale
    // along with the rows dropped below.
    EmptyList();
    ClearRows();
}

// The three go together: the map's values are indices into both vectors, and the element pointers
// are of no use once the list is emptied.
void CPreviewAlarmGPS::ClearRows() {
    m_rows.clear();
    m_elements.clear();
    m_rowIndex.clear();
}

void CPreviewAlarmGPS::SetPositionText(int row, const std::wstring& text) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (row < 0 || row >= static_cast<int>(m_rows.size())) return;
    m_rows[static_cast<size_t>(row)].extraText2 = text;
    dui::CListTextElementUI* element = m_elements[static_cast<size_t>(row)];
    if (element && element->IsVisible() && element->GetManager()) element->Invalidate();
}

// An unknown vehicle is ignored and gets no row. No repaint is requested, so the text appears when
// the row is next drawn. The conversion is done before the lock is taken to keep the locked part
// short.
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
    const int n = m_pList->GetCount();
    for (int i = 0; i < n; ++i) {
        dui::CControlUI* element = m_pList->GetItemAt(i);
        // Reads the name through the list's own callback, which locks again and overwrites the
        // text buffer. Column 0 never triggers an address request. Case is ignored here, unlike in
        // the lookup by m_rowIndex.
        if (dui::CompareNoCase(GetItemText(element, i, 0), name.c_str()) != 0) continue;
        if (auto* item = static_cast<dui::IListItemUI*>(element->GetInterface(L"ListItem"))) item->Select(true);
        // Stops at the first match, whether or not the element could be selected.
        return;
    }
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

// There is no course column, so speed and address sit one place further left than in the GPS
// panel. The order has to agree with the header texts, where the item named
// Preview_AlarmTrack_Course shows the latitude caption.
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
    // With 5 rows, row 0 gives index 4, row 4 gives index 0 and row 5 gives -1.
    return row >= 0 && row < n ? n - 1 - row : -1;
}

void CPreviewAlarmTrack::AddRow(const std::wstring& vehicleName, const GpsDisplayInfo& point) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Points of other vehicles are dropped; the name must match exactly, including case.
    if (vehicleName != m_tracked || !m_pList) return;
    // Posted before the point is stored, so a failed post leaves the rows unchanged.
    if (!PostElement(WM_ALARM_TRACK_ROW, static_cast<int>(m_rows.size()))) return;
    m_rows.push_back(point);
}

void CPreviewAlarmTrack::InsertElement(dui::CControlUI* element) { InsertElementLimited(element); }

void CPreviewAlarmTrack::Clear() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // The tracked name is kept, so further points of that vehicle fill the panel again.
    EmptyList();
    ClearRows();
}

void CPreviewAlarmTrack::SetPositionText(int row, const std::wstring& text) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // The number is resolved against the rows as they are now; each added point moves the earlier
    // ones down by one.
    const int at = RowAt(row);
    if (at < 0) return;
    m_rows[static_cast<size_t>(at)].extraText2 = text;
    // This panel keeps no element pointers, so the whole list is repainted.
    if (m_pList) m_pList->Invalidate();
}

void CPreviewAlarmTrack::SetTrackedVehicle(const std::wstring& name) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    EmptyList();
    ClearRows();
    // Changed under the same lock that drops the old track, so points of two vehicles never share
    // the panel. Setting the same name again also empties it.
    m_tracked = name;
}

std::wstring CPreviewAlarmTrack::TrackedVehicle() const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Returned as a copy, which stays valid after the lock is released.
    return m_tracked;
}
