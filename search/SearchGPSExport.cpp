// The GPS page's export: the export row dialog, the file choice, an address
// for every exported row through the geocoding pool, then the XLS sheet or
// the CSV/TXT text.
#include <memory>

#include "search/SearchFilter.h"
#include "search/SearchGPS.h"
#include "shell/SystemDep.h"
#include "shell/export/SheetExporter.h"
#include "shell/export/TextExport.h"
#include "shell/host/PageHost.h"
#include "web/GeoRequests.h"
#include "win/Clock.h"
#include "win/CodePage.h"
#include "win/Format.h"
#include "win/Window.h"

// The event stays set once signalled, so a signal given before the worker reaches WaitExportEvent
// is not lost.
void CSearchGPS::SignalExport() {
    std::lock_guard<std::mutex> lock(m_eventLock);
    m_eventSet = true;
    m_event.notify_all();
}

// Must run before the first request of an export: an event still set from the last run would let
// the wait return at once.
void CSearchGPS::ResetExportEvent() {
    std::lock_guard<std::mutex> lock(m_eventLock);
    m_eventSet = false;
}

void CSearchGPS::WaitExportEvent() {
    std::unique_lock<std::mutex> lock(m_eventLock);
    // The predicate covers wake-ups without a signal and an event that is already set. It looks at
    // m_eventSet alone and has no timeout, so whoever stops an export must also call SignalExport
    // to end the wait.
    m_event.wait(lock, [this] { return m_eventSet; });
}

void CSearchGPS::SetProgress(int percent) {
    if (dui::CControlUI* c = Find(L"SearchGPS_Progress")) {
        if (auto* bar = static_cast<dui::CProgressUI*>(c->GetInterface(L"Progress"))) bar->SetValue(percent);
    }
    SetText(L"SearchGPS_LabelProgress", win::Format(L"%d%s", percent, L"%"));
}

void CSearchGPS::DoExport() {
    if (!m_pMainFrm) return;
    m_rowsChanged = false;
    bool created = false;
    if (!m_tasks.Call(
            [this, &created] {
                auto* dlg = new CSearchFilterDlg(this);
                if (!dlg->Create(m_hMainWnd, L"SearchFilterDlg", UI_WNDSTYLE_DIALOG, 0)) {
                    delete dlg;
                    return;
                }
                created = true;
                dlg->CenterWindow();
                dlg->ShowModal();
            },
            m_closingExport) ||
        !created)
        return;
    // The exchange reads and clears the flag in one step, so a cancelled dialog ends this export
    // and not the next one too.
    if (m_exportCancelled.exchange(false)) return;
    size_t all;
    {
        std::lock_guard<std::mutex> lock(PageLock);
        all = ResultRows.size();
    }
    m_tasks.Post([this, all] {
        SetText(L"SearchGPS_text_rowCount", TextWithNumber(L"SearchGPS_text_rowCount", static_cast<long long>(all)));
    });
    std::wstring path;
    bool chosen = false;
    if (!m_tasks.Call([this, &path, &chosen] { chosen = ChooseExportFile(m_hMainWnd, path); }, m_closingExport) ||
        !chosen)
        return;
    const int result = IsWorkbookPath(path) ? WriteLogExcelFile(path) : WriteLogCsvFile(path);
    m_tasks.Post([this] { SetVisible(L"SearchGPS_btn_WaitFor", false); });
    // Cleared only after the writer has returned, because the writer polls it through
    // ExportStopped. Left set, it would stop the next export at its first row.
    m_stop = false;
    // A stopped export returns -2, matches neither case and ends without a message.
    if (result == 0) m_tasks.Post([this] { Message(L"SearchGPS_T_OutDataSuccess"); });
    else if (result == -1) m_tasks.Post([this] { Message(L"SearchGPS_T_OutDataFailed"); });
}

// Asks for the missing addresses one by one, then waits until all are answered or the export is
// stopped. m_WriteGPSTol starts at the number of export rows and drops by one for each row that
// needs no request; m_GPSCount rises with each counted answer. With 5 rows of which 2 have an
// address, the target ends at 3 and the third answer completes it.
void CSearchGPS::GeocodeExportRows() {
    ResetExportEvent();
    std::vector<std::int32_t> keys;
    {
        std::lock_guard<std::mutex> lock(PageLock);
        m_WriteGPSTol = static_cast<std::int32_t>(ExportRows.size());
        m_GPSCount = 0;
        // The loop works on copied keys, because PageLock must not be held across the sleeps and
        // the call into the UI thread, where RequestRowPosition takes the same lock.
        for (const auto& [key, row] : ExportRows) keys.push_back(key);
    }
    kvweb::IGeoRequests* geo = kvweb::GetGeoRequests();
    bool stopped = false;
    for (std::int32_t key : keys) {
        if (ExportStopped()) {
            stopped = true;
            break;
        }
        bool hasAddress;
        {
            std::lock_guard<std::mutex> lock(PageLock);
            auto it = ExportRows.find(key);
            // A row that has left the map counts as having an address, so the target does not wait
            // for its answer.
            hasAddress = it == ExportRows.end() || !it->second.address.empty();
            if (hasAddress) --m_WriteGPSTol;
        }
        if (!hasAddress) {
            while (!(geo && geo->GetPushBack())) {
                if (ExportStopped()) break;
                win::Sleep(10);
            }
            // The break above leaves only the polling loop, so the stop is tested again to leave
            // the row loop.
            if (ExportStopped()) {
                stopped = true;
                break;
            }
            // Waits until the request is made, but never past the page's
            // close: the UI thread joins this worker then, pumping nothing.
            const HWND main = m_hMainWnd;
            if (!m_tasks.Call([main, key] { win::SendMessage(main, WM_SEARCHGPS_PROGRESS, static_cast<WPARAM>(key), 1); },
                              m_closingExport)) {
                stopped = true;
                break;
            }
        }
        win::Sleep(50);
    }
    if (stopped) SignalExport();
    {
        std::lock_guard<std::mutex> lock(PageLock);
        // Needed when the target falls after the last answer. With one row to look up followed by
        // one that has its address, the answer makes 1 of 2 and signals nothing; the second row
        // then lowers the target to 1, and only this test sees the match.
        if (m_WriteGPSTol == 0 || m_GPSCount == m_WriteGPSTol) SignalExport();
    }
    WaitExportEvent();
}

void CSearchGPS::RequestRowPosition(int key) {
    std::wstring lat, lon;
    {
        std::lock_guard<std::mutex> lock(PageLock);
        auto it = ExportRows.find(key);
        if (it == ExportRows.end() || !m_pMainFrm) return;
        lat = GeoCoordinate(it->second.latitude);
        lon = GeoCoordinate(it->second.longitude);
    }
    // Made after the lock is released. The key travels with the request so that the answer can be
    // matched to its export row.
    if (kvweb::IGeoRequests* geo = kvweb::GetGeoRequests()) geo->RequestByLine(lat, lon, m_geoId, key);
}

// Writes one address into all four row stores, so that the list, a later export and a page change
// find it without another lookup.
void CSearchGPS::SetDevicePosInfoByLine(int key, std::uint64_t entry, const std::wstring& address) {
    dui::CControlUI* repaint = nullptr;
    {
        std::lock_guard<std::mutex> lock(PageLock);
        auto it = ExportRows.find(key);
        if (it == ExportRows.end()) return;
        GpsSearchRow& row = it->second;
        row.address = address;
        if (row.index >= 0 && static_cast<size_t>(row.index) < ResultRows.size())
            ResultRows[static_cast<size_t>(row.index)].address = address;
        // The outer map is keyed by the vehicle name in code page 936, while the row holds it as
        // wide text.
        auto vehicle = RowsByVehicle.find(win::WideToCp936(row.vehicle));
        if (vehicle != RowsByVehicle.end()) {
            auto byId = vehicle->second.find(row.recordId);
            if (byId != vehicle->second.end()) byId->second.address = address;
        }
        for (GpsSearchRow& shown : PageRows) {
            // Record ids are filed per vehicle, so the id alone does not identify a row; the
            // vehicle must match too.
            if (shown.recordId == row.recordId && shown.vehicle == row.vehicle) {
                shown.address = address;
                repaint = shown.element;
                break;
            }
        }
    }
    // Called outside the block above because CountAnswer locks PageLock itself, and a std::mutex
    // must not be locked twice by one thread. An entry of 0 is not counted.
    if (entry) CountAnswer(entry);
    if (repaint && repaint->IsVisible()) repaint->Invalidate();
}

void CSearchGPS::CountAnswer(std::uint64_t entry) {
    if (!m_pMainFrm) return;
    if (kvweb::IGeoRequests* geo = kvweb::GetGeoRequests()) geo->Release(entry);
    int percent;
    bool complete;
    {
        std::lock_guard<std::mutex> lock(PageLock);
        ++m_GPSCount;
        // The fraction is cut off: 3 answers of 7 show as 42. A target of 0 counts as done and
        // avoids the division.
        const float share = m_WriteGPSTol > 0 ? static_cast<float>(m_GPSCount) / static_cast<float>(m_WriteGPSTol) : 1.0f;
        percent = static_cast<int>(share * 100.0f);
        complete = m_GPSCount == m_WriteGPSTol;
    }
    SetText(L"SearchGPS_LabelProgress", win::Format(L"%d%s", percent, L"%"));
    if (dui::CControlUI* c = Find(L"SearchGPS_Progress")) {
        // The bar stops at 99 while the file is still to be written; the writers set it to 100
        // when they succeed.
        if (auto* bar = static_cast<dui::CProgressUI*>(c->GetInterface(L"Progress")))
            bar->SetValue(percent == 100 ? 99 : percent);
    }
    if (complete) SignalExport();
}

// The order of these eight titles must match the order of the cells in ExportCells.
std::vector<std::wstring> CSearchGPS::ExportHeader() const {
    static const wchar_t* const kKeys[] = {L"SearchGPS_HeaderItem_CarNo",    L"SearchGPS_HeaderItem_GpsTime",
                                           L"SearchGPS_HeaderItem_Longitude", L"SearchGPS_HeaderItem_Latitude",
                                           L"SearchGPS_HeaderItem_Course",    L"SearchGPS_HeaderItem_Speed",
                                           L"SearchGPS_HeaderItem_KM",        L"MainFrm_GPS_Pos"};
    std::vector<std::wstring> header;
    for (const wchar_t* key : kKeys) header.push_back(GetLangText(key));
    return header;
}

// Locks for one row at a time, so the UI thread can get at the stores between rows. The caller
// must not hold PageLock. An unknown key gives an empty row.
std::vector<std::wstring> CSearchGPS::ExportCells(std::int32_t key) {
    std::lock_guard<std::mutex> lock(PageLock);
    auto it = ExportRows.find(key);
    if (it == ExportRows.end()) return {};
    const GpsSearchRow& r = it->second;
    return {r.vehicle, r.gpsTime, r.longitude, r.latitude, r.course, r.speed, r.mileage, r.address};
}

namespace {
std::vector<std::int32_t> Keys(std::mutex& lock, const std::map<std::int32_t, GpsSearchRow>& rows) {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::int32_t> keys;
    for (const auto& [key, row] : rows) keys.push_back(key);
    return keys;
}
}  // namespace

// Returns 0 when the file is complete, -1 on failure and -2 when stopped; DoExport picks its
// message by these codes.
int CSearchGPS::WriteLogExcelFile(const std::wstring& path) {
    SheetExporter sheet(path, L"GPSLog");
    sheet.BeginTransaction();
    sheet.AddHeaders(ExportHeader());
    // Must come before the rows are added, since ExportCells copies the address as it stands at
    // that moment.
    GeocodeExportRows();
    for (std::int32_t key : Keys(PageLock, ExportRows)) {
        if (ExportStopped()) {
            SignalExport();
            break;
        }
        sheet.AddRow(ExportCells(key));
    }
    const bool written = sheet.Commit();
    // Tested before the failure case, so a stop is not reported as a failed export.
    if (ExportStopped()) return -2;
    bool complete;
    {
        std::lock_guard<std::mutex> lock(PageLock);
        complete = m_GPSCount == m_WriteGPSTol || m_WriteGPSTol == 0;
    }
    if (!written || !complete) return -1;
    m_tasks.Post([this] { SetProgress(100); });
    return 0;
}

int CSearchGPS::WriteLogCsvFile(const std::wstring& path) {
    TextExportFile file(path);
    // The file is opened before the lookups, so a path that cannot be written fails at once and
    // not after a long wait.
    if (!file.IsOpen()) return -1;
    if (!m_pMainFrm) return -1;
    GeocodeExportRows();
    std::vector<std::string> pieces{TextExportLine(ExportHeader())};
    for (std::int32_t key : Keys(PageLock, ExportRows)) {
        if (ExportStopped()) {
            SignalExport();
            break;
        }
        pieces.push_back(TextExportLine(ExportCells(key)));
    }
    bool ok = true;
    for (const std::string& piece : pieces) {
        if (ExportStopped()) {
            SignalExport();
            break;
        }
        // The write stands before "&& ok" so that each piece is still attempted after a failure,
        // while one failure keeps ok false to the end. Close below follows the same pattern.
        ok = file.WriteBytes(piece) && ok;
    }
    ok = file.Close() && ok;
    if (ExportStopped()) return -2;
    bool complete;
    {
        std::lock_guard<std::mutex> lock(PageLock);
        complete = m_GPSCount == m_WriteGPSTol || m_WriteGPSTol == 0;
    }
    if (!ok || !complete) return -1;
    m_tasks.Post([this] { SetProgress(100); });
    return 0;
}
