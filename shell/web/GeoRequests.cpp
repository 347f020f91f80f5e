/*
 * Keeps one process-wide pointer to the installed geocoder, which is borrowed and not deleted
 * here, and counts requests per time window when the language index is 2.
 */
#include "web/GeoRequests.h"

#include <atomic>

#include "SystemDep.h"
#include "win/Clock.h"

namespace kvweb {

namespace {
std::atomic<IGeoRequests*> gGeocoder{nullptr};
}

void SetGeoRequests(IGeoRequests* geocoder) { gGeocoder = geocoder; }
IGeoRequests* GetGeoRequests() { return gGeocoder.load(); }

getgeocount& getgeocount::GetInstance() {
    static getgeocount instance;
    return instance;
}

bool getgeocount::Allow() {
    if (GetLangIndex() != 2) return true;
    const std::uint32_t now = static_cast<std::uint32_t>(win::GetTickCount());
    // Unsigned subtraction survives the wrap of the tick count: 0x100 - 0xFFFFFF00 gives 512.
    const std::uint32_t elapsed = now - m_windowStart;
    if (elapsed > 5000) {
        m_windowStart = now;
        m_count = 1;
        return true;
    }
    if (elapsed == 5000 || m_count >= 10) return false;
    if (m_count == 0) m_windowStart = now;
    ++m_count;
    return true;
}

}  // namespace kvweb
