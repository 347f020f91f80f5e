// CPreviewGeo: the live page's reverse geocoding: its own hidden view of
// "map\getgeo.html" for the rows of the lists (made again with each load of
// the live map), the pool of ten views for the rows of a GPS export (made at
// the first GPS search, WM_CREATE_GEO_VIEW), and the route of the answers
// ("getgeo") to the live list that asked.
//
// Threads: UI thread, except GetPushBack (the GPS export's worker).
#pragma once

#include <memory>
#include <vector>

#include "web/GeoRequests.h"
#include "web/GetLocationInfo.h"

namespace wke {
class WebView;
}

class CPreviewGeo : public kvweb::IGeoRequests {
public:
    static constexpr int kPoolSize = 10;

    // Installs itself as the program's geocoder and binds "getgeo".
    CPreviewGeo();
    ~CPreviewGeo() override;
    CPreviewGeo(const CPreviewGeo&) = delete;
    CPreviewGeo& operator=(const CPreviewGeo&) = delete;

    // The pool and the point view, once; later calls change nothing.
    void CreateGetGEOWebView();
    bool IsCreated() const { return m_created; }
    // A new point view of "map\getgeo.html" in place of the old one.
    void LoadPointView();

    void RequestPoint(const std::wstring& lat, const std::wstring& lon, std::uint64_t requester, int row) override;
    void RequestByLine(const std::wstring& lat, const std::wstring& lon, std::uint64_t requester, int key) override;
    void Release(std::uint64_t entry) override { m_pool.SetPushBack(entry); }
    bool GetPushBack() override { return m_pool.GetPushBack(); }

    // "getgeo" (address, requester, row or key, pool entry, by-line flag).
    static void js_getgeo(const std::vector<std::wstring>& args);
    kvweb::CGetLocationInfo& Pool() { return m_pool; }
    wke::WebView* PointView() const { return m_view.get(); }

private:
    kvweb::CGetLocationInfo m_pool;
    std::unique_ptr<wke::WebView> m_view;
    bool m_created = false;
};
