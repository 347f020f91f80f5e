/*
 * Carries address lookups from the lists to the geocoding page and hands the answers back. A
 * request leaves as a script holding the asker's identity and row, through the single point view
 * or, for by-line requests, through the pool. The page's answer arrives in the static js_getgeo,
 * which has no object of its own and finds the receiver only by the identity and kind registered
 * in GeoRequesters. Construction installs the geocoder and binds the callback, but point requests
 * are dropped until a view exists.
 */
#include "preview/PreviewGeo.h"

#include <cwchar>

#include "preview/PreviewAlarmGPS.h"
#include "search/HistroyFrmGPS.h"
#include "search/SearchGPS.h"
#include "shell/SystemDep.h"
#include "web/JsText.h"
#include "web/Requesters.h"
#include "wke/WebView.h"

namespace {
constexpr wchar_t kGeoPage[] = L"map\\getgeo.html";
// Set by the first answer: the traditional-text switch is sent before it only.
bool gGeoAnswered = false;

// Text that does not start with a number gives 0, as does -2147483648, which wcstol also returns
// for anything below the range.
int Number(const std::wstring& text) {
    const long v = std::wcstol(text.c_str(), nullptr, 10);
    return v > 0x7FFFFFFF || v < -0x7FFFFFFF ? 0 : static_cast<int>(v);
}
}  // namespace

CPreviewGeo::CPreviewGeo() {
    kvweb::SetGeoRequests(this);
    wke::BindFunction("getgeo", 4, &CPreviewGeo::js_getgeo);
}

CPreviewGeo::~CPreviewGeo() {
    // Clears the registration only while it still names this object, so a geocoder installed later
    // stays in place.
    if (kvweb::GetGeoRequests() == this) kvweb::SetGeoRequests(nullptr);
}

void CPreviewGeo::CreateGetGEOWebView() {
    if (m_created) {
        DebugLogW("KvPreview[5188]:CKvPreview::CreateGetGEOWebView", L"%s", L"already create webview");
        return;
    }
    // Set before the views are made, so a failed creation is not tried again by a later call.
    m_created = true;
    DebugLogW("KvPreview[5198]:CKvPreview::CreateGetGEOWebView", L"%s", L"create webview");
    m_pool.CreateWebViews(kGeoPage, kPoolSize);
    // LoadPointView may already have run on its own; its view is then kept.
    if (!m_view) LoadPointView();
}

void CPreviewGeo::LoadPointView() {
    // The old view is destroyed before the new one is created, so the two never exist together.
    m_view.reset();
    m_view = wke::CreateWebView(m_pool.Count() ? m_pool.Entry(0)->view.get() : nullptr);
    if (m_view) m_view->LoadUrl(kGeoPage);
}

void CPreviewGeo::RequestPoint(const std::wstring& lat, const std::wstring& lon, std::uint64_t requester, int row) {
    // Both texts become part of a script, so one that is not a JavaScript number ends the request
    // here, and its row gets no answer.
    if (!m_view || !kvweb::IsJsNumber(lat) || !kvweb::IsJsNumber(lon)) return;
    if (!gGeoAnswered && GetLangIndex() == 1) m_view->RunJs(L"setTrad('true')");
    const std::wstring script = kvweb::GeoScript(lat, lon, requester, row, 0, 0, 0);
    DebugLogW("KvPreview[4966]:CKvPreview::SetDeviceInfoToJS", L"%s", script.c_str());
    m_view->RunJs(script);
}

void CPreviewGeo::RequestByLine(const std::wstring& lat, const std::wstring& lon, std::uint64_t requester, int key) {
    m_pool.SetDeviceInfoToJS1ByLine(lat, lon, requester, key, 0);
}

void CPreviewGeo::js_getgeo(const std::vector<std::wstring>& args) {
    gGeoAnswered = true;
    if (args.size() < 5) return;
    const std::uint64_t requester = kvweb::Requesters::Parse(args[1]);
    const int row = Number(args[2]);
    const std::uint64_t entry = kvweb::Requesters::Parse(args[3]);
    // Only identities of live lists count: a stale or made-up one finds nothing.
    kvweb::Requesters& lists = kvweb::GeoRequesters();
    if (args[4] == L"1") {
        // Only a GPS search export asks by line.
        if (auto* gps = static_cast<CSearchGPS*>(lists.Find(requester, CSearchGPS::kGeoRequesterKind))) {
            DebugLogA("KvPreview[5108]:CKvPreview::js_getgeo", "%s", "pSearchGPS->SetDevicePosInfoByLine");
            gps->SetDevicePosInfoByLine(row, entry, args[0]);
        }
        return;
    }
    // Each static_cast relies on the kind passed to Find, so kind and class must be changed
    // together.
    if (auto* panel = static_cast<CPreviewAlarmGPS*>(lists.Find(requester, kvweb::kGeoGpsPanel))) {
        panel->SetPositionText(row, args[0]);
    } else if (auto* track = static_cast<CPreviewAlarmTrack*>(lists.Find(requester, kvweb::kGeoTrackPanel))) {
        track->SetPositionText(row, args[0]);
    } else if (lists.Find(requester, kvweb::kGeoPreviewPage)) {
        // the page's own requests are not shown
    } else if (auto* history = static_cast<CHistroyFrmGPS*>(lists.Find(requester, CHistroyFrmGPS::kGeoRequesterKind))) {
        history->SetPosText(args[0], row);
    } else if (auto* gps = static_cast<CSearchGPS*>(lists.Find(requester, CSearchGPS::kGeoRequesterKind))) {
        gps->SetDevicePosInfo(row, entry, args[0]);
    }
}
