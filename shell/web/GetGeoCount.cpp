/*
 * Counts requests in a time window that the first call after its end replaces with a new one.
 */
#include "web/GetGeoCount.h"

#include "SystemDep.h"
#include "win/Clock.h"

getgeocount& getgeocount::GetInstance() {
    static getgeocount instance;
    return instance;
}

bool getgeocount::Allow() {
    if (GetLangIndex() != 2) return true;
    const std::uint32_t now = win::GetTickCount();
    const std::uint32_t elapsed = now - m_windowStart;
    if (elapsed > kWindowMs) {
        m_windowStart = now;
        // The request that opens the window is counted, so nine more fit.
        m_count = 1;
        return true;
    }
    if (elapsed == kWindowMs || m_count >= kMaxPerWindow) return false;
    if (m_count == 0) m_windowStart = now;
    ++m_count;
    return true;
}
