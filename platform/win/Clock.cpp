/*
 * Routes ticks, sleeps, timed waits and calendar time through one replaceable Clock. The
 * Windows-named functions ask GetClock at each call and get the installed clock or, failing that,
 * the system one. SystemClock forwards to the standard library. ManualClock keeps its time in now_
 * under mutex_; Advance and Set change it and wake sleepers through moved_, while WaitUntil polls.
 */
#include "win/Clock.h"

#include <atomic>
#include <ctime>
#include <iterator>
#include <thread>

namespace win {
namespace {

// Never destroyed: workers may still ask the time while the process exits.
SystemClock& SystemInstance() {
    static SystemClock* clock = new SystemClock;
    return *clock;
}

std::atomic<Clock*> g_clock{nullptr};

}  // namespace

std::uint64_t Clock::DeadlineAfter(std::uint64_t ms) {
    // Tested before the addition, because kForever plus the current tick would wrap round to a
    // deadline already past.
    if (ms == 0xFFFFFFFFu || ms == kForever) return kForever;
    return NowMs() + ms;
}

std::int64_t Clock::UnixSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::uint64_t SystemClock::NowMs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SystemClock::SleepMs(std::uint64_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool SystemClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                            std::uint64_t deadlineMs, const std::function<bool()>& ready) {
    // UINT64_MAX milliseconds do not fit a steady_clock time point, so the endless wait must not
    // reach the conversion below.
    if (deadlineMs == kForever) {
        cv.wait(lock, ready);
        return true;
    }
    using namespace std::chrono;
    auto deadline = steady_clock::time_point(milliseconds(deadlineMs));
    return cv.wait_until(lock, deadline, ready);
}

ManualClock::ManualClock(std::uint64_t startMs) : now_(startMs) {}

std::uint64_t ManualClock::NowMs() {
    std::lock_guard<std::mutex> g(mutex_);
    return now_;
}

void ManualClock::SleepMs(std::uint64_t ms) {
    std::unique_lock<std::mutex> g(mutex_);
    std::uint64_t until = now_ + ms;
    // The iterator is kept so that the erase removes just this thread's entry when several share a
    // deadline.
    auto it = deadlines_.insert(until);
    // The wait releases mutex_, which lets Advance move now_. A sleep of 50 begun at 1000 ends
    // once now_ reaches 1050, in one step or several.
    moved_.wait(g, [&] { return now_ >= until; });
    deadlines_.erase(it);
}

bool ManualClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                            std::uint64_t deadlineMs, const std::function<bool()>& ready) {
    bool finite = deadlineMs != kForever;
    std::multiset<std::uint64_t>::iterator it;
    if (finite) {
        std::lock_guard<std::mutex> g(mutex_);
        it = deadlines_.insert(deadlineMs);
    }
    bool ok = false;
    for (;;) {
        // Tested before the deadline, so a condition that holds when time runs out still answers
        // true.
        if (ready()) {
            ok = true;
            break;
        }
        // NowMs locks mutex_ itself, so this loop must not hold it; `lock` is the caller's own
        // mutex.
        if (finite && NowMs() >= deadlineMs) break;
        // Advance notifies moved_ and not cv, so only a short real wait lets this thread notice
        // that the clock has moved.
        cv.wait_for(lock, std::chrono::milliseconds(1));
    }
    if (finite) {
        std::lock_guard<std::mutex> g(mutex_);
        deadlines_.erase(it);
    }
    return ok;
}

std::int64_t ManualClock::UnixSeconds() {
    std::lock_guard<std::mutex> g(mutex_);
    // The qualified name calls the base version directly; a virtual call would come back here and
    // lock mutex_ twice.
    if (!wallSet_) return Clock::UnixSeconds();
    // Whole seconds only: set to 5000 and then advanced by 2500 ms, the clock answers 5002.
    return wallSeconds_ + static_cast<std::int64_t>((now_ - wallAtMs_) / 1000);
}

void ManualClock::SetUnixSeconds(std::int64_t seconds) {
    std::lock_guard<std::mutex> g(mutex_);
    wallSet_ = true;
    wallSeconds_ = seconds;
    wallAtMs_ = now_;
}

void ManualClock::Advance(std::uint64_t ms) {
    {
        std::lock_guard<std::mutex> g(mutex_);
        now_ += ms;
    }
    // Notified after mutex_ is released, so a woken sleeper can take it at once.
    moved_.notify_all();
}

void ManualClock::Set(std::uint64_t nowMs) {
    {
        std::lock_guard<std::mutex> g(mutex_);
        now_ = nowMs;
    }
    moved_.notify_all();
}

int ManualClock::Sleepers() {
    std::lock_guard<std::mutex> g(mutex_);
    // A thread whose deadline has passed counts as awake at once, before it
    // has been scheduled: a loaded machine must not let a test move the
    // clock on again while the woken thread still works.
    return static_cast<int>(std::distance(deadlines_.upper_bound(now_), deadlines_.end()));
}

Clock& GetClock() {
    Clock* c = g_clock.load(std::memory_order_acquire);
    // The acquire pairs with the release in SetClock, so a thread that sees the pointer also sees
    // the finished clock behind it.
    return c ? *c : SystemInstance();
}

void SetClock(Clock* clock) { g_clock.store(clock, std::memory_order_release); }

// Keeps the low 32 bits, so the count wraps to 0 after about 49.7 days; unsigned differences stay
// right across one wrap.
std::uint32_t GetTickCount() { return static_cast<std::uint32_t>(GetClock().NowMs()); }
std::uint64_t GetTickCount64() { return GetClock().NowMs(); }
void Sleep(std::uint32_t ms) { GetClock().SleepMs(ms); }

void GetLocalTime(SYSTEMTIME* out) {
    if (!out) return;
    const std::time_t t = static_cast<std::time_t>(GetClock().UnixSeconds());
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm counts years from 1900 and months from 0: tm_year 124 with tm_mon 0 becomes 2024 and 1.
    out->wYear = static_cast<WORD>(tm.tm_year + 1900);
    out->wMonth = static_cast<WORD>(tm.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    out->wDay = static_cast<WORD>(tm.tm_mday);
    out->wHour = static_cast<WORD>(tm.tm_hour);
    out->wMinute = static_cast<WORD>(tm.tm_min);
    out->wSecond = static_cast<WORD>(tm.tm_sec);
    out->wMilliseconds = 0;
}

}  // namespace win
