// getgeocount: the program's throttle of address requests. Every GPS list
// asks it before it sends a row's point to a geocoding view. With the
// English user interface at most 10 requests go out in a window of 5
// seconds (the English geocoder's quota); the other languages are not
// counted.
//
// Threads: UI thread only (the lists ask while they draw); no lock.
#pragma once

#include <cstdint>

class getgeocount {
public:
    virtual ~getgeocount() = default;
    // The one throttle of the process, made on first use.
    static getgeocount& GetInstance();
    // Whether one more request may go out now.
    bool Allow();

    static constexpr std::uint32_t kWindowMs = 5000;
    static constexpr std::int32_t kMaxPerWindow = 10;

private:
    std::uint32_t m_windowStart = 0;  // tick count
    std::int32_t m_count = 0;
};
