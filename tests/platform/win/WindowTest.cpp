// Windows, queues, sent and posted messages, timers and window state.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include "win/Clock.h"
#include "win/Window.h"
#include "win/WindowStacking.h"

namespace {

// Runs the window layer inside one process: queues, sends between threads, timers, classes, window
// state, regions and stacking. Windows made by MakeWindow use RecordingProc, which writes pings
// and timer ticks into the fixture's log through gLog. The fixture also installs a manual clock,
// so timers come due only when a test advances it, except where a case goes back to the system
// clock. A window belongs to the thread that created it, and the tests therefore dispatch messages
// on that thread while others post or send.
constexpr UINT kPing = WM_USER + 1;
constexpr UINT kPong = WM_USER + 2;

// entries and threads grow together under the mutex, so the same index in both describes one
// message. The window thread adds while the test thread polls.
struct Log {
    std::mutex mutex;
    std::vector<std::pair<UINT, WPARAM>> entries;
    std::vector<std::thread::id> threads;
    void Add(UINT msg, WPARAM w) {
        std::lock_guard<std::mutex> lock(mutex);
        entries.emplace_back(msg, w);
        threads.push_back(std::this_thread::get_id());
    }
};
// A window procedure gets no user pointer, so it finds the log here. SetUp must have run before a
// ping or timer message is dispatched, because RecordingProc uses the pointer unchecked.
Log* gLog = nullptr;

// kPong is answered with w + 1 and not logged, so a sender can check the reply: 100 gives 101.
// WM_DESTROY posts a quit with code 3, which ends a GetMessage loop and arrives as the wParam of
// its last message.
LRESULT RecordingProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
        case kPing:
        case WM_TIMER:
            gLog->Add(msg, w);
            // Only timer id 2 removes itself at its first tick; a timer with another id keeps
            // running until it is killed or its window goes.
            if (msg == WM_TIMER && w == 2) win::KillTimer(hwnd, 2);  // one-shot
            return 0;
        case kPong: return static_cast<LRESULT>(w) + 1;
        case WM_DESTROY: win::PostQuitMessage(3); return 0;
        default: return win::DefWindowProc(hwnd, msg, w, l);
    }
}

void RegisterTestClass() {
    win::EnsureClass(L"NorvaneTestWindow", RecordingProc, CS_DBLCLKS);
}

// rc holds edges, while CreateWindowEx wants a size: the default becomes 200 by 150 at (100, 100).
// Call it on the thread that will dispatch the window's messages.
HWND MakeWindow(DWORD style = WS_POPUP, RECT rc = {100, 100, 300, 250}) {
    RegisterTestClass();
    return win::CreateWindowEx(0, L"NorvaneTestWindow", L"test", style, rc.left, rc.top,
                               rc.right - rc.left, rc.bottom - rc.top, nullptr, nullptr, nullptr,
                               nullptr);
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        gLog = &log;
        win::SetClock(&clock);
    }
    // Back to the system clock before the fixture's own clock is destroyed, so that the window
    // layer keeps no pointer to it.
    void TearDown() override { win::SetClock(nullptr); }
    Log log;
    win::ManualClock clock;
};

TEST_F(WindowTest, PostedMessagesAndTimersRunInOrderOnTheWindowThread) {
    // The window has to be created on the thread that runs the loop; the promise carries its
    // handle back to the test thread.
    std::promise<HWND> created;
    std::atomic<int> exitCode{-1};
    std::thread ui([&] {
        HWND hwnd = MakeWindow();
        created.set_value(hwnd);
        MSG msg;
        while (win::GetMessage(&msg, nullptr, 0, 0)) win::DispatchMessage(&msg);
        exitCode = static_cast<int>(msg.wParam);
    });
    HWND hwnd = created.get_future().get();
    ASSERT_TRUE(hwnd);
    for (WPARAM i = 1; i <= 3; ++i) ASSERT_TRUE(win::PostMessage(hwnd, kPing, i, 0));
    ASSERT_EQ(win::SetTimer(hwnd, 2, 100, nullptr), 2u);
    // Polls for about five seconds at most. The lock is released before the sleep, so the window
    // thread can add entries in between.
    auto waitFor = [&](size_t n) {
        for (int i = 0; i < 5000; ++i) {
            {
                std::lock_guard<std::mutex> lock(log.mutex);
                if (log.entries.size() >= n) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    };
    ASSERT_TRUE(waitFor(3));
    {
        std::lock_guard<std::mutex> lock(log.mutex);
        EXPECT_EQ(log.entries.size(), 3u) << "the timer must wait for the clock";
    }
    // At 99 of the timer's 100 ms it is not yet due, so ping 4 must be logged first; the
    // Advance(1) that follows reaches 100 and brings the tick as the fifth entry.
    clock.Advance(99);
    win::PostMessage(hwnd, kPing, 4, 0);
    ASSERT_TRUE(waitFor(4));
    clock.Advance(1);
    ASSERT_TRUE(waitFor(5));
    clock.Advance(500);  // killed after its first tick
    win::PostMessage(hwnd, kPing, 5, 0);
    ASSERT_TRUE(waitFor(6));
    // WM_CLOSE goes to DefWindowProc, which destroys the window; WM_DESTROY then posts the quit
    // that ends the loop, and join can return. After it the log is read without the lock, as its
    // writer is gone.
    win::PostMessage(hwnd, WM_CLOSE, 0, 0);
    ui.join();
    EXPECT_EQ(exitCode, 3);
    std::vector<std::pair<UINT, WPARAM>> expected{{kPing, 1}, {kPing, 2},    {kPing, 3},
                                                  {kPing, 4}, {WM_TIMER, 2}, {kPing, 5}};
    EXPECT_EQ(log.entries, expected);
    for (auto id : log.threads) EXPECT_EQ(id, log.threads.front());
    EXPECT_NE(log.threads.front(), std::this_thread::get_id());
    EXPECT_FALSE(win::IsWindow(hwnd));
}

TEST_F(WindowTest, CrossThreadSendsToEachOtherDoNotDeadlock) {
    // Both threads send to the other's window at the same moment; each keeps
    // serving the message sent to it while it waits.
    std::promise<HWND> workerWindow;
    std::atomic<bool> stop{false};
    // This window belongs to the main thread, so the worker's sends to it are answered only while
    // the main thread is itself waiting in a send or dispatching.
    HWND mine = MakeWindow();
    constexpr int kRounds = 50;
    // Counts both threads, so neither starts its rounds before both windows exist.
    std::latch start(2);
    auto result = std::async(std::launch::async, [&] {
        HWND theirs = MakeWindow();
        workerWindow.set_value(theirs);
        start.arrive_and_wait();
        std::vector<LRESULT> answers;
        for (int i = 0; i < kRounds; ++i) {
            answers.push_back(win::SendMessage(mine, kPong, static_cast<WPARAM>(i), 0));
        }
        // Serve the main thread's remaining sends until it is done.
        MSG msg;
        while (!stop) {
            while (win::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) win::DispatchMessage(&msg);
            std::this_thread::yield();
        }
        win::DestroyWindow(theirs);
        return answers;
    });
    HWND theirs = workerWindow.get_future().get();
    start.arrive_and_wait();
    std::vector<LRESULT> mineAnswers;
    for (int i = 0; i < kRounds; ++i) {
        // The offset of 100 keeps the two directions apart: round 0 answers 101 here and 1 to the
        // worker.
        mineAnswers.push_back(win::SendMessage(theirs, kPong, static_cast<WPARAM>(100 + i), 0));
    }
    // Set only after the last send to the worker's window has returned, since the worker stops
    // serving that window once it sees the flag.
    stop = true;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    MSG msg;
    // The worker may still be sending to this thread's window, so messages are dispatched until
    // its result is ready. Blocking in get() straight away would leave those sends unanswered.
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < deadline) {
        while (win::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) win::DispatchMessage(&msg);
        std::this_thread::yield();
    }
    ASSERT_EQ(result.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    auto answers = result.get();
    for (int i = 0; i < kRounds; ++i) {
        EXPECT_EQ(answers[i], i + 1);
        EXPECT_EQ(mineAnswers[i], 100 + i + 1);
    }
    win::DestroyWindow(mine);
}

TEST_F(WindowTest, GetMessageWakesForATimerOnTheSystemClock) {
    win::SetClock(nullptr);
    MSG msg;
    // RecordingProc posts a quit whenever one of its windows is destroyed on this thread. Such a
    // message still in the queue would make GetMessage return 0 before the timer fires.
    while (win::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {  // left by earlier cases
    }
    HWND hwnd = MakeWindow();
    win::SetTimer(hwnd, 1, 15, nullptr);
    // A loop that never woke would get the watchdog's message instead.
    std::atomic<bool> done{false};
    // After about five seconds without a result it posts a ping, so GetMessage returns with the
    // wrong message and the check fails instead of hanging.
    std::thread watchdog([&] {
        for (int i = 0; i < 5000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!done) win::PostMessage(hwnd, kPing, 99, 0);
    });
    BOOL got = win::GetMessage(&msg, nullptr, 0, 0);
    // Set before join, so the watchdog leaves its loop after at most one more short sleep.
    done = true;
    watchdog.join();
    EXPECT_TRUE(got);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
    win::DestroyWindow(hwnd);
    win::SetClock(&clock);
}

TEST_F(WindowTest, DestroyFromAWorkerRunsOnTheWindowThread) {
    HWND hwnd = MakeWindow();
    std::thread::id destroyedOn;
    // A lambda converts to a WNDPROC only if it captures nothing, so it reaches the local variable
    // through a static pointer.
    static std::thread::id* where = nullptr;
    where = &destroyedOn;
    WNDCLASS wc;
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_DESTROY) *where = std::this_thread::get_id();
        return win::DefWindowProc(h, m, w, l);
    };
    wc.lpszClassName = L"DestroyProbe";
    win::RegisterClass(wc);
    win::DestroyWindow(hwnd);
    hwnd = win::CreateWindowEx(0, L"DestroyProbe", L"", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr,
                               nullptr, nullptr);
    // The worker's call is expected to run WM_DESTROY on this thread, so this thread dispatches
    // messages until the call has returned.
    auto done = std::async(std::launch::async, [hwnd] { return win::DestroyWindow(hwnd); });
    MSG msg;
    while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        while (win::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) win::DispatchMessage(&msg);
    }
    EXPECT_TRUE(done.get());
    EXPECT_EQ(destroyedOn, std::this_thread::get_id());
    EXPECT_FALSE(win::IsWindow(hwnd));
}

// A class name stays with the procedure it was first registered with, in any
// case of its letters; a class registered the Windows way counts too.
TEST(WindowClass, EnsureClassKeepsTheFirstProcedureOfAName) {
    // Behaves like DefWindowProc but has its own address: what EnsureClass compares is the
    // procedure, not its effect.
    const WNDPROC other = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT { return win::DefWindowProc(h, m, w, l); };
    EXPECT_TRUE(win::EnsureClass(L"EnsuredClass", win::DefWindowProc));
    EXPECT_TRUE(win::EnsureClass(L"ensuredclass", win::DefWindowProc));
    EXPECT_FALSE(win::EnsureClass(L"EnsuredClass", other));
    EXPECT_FALSE(win::EnsureClass(nullptr, other));
    WNDCLASS wc;
    wc.lpfnWndProc = other;
    wc.lpszClassName = L"RegisteredFirst";
    ASSERT_TRUE(win::RegisterClass(wc));
    EXPECT_TRUE(win::EnsureClass(L"RegisteredFirst", other));
    // A third spelling, in capitals, has to find the class registered above.
    HWND hwnd = win::CreateWindowEx(0, L"ENSUREDCLASS", L"", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(hwnd, nullptr);
    win::DestroyWindow(hwnd);
}

TEST_F(WindowTest, SendToWindowOfAGoneThreadReturnsZero) {
    HWND orphan = nullptr;
    // The thread ends right after creating the window, and the window goes with it; the handle
    // stays behind as a stale value.
    std::thread([&] { orphan = MakeWindow(); }).join();
    EXPECT_FALSE(win::IsWindow(orphan));
    // A live window would answer 2 to this kPong, so 0 shows that the procedure did not run.
    EXPECT_EQ(win::SendMessage(orphan, kPong, 1, 0), 0);
    EXPECT_FALSE(win::PostMessage(orphan, kPing, 1, 0));
}

TEST_F(WindowTest, StateGeometryFocusAndProperties) {
    // The work area is 40 pixels shorter than the screen, so the maximised height of 860 shows
    // that the work area is used, not the full 900.
    win::SetScreen({0, 0, 1600, 900}, {0, 0, 1600, 860});
    HWND a = MakeWindow(WS_POPUP | WS_MAXIMIZEBOX);
    HWND b = MakeWindow(WS_POPUP, {500, 500, 600, 560});
    EXPECT_FALSE(win::IsWindowVisible(a));
    win::ShowWindow(a, SW_SHOW);
    EXPECT_TRUE(win::IsWindowVisible(a));
    EXPECT_EQ(win::GetFocus(), a);
    win::ShowWindow(a, SW_MAXIMIZE);
    RECT rc;
    win::GetWindowRect(a, &rc);
    EXPECT_EQ(rc.right - rc.left, 1600);
    EXPECT_EQ(rc.bottom - rc.top, 860);
    EXPECT_TRUE(win::IsZoomed(a));
    win::ShowWindow(a, SW_RESTORE);
    // Restoring brings back the rectangle held before maximising, 100 to 300 across.
    win::GetWindowRect(a, &rc);
    EXPECT_EQ(rc.left, 100);
    EXPECT_EQ(rc.right, 300);
    EXPECT_FALSE(win::IsZoomed(a));

    POINT pt{10, 20};
    win::ClientToScreen(b, &pt);
    // The popup has no frame, so its client origin is its corner at (500, 500), and (10, 20)
    // becomes (510, 520).
    EXPECT_EQ(pt.x, 510);
    EXPECT_EQ(pt.y, 520);

    EXPECT_TRUE(win::SetProp(a, L"marker", reinterpret_cast<HANDLE>(1)));
    EXPECT_EQ(win::GetProp(a, L"marker"), reinterpret_cast<HANDLE>(1));
    // Property names are matched with their case, unlike class names.
    EXPECT_EQ(win::GetProp(a, L"Marker"), nullptr);
    std::vector<HWND> seen;
    win::EnumWindows(
        [](HWND h, LPARAM p) {
            reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&seen));
    EXPECT_NE(std::find(seen.begin(), seen.end(), a), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), b), seen.end());
    EXPECT_EQ(win::RemoveProp(a, L"marker"), reinterpret_cast<HANDLE>(1));
    EXPECT_EQ(win::GetProp(a, L"marker"), nullptr);

    win::SetCapture(b);
    EXPECT_EQ(win::GetCapture(), b);
    win::ReleaseCapture();
    EXPECT_EQ(win::GetCapture(), nullptr);
    // Disabling a window takes the capture from it and from the windows in it
    // (a modal box opened by a press), not from others.
    win::SetCapture(b);
    win::EnableWindow(a, FALSE);
    EXPECT_EQ(win::GetCapture(), b);
    win::EnableWindow(b, FALSE);
    EXPECT_EQ(win::GetCapture(), nullptr);
    win::EnableWindow(a, TRUE);
    win::EnableWindow(b, TRUE);
    win::DestroyWindow(a);
    win::DestroyWindow(b);
    EXPECT_FALSE(win::IsWindow(a));
    EXPECT_EQ(win::GetFocus(), nullptr);
}

TEST_F(WindowTest, RoundRegionCutsCornersAndHitTesting) {
    // The 20 by 20 ellipse gives corners of radius 10. (0, 0) is about 14 from the corner's centre
    // near (10, 10) and falls outside, while (50, 0) lies on the straight part of the top edge and
    // is inside.
    HRGN rgn = win::CreateRoundRectRgn(0, 0, 101, 51, 20, 20);
    EXPECT_FALSE(win::PtInRegion(rgn, 0, 0));
    EXPECT_TRUE(win::PtInRegion(rgn, 10, 10));
    EXPECT_TRUE(win::PtInRegion(rgn, 50, 0));
    EXPECT_FALSE(win::PtInRegion(rgn, 100, 50));
    HWND a = MakeWindow(WS_POPUP | WS_VISIBLE, {0, 0, 101, 51});
    win::SetWindowRgn(a, rgn, TRUE);
    // The point is within the window's rectangle but outside its region, so no window is found
    // there.
    EXPECT_EQ(win::WindowFromPoint({0, 0}), nullptr);
    EXPECT_EQ(win::WindowFromPoint({20, 20}), a);
    win::DestroyWindow(a);
}

// Owned windows stay over their owner when it comes to the front; a window
// shown again comes to the front; the display back end hears of both; input
// the display reports on a window goes to it whatever the layer's order.
TEST_F(WindowTest, OwnedWindowsStayOverTheirOwnerAndTheDisplayHearsOfRaises) {
    struct Hooks : win::StackingBackend {
        std::vector<HWND> raised, activated;
        void OnRaise(HWND h) override { raised.push_back(h); }
        void OnActivate(HWND h) override { activated.push_back(h); }
    } hooks;
    win::SetStackingBackend(&hooks);
    HWND owner = MakeWindow(WS_POPUP | WS_VISIBLE, {0, 0, 300, 300});
    RegisterTestClass();
    // Created hidden, with owner as its owner window. It covers 50 to 150 both ways, so (60, 60)
    // lies in both it and the owner.
    HWND popup = win::CreateWindowEx(WS_EX_NOACTIVATE, L"NorvaneTestWindow", L"popup", WS_POPUP, 50, 50, 100, 100,
                                     owner, nullptr, nullptr, nullptr);
    // Overlaps the owner from 200 to 300, which makes (250, 250) the point that tells which of the
    // two is in front.
    HWND other = MakeWindow(WS_POPUP | WS_VISIBLE, {200, 200, 400, 400});
    win::ShowWindow(popup, SW_SHOWNOACTIVATE);
    EXPECT_EQ(win::WindowFromPoint({60, 60}), popup);
    // The owner activated again (a click on it): its popup stays over it.
    win::SetActiveWindow(owner);
    EXPECT_EQ(win::WindowFromPoint({60, 60}), popup);
    EXPECT_EQ(win::WindowFromPoint({250, 250}), owner);
    EXPECT_FALSE(hooks.raised.empty());
    EXPECT_EQ(hooks.raised.back(), owner);
    EXPECT_EQ(hooks.activated.back(), owner);
    // Hidden and shown again without activation, the other window comes to the front.
    win::ShowWindow(other, SW_HIDE);
    win::ShowWindow(other, SW_SHOWNA);
    EXPECT_EQ(win::WindowFromPoint({250, 250}), other);
    EXPECT_EQ(hooks.raised.back(), other);
    // The display shows the owner at (250, 250): the press goes to it.
    MSG msg{};
    // By stacking order the other window is in front at this point, so only the handle passed in
    // can lead the press to the owner.
    EXPECT_TRUE(win::InjectShownMouse(owner, win::MouseAction::kDown, win::MouseButton::kLeft, {250, 250}));
    // The filter admits only the button press, so other queued messages cannot be picked up
    // instead.
    ASSERT_TRUE(win::PeekMessage(&msg, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, owner);
    // The hooks live on this stack frame, so they are taken out before the destroys and before the
    // frame ends.
    win::SetStackingBackend(nullptr);
    win::DestroyWindow(other);
    win::DestroyWindow(owner);
    // The popup was not destroyed by the test; it goes with its owner.
    EXPECT_FALSE(win::IsWindow(popup));
}

}  // namespace
