/*
 * Tests the Windows-style events, waits, critical sections and threads. Zero timeouts probe a
 * state without blocking, a manual clock drives the timed wait, and worker threads cover what one
 * thread cannot show, such as ownership or being woken. Successful waits change auto-reset events,
 * so the order of the checks matters. The last test reads the kernel's own figures on a sleeping
 * thread to see whether unrelated signals disturb it.
 */
#include "win/Clock.h"
#include "win/Sync.h"
#include "win/Thread.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

using namespace win;

namespace {

// Installs a ManualClock for one test.
struct ManualClockScope {
    ManualClock clock;
    ManualClockScope() { SetClock(&clock); }
    // Runs before the clock member is destroyed, and also when a failed assertion leaves the test
    // early, so no later test finds a dangling clock.
    ~ManualClockScope() { SetClock(nullptr); }
    // Call this before advancing the clock; otherwise a worker could take its start time after the
    // advance and miss its timeout.
    void WaitForSleepers(int n) {
        while (clock.Sleepers() < n) std::this_thread::yield();
    }
};

}  // namespace

TEST(Sync, AutoResetEventReleasesOneWaitManualResetStaysSignaled) {
    // The second argument selects manual reset and the third the initial state, so both events
    // start signaled.
    HANDLE autoEv = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    HANDLE manualEv = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_OBJECT_0);
    // The wait above used up the signal.
    EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(manualEv, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manualEv, 0), WAIT_OBJECT_0);
    ResetEvent(manualEv);
    EXPECT_EQ(WaitForSingleObject(manualEv, 0), WAIT_TIMEOUT);
    CloseHandle(autoEv);
    CloseHandle(manualEv);
    EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_FAILED);
    EXPECT_FALSE(SetEvent(autoEv));
}

TEST(Sync, WaitMultipleAnyAnswersLowestSignaledAllNeedsEvery) {
    HANDLE ev[3] = {CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, FALSE, FALSE, nullptr),
                    CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    SetEvent(ev[2]);
    SetEvent(ev[1]);
    // Events 1 and 2 are both signaled. The lower index wins, and only that event is reset.
    EXPECT_EQ(WaitForMultipleObjects(3, ev, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, ev, FALSE, 0), WAIT_OBJECT_0 + 2);  // auto reset consumed
    EXPECT_EQ(WaitForMultipleObjects(3, ev, TRUE, 0), WAIT_TIMEOUT);
    SetEvent(ev[0]);
    SetEvent(ev[1]);
    // Event 2 is still signaled from the start because it is a manual-reset event.
    EXPECT_EQ(WaitForMultipleObjects(3, ev, TRUE, 0), WAIT_OBJECT_0);
    // The wait for all of them consumed the auto-reset event too.
    EXPECT_EQ(WaitForSingleObject(ev[1], 0), WAIT_TIMEOUT);
    for (HANDLE h : ev) CloseHandle(h);
}

TEST(Sync, TimedWaitEndsWhenTheClockPassesTheTimeOut) {
    ManualClockScope scope;
    HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // A start value that no wait returns, so seeing it later means the worker is still blocked.
    std::atomic<DWORD> result{12345};
    std::thread t([&] { result = WaitForSingleObject(ev, 500); });
    scope.WaitForSleepers(1);
    scope.clock.Advance(499);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(result.load(), 12345u);
    scope.clock.Advance(1);
    t.join();
    EXPECT_EQ(result.load(), WAIT_TIMEOUT);

    std::thread t2([&] { result = WaitForSingleObject(ev, INFINITE); });
    // The worker may not be waiting yet; a manual-reset event keeps the signal until it is.
    SetEvent(ev);
    t2.join();
    EXPECT_EQ(result.load(), WAIT_OBJECT_0);
    CloseHandle(ev);
}

TEST(Sync, NamedEventsShareOneObjectWhileAHandleIsOpen) {
    HANDLE a = CreateEventW(nullptr, TRUE, FALSE, L"SyncTestEvent");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // Asks for auto reset, but the name exists, so the handle refers to the first event and its
    // kind stays.
    HANDLE b = CreateEventW(nullptr, FALSE, FALSE, L"SyncTestEvent");
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    HANDLE c = OpenEventW(EVENT_ALL_ACCESS, FALSE, L"SyncTestEvent");
    ASSERT_NE(c, nullptr);
    SetEvent(b);
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(c, 0), WAIT_OBJECT_0);  // manual reset, as first created
    CloseHandle(a);
    CloseHandle(b);
    CloseHandle(c);
    // The name goes with the last handle.
    EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, L"SyncTestEvent"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(Sync, CriticalSectionIsRecursiveAndExcludesOtherThreads) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    std::atomic<int> other{-1};
    // The attempt needs another thread, since the owner would simply enter once more.
    std::thread([&] { other = TryEnterCriticalSection(&cs); }).join();
    EXPECT_EQ(other.load(), FALSE);
    LeaveCriticalSection(&cs);
    std::thread([&] { other = TryEnterCriticalSection(&cs); }).join();
    EXPECT_EQ(other.load(), FALSE);  // still entered once
    LeaveCriticalSection(&cs);
    std::thread([&] {
        other = TryEnterCriticalSection(&cs);
        // The thread that entered has to leave, and the section must be free before it is deleted.
        if (other) LeaveCriticalSection(&cs);
    }).join();
    EXPECT_EQ(other.load(), TRUE);
    DeleteCriticalSection(&cs);
}

TEST(Sync, ThreadHandleSignalsEndAndKeepsExitCode) {
    HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD id = 0;
    HANDLE t = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            WaitForSingleObject(static_cast<HANDLE>(p), INFINITE);
            // The code 7 shows both that the thread ran to its end and that it had an id.
            return GetCurrentThreadId() != 0 ? 7 : 0;
        },
        gate, 0, &id);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
    SetEvent(gate);
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0);  // stays signaled
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 7u);
    CloseHandle(t);
    CloseHandle(gate);
}

namespace {

// Times the kernel has switched thread `tid` out (it went to sleep, or was
// woken and slept again).
long long Switches(pid_t tid) {
    // A thread that has ended has no such file; the loop then reads nothing and the result is 0.
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    std::string line;
    long long n = 0;
    while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
            n += std::atoll(line.c_str() + line.find(':') + 1);
    return n;
}

char State(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The thread name stands in parentheses and may itself hold spaces or parentheses, so the
    // search starts from the end. The state letter follows the last one after a space: "12 (a) b)
    // S" gives S.
    const size_t paren = text.rfind(')');
    return paren != std::string::npos && paren + 2 < text.size() ? text[paren + 2] : '?';
}

}  // namespace

// A worker asleep on its own event stays asleep while other threads signal
// theirs, many times a second in a busy program.
TEST(Sync, SignallingAnEventWakesOnlyTheWaitsOnIt) {
    HANDLE idle = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE ping = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE pong = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::atomic<pid_t> sleeper{0};
    std::thread idleWorker([&] {
        // The kernel's thread id is what names the folder under /proc/self/task.
        sleeper = static_cast<pid_t>(::syscall(SYS_gettid));
        WaitForSingleObject(idle, INFINITE);
    });
    std::thread echo([&] {
        // Answers each ping with a pong until it finds the idle event signaled. That zero-length
        // wait also touches the idle event without waking the sleeper.
        while (WaitForSingleObject(ping, INFINITE) == WAIT_OBJECT_0 && WaitForSingleObject(idle, 0) == WAIT_TIMEOUT)
            SetEvent(pong);
    });
    while (sleeper == 0 || State(sleeper) != 'S') std::this_thread::yield();
    // The count is taken once the worker is asleep, so its start-up switches are left out.
    const long long before = Switches(sleeper);
    for (int i = 0; i < 500; ++i) {
        SetEvent(ping);
        // Waiting for each answer keeps the pings apart; signals set twice on an auto-reset event
        // would merge into one.
        ASSERT_EQ(WaitForSingleObject(pong, INFINITE), WAIT_OBJECT_0);
    }
    // 1,000 signals of other events: no more than a stray preemption or two.
    EXPECT_LT(Switches(sleeper) - before, 20);
    SetEvent(idle);
    // The join ensures that the worker has consumed the first signal, so the next one is left for
    // the echo thread.
    idleWorker.join();
    // Must come before the ping: otherwise the echo thread could find the idle event unsignaled,
    // answer once more and wait forever.
    SetEvent(idle);
    SetEvent(ping);
    echo.join();
    for (HANDLE h : {idle, ping, pong}) CloseHandle(h);
}
