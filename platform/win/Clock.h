// The one clock that every timing of the system reads: tick counts, sleeps and
// waits with time-outs, and the calendar time that names files. Tests install
// a ManualClock and advance it by hand, so timing logic runs without waiting.
//
// Thread-safety: every function may be called from any thread. SetClock is
// meant for test set-up, while no other thread waits on the clock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>

#include "win/WinTypes.h"

namespace win {

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic milliseconds since an arbitrary start.
    virtual std::uint64_t NowMs() = 0;
    virtual void SleepMs(std::uint64_t ms) = 0;
    // Waits on `cv` (with `lock` held) until `ready()` holds or NowMs() reaches
    // `deadlineMs`. Answers ready(). kForever as deadline waits without limit.
    virtual bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                           std::uint64_t deadlineMs, const std::function<bool()>& ready) = 0;

    // Calendar time: seconds since 1970-01-01 00:00:00 UTC; the system's by default.
    virtual std::int64_t UnixSeconds();

    static constexpr std::uint64_t kForever = UINT64_MAX;
    // Deadline `ms` from now; UINT32_MAX (INFINITE) maps to kForever.
    std::uint64_t DeadlineAfter(std::uint64_t ms);
};

// The system clock: steady_clock, real sleeps and waits.
class SystemClock final : public Clock {
public:
    std::uint64_t NowMs() override;
    void SleepMs(std::uint64_t ms) override;
    bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                   std::uint64_t deadlineMs, const std::function<bool()>& ready) override;
};

// A clock that moves only when a test advances it. Sleeps block until the time
// is reached by Advance; waits see their deadline pass the same way. Waiters
// poll their condition every millisecond of real time, so notifications that
// bypass the clock are still seen.
class ManualClock final : public Clock {
public:
    explicit ManualClock(std::uint64_t startMs = 1'000'000);
    std::uint64_t NowMs() override;
    void SleepMs(std::uint64_t ms) override;
    bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                   std::uint64_t deadlineMs, const std::function<bool()>& ready) override;

    // The system's calendar time until SetUnixSeconds; from then on the given
    // time, moving with Advance and Set.
    std::int64_t UnixSeconds() override;
    void SetUnixSeconds(std::int64_t seconds);

    void Advance(std::uint64_t ms);
    void Set(std::uint64_t nowMs);
    // Number of threads blocked in SleepMs or WaitUntil with a deadline still
    // ahead: lets a test wait until a worker has reached its timed wait.
    int Sleepers();

private:
    std::mutex mutex_;
    std::condition_variable moved_;
    std::uint64_t now_;
    std::multiset<std::uint64_t> deadlines_;  // of the threads waiting on the clock
    bool wallSet_ = false;
    std::int64_t wallSeconds_ = 0;  // calendar time at tick wallAtMs_
    std::uint64_t wallAtMs_ = 0;
};

Clock& GetClock();
// Installs `clock` for the whole process; nullptr restores the system clock.
void SetClock(Clock* clock);

// Windows names over the clock.
std::uint32_t GetTickCount();
std::uint64_t GetTickCount64();
void Sleep(std::uint32_t ms);
// The calendar time of the clock in the local time zone; wDayOfWeek and
// wMilliseconds are set too.
void GetLocalTime(SYSTEMTIME* out);

}  // namespace win
