// The live page's map: loading the map page of the chosen map service, the
// marker moves and information bubbles it queues, the GPS rows of its
// panels, and the address requests of list rows, which go to the program's
// geocoder (CPreviewGeo: its point view, its pool).
#include "preview/KvPreview.h"
#include "preview/MainWindowCalls.h"
#include "preview/PreviewAlarmGPS.h"
#include "preview/PreviewGeo.h"
#include "shell/SystemDep.h"
#include "web/JsText.h"
#include "web/Requesters.h"
#include "web/WkeWebkit.h"
#include "win/DebugOutput.h"
#include "win/Format.h"
#include "wke/WebView.h"

using dui::CControlUI;
using kvweb::JsQuote;

namespace {

CMainFrmDlg* gMapMainWindow = nullptr;

std::wstring Signed(const wchar_t* value, bool negative) {
    return negative ? L"-" + std::wstring(value) : std::wstring(value);
}

}  // namespace

void CKvPreview::SetMapMainWindow(CMainFrmDlg* pMainFrm) { gMapMainWindow = pMainFrm; }
CMainFrmDlg* CKvPreview::MapMainWindow() { return gMapMainWindow; }

AlarmHead AlarmHeadOf(const TreeItemData& data) {
    return AlarmHead{data.headFlag, data.headValue, data.shortText, data.longText, data.tailValue};
}

// ---- the map page -------------------------------------------------------------------

void CKvPreview::LoadMapPage() {
    if (m_bMapLoaded || !m_pMainFrm) return;
    // The choice is the main window's settings as they are now, also at the
    // first load, before the page's copy is otherwise taken.
    MainWindowLocalSettings(m_pMainFrm, m_settings);
    const int mapType = m_settings.MapType;
    const wchar_t* page = L"map\\GoogleMapEN.html";
    if (mapType == 0) {
        page = L"map\\amapMap.html";
    } else if (mapType == 2) {
        page = L"map\\baiduMap.html";
    } else if (mapType == 1) {
        const int lang = GetLangIndex();
        page = lang == 0 ? L"map\\GoogleMap.html" : lang == 1 ? L"map\\GoogleMapTW.html" : L"map\\GoogleMapEN.html";
    }
    CControlUI* map = FindInWindow(L"previewmap");
    m_pMapView = map ? static_cast<kvweb::CWkeWebkitUI*>(map->GetInterface(L"WbkWebkit")) : nullptr;
    if (m_pMapView) {
        m_pMapView->LoadUrl(page);
        m_bMapLoaded = true;
        // The page converts the points itself only when the program does not.
        const std::wstring script = win::Format(L"SetConvertCoorFlag(%d)", m_settings.CheckConvertgps == 0 ? 1 : 0);
        win::OutputDebugStringW(script.c_str());
        m_pMapView->SetPendingJs(script);
    }
    if (m_pGeo) m_pGeo->LoadPointView();
    wke::BindFunction("clickCar", 1, &CKvPreview::js_clickCar);
}

bool CKvPreview::MoveCarOnMap(const std::wstring& name, const std::wstring&, const GpsDisplayInfo& point,
                              const GpsStatusRecord& fix, const AlarmHead& head, bool showInfo) {
    const bool located = fix.mapLongitude[0] != 0;
    // The nine texts of the page's MoveCar; the moves waiting go to it together (MoveCars).
    std::vector<std::wstring> move;
    if (located) {
        const std::wstring alarm = (head.headFlag & 0xFF) != 0 ? head.longText : std::wstring();
        move = {name,
                Signed(fix.mapLatitude, fix.latHemisphere == L'S'),
                Signed(fix.mapLongitude, fix.lonHemisphere == L'W'),
                fix.course,
                point.timeText,
                point.speedText,
                L"0",
                alarm,
                L""};
    } else {
        move = {name, L"0.0", L"0.0", L"0.0", point.timeText, L"", L"0", L"", L""};
    }
    if (m_pMapView) {
        // A vehicle's move still waiting is replaced by its newer one.
        m_pMapView->QueueCallFor(L"MoveCar\n" + name, L"MoveCars", move);
        if (showInfo) m_pMapView->QueueJs(L"ShowCarInfo(" + JsQuote(name) + L")");
    }
    return located;
}

bool CKvPreview::MoveFollowedCar(const std::wstring& name, const std::wstring& second, const GpsDisplayInfo& point,
                                 const GpsStatusRecord& fix, const AlarmHead& head) {
    if (!m_infoVehicle.empty() && m_infoVehicle != name) return false;
    if (MoveCarOnMap(name, second, point, fix, head, true) && m_infoVehicle.empty()) m_infoVehicle = name;
    return true;
}

void CKvPreview::OnGpsRow(const std::wstring& name, const std::wstring& position, const GpsStatusRecord& fix,
                          GpsDisplayInfo point) {
    if (CPreviewAlarmGPS* gps = GetGpsPanel()) gps->AddRow(name, position, fix, point);
    CPreviewAlarmTrack* track = GetTrackPanel();
    if (!track || !track->GetRoot() || !track->GetRoot()->IsVisible()) return;
    point.longitudeValue = fix.mapLongitude;
    point.latitudeValue = fix.mapLatitude;
    track->AddRow(name, point);
}

// ---- addresses ------------------------------------------------------------------------

void CKvPreview::SetDeviceInfoToJS(const std::wstring& lat, const std::wstring& lon, std::uint64_t requester,
                                   int row, std::uint64_t) {
    if (m_pGeo) m_pGeo->RequestPoint(lat, lon, requester, row);
}

void CKvPreview::SetDeviceInfoToJS1(const std::wstring& lat, const std::wstring& lon, std::uint64_t requester,
                                    int row) {
    if (m_pGeo) m_pGeo->Pool().SetDeviceInfoToJS1(lat, lon, requester, row, 0);
}

void CKvPreview::SetDeviceInfoToJS1ByLine(const std::wstring& lat, const std::wstring& lon, std::uint64_t requester,
                                          int row) {
    if (m_pGeo) m_pGeo->RequestByLine(lat, lon, requester, row);
}

void CKvPreview::GeocodeByLine(const char* vehicleName, const char* position) {
    if (CPreviewAlarmGPS* gps = GetGpsPanel()) gps->SetPositionByName(vehicleName, position);
}

void CKvPreview::js_clickCar(const std::vector<std::wstring>& args) {
    if (gMapMainWindow && !args.empty()) MainWindowSelectVehicle(gMapMainWindow, args[0]);
}
