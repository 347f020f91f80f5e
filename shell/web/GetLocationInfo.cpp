/*
 * Sends geocoding calls through a pool of web views, each of which carries one request at a time.
 * Send claims the first entry that is not busy and writes its id into the script; SetPushBack,
 * given that id, makes the entry idle again. With no entry idle Send drops the request, so
 * GetPushBack, which frees all entries in that case, has to be asked beforehand.
 */
#include "web/GetLocationInfo.h"

#include "SystemDep.h"
#include "web/JsText.h"
#include "win/Clock.h"
#include "win/Format.h"

namespace kvweb {

namespace {
// Starts at 1 because SetPushBack takes 0 as no request.
std::atomic<std::uint64_t> gNextRequestId{1};
}

std::wstring GeoScript(const std::wstring& lat, const std::wstring& lon, std::uint64_t control, int row,
                       std::uint64_t request, int byLine, int last) {
    // Longitude goes first, the reverse of the parameters: lat 31.2 and lon 121.4 begin the call
    // with (121.4,31.2. Both stand unquoted, so the caller must have checked them with IsJsNumber.
    return win::Format(L"%s(%s,%s,%I64u,%d,%I64u,%d,%d)", GetLangIndex() == 2 ? L"bdGEO_En" : L"bdGEO", lon.c_str(),
                       lat.c_str(), static_cast<unsigned long long>(control), row,
                       static_cast<unsigned long long>(request), byLine, last);
}

CGetLocationInfo::~CGetLocationInfo() = default;

void CGetLocationInfo::CreateWebViews(const std::wstring& url, int count) {
    m_entries.clear();
    wke::WebView* first = nullptr;
    for (int i = 0; i < count; ++i) {
        auto entry = std::make_unique<GeoViewEntry>();
        entry->view = wke::CreateWebView(first);
        if (!entry->view) {
            DebugLogA("GetLocationInfo:CGetLocationInfo::CreateWebViews", "%s", "web view not created");
            // A failed view is skipped, so the pool can end up smaller than count.
            continue;
        }
        if (!first) first = entry->view.get();
        entry->id = gNextRequestId++;
        entry->view->LoadUrl(url);
        m_entries.push_back(std::move(entry));
    }
}

BOOL CGetLocationInfo::SetDeviceInfoToJS1(const std::wstring& lat, const std::wstring& lon, std::uint64_t control,
                                          int row, int last) {
    return Send(lat, lon, control, row, last, 0);
}

BOOL CGetLocationInfo::SetDeviceInfoToJS1ByLine(const std::wstring& lat, const std::wstring& lon,
                                                std::uint64_t control, int row, int last) {
    return Send(lat, lon, control, row, last, 1);
}

BOOL CGetLocationInfo::Send(const std::wstring& lat, const std::wstring& lon, std::uint64_t control, int row,
                            int last, int byLine) {
    // FALSE means an empty pool; TRUE does not prove that a request went out.
    if (m_entries.empty()) return FALSE;
    // The texts go into the script as numbers: anything else is not sent.
    if (!IsJsNumber(lat) || !IsJsNumber(lon)) return TRUE;
    GeoViewEntry* entry = nullptr;
    for (auto& e : m_entries) {
        bool idle = false;
        // Tests and claims in one atomic step. A failed exchange writes true into idle, hence a
        // fresh variable for each entry.
        if (e->busy.compare_exchange_strong(idle, true)) {
            entry = e.get();
            break;
        }
    }
    if (!entry) return TRUE;
    const int lang = GetLangIndex();
    // Repeated before each request until the view is first released, since tradSent is set there.
    if (!entry->tradSent && lang == 1) entry->view->RunJs(L"setTrad('true')");
    const std::wstring script = GeoScript(lat, lon, control, row, entry->id, byLine, last);
    DebugLogW(byLine ? "GetLocationInfo[164]:CGetLocationInfo::SetDeviceInfoToJS1ByLine"
                     : "GetLocationInfo[116]:CGetLocationInfo::SetDeviceInfoToJS1",
              L"%s", script.c_str());
    entry->view->RunJs(script);
    return TRUE;
}

bool CGetLocationInfo::GetPushBack() {
    for (auto& e : m_entries)
        if (!e->busy) return true;
    DebugLogA("GetLocationInfo[53]:CGetLocationInfo::GetPushBack", "%s", "GetPushBack false, reset all");
    win::Sleep(100);
    for (auto& e : m_entries) {
        e->tradSent = true;
        e->busy = false;
    }
    return true;
}

void CGetLocationInfo::SetPushBack(std::uint64_t request) {
    DebugLogA("GetLocationInfo[73]:CGetLocationInfo::SetPushBack", "%s", "SetPushBack");
    if (request == 0) return;
    for (auto& e : m_entries) {
        if (e->id == request) {
            e->tradSent = true;
            e->busy = false;
            return;
        }
    }
}

}  // namespace kvweb
