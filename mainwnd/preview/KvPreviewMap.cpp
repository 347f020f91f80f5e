// The live page's map: loading the map page of the chosen map service, the
// marker moves and information bubbles it queues, the GPS rows of its
// panels, and the addresses of list rows: requests on the page's own hidden
// geocoding view or through the pool, and the routing of each answer that
// the geocoding page hands back through "getgeo" to the list that asked.
#include <atomic>

#include "preview/KvPreview.h"
#include "preview/MainWindowCalls.h"
#include "preview/PreviewAlarmGPS.h"
#include "search/HistroyFrmGPS.h"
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
// Set by the first answer of any geocoding view; it stops the
// traditional-Chinese switch from going to the page's view again.
bool gGeocodeAnswered = false;
// The pool of geocoding views is built once per process.
std::atomic<bool> gGeoPoolCreated{false};

// A decimal integer as the page hands it back; anything else is 0.
int ParseInt(const std::wstring& text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
    if (i == text.size()) return 0;
    long long v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9') return 0;
        v = v * 10 + (text[i] - L'0');
        if (v > 0x7FFFFFFF) return 0;
    }
    return static_cast<int>(negative ? -v : v);
}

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
    m_pGeoView.reset();
    m_pGeoView = wke::CreateWebView();
    if (m_pGeoView) m_pGeoView->LoadUrl(L"map\\getgeo.html");
    wke::BindFunction("getgeo", 4, &CKvPreview::js_getgeo);
    wke::BindFunction("clickCar", 1, &CKvPreview::js_clickCar);
}

bool CKvPreview::MoveCarOnMap(const std::wstring& name, const std::wstring&, const GpsDisplayInfo& point,
                              const GpsStatusRecord& fix, const AlarmHead& head, bool showInfo) {
    const bool located = fix.mapLongitude[0] != 0;
    std::wstring script;
    if (located) {
        const std::wstring alarm = (head.headFlag & 0xFF) != 0 ? head.longText : std::wstring();
        script = L"MoveCar(" + JsQuote(name) + L"," + JsQuote(Signed(fix.mapLatitude, fix.latHemisphere == L'S')) +
                 L"," + JsQuote(Signed(fix.mapLongitude, fix.lonHemisphere == L'W')) + L"," + JsQuote(fix.course) +
                 L"," + JsQuote(point.timeText) + L"," + JsQuote(point.speedText) + L",'0'," + JsQuote(alarm) +
                 L",'')";
    } else {
        script = L"MoveCar(" + JsQuote(name) + L",'0.0','0.0','0.0'," + JsQuote(point.timeText) + L",'','0','','')";
    }
    if (m_pMapView) {
        // A vehicle's move still waiting is replaced by its newer one.
        m_pMapView->QueueJsFor(L"MoveCar\n" + name, script);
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
                                   int row, std::uint64_t request) {
    if (!m_pGeoView) return;
    // The texts go into the script as numbers: anything else is not sent.
    if (!kvweb::IsJsNumber(lat) || !kvweb::IsJsNumber(lon)) return;
    const int lang = GetLangIndex();
    if (!gGeocodeAnswered && lang == 1) m_pGeoView->RunJs(L"setTrad('true')");
    const std::wstring script =
        win::Format(L"%s(%s,%s,%I64u,%d,%I64u,0,%d)", lang == 2 ? L"bdGEO_En" : L"bdGEO", lon.c_str(), lat.c_str(),
                    static_cast<unsigned long long>(requester), row, static_cast<unsigned long long>(request), 0);
    DebugLogW("KvPreview[4966]:CKvPreview::SetDeviceInfoToJS", L"%s", script.c_str());
    m_pGeoView->RunJs(script);
}

void CKvPreview::SetDeviceInfoToJS1(const std::wstring& lat, const std::wstring& lon, std::uint64_t requester,
                                    int row) {
    m_geoPool.SetDeviceInfoToJS1(lat, lon, requester, row, 0);
}

void CKvPreview::SetDeviceInfoToJS1ByLine(const std::wstring& lat, const std::wstring& lon, std::uint64_t requester,
                                          int row) {
    m_geoPool.SetDeviceInfoToJS1ByLine(lat, lon, requester, row, 0);
}

void CKvPreview::CreateGetGEOWebView() {
    if (gGeoPoolCreated.exchange(true)) {
        DebugLogW("KvPreview[5188]:CKvPreview::CreateGetGEOWebView", L"%s", L"already create webview");
        return;
    }
    DebugLogW("KvPreview[5198]:CKvPreview::CreateGetGEOWebView", L"%s", L"create webview");
    m_geoPool.CreateWebViews(L"map\\getgeo.html", 10);
}

void CKvPreview::GeocodeByLine(const char* vehicleName, const char* position) {
    if (CPreviewAlarmGPS* gps = GetGpsPanel()) gps->SetPositionByName(vehicleName, position);
}

// The requester identity is looked up among the live lists: a stale or
// made-up number finds nothing.
void CKvPreview::js_getgeo(const std::vector<std::wstring>& args) {
    gGeocodeAnswered = true;
    auto arg = [&args](size_t i) { return i < args.size() ? args[i] : std::wstring(); };
    const std::wstring address = arg(0);
    const std::uint64_t requester = kvweb::Requesters::Parse(arg(1));
    const int row = ParseInt(arg(2));
    const int byLine = ParseInt(arg(4));
    kvweb::Requesters& lists = kvweb::GeoRequesters();
    if (byLine == 1) return;  // only a GPS search export asks by line
    if (auto* gps = static_cast<CPreviewAlarmGPS*>(lists.Find(requester, kvweb::kGeoGpsPanel))) {
        gps->SetPositionText(row, address);
    } else if (auto* track = static_cast<CPreviewAlarmTrack*>(lists.Find(requester, kvweb::kGeoTrackPanel))) {
        track->SetPositionText(row, address);
    } else if (lists.Find(requester, kvweb::kGeoPreviewPage)) {
        // the page's own requests are not shown
    } else if (auto* history = static_cast<CHistroyFrmGPS*>(lists.Find(requester, kvweb::kGeoHistoryList))) {
        history->SetPosText(row, address);
    }
}

void CKvPreview::js_clickCar(const std::vector<std::wstring>& args) {
    if (gMapMainWindow && !args.empty()) MainWindowSelectVehicle(gMapMainWindow, args[0]);
}
