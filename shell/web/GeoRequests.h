// Reverse geocoding as the lists ask for it. The live-preview page installs
// the program's geocoder (its own view for list rows, the pool of views for
// export rows); the answers come back through the page's "getgeo" callback
// to the requester named by its identity (GeoRequesters). getgeocount is the
// throttle of the lists' requests.
//
// Threads: requests and answers on the UI thread; GetPushBack also on the GPS
// export's worker.
#pragma once

#include <cstdint>
#include <string>

namespace kvweb {

class IGeoRequests {
public:
    virtual ~IGeoRequests() = default;
    // The address of a list row; decimal degrees, negative south and west.
    virtual void RequestPoint(const std::wstring& lat, const std::wstring& lon, std::uint64_t requester, int row) = 0;
    // The address of an export row through an idle view of the pool.
    virtual void RequestByLine(const std::wstring& lat, const std::wstring& lon, std::uint64_t requester,
                               int key) = 0;
    // The pool view of an answer is idle again.
    virtual void Release(std::uint64_t entry) = 0;
    // True when a pool view is idle (frees them all when none is).
    virtual bool GetPushBack() = 0;
};

// Null until the live page installs one.
void SetGeoRequests(IGeoRequests* geocoder);
IGeoRequests* GetGeoRequests();

// The throttle: any number of requests in Chinese, at most 10 in 5000 ms in
// English.
class getgeocount {
public:
    virtual ~getgeocount() = default;
    static getgeocount& GetInstance();
    bool Allow();

private:
    std::uint32_t m_windowStart = 0;
    std::int32_t m_count = 0;
};

}  // namespace kvweb
