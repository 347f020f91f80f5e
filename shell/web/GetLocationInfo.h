// The pool of hidden geocoding views ("map\getgeo.html") that exports use to
// look up many addresses at once. A request goes to the first idle view; the
// view stays busy until its answer is stored (SetPushBack with the request
// identity the page hands back) or until every view is busy, when all are
// freed. The views share one web process.
//
// Threads: requests and answers on the UI thread; GetPushBack also on the
// export worker (the flags are atomic, the list changes only while no
// export runs).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "win/WinTypes.h"
#include "wke/WebView.h"

namespace kvweb {

struct GeoViewEntry {
    std::unique_ptr<wke::WebView> view;
    std::atomic<bool> busy{false};
    std::atomic<bool> tradSent{false};
    std::uint64_t id = 0;  // the request identity the page returns
};

// The geocoding call of "map\\getgeo.html" for one point (bdGEO, or bdGEO_En
// in English): the page answers through "getgeo" with these values.
std::wstring GeoScript(const std::wstring& lat, const std::wstring& lon, std::uint64_t control, int row,
                       std::uint64_t request, int byLine, int last);

class CGetLocationInfo {
public:
    CGetLocationInfo() = default;
    virtual ~CGetLocationInfo();
    CGetLocationInfo(const CGetLocationInfo&) = delete;
    CGetLocationInfo& operator=(const CGetLocationInfo&) = delete;

    void CreateWebViews(const std::wstring& url, int count);
    // Latitude and longitude as the list shows them (decimal degrees); the
    // control identity from the requesters' registry.
    BOOL SetDeviceInfoToJS1(const std::wstring& lat, const std::wstring& lon, std::uint64_t control, int row,
                            int last);
    BOOL SetDeviceInfoToJS1ByLine(const std::wstring& lat, const std::wstring& lon, std::uint64_t control, int row,
                                  int last);
    bool GetPushBack();
    void SetPushBack(std::uint64_t request);

    size_t Count() const { return m_entries.size(); }
    const GeoViewEntry* Entry(size_t i) const { return i < m_entries.size() ? m_entries[i].get() : nullptr; }

private:
    BOOL Send(const std::wstring& lat, const std::wstring& lon, std::uint64_t control, int row, int last, int byLine);
    std::vector<std::unique_ptr<GeoViewEntry>> m_entries;
};

}  // namespace kvweb
