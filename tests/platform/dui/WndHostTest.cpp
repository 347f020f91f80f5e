// A native child window hosted by a control: it follows the control's
// layout rectangle and visibility, and receives its messages.
#include <gtest/gtest.h>

#include <vector>

#include "TestWindow.h"
#include "dui/ShadowBitmap.h"
#include "dui/test/DuiTest.h"
#include "win/Window.h"

namespace {

constexpr UINT kPing = WM_USER + 40;
std::vector<UINT> g_seen;

// Records just the two messages the test checks and still passes them on to the default handling.
LRESULT HostedProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_SIZE || msg == kPing) g_seen.push_back(msg);
    return win::DefWindowProc(hwnd, msg, w, l);
}

TEST(WndHostTest, HostedWindowFollowsItsControl) {
    win::EnsureClass(L"HostedChild", HostedProc);
    g_seen.clear();

    // The fixed control takes the top 50 of 300 and the row gets the other 250. In the row, 30 of
    // 400 go to the first control and 370 to the host.
    testwin::TestWindow window(
        L"<Window size=\"400,300\"><VerticalLayout><Control height=\"50\"/>"
        L"<HorizontalLayout name=\"row\"><Control width=\"30\"/><Wnd name=\"host\"/></HorizontalLayout>"
        L"</VerticalLayout></Window>");
    ASSERT_TRUE(window.Create(nullptr, L"host", UI_WNDSTYLE_FRAME, 0, 0, 0, 10, 10));
    // The controls are looked up only after the window reports its initialisation, which needs
    // messages to be pumped.
    ASSERT_TRUE(dui::test::PumpUntil([&] { return window.windowInit; }));
    auto& pm = window.m_PaintManager;
    auto* host = static_cast<dui::CWndUI*>(pm.FindControl(L"host")->GetInterface(L"Wnd"));
    ASSERT_TRUE(host);
    EXPECT_FALSE(host->Attach(nullptr));

    // The child starts as 1 x 1 at the origin, so the position and size checked below can only
    // come from the host control.
    HWND child = win::CreateWindowEx(0, L"HostedChild", L"", WS_CHILD | WS_VISIBLE, 0, 0, 1, 1,
                                     window, nullptr, nullptr, nullptr);
    ASSERT_TRUE(child);
    ASSERT_TRUE(host->Attach(child));
    EXPECT_EQ(host->GetHWND(), child);
    RECT rc{};
    win::GetWindowRect(child, &rc);
    POINT tl{rc.left, rc.top};
    // GetWindowRect answers in screen coordinates, while the layout counts from the client area's
    // corner.
    win::ScreenToClient(window, &tl);
    EXPECT_EQ(tl.x, 30);
    EXPECT_EQ(tl.y, 50);
    EXPECT_EQ(rc.right - rc.left, 370);
    EXPECT_EQ(rc.bottom - rc.top, 250);

    // A new window size reaches the hosted window through the layout.
    window.ResizeClient(500, 300);
    // The row grows with the window: 500 - 30 = 470.
    dui::test::PumpPending();
    win::GetWindowRect(child, &rc);
    EXPECT_EQ(rc.right - rc.left, 470);
    EXPECT_FALSE(g_seen.empty());

    // The row is hidden, not the host itself, so visibility has to pass down through the parent to
    // the native window.
    pm.FindControl(L"row")->SetVisible(false);
    EXPECT_FALSE(win::IsWindowVisible(child));
    pm.FindControl(L"row")->SetVisible(true);
    EXPECT_TRUE(win::IsWindowVisible(child));

    // Drops the WM_SIZE entries from the layout, so the comparison can demand exactly one ping.
    g_seen.clear();
    win::SendMessage(host->GetHWND(), kPing, 0, 0);
    EXPECT_EQ(g_seen, std::vector<UINT>{kPing});

    win::DestroyWindow(window);
    dui::test::PumpPending();
}

}  // namespace

namespace {

TEST(ShadowTest, ShadowFollowsItsWindow) {
    win::SetScreen({0, 0, 1280, 800}, {0, 0, 1280, 760});
    testwin::TestWindow window(L"<Window size=\"200,100\"><VerticalLayout/></Window>");
    ASSERT_TRUE(window.Create(nullptr, L"shadowed", UI_WNDSTYLE_FRAME, 0, 100, 100, 10, 10));
    ASSERT_TRUE(dui::test::PumpUntil([&] { return window.windowInit; }));
    dui::CShadowUI shadow;
    // Setters return false for a value out of range and keep the former one: 21 is refused and the
    // size stays 4.
    EXPECT_TRUE(shadow.SetSize(4));
    EXPECT_TRUE(shadow.SetPosition(1, 1));
    EXPECT_FALSE(shadow.SetSize(21));
    EXPECT_FALSE(shadow.SetSharpness(30));
    EXPECT_EQ(shadow.GetSize(), 4);
    shadow.Create(&window.m_PaintManager);
    ASSERT_TRUE(win::IsWindow(shadow.GetHWND()));
    EXPECT_TRUE(win::IsWindowVisible(shadow.GetHWND()));

    // The shadow reaches 4 beyond each side and is shifted by 1: a window at x = 100 has its
    // shadow at 97, and the shadow is 8 wider and higher than the window.
    auto expectPlaced = [&] {
        RECT w{}, s{};
        win::GetWindowRect(window, &w);
        win::GetWindowRect(shadow.GetHWND(), &s);
        EXPECT_EQ(s.left, w.left + 1 - 4);
        EXPECT_EQ(s.top, w.top + 1 - 4);
        EXPECT_EQ(s.right - s.left, w.right - w.left + 8);
        EXPECT_EQ(s.bottom - s.top, w.bottom - w.top + 8);
        // Its pixels are the window's shadow bitmap for the window's size.
        dui::ShadowBitmap image = dui::LayeredWindowImage(shadow.GetHWND());
        EXPECT_EQ(image.width, s.right - s.left);
        EXPECT_EQ(image.height, s.bottom - s.top);
    };
    expectPlaced();
    // Moves and resizes in one call; the shadow must then be 268 x 128 at 297,197.
    win::MoveWindow(window, 300, 200, 260, 120, TRUE);
    dui::test::PumpPending();
    expectPlaced();
    dui::ShadowBitmap image = dui::LayeredWindowImage(shadow.GetHWND());
    // In the 268 wide image the window covers columns 3 to 262, so column 266 lies in the right
    // rim.
    EXPECT_GT(image.AlphaAt(image.width - 2, image.height / 2), 0) << "the rim is drawn";
    EXPECT_EQ(image.AlphaAt(image.width / 2, image.height / 2), 0) << "the window covers the middle";
    win::ShowWindow(window, SW_MINIMIZE);
    dui::test::PumpPending();
    EXPECT_FALSE(win::IsWindowVisible(shadow.GetHWND()));
    win::ShowWindow(window, SW_RESTORE);
    dui::test::PumpPending();
    EXPECT_TRUE(win::IsWindowVisible(shadow.GetHWND()));
    // Hides the shadow while its window stays visible.
    shadow.ShowShadow(false);
    EXPECT_FALSE(win::IsWindowVisible(shadow.GetHWND()));

    // The handle is kept from before the destruction, so that the dead window can still be asked
    // about.
    HWND sh = shadow.GetHWND();
    win::DestroyWindow(window);
    dui::test::PumpPending();
    EXPECT_FALSE(win::IsWindow(sh));
    EXPECT_EQ(dui::LayeredWindowImage(sh).width, 0) << "forgotten with its window";
}

}  // namespace
