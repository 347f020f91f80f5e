// Modal loops inside handlers, window and control timers on the injected
// clock, and the sliding tab layout.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "TestWindow.h"
#include "dui/test/DuiTest.h"
#include "win/Clock.h"
#include "win/Window.h"

namespace {

using testwin::TestWindow;

// Runs modal dialogs, timers, a sliding tab and window closing against a clock that stands still
// until it is moved. The fixture installs that clock for the length of a test; the pump helpers
// carry it forward in the single-threaded tests, while a second thread steps it in the first one.
// A window is created, shown and pumped until windowInit before a control is clicked, since layout
// comes with the first paint.
constexpr UINT kAsk = WM_USER + 5;
constexpr UINT_PTR kMainTimer = 7;
constexpr UINT_PTR kDialogTimer = 9;

const wchar_t kMainSkin[] =
    L"<Window size=\"300,200\"><VerticalLayout><Button name=\"open\" text=\"Open\" height=\"30\"/>"
    L"<AnimationTabLayout name=\"slides\" height=\"100\"><Control name=\"s0\"/><Control name=\"s1\"/>"
    L"</AnimationTabLayout></VerticalLayout></Window>";
const wchar_t kDialogSkin[] =
    L"<Window size=\"160,80\"><VerticalLayout><Button name=\"dlg_ok\" height=\"30\"/></VerticalLayout></Window>";

// Polls in real time for at least ten seconds (10000 sleeps of 1 ms) before giving up, since the
// injected clock does not move by itself. It runs no messages, so it suits a thread other than the
// UI thread.
bool WaitReal(const std::function<bool()>& cond) {
    for (int i = 0; i < 10000; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

class ModalTest : public ::testing::Test {
protected:
    void SetUp() override { win::SetClock(&clock); }
    void TearDown() override { win::SetClock(nullptr); }
    win::ManualClock clock;
};

TEST_F(ModalTest, ModalLoopInsideAHandlerKeepsTimersAndSentMessagesRunning) {
    TestWindow main(kMainSkin);
    // The worker polls dialogUp and mainTimer while the UI thread sets them, hence the atomics;
    // modalResult is written and read by the UI thread alone.
    std::atomic<bool> dialogUp{false}, mainTimer{false}, ownerDisabled{false};
    std::atomic<int> asked{0};
    UINT modalResult = 0;
    main.onMessage = [&](UINT msg, WPARAM w, LPARAM, LRESULT* r) {
        if (msg == kAsk) {
            ++asked;
            *r = 42;
            return true;
        }
        if (msg == WM_TIMER && w == kMainTimer) {
            // Stops the timer at its first tick; left alone it would fire again as the clock goes
            // on from 100 to 300.
            win::KillTimer(main, kMainTimer);
            mainTimer = true;
            return true;
        }
        return false;
    };
    main.onNotify = [&](dui::TNotifyUI& msg) {
        if (msg.sType != DUI_MSGTYPE_CLICK || msg.pSender->GetName() != L"open") return;
        TestWindow dialog(kDialogSkin);
        dialog.onMessage = [&](UINT m, WPARAM w, LPARAM, LRESULT*) {
            if (m == WM_TIMER && w == kDialogTimer) {
                dialog.Close(2);
                return true;
            }
            return false;
        };
        dialog.Create(main, L"dialog", UI_WNDSTYLE_DIALOG, 0);
        dialog.CenterWindow();
        // Both timers start at the same clock time, before dialogUp lets the worker move it: main
        // is due at 100, the dialog at 300.
        win::SetTimer(dialog, kDialogTimer, 300, nullptr);
        win::SetTimer(main, kMainTimer, 100, nullptr);
        // May be raised before the modal loop runs: the worker's SendMessage waits until that loop
        // takes the message in.
        dialogUp = true;
        ownerDisabled = false;
        dialog.onNotify = [&](dui::TNotifyUI& m) {
            if (m.sType == DUI_MSGTYPE_WINDOWINIT) ownerDisabled = !win::IsWindowEnabled(main);
        };
        modalResult = dialog.ShowModal();
        EXPECT_TRUE(dialog.finalMessage);
    };
    ASSERT_TRUE(main.Create(nullptr, L"main", UI_WNDSTYLE_FRAME, 0));
    main.ShowWindow();
    ASSERT_TRUE(dui::test::PumpUntil([&] { return main.windowInit; }));

    HWND mainHwnd = main;
    std::thread worker([&] {
        ASSERT_TRUE(WaitReal([&] { return dialogUp.load(); }));
        // The UI thread sits in the modal loop: a sent message still gets through.
        EXPECT_EQ(win::SendMessage(mainHwnd, kAsk, 0, 0), 42);
        // Reaches main's timer and not yet the dialog's. Waiting for the tick before the next 200
        // proves that it came while the dialog was still open.
        clock.Advance(100);
        EXPECT_TRUE(WaitReal([&] { return mainTimer.load(); }));
        clock.Advance(200);
    });
    // Does not return until the handler's modal loop ends, and that needs the worker's clock
    // steps, so the worker has to be started first.
    ASSERT_TRUE(dui::test::Click(main.m_PaintManager, L"open"));
    worker.join();
    EXPECT_EQ(modalResult, 2u);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(mainTimer);
    EXPECT_TRUE(ownerDisabled) << "the owner is disabled while the dialog runs";
    EXPECT_TRUE(win::IsWindowEnabled(main));
    win::DestroyWindow(main);
    dui::test::PumpPending();
}

TEST_F(ModalTest, QuitInsideAModalLoopEndsItAndReachesTheOuterLoop) {
    TestWindow main(kMainSkin);
    UINT result = 99;
    main.onNotify = [&](dui::TNotifyUI& msg) {
        if (msg.sType != DUI_MSGTYPE_CLICK) return;
        TestWindow dialog(kDialogSkin);
        dialog.Create(main, L"dialog", UI_WNDSTYLE_DIALOG, 0);
        // Queued before the loop starts, so the loop meets the quit message and returns 0 without
        // the dialog being closed; hence the DestroyWindow after it.
        win::PostQuitMessage(5);
        result = dialog.ShowModal();
        win::DestroyWindow(dialog);
    };
    ASSERT_TRUE(main.Create(nullptr, L"main", UI_WNDSTYLE_FRAME, 0));
    main.ShowWindow();
    ASSERT_TRUE(dui::test::PumpUntil([&] { return main.windowInit; }));
    ASSERT_TRUE(dui::test::Click(main.m_PaintManager, L"open"));
    EXPECT_EQ(result, 0u);
    MSG msg;
    // The modal loop has to hand the quit message on with its code; this takes it off the queue
    // again, so the closing pump does not meet it.
    ASSERT_TRUE(win::PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 5u);
    win::DestroyWindow(main);
    dui::test::PumpPending();
}

TEST_F(ModalTest, ControlTimersAndTheSlidingTabRunOnTheInjectedClock) {
    TestWindow main(kMainSkin);
    int ticks = 0;
    main.onNotify = [&](dui::TNotifyUI& msg) {
        if (msg.sType == DUI_MSGTYPE_TIMER && msg.pSender->GetName() == L"open") ++ticks;
    };
    ASSERT_TRUE(main.Create(nullptr, L"main", UI_WNDSTYLE_FRAME, 0));
    main.ShowWindow();
    ASSERT_TRUE(dui::test::PumpUntil([&] { return main.windowInit; }));
    auto& pm = main.m_PaintManager;
    dui::CControlUI* open = pm.FindControl(L"open");
    ASSERT_TRUE(pm.SetTimer(open, 3, 50));
    std::uint64_t start = clock.NowMs();
    ASSERT_TRUE(dui::test::PumpUntil([&] { return ticks == 2; }));
    EXPECT_EQ(clock.NowMs() - start, 100u);
    pm.KillTimer(open, 3);
    // The condition never holds, so the pump runs to its limit; a timer still alive would raise
    // ticks in that span.
    dui::test::PumpUntil([] { return false; }, 500);
    EXPECT_EQ(ticks, 2);

    auto* slides = static_cast<dui::CAnimationTabLayoutUI*>(
        pm.FindControl(L"slides")->GetInterface(L"AnimationTabLayout"));
    RECT tab = slides->GetPos();
    start = clock.NowMs();
    // Starts the slide and returns; the frames then run on the clock, so the whole way takes
    // kFrames times kFrameMs.
    slides->SelectItem(1);
    ASSERT_TRUE(slides->IsAnimating());
    RECT moving = pm.FindControl(L"s1")->GetPos();
    EXPECT_EQ(moving.left, tab.right) << "the new page starts beside the tab";
    ASSERT_TRUE(dui::test::PumpUntil([&] { return !slides->IsAnimating(); }));
    EXPECT_EQ(clock.NowMs() - start,
              static_cast<std::uint64_t>(dui::CAnimationTabLayoutUI::kFrames) *
                  dui::CAnimationTabLayoutUI::kFrameMs);
    RECT done = pm.FindControl(L"s1")->GetPos();
    EXPECT_EQ(done.left, tab.left);
    EXPECT_EQ(done.right, tab.right);
    EXPECT_FALSE(pm.FindControl(L"s0")->IsVisible());
    win::DestroyWindow(main);
    dui::test::PumpPending();
}

TEST_F(ModalTest, WindowInitComesWithTheFirstPaintOfAShownWindow) {
    TestWindow w(kDialogSkin);
    ASSERT_TRUE(w.Create(nullptr, L"hidden", UI_WNDSTYLE_DIALOG, 0));
    EXPECT_FALSE(dui::test::PumpUntil([&] { return w.windowInit; }, 200)) << "hidden: no paint";
    EXPECT_EQ(w.m_PaintManager.FindControl(L"dlg_ok")->GetWidth(), 0) << "nor layout";
    w.ShowWindow();
    EXPECT_TRUE(dui::test::PumpUntil([&] { return w.windowInit; }));
    EXPECT_EQ(w.m_PaintManager.FindControl(L"dlg_ok")->GetWidth(), 160);
    win::DestroyWindow(w);
}

TEST_F(ModalTest, CloseWithACodeAndSystemClose) {
    TestWindow w(kDialogSkin);
    ASSERT_TRUE(w.Create(nullptr, L"w", UI_WNDSTYLE_DIALOG, 0));
    // Alt+F4 asks the window to close through the system command.
    w.ShowWindow();
    dui::test::PumpUntil([&] { return w.windowInit; });
    // Bit 29 of the key message's lParam marks Alt as held down.
    win::InjectKey(WM_SYSKEYDOWN, VK_F4, 1 << 29);
    dui::test::PumpPending();
    EXPECT_FALSE(win::IsWindow(w));
    EXPECT_TRUE(w.finalMessage);
}

}  // namespace
