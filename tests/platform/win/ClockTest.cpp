/*
 * Exercises the replaceable time source behind waits, tick counts and calendar time. A worker
 * thread blocks on a manual clock, the test polls until that clock counts a sleeper, and then
 * advances time by hand. The installed clock is global state, so a test that installs one removes
 * it before its local clock is destroyed.
 */
#include "win/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <thread>

using namespace win;

TEST(Clock, ManualClockReleasesSleepersOnlyWhenAdvancedFarEnough) {
    ManualClock clock;
    std::atomic<bool> woke{false};
    std::thread t([&] {
        clock.SleepMs(100);
        woke = true;
    });
    while (clock.Sleepers() == 0) std::this_thread::yield();
    // Advancing before the worker is counted would start its 100 ms at 99 instead of 0, and the
    // join would hang.
    clock.Advance(99);
    // Real time passes here so that a wrongly released worker could show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(woke);
    clock.Advance(1);
    t.join();
    EXPECT_TRUE(woke);
}

TEST(Clock, ManualWaitTimesOutByClockAndSeesConditionWithoutIt) {
    ManualClock clock;
    std::mutex m;
    std::condition_variable cv;
    bool flag = false;
    std::atomic<int> result{-1};
    std::thread t([&] {
        std::unique_lock<std::mutex> lk(m);
        result = clock.WaitUntil(lk, cv, clock.NowMs() + 50, [&] { return flag; }) ? 1 : 0;
    });
    while (clock.Sleepers() == 0) std::this_thread::yield();
    clock.Advance(50);
    t.join();
    EXPECT_EQ(result, 0);

    std::thread t2([&] {
        std::unique_lock<std::mutex> lk(m);
        result = clock.WaitUntil(lk, cv, Clock::kForever, [&] { return flag; }) ? 1 : 0;
    });
    {
        // The worker may check the flag before or after this; the shared mutex makes either order
        // work.
        std::lock_guard<std::mutex> g(m);
        flag = true;
    }
    cv.notify_all();
    t2.join();
    EXPECT_EQ(result, 1);
}

TEST(Clock, InstalledClockDrivesTickCount) {
    ManualClock clock(5000);
    SetClock(&clock);
    EXPECT_EQ(GetTickCount(), 5000u);
    clock.Advance(20);
    EXPECT_EQ(GetTickCount64(), 5020u);
    // The all-ones timeout means no limit, not 5020 plus that many milliseconds.
    EXPECT_EQ(clock.DeadlineAfter(0xFFFFFFFFu), Clock::kForever);
    SetClock(nullptr);
    EXPECT_NE(GetTickCount64(), 5020u);
}

// The calendar time names files: a manual clock sets it and moves it on.
TEST(Clock, ManualClockGivesTheLocalCalendarTime) {
    ManualClock clock;
    SetClock(&clock);
    std::tm tm{};
    tm.tm_year = 2015 - 1900, tm.tm_mon = 2, tm.tm_mday = 9, tm.tm_hour = 8, tm.tm_min = 5, tm.tm_sec = 2;
    // A negative value lets mktime decide whether daylight saving applies.
    tm.tm_isdst = -1;
    clock.SetUnixSeconds(static_cast<std::int64_t>(std::mktime(&tm)));
    SYSTEMTIME st;
    GetLocalTime(&st);
    EXPECT_EQ(st.wYear, 2015);
    EXPECT_EQ(st.wMonth, 3);
    EXPECT_EQ(st.wDay, 9);
    EXPECT_EQ(st.wHour, 8);
    EXPECT_EQ(st.wMinute, 5);
    EXPECT_EQ(st.wSecond, 2);
    EXPECT_EQ(st.wDayOfWeek, 1);  // a Monday
    // 08:05:02 plus 61.5 seconds is 08:06:03.5, hence minute 6 and second 3.
    clock.Advance(61'500);
    GetLocalTime(&st);
    EXPECT_EQ(st.wMinute, 6);
    EXPECT_EQ(st.wSecond, 3);
    SetClock(nullptr);
    GetLocalTime(&st);
    EXPECT_GE(st.wYear, 2024);
}
