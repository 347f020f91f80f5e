/*
 * Exercises two thread base classes, one that repeats Run in a loop and one that calls it once per
 * started thread, and a recursive lock. Small subclasses report what Run does through the atomics
 * of a Shared object on the test's stack, and the tests hold Run in place with its block flag.
 * Tests of time limits install a manual clock, wait until some thread sleeps on it and only then
 * advance it. The short real sleeps before a check give an unwanted extra run or an early return
 * time to show.
 */
#include "shell/KvThread.h"
#include "shell/Locker.h"
#include "shell/SThread.h"
#include "win/Clock.h"
#include "win/Sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Real-time wait for a condition another thread brings about; fails the test
// instead of hanging.
template <class Pred>
bool Eventually(Pred pred) {
    // The deadline uses the real steady clock, so it also expires while a ManualClockScope keeps
    // the win clock still.
    auto end = std::chrono::steady_clock::now() + 10s;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(100us);
    }
    return true;
}

// Declared first in a test and so destroyed last: the worker's destructor, which calls Stop, still
// runs under the manual clock.
struct ManualClockScope {
    win::ManualClock clock;
    ManualClockScope() { win::SetClock(&clock); }
    ~ManualClockScope() { win::SetClock(nullptr); }
    // Has to come before Advance, because a wait entered after the step would count its time-out
    // from the new time. A failed assert leaves only this helper, not the calling test.
    void WaitForSleepers(int n) { ASSERT_TRUE(Eventually([&] { return clock.Sleepers() >= n; })); }
};

struct Shared {
    std::atomic<int> runs{0};
    std::atomic<void*> lastUser{nullptr};
    std::atomic<bool> block{false};    // Run waits while set
    std::atomic<bool> inside{false};
};

class CountingWorker : public CKvThread {
public:
    explicit CountingWorker(Shared* s) : m_s(s) {}
    // The thread calls the Run of this class and reads m_s, so it has to be stopped before this
    // part of the object is gone; a base destructor would be too late.
    ~CountingWorker() override { Stop(); }

protected:
    void Run(void* user) override {
        // Working through a local pointer keeps Run off the worker object while it is blocked,
        // since a timed-out Stop can leave this thread behind.
        Shared* s = m_s;
        // Stored before the count goes up, so a test that has seen a run counted also finds its
        // user value.
        s->lastUser = user;
        ++s->runs;
        s->inside = true;
        while (s->block.load()) std::this_thread::sleep_for(100us);
        s->inside = false;
    }

private:
    Shared* m_s;
};

}  // namespace

TEST(KvThread, NeverStartedWorkerDestroysWithoutWaiting) {
    Shared s;
    { CountingWorker w(&s); }
    EXPECT_EQ(s.runs.load(), 0);
}

TEST(KvThread, SecondStartOnlyCountsAndStopLeavesItRestartable) {
    Shared s;
    CountingWorker w(&s);
    int a = 1, b = 2;
    EXPECT_NE(w.Start(&a), 0u);
    // Without an interval each further run needs a wake, and wakes close together can merge into
    // one, so every poll wakes again until three runs are counted.
    ASSERT_TRUE(Eventually([&] {
        w.Wake();
        return s.runs.load() >= 3;
    }));
    // The refused start returns 0 and keeps &a as the user value, yet it raises the count from 1
    // to 2. Stop does not reset that count, so the restart below makes it 3.
    EXPECT_EQ(w.Start(&b), 0u);
    EXPECT_EQ(w.StartCount(), 2);
    EXPECT_EQ(w.UserValue(), &a);
    EXPECT_EQ(s.lastUser.load(), &a);
    w.Stop();
    EXPECT_EQ(w.ThreadId(), 0u);
    EXPECT_EQ(w.UserValue(), nullptr);
    int after = s.runs.load();
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(s.runs.load(), after);
    EXPECT_NE(w.Start(&b), 0u);
    ASSERT_TRUE(Eventually([&] { return s.lastUser.load() == &b; }));
    EXPECT_EQ(w.StartCount(), 3);
}

TEST(KvThread, LoopIntervalPacesRunAndStopWakesTheWait) {
    ManualClockScope scope;
    Shared s;
    CountingWorker w(&s);
    w.SetLoopInterval(10000);
    ASSERT_NE(w.Start(nullptr), 0u);
    // The first run comes at once, without waiting for the interval. The worker then sleeps until
    // 10000, so 9999 must not release it and one more must.
    scope.WaitForSleepers(1);
    EXPECT_EQ(s.runs.load(), 1);
    scope.clock.Advance(9999);
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(s.runs.load(), 1);
    scope.clock.Advance(1);
    ASSERT_TRUE(Eventually([&] { return s.runs.load() == 2; }));
    // The worker has to be back in its interval wait, or Stop would not be tested against a
    // sleeping thread.
    scope.WaitForSleepers(1);
    w.Stop();  // no clock movement needed: Stop signals the wake event
    EXPECT_EQ(s.runs.load(), 2);
    EXPECT_EQ(w.LoopInterval(), CKvThread::kUntilWoken);
}

// Without an interval the worker runs once and then only when woken, also
// when its clock moves on; a wake that comes while Run works is not lost.
TEST(KvThread, IdleWorkerSleepsUntilWokenAndKeepsAWakeDuringRun) {
    ManualClockScope scope;
    Shared s;
    CountingWorker w(&s);
    w.Wake();  // idle: nothing to wake
    ASSERT_NE(w.Start(nullptr), 0u);
    ASSERT_TRUE(Eventually([&] { return s.runs.load() == 1 && !s.inside.load(); }));
    scope.clock.Advance(3600 * 1000);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(s.runs.load(), 1);

    w.Wake();
    ASSERT_TRUE(Eventually([&] { return s.runs.load() == 2 && !s.inside.load(); }));
    // Set before the wake so that the third run is held inside Run. The wake sent meanwhile is
    // kept and gives exactly one more: 1 at the start, 2 woken, 3 held, 4 from the kept wake.
    s.block = true;
    w.Wake();
    ASSERT_TRUE(Eventually([&] { return s.inside.load(); }));
    w.Wake();  // inside Run
    s.block = false;
    ASSERT_TRUE(Eventually([&] { return s.runs.load() == 4 && !s.inside.load(); }));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(s.runs.load(), 4);
    w.Stop();
    w.Wake();  // stopped: nothing to wake
}

TEST(KvThread, TimedJoinReturnsAfterTheTimeOutAndTheThreadNeverRunsAgain) {
    ManualClockScope scope;
    Shared s;
    CountingWorker w(&s);
    s.block = true;
    ASSERT_NE(w.Start(nullptr), 0u);
    ASSERT_TRUE(Eventually([&] { return s.inside.load(); }));
    w.SetJoinTimeout(3000);
    std::atomic<bool> stopped{false};
    // Stop blocks on the manual clock, so it needs its own thread while the test moves that clock.
    std::thread stopper([&] {
        w.Stop();
        stopped = true;
    });
    // The worker polls in real time inside Run, so the one sleeper on the manual clock is the Stop
    // call. Its 3000 are not over at 2999.
    scope.WaitForSleepers(1);
    scope.clock.Advance(2999);
    std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(stopped.load());
    scope.clock.Advance(1);
    stopper.join();
    // Stop puts the join time-out back to INFINITE and clears the thread id, although the old
    // thread is still inside Run.
    EXPECT_EQ(w.JoinTimeout(), INFINITE);
    EXPECT_EQ(w.ThreadId(), 0u);
    s.block = false;  // the left-over thread returns from Run and must end
    ASSERT_TRUE(Eventually([&] { return !s.inside.load(); }));
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(s.runs.load(), 1);
}

namespace {

class OneShot : public SThread {
public:
    explicit OneShot(Shared* s, bool ignoreStop = false) : m_s(s), m_ignoreStop(ignoreStop) {}
    ~OneShot() override { Stop(2000); }

protected:
    void Run() override {
        Shared* s = m_s;
        // With ignore set, the loop condition never reaches IsStopping, so a left-over thread can
        // go on looping after its OneShot is destroyed.
        bool ignore = m_ignoreStop;
        ++s->runs;
        s->inside = true;
        while (s->block.load() && (ignore || !IsStopping())) std::this_thread::sleep_for(100us);
        s->inside = false;
    }

private:
    Shared* m_s;
    bool m_ignoreStop;
};

// A queue worker: waits for wake or stop, counts the wake-ups.
class Waker : public SThread {
public:
    std::atomic<int> wakes{0};
    ~Waker() override { Stop(2000); }

protected:
    void Run() override {
        // The stop event comes first because the wait reports the lowest signalled index: with
        // both set, stop wins and the loop ends.
        HANDLE ev[2] = {StopEvent(), WakeEvent()};
        while (win::WaitForMultipleObjects(2, ev, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) ++wakes;
    }
};

}  // namespace

TEST(SThread, StartRunsEachThreadOnceAndStopEmptiesTheSlots) {
    Shared s;
    OneShot t(&s);
    EXPECT_FALSE(t.Start(0));
    EXPECT_FALSE(t.Start(51));
    ASSERT_TRUE(t.Start(3));
    EXPECT_EQ(t.StartedThreads(), 3);
    ASSERT_TRUE(Eventually([&] { return s.runs.load() == 3; }));
    t.Stop(1000);
    EXPECT_EQ(t.StartedThreads(), 0);
    EXPECT_EQ(s.runs.load(), 3);
}

TEST(SThread, FinishedRunReusesSlotZeroAndARunningOneRefusesStart) {
    Shared s;
    OneShot t(&s);
    ASSERT_TRUE(t.Start(1));
    ASSERT_TRUE(Eventually([&] { return s.runs.load() == 1 && !s.inside.load(); }));
    // The inside flag drops within Run, a little before the thread itself ends, and a Start in
    // between could still meet a running thread.
    std::this_thread::sleep_for(2ms);
    s.block = true;
    ASSERT_TRUE(t.Start(1));
    EXPECT_EQ(t.StartedThreads(), 1);
    ASSERT_TRUE(Eventually([&] { return s.inside.load(); }));
    EXPECT_FALSE(t.Start(1));
    t.Stop(1000);  // Run watches the stop flag
    EXPECT_FALSE(s.inside.load());
    ASSERT_TRUE(t.Start(1));  // the stop of the last run does not reach the new one
    ASSERT_TRUE(Eventually([&] { return s.runs.load() == 3 && s.inside.load(); }));
    EXPECT_FALSE(t.IsStopping());
    s.block = false;
}

TEST(SThread, StopWaitsAtMostCountTimesTheGivenTime) {
    ManualClockScope scope;
    Shared s;
    s.block = true;
    auto t = std::make_unique<OneShot>(&s, /*ignoreStop=*/true);
    ASSERT_TRUE(t->Start(2));
    ASSERT_TRUE(Eventually([&] { return s.runs.load() == 2; }));
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        t->Stop(500);
        stopped = true;
    });
    // Both threads share one limit of 2 x 500 = 1000, so Stop is still waiting at 999 and returns
    // after one more.
    scope.WaitForSleepers(1);
    scope.clock.Advance(999);
    std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(stopped.load());
    scope.clock.Advance(1);
    stopper.join();
    EXPECT_EQ(t->StartedThreads(), 0);

    // The destructor stops with 2000 ms per thread: the two left-over threads
    // were forgotten by Stop, so it returns at once.
    t.reset();
    s.block = false;
    ASSERT_TRUE(Eventually([&] { return !s.inside.load(); }));
}

TEST(SThread, DestructorGivesUpOnARunThatIgnoresStopAfter2000Ms) {
    ManualClockScope scope;
    Shared s;
    s.block = true;
    auto t = std::make_unique<OneShot>(&s, /*ignoreStop=*/true);
    ASSERT_TRUE(t->Start(1));
    ASSERT_TRUE(Eventually([&] { return s.inside.load(); }));
    std::atomic<bool> gone{false};
    std::thread destroyer([&] {
        t.reset();
        gone = true;
    });
    scope.WaitForSleepers(1);
    scope.clock.Advance(1999);
    std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(gone.load());
    scope.clock.Advance(1);
    destroyer.join();
    // The left-over thread still polls s, which lives on this stack, so it must be seen leaving
    // Run before the test returns.
    s.block = false;
    ASSERT_TRUE(Eventually([&] { return !s.inside.load(); }));
}

TEST(SThread, WakeEventSignalsQueuedWorkOnceAndStopEndsTheWait) {
    Waker w;
    ASSERT_TRUE(w.Start(1));
    w.Wake();
    ASSERT_TRUE(Eventually([&] { return w.wakes.load() == 1; }));
    std::this_thread::sleep_for(2ms);
    EXPECT_EQ(w.wakes.load(), 1);  // auto reset: one wake, one pass
    w.Stop(1000);
    EXPECT_EQ(w.StartedThreads(), 0);
}

TEST(Locker, GuardsAreRecursiveAndExcludeOtherThreads) {
    Locker lock;
    // A plain long on purpose of the check: only the lock keeps increments from being lost, and 4
    // threads x 5000 passes must give 20000.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            for (int k = 0; k < 5000; ++k) {
                CLockerGuard outer(&lock);
                CLockerGuard inner(lock);  // same thread again
                ++counter;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 20000);
}
