// Real windows under Xvfb: the GTK back end shows a skinned window, real X
// events (sent through the X server with GDK's test helpers) reach the
// controls, the window's own drawing shows the controls and CJK text, and a
// modal loop runs GTK's loop and sent messages from a worker.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>
#include <thread>

#include "GtkTestUtil.h"
#include "TestWindow.h"
#include "dui/CairoRender.h"
#include "dui/GtkBackend.h"
#include "dui/NativeEntry.h"
#include "dui/SystemDialogs.h"
#include "dui/test/DuiTest.h"
#include "win/CodePage.h"
#include "win/Window.h"

namespace {

using dui::test::NotifyRecorder;
using gtktest::ClientGdkWindow;
using gtktest::ColourCount;
using gtktest::Has;
using gtktest::InkIn;
using gtktest::NativeWindow;
using gtktest::RealClick;
using gtktest::ShowOnScreen;
using testwin::TestWindow;

// A 360 by 240 window whose controls are found by name in the tests. The ok button has a picture
// for each of its states, and the echo element takes typed text; its place also serves as the spot
// for a bare native entry.
const wchar_t kMainSkin[] =
    L"<Window size=\"360,240\" caption=\"0,0,0,32\" roundcorner=\"8,8\">"
    L"<Font id=\"0\" name=\"Sans\" size=\"13\" default=\"true\"/>"
    L"<VerticalLayout bkcolor=\"#FFF4F6F8\" bordersize=\"1\" bordercolor=\"#FF7A8591\">"
    L" <HorizontalLayout height=\"32\" bkcolor=\"#FF2C6AAE\" inset=\"8,0,0,0\">"
    L"  <Label name=\"title\" text=\"车辆监控 — 测试窗口\" textcolor=\"#FFFFFFFF\"/>"
    L"  <Button name=\"close\" width=\"26\" height=\"26\" padding=\"0,3,3,3\""
    L"   normalimage=\"file='close.png' source='0,0,26,26'\""
    L"   hotimage=\"file='close.png' source='26,0,52,26'\"/>"
    L" </HorizontalLayout>"
    L" <VerticalLayout inset=\"12,12,12,12\" childpadding=\"8\">"
    L"  <Label name=\"cjk\" text=\"报警信息：沪A12345 超速\" height=\"24\"/>"
    L"  <HorizontalLayout height=\"28\" childpadding=\"8\">"
    L"   <Button name=\"ok\" text=\"确定\" width=\"80\""
    L"    normalimage=\"file='button.png' source='0,0,80,28' corner='4,4,4,4'\""
    L"    hotimage=\"file='button.png' source='80,0,160,28' corner='4,4,4,4'\""
    L"    pushedimage=\"file='button.png' source='160,0,240,28' corner='4,4,4,4'\"/>"
    L"   <Option name=\"opt\" text=\"Live\" width=\"80\" textpadding=\"20,0,0,0\""
    L"    normalimage=\"file='option.png' source='0,0,16,16' dest='0,6,16,22'\""
    L"    selectedimage=\"file='option.png' source='32,0,48,16' dest='0,6,16,22'\"/>"
    L"   <CheckBox name=\"chk\" text=\"GPS\" width=\"80\" textpadding=\"20,0,0,0\""
    L"    normalimage=\"file='checkbox.png' source='0,0,16,16' dest='0,6,16,22'\""
    L"    selectedimage=\"file='checkbox.png' source='32,0,48,16' dest='0,6,16,22'\"/>"
    L"  </HorizontalLayout>"
    L"  <echo name=\"echo\" height=\"24\" bkcolor=\"#FFFFFFFF\" bordersize=\"1\""
    L"   bordercolor=\"#FF9AA4AE\"/>"
    L" </VerticalLayout>"
    L"</VerticalLayout></Window>";

// A small skin used both for owner windows and for dialogs, with one button that fills the width.
// Its 200 by 100 size is what the restore test expects to get back.
const wchar_t kDialogSkin[] =
    L"<Window size=\"200,100\"><VerticalLayout bkcolor=\"#FFFFFFFF\" inset=\"10,10,10,10\">"
    L"<Button name=\"dlg_ok\" text=\"OK\" height=\"30\" bkcolor=\"#FFDDDDDD\"/>"
    L"</VerticalLayout></Window>";

// Types the text through the X server, one press and release for each char. Each byte is turned
// into a key of its own, so the text has to be ASCII. The keys are only queued here: the caller
// has to run the loop before a control sees them. False means the window is not mapped or a key
// could not be sent.
bool RealType(const std::string& title, const std::string& text) {
    GdkWindow* gdk = ClientGdkWindow(title);
    if (!gdk) return false;
    for (char ch : text) {
        // A newline becomes the Return key, which is how the tests commit what they typed.
        guint key = ch == '\n' ? GDK_KEY_Return : gdk_unicode_to_keyval(static_cast<guint>(ch));
        if (!gdk_test_simulate_key(gdk, -1, -1, key, GdkModifierType(0), GDK_KEY_PRESS) ||
            !gdk_test_simulate_key(gdk, -1, -1, key, GdkModifierType(0), GDK_KEY_RELEASE)) {
            return false;
        }
    }
    return true;
}

class GtkWindowTest : public gtktest::DisplayTest {
protected:
    // Passes no scale, so GDK_SCALE stays as the environment has it. The expected screenshot
    // widths below, such as 360, rely on one pixel for each layout unit.
    static void SetUpTestSuite() { StartDisplay(); }
};

// Goes through click, selection and typing on one window, then reads its own drawing back from a
// PNG. Each input is sent first and the loop is run afterwards until the matching notification has
// arrived.
TEST_F(GtkWindowTest, ShowsTheSkinAndTakesRealClicksAndKeys) {
    TestWindow window(kMainSkin);
    ASSERT_TRUE(window.Create(nullptr, L"norvane-gtk-main", UI_WNDSTYLE_FRAME, 0, 100, 100, 0, 0));
    auto& pm = window.m_PaintManager;
    // Attached before the window is shown, so that it is listening before any input can arrive.
    NotifyRecorder rec(pm);
    window.ShowWindow(true);
    // Both conditions matter: the skin must be laid out before a control has a position to click,
    // and the client area must be mapped before it can receive X events.
    ASSERT_TRUE(dui::test::PumpUntil(
        [&] { return window.windowInit && ClientGdkWindow("norvane-gtk-main"); }, 10000));
    // Makes sure the test does not run on the headless back end, where the real input below would
    // prove nothing.
    EXPECT_STREQ(dui::GetRenderBackend().Name(), "gtk");

    ASSERT_TRUE(RealClick(pm, "norvane-gtk-main", L"ok"));
    EXPECT_TRUE(dui::test::PumpUntil([&] { return Has(rec, L"click ok"); }));
    ASSERT_TRUE(RealClick(pm, "norvane-gtk-main", L"chk"));
    EXPECT_TRUE(dui::test::PumpUntil([&] { return Has(rec, L"selectchanged chk"); }));
    ASSERT_TRUE(RealClick(pm, "norvane-gtk-main", L"opt"));
    EXPECT_TRUE(dui::test::PumpUntil([&] { return Has(rec, L"selectchanged opt"); }));
    // The click gives the control the focus; without it the keys that follow would go elsewhere.
    ASSERT_TRUE(RealClick(pm, "norvane-gtk-main", L"echo"));
    ASSERT_TRUE(RealType("norvane-gtk-main", "bus 7\n"));
    EXPECT_TRUE(dui::test::PumpUntil([&] { return Has(rec, L"return echo"); }));
    // The keys arrive in the order they were sent, so once Return has been notified the five
    // characters before it are already in the text.
    EXPECT_EQ(pm.FindControl(L"echo")->GetText(), L"bus 7");

    // Let the last paints reach the screen, then look at what it shows.
    dui::test::PumpUntil([] { return false; }, 200);
    std::string path = std::string(SCREENSHOT_DIR) + "gtk_window.png";
    ASSERT_TRUE(dui::test::SaveScreenshot(pm, path));
    cairo_surface_t* shot = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(shot), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(shot), 360);
    // The measurements are taken first and checked after the surface is released, so the checks
    // need no clean-up of their own.
    size_t colours = ColourCount(shot);
    int darkInLabel = InkIn(shot, pm.FindControl(L"cjk")->GetPos());
    cairo_surface_destroy(shot);
    EXPECT_GT(colours, 20u) << "the screenshot is blank";
    EXPECT_GT(darkInLabel, 100) << "the CJK label is not drawn";
    win::DestroyWindow(window);
    dui::test::PumpPending();
}

// Every control kind in one skin window: a list with markup rows and a device
// tree among them.
const wchar_t kAllSkin[] =
    L"<Window size=\"520,460\" caption=\"0,0,0,32\">"
    L"<Font id=\"0\" name=\"Sans\" size=\"13\" default=\"true\"/>"
    L"<VerticalLayout bkcolor=\"#FFF4F6F8\" bordersize=\"1\" bordercolor=\"#FF7A8591\">"
    L" <HorizontalLayout height=\"32\" bkcolor=\"#FF2C6AAE\" inset=\"8,0,0,0\">"
    L"  <Label name=\"title\" text=\"全部控件\" textcolor=\"#FFFFFFFF\"/>"
    L" </HorizontalLayout>"
    L" <VerticalLayout inset=\"10,8,10,8\" childpadding=\"6\">"
    L"  <Label name=\"cjk\" text=\"报警信息：沪A12345 超速\" height=\"22\"/>"
    L"  <HorizontalLayout height=\"28\" childpadding=\"8\">"
    L"   <Button name=\"ok\" text=\"确定\" width=\"80\""
    L"    normalimage=\"file='button.png' source='0,0,80,28' corner='4,4,4,4'\""
    L"    hotimage=\"file='button.png' source='80,0,160,28' corner='4,4,4,4'\"/>"
    L"   <Option name=\"live\" group=\"mode\" selected=\"true\" text=\"Live\" width=\"70\""
    L"    textpadding=\"20,0,0,0\""
    L"    normalimage=\"file='option.png' source='0,0,16,16' dest='0,6,16,22'\""
    L"    selectedimage=\"file='option.png' source='32,0,48,16' dest='0,6,16,22'\"/>"
    L"   <Option name=\"replay\" group=\"mode\" text=\"Replay\" width=\"80\""
    L"    textpadding=\"20,0,0,0\""
    L"    normalimage=\"file='option.png' source='0,0,16,16' dest='0,6,16,22'\""
    L"    selectedimage=\"file='option.png' source='32,0,48,16' dest='0,6,16,22'\"/>"
    L"   <CheckBox name=\"chk\" text=\"GPS\" width=\"70\" textpadding=\"20,0,0,0\""
    L"    normalimage=\"file='checkbox.png' source='0,0,16,16' dest='0,6,16,22'\""
    L"    selectedimage=\"file='checkbox.png' source='32,0,48,16' dest='0,6,16,22'\"/>"
    L"  </HorizontalLayout>"
    L"  <HorizontalLayout height=\"26\" childpadding=\"8\">"
    L"   <Edit name=\"edit\" width=\"150\" bkcolor=\"#FFFFFFFF\" bordersize=\"1\""
    L"    bordercolor=\"#FF9AA4AE\" textpadding=\"4,0,4,0\"/>"
    L"   <Combo name=\"combo\" width=\"120\" bkcolor=\"#FFFFFFFF\" bordersize=\"1\""
    L"    bordercolor=\"#FF9AA4AE\" textpadding=\"4,0,4,0\">"
    L"    <ListLabelElement text=\"Bus\"/><ListLabelElement text=\"Boat\"/></Combo>"
    L"   <DateTime name=\"day\" width=\"170\" bkcolor=\"#FFFFFFFF\" bordersize=\"1\""
    L"    bordercolor=\"#FF9AA4AE\" textpadding=\"4,0,4,0\"/>"
    L"  </HorizontalLayout>"
    L"  <HorizontalLayout height=\"16\" childpadding=\"8\">"
    L"   <Progress name=\"prog\" width=\"200\" max=\"100\" value=\"60\" bkcolor=\"#FFDDE2E8\""
    L"    forecolor=\"#FF2C6AAE\" foreimage=\"file='button.png' source='0,0,80,28'\"/>"
    L"   <Slider name=\"vol\" width=\"200\" min=\"0\" max=\"100\" value=\"30\""
    L"    bkcolor=\"#FFDDE2E8\""
    L"    thumbsize=\"10,16\" thumbimage=\"file='button.png' source='160,0,170,16'\"/>"
    L"  </HorizontalLayout>"
    L"  <List name=\"rows\" height=\"110\" itemshowhtml=\"true\" bkcolor=\"#FFFFFFFF\""
    L"   bordersize=\"1\" bordercolor=\"#FF9AA4AE\">"
    L"   <ListHeader height=\"24\" bkcolor=\"#FFDDE2E8\">"
    L"    <ListHeaderItem text=\"车辆\" width=\"250\" dragable=\"false\"/>"
    L"    <ListHeaderItem text=\"State\" width=\"248\" dragable=\"false\"/></ListHeader>"
    L"   <ListLabelElement name=\"r0\" height=\"24\" text=\"Bus 7\"/>"
    L"   <ListLabelElement name=\"r1\" height=\"24\""
    L"    text=\"{x 2}{i checkbox.png 4 2}&lt;a&gt;沪A12345&lt;/a&gt; online\"/>"
    L"   <ListLabelElement name=\"r2\" height=\"24\" text=\"Boat 3\"/>"
    L"  </List>"
    L"  <TreeList name=\"tree\" height=\"120\" bkcolor=\"#FFFFFFFF\" bordersize=\"1\""
    L"   bordercolor=\"#FF9AA4AE\"/>"
    L" </VerticalLayout>"
    L"</VerticalLayout></Window>";

// Fills the combo and the tree before the window is shown, works a few controls with real input,
// and then checks that the label, the list and the tree have left enough ink in the screenshot.
TEST_F(GtkWindowTest, EveryControlKindShowsTakesRealInputAndDraws) {
    const std::string title = "norvane-gtk-all";
    TestWindow window(kAllSkin);
    ASSERT_TRUE(window.Create(nullptr, win::Utf8ToWide(title).c_str(), UI_WNDSTYLE_FRAME, 0, 40,
                              40, 0, 0));
    auto& pm = window.m_PaintManager;
    NotifyRecorder rec(pm);
    // Picks the second item, "Boat", as the index starts at 0.
    static_cast<dui::CComboUI*>(pm.FindControl(L"combo")->GetInterface(L"Combo"))->SelectItem(1);
    auto* tree = static_cast<dui::CTreeListUI*>(pm.FindControl(L"tree")->GetInterface(L"TreeList"));
    ASSERT_TRUE(tree);
    // Builds three levels: a group, a vehicle below it and two channels below the vehicle. A
    // node's parent is passed to AddNode, so the parent must exist first.
    dui::TreeListNode* group =
        tree->AddNode(L"", L"5路 车队", dui::TREENODE_GROUP, 0, nullptr, TREELIST_UNCHECKED);
    dui::TreeListNode* car =
        tree->AddNode(L"", L"沪A12345", dui::TREENODE_VEHICLE, 1, group);
    ASSERT_TRUE(group && car);
    ASSERT_TRUE(tree->AddNode(L"", L"CH1", dui::TREENODE_CHANNEL, 0, car));
    ASSERT_TRUE(tree->AddNode(L"", L"CH2", dui::TREENODE_CHANNEL, 1, car));
    // Both levels have to be open for the channels to show. With the group closed only its own row
    // would be drawn.
    tree->ExpandNode(group, true);
    tree->ExpandNode(car, true);
    window.ShowWindow(true);
    ASSERT_TRUE(dui::test::PumpUntil(
        [&] { return window.windowInit && ClientGdkWindow(title) != nullptr; }, 10000));

    ASSERT_TRUE(RealClick(pm, title, L"chk"));
    EXPECT_TRUE(dui::test::PumpUntil([&] { return Has(rec, L"selectchanged chk"); }));
    // Live starts selected and shares the group "mode" with Replay, so selecting Replay must also
    // clear Live, which is checked directly on the control.
    ASSERT_TRUE(RealClick(pm, title, L"replay"));
    EXPECT_TRUE(dui::test::PumpUntil([&] { return Has(rec, L"selectchanged replay"); }));
    EXPECT_FALSE(static_cast<dui::COptionUI*>(pm.FindControl(L"live"))->IsSelected());
    ASSERT_TRUE(RealClick(pm, title, L"edit"));
    // Leaves the edit time to take the focus and be ready for typing before the keys are sent.
    dui::test::PumpUntil([] { return false; }, 100);
    ASSERT_TRUE(RealType(title, "bus 7\n"));
    auto* edit = pm.FindControl(L"edit");
    // Waits for the text itself, since it is the last character that completes it. On failure the
    // message shows what did arrive.
    EXPECT_TRUE(dui::test::PumpUntil([&] { return edit->GetText() == L"bus 7"; }))
        << win::WideToUtf8(edit->GetText());
    EXPECT_TRUE(Has(rec, L"textchanged edit"));

    // Move the pointer off the controls so no hot state shows, then look.
    GdkWindow* gdk = ClientGdkWindow(title);
    // A release of the right button with no press before it, used because the helper moves the
    // pointer to the given point. At 500,20 that is the title strip, which is 32 high and has no
    // button there.
    gdk_test_simulate_button(gdk, 500, 20, 3, GdkModifierType(0), GDK_BUTTON_RELEASE);
    dui::test::PumpUntil([] { return false; }, 200);
    std::string path = std::string(SCREENSHOT_DIR) + "gtk_all_controls.png";
    ASSERT_TRUE(dui::test::SaveScreenshot(pm, path));
    cairo_surface_t* shot = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(shot), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(shot), 520);
    EXPECT_GT(ColourCount(shot), 20u) << "the screenshot is blank";
    EXPECT_GT(InkIn(shot, pm.FindControl(L"cjk")->GetPos()), 100) << "the CJK label is not drawn";
    // The ink limits are low bounds for rows with text in them. They tell a drawn control from an
    // empty one but say nothing about exact glyphs, which depend on the fonts installed.
    EXPECT_GT(InkIn(shot, pm.FindControl(L"rows")->GetPos()), 200) << "the list is not drawn";
    EXPECT_GT(InkIn(shot, tree->GetPos()), 200) << "the tree is not drawn";
    cairo_surface_destroy(shot);
    win::DestroyWindow(window);
    dui::test::PumpPending();
}

// Opens a modal dialog from inside a click notification and lets a worker thread send a message to
// the owner meanwhile. The dialog's button is clicked only after that message was answered, so the
// dialog's loop must serve timers, sent messages and X events alike for the test to end.
TEST_F(GtkWindowTest, ModalLoopRunsGtkAndWorkersSendMessagesAndReturnsTheClickedButton) {
    // The worker's question to the owner window, which answers it with 42.
    constexpr UINT kAsk = WM_USER + 9;
    constexpr UINT_PTR kPoke = 3;
    TestWindow main(kDialogSkin);
    // The worker polls this flag, so it has to be atomic. The plain result below is touched on the
    // UI thread alone.
    std::atomic<bool> dialogUp{false};
    std::atomic<int> asked{0};
    UINT result = 0;
    // Returning true marks the message as handled and hands back *r as its result; false leaves
    // other messages to the window.
    main.onMessage = [&](UINT msg, WPARAM, LPARAM, LRESULT* r) {
        if (msg != kAsk) return false;
        ++asked;
        *r = 42;
        return true;
    };
    // The whole dialog lives inside this callback: the owner's click notification does not return
    // before ShowModal does.
    main.onNotify = [&](dui::TNotifyUI& msg) {
        if (msg.sType != DUI_MSGTYPE_CLICK) return;
        TestWindow dialog(kDialogSkin);
        dialog.onNotify = [&](dui::TNotifyUI& m) {
            if (m.sType == DUI_MSGTYPE_CLICK && m.pSender->GetName() == L"dlg_ok") {
                // The code given to Close is what ShowModal returns, and so what the test finds in
                // result.
                dialog.Close(IDOK);
            }
        };
        // Clicks the dialog's button through the X server once it shows.
        dialog.onMessage = [&](UINT m, WPARAM w, LPARAM, LRESULT*) {
            // Timers with another id, and all other messages, go on to the window's own handling.
            if (m != WM_TIMER || w != kPoke) return false;
            // Until the worker has been answered nothing is clicked. RealClick also fails while
            // the dialog is not mapped, and then the next tick 20 ms later tries again. The timer
            // stops once a click was sent, so the button is clicked once.
            if (asked > 0 && RealClick(dialog.m_PaintManager, "norvane-gtk-dialog", L"dlg_ok")) {
                win::KillTimer(dialog, kPoke);
            }
            return true;
        };
        dialog.Create(main, L"norvane-gtk-dialog", UI_WNDSTYLE_DIALOG, 0);
        dialog.CenterWindow();
        win::SetTimer(dialog, kPoke, 20, nullptr);
        // Set before ShowModal, because that call blocks until the dialog closes and the worker
        // would never start.
        dialogUp = true;
        result = dialog.ShowModal();
    };
    ASSERT_TRUE(ShowOnScreen(main, "norvane-gtk-owner", 50, 50));
    // The handle is copied here so that the worker uses only the handle and leaves the window
    // object to the UI thread.
    HWND mainHwnd = main;
    std::thread worker([&] {
        while (!dialogUp) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // SendMessage waits for the reply. The UI thread is inside the dialog's loop or about to
        // enter it, so 42 comes back only if that loop serves messages from other threads.
        EXPECT_EQ(win::SendMessage(mainHwnd, kAsk, 0, 0), 42);
    });
    // Only queues the click; the dialog opens while the following PumpUntil runs.
    ASSERT_TRUE(RealClick(main.m_PaintManager, "norvane-gtk-owner", L"dlg_ok"));
    // IDOK is not zero, so a changed result means the dialog has closed. By then the worker's
    // message has been served, and the join below does not need the loop to run.
    ASSERT_TRUE(dui::test::PumpUntil([&] { return result != 0; }, 10000));
    worker.join();
    EXPECT_EQ(result, static_cast<UINT>(IDOK));
    EXPECT_EQ(asked, 1);
    win::DestroyWindow(main);
    dui::test::PumpPending();
}

// A key that arrives while GTK's loop runs under a call that waits (a web
// view's script) still passes the window's key filters: Esc closes it.
TEST_F(GtkWindowTest, KeysServedInsideAWaitingCallReachTheWindowsKeyFilters) {
    // Runs GTK's main context by hand, without the window layer's own message loop, as a call that
    // waits for an answer would do.
    TestWindow window(kDialogSkin);
    ASSERT_TRUE(ShowOnScreen(window, "norvane-gtk-keys", 50, 50));
    win::PostMessage(window, WM_KEYDOWN, VK_ESCAPE, 0);
    // The monotonic clock counts microseconds, so this is ten seconds from now.
    const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (!window.finalMessage && g_get_monotonic_time() < deadline) {
        // The iteration does not block, so the deadline is looked at on each round. The 1 ms sleep
        // keeps an idle loop from using a whole processor.
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    }
    EXPECT_TRUE(window.finalMessage) << "Esc did not reach the window's key filter";
    // After the final message the window is already gone, so it is destroyed here only if Esc did
    // not close it.
    if (!window.finalMessage) win::DestroyWindow(window);
    dui::test::PumpPending();
}

// Uses the native entry directly, without an edit control around it: text set by the program,
// typed keys, Return and Escape are followed through the three callbacks.
TEST_F(GtkWindowTest, NativeEntryOverAControlTakesTypedTextCommitAndEscape) {
    TestWindow window(kMainSkin);
    ASSERT_TRUE(ShowOnScreen(window, "norvane-gtk-entry", 20, 20));
    std::wstring changed, committed;
    int escapes = 0;
    dui::NativeEntryCallbacks cb;
    cb.onChanged = [&](const std::wstring& t) { changed = t; };
    cb.onCommit = [&](const std::wstring& t) { committed = t; };
    cb.onEscape = [&] { ++escapes; };
    // The control only lends its rectangle; what is typed goes to the entry laid over it and is
    // seen through the callbacks.
    RECT rc = window.m_PaintManager.FindControl(L"echo")->GetPos();
    auto entry = dui::CreateNativeEntry(window, rc, cb);
    ASSERT_NE(entry, nullptr);
    // Text set by the program must not come back through onChanged. A control that sets the text
    // in answer to a change would otherwise be told of its own update.
    entry->SetText(L"沪A");
    EXPECT_TRUE(changed.empty()) << "text set by the control is not reported back";
    dui::test::PumpUntil([] { return false; }, 100);
    // The typed characters have to follow the text that is already there, so the caret must stand
    // at its end and nothing may be selected: 沪A plus 12 gives 沪A12.
    ASSERT_TRUE(RealType("norvane-gtk-entry", "12\n"));
    ASSERT_TRUE(dui::test::PumpUntil([&] { return committed == L"沪A12"; }));
    EXPECT_EQ(changed, L"沪A12");
    GdkWindow* gdk = ClientGdkWindow("norvane-gtk-entry");
    // Sends the press alone, as the callback has to fire on key down, and exactly once.
    gdk_test_simulate_key(gdk, -1, -1, GDK_KEY_Escape, GdkModifierType(0), GDK_KEY_PRESS);
    EXPECT_TRUE(dui::test::PumpUntil([&] { return escapes == 1; }));
    // Removes the entry while its parent window still exists.
    entry.reset();
    win::DestroyWindow(window);
    dui::test::PumpPending();
}

// A plain test without the display fixture, so no GTK back end is started for it. With neither
// display variable set, the choice must fall on headless for drawing and for windows alike.
TEST(DisplayChoice, HeadlessWithoutADisplay) {
    // Copied into a string, since the pointer from getenv may no longer be valid once the variable
    // is removed.
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_STREQ(dui::StartDisplayBackend(), "headless");
    EXPECT_FALSE(dui::GtkBackendActive());
    EXPECT_STREQ(dui::GetRenderBackend().Name(), "headless");
    EXPECT_STREQ(win::GetWindowBackend().Name(), "headless");
    // Puts the display back for tests that run later in the same process. If there was none, the
    // variable stays unset.
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
}

// The fixture has already started the GTK back end, so this asks for the choice a second time and
// must get the same answer.
TEST_F(GtkWindowTest, DisplayChoiceIsGtkWithADisplay) {
    EXPECT_STREQ(dui::StartDisplayBackend(), "gtk");
    EXPECT_STREQ(win::GetWindowBackend().Name(), "gtk");
}

// With no factory registered there is nothing that could make an entry. The caller gets null and
// has to cope without one.
TEST(HeadlessEntry, NoNativeEntryWithoutADisplayBackEnd) {
    dui::SetNativeEntryFactory(nullptr);
    EXPECT_EQ(dui::CreateNativeEntry(nullptr, RECT{0, 0, 10, 10}, {}), nullptr);
}

// Compares the native window's size with the work area after maximising and with the skin's 200 by
// 100 after restoring.
TEST_F(GtkWindowTest, MaximiseAndRestoreResizeTheNativeWindow) {
    TestWindow window(kDialogSkin);
    ASSERT_TRUE(ShowOnScreen(window, "norvane-gtk-max", 30, 40));
    GtkWindow* native = GTK_WINDOW(NativeWindow("norvane-gtk-max"));
    // Asks GTK for the size and not the window layer, which could already hold the new figures
    // before the native window has followed.
    auto sizeIs = [&](int w, int h) {
        int cw = 0, ch = 0;
        gtk_window_get_size(native, &cw, &ch);
        return cw == w && ch == h;
    };
    RECT work{};
    win::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    // The work area has to be wider than the 200-unit window, or maximising would not show as a
    // change.
    EXPECT_GT(work.right - work.left, 200) << "the screen size comes from the display";
    win::ShowWindow(window, SW_MAXIMIZE);
    // The native resize is not finished when ShowWindow returns, so the size is polled while the
    // loop runs.
    EXPECT_TRUE(dui::test::PumpUntil(
        [&] { return sizeIs(work.right - work.left, work.bottom - work.top); }));
    win::ShowWindow(window, SW_RESTORE);
    EXPECT_TRUE(dui::test::PumpUntil([&] { return sizeIs(200, 100); }));
    // What was drawn follows the size: the shot is the restored window.
    std::string path = std::string(SCREENSHOT_DIR) + "gtk_restored.png";
    ASSERT_TRUE(dui::test::SaveScreenshot(window.m_PaintManager, path));
    cairo_surface_t* shot = cairo_image_surface_create_from_png(path.c_str());
    EXPECT_EQ(cairo_image_surface_get_width(shot), 200);
    cairo_surface_destroy(shot);
    win::DestroyWindow(window);
    dui::test::PumpPending();
}

// ShowFileDialog does not return until the chooser is answered, so a timer set beforehand plays
// the user from inside the chooser's loop. It takes two ticks: the first picks a filter and a
// name, the next one accepts.
TEST_F(GtkWindowTest, SaveDialogIsGtksChooserWithThePagesFilters) {
    constexpr UINT_PTR kAnswer = 4;
    // An array and not a pointer to a literal, because mkdtemp writes the final name into it.
    char folderTemplate[] = "/tmp/norvane-chooser-XXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    std::string folder = folderTemplate;
    TestWindow window(kDialogSkin);
    std::vector<std::string> filterNames;
    bool answered = false;
    window.onMessage = [&](UINT m, WPARAM w, LPARAM, LRESULT*) {
        if (m != WM_TIMER || w != kAnswer) return false;

        // Runs inside the chooser's own loop: the window layer's timers go on.
        GtkWidget* chooser = nullptr;
        GList* all = gtk_window_list_toplevels();
        for (GList* l = all; l; l = l->next) {
            // The window under test is in this list too, so the type is checked. A chooser that is
            // not yet mapped is passed over and found by a later tick.
            if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data))) {
                chooser = GTK_WIDGET(l->data);
            }
        }
        // Frees the list alone; the widgets in it belong to GTK.
        g_list_free(all);
        // No chooser is up yet, or it has already closed. The tick counts as handled and the next
        // one looks again.
        if (!chooser) return true;
        if (answered) {
            // A tick after the name is in, as a user would press Save.
            gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
            return true;
        }
        // Set before the work below, so the names are collected once and the next tick goes
        // straight to the answer.
        answered = true;
        GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(chooser));
        for (GSList* f = filters; f; f = f->next) {
            filterNames.push_back(gtk_file_filter_get_name(GTK_FILE_FILTER(f->data)));
        }
        // Chooses the second filter, Excel, so that the extension of the result can be told apart
        // from the default csv.
        if (g_slist_length(filters) > 1) {
            gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser),
                                        GTK_FILE_FILTER(g_slist_nth_data(filters, 1)));
        }
        g_slist_free(filters);
        // Given without an extension: the dialog has to add it from the chosen filter.
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), "report");
        return true;
    };
    ASSERT_TRUE(window.Create(nullptr, L"norvane-gtk-save", UI_WNDSTYLE_FRAME, 0, 30, 40, 0, 0));
    window.ShowWindow(true);
    // Must be running before ShowFileDialog is called, as nothing after that call runs until the
    // chooser is closed.
    win::SetTimer(window, kAnswer, 50, nullptr);
    dui::FileDialogOptions o;
    o.save = true;
    o.owner = window;
    o.title = L"Export";
    // Pairs of a label and a pattern separated by bars, with two bars at the end. The two labels
    // must turn up as the chooser's filter names, in this order.
    o.filter = L"csv File (*.csv)|*.csv|Excel File (*.xls)|*.xls||";
    o.defaultExt = L"csv";
    o.folder = win::Utf8ToWide(folder);
    std::wstring path;
    ASSERT_TRUE(dui::ShowFileDialog(o, &path));
    // The name "report" takes .xls from the chosen filter although defaultExt is csv.
    EXPECT_EQ(path, win::Utf8ToWide(folder) + L"/report.xls");
    EXPECT_EQ(filterNames, (std::vector<std::string>{"csv File (*.csv)", "Excel File (*.xls)"}));
    // Removes only an empty folder, which is enough because the dialog returns a path and the test
    // writes no file there.
    rmdir(folder.c_str());
    win::DestroyWindow(window);
    dui::test::PumpPending();
}

// Changes the title from another thread and expects GTK to show it once the UI thread runs its
// loop.
TEST_F(GtkWindowTest, AWorkersWindowCallReachesGtkOnTheUiThread) {
    TestWindow window(kDialogSkin);
    ASSERT_TRUE(ShowOnScreen(window, "norvane-gtk-worker", 10, 10));
    // Looked up while the old title still holds, as NativeWindow searches by title and would not
    // find it after the change.
    GtkWindow* native = GTK_WINDOW(NativeWindow("norvane-gtk-worker"));
    HWND hwnd = window;
    std::thread worker([hwnd] { win::SetWindowText(hwnd, L"标题 from a worker"); });
    // The UI thread waits here without running its loop. SetWindowText must therefore return
    // without waiting for the UI thread, or the two would block each other.
    worker.join();
    EXPECT_TRUE(dui::test::PumpUntil([&] {
        return std::string(gtk_window_get_title(native)) == "标题 from a worker";
    }));
    win::DestroyWindow(window);
    dui::test::PumpPending();
}

// Works on a window that was created but never shown: its native window is already in GTK's list
// of top-level windows and can carry an opacity.
TEST_F(GtkWindowTest, OpacityReachesTheNativeWindow) {
    TestWindow window(kDialogSkin);
    ASSERT_TRUE(window.Create(nullptr, L"norvane-gtk-notice", UI_WNDSTYLE_FRAME, 0, 10, 10, 0, 0));
    dui::SetWindowOpacity(window, 128);
    GtkWidget* native = NativeWindow("norvane-gtk-notice");
    ASSERT_NE(native, nullptr);
    // The 0 to 255 scale becomes GTK's 0 to 1: 128 / 255 is about 0.502. The tolerance leaves room
    // for rounding on the way.
    EXPECT_NEAR(gtk_widget_get_opacity(native), 128 / 255.0, 0.01);
    dui::SetWindowOpacity(window, 255);
    win::DestroyWindow(window);
    dui::test::PumpPending();
    // Once the window is destroyed and the pending work is done, no native window with its title
    // may be left behind.
    EXPECT_EQ(NativeWindow("norvane-gtk-notice"), nullptr);
}

}  // namespace

namespace {

// A child window hosted by a layout control: a widget of its own inside its
// top-level window that follows the control, paints itself, and takes the
// clicks over it.
TEST_F(GtkWindowTest, HostedChildWindowIsAWidgetThatFollowsItsControl) {
    // Follows one child window through its life: attached to a control, drawn, clicked, resized,
    // hidden with its row, and destroyed while it hosts a widget.
    const std::string title = "norvane-gtk-host";
    TestWindow window(
        L"<Window size=\"300,200\"><VerticalLayout bkcolor=\"#FFFFFFFF\">"
        L"<Control height=\"40\"/><HorizontalLayout name=\"row\"><Control width=\"30\"/>"
        L"<Wnd name=\"host\"/></HorizontalLayout></VerticalLayout></Window>");
    ASSERT_TRUE(ShowOnScreen(window, title, 60, 60));
    auto* host = static_cast<dui::CWndUI*>(window.m_PaintManager.FindControl(L"host")->GetInterface(L"Wnd"));
    ASSERT_NE(host, nullptr);

    TestWindow child(L"<Window><VerticalLayout bkcolor=\"#FFD02020\"/></Window>");
    std::vector<POINT> presses;
    gtktest::RecordPresses(child, &presses);
    // Created 10 by 10 at the origin, so any other place it is found at later must have come from
    // the control it is attached to.
    ASSERT_TRUE(child.Create(window, L"child", WS_CHILD | WS_VISIBLE, 0, 0, 0, 10, 10));
    ASSERT_TRUE(host->Attach(child));
    auto* widget = static_cast<GtkWidget*>(dui::NativeWidgetOf(child));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(gtk_widget_get_toplevel(widget), NativeWindow(title));
    // True once the widget is mapped and its allocation equals the rectangle given, with right and
    // bottom turned into width and height.
    auto placedAt = [&](const RECT& rc) {
        GtkAllocation a;
        gtk_widget_get_allocation(widget, &a);
        return gtk_widget_get_mapped(widget) && a.x == rc.left && a.y == rc.top &&
               a.width == rc.right - rc.left && a.height == rc.bottom - rc.top;
    };
    // The first control takes the top 40 units and the spacer the left 30. In a window of 300 by
    // 200 that leaves 30,40 to 300,200 for the host.
    EXPECT_TRUE(dui::test::PumpUntil([&] { return placedAt(RECT{30, 40, 300, 200}); }));

    // Its own drawing shows where the control lies; the parent's around it.
    dui::test::PumpUntil([] { return false; }, 200);
    std::string path = std::string(SCREENSHOT_DIR) + "gtk_hosted_child.png";
    ASSERT_TRUE(dui::test::SaveScreenshot(window.m_PaintManager, path));
    cairo_surface_t* shot = cairo_image_surface_create_from_png(path.c_str());
    auto pixel = [&](int x, int y) {
        auto* row = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(shot) +
                                                      y * cairo_image_surface_get_stride(shot));
        return row[x] & 0xFFFFFF;
    };
    // The first point lies in the child, the second in the spacer to its left, and the third in
    // the strip above it, so both of the host's inner edges are covered.
    EXPECT_EQ(pixel(150, 120), 0xD02020u);
    EXPECT_EQ(pixel(10, 120), 0xFFFFFFu);
    EXPECT_EQ(pixel(150, 20), 0xFFFFFFu);
    cairo_surface_destroy(shot);

    // A real click over it reaches the child window, in its coordinates.
    GdkWindow* gdk = ClientGdkWindow(title);
    // Given in the parent's coordinates. The child starts at 30,40, so it must see 130 - 30 = 100
    // and 90 - 40 = 50.
    ASSERT_TRUE(gdk_test_simulate_button(gdk, 130, 90, 1, GdkModifierType(0), GDK_BUTTON_PRESS));
    gdk_test_simulate_button(gdk, 130, 90, 1, GDK_BUTTON1_MASK, GDK_BUTTON_RELEASE);
    ASSERT_TRUE(dui::test::PumpUntil([&] { return !presses.empty(); }));
    EXPECT_EQ(presses[0].x, 100);
    EXPECT_EQ(presses[0].y, 50);

    // The layout moves and sizes it; hiding an ancestor control hides it.
    window.ResizeClient(400, 260);
    // The fixed strip and spacer keep the left and top at 30,40 while the right and bottom edges
    // follow the new size.
    EXPECT_TRUE(dui::test::PumpUntil([&] { return placedAt(RECT{30, 40, 400, 260}); }));
    // Hides the row and not the host itself, so the state has to pass down from the parent layout
    // to the native widget.
    window.m_PaintManager.FindControl(L"row")->SetVisible(false);
    EXPECT_TRUE(dui::test::PumpUntil([&] { return !gtk_widget_get_visible(widget); }));
    window.m_PaintManager.FindControl(L"row")->SetVisible(true);
    EXPECT_TRUE(dui::test::PumpUntil([&] { return placedAt(RECT{30, 40, 400, 260}); }));

    // A hosted widget covers the child window and leaves with it.
    GtkWidget* hosted = gtk_drawing_area_new();
    // A new widget has a floating reference. Taking it over here keeps the widget alive when the
    // child window goes, so its parent can still be asked for afterwards.
    g_object_ref_sink(hosted);
    ASSERT_TRUE(dui::HostNativeWidget(child, hosted));
    EXPECT_EQ(gtk_widget_get_parent(hosted), widget);
    EXPECT_FALSE(dui::HostNativeWidget(window, hosted)) << "only child windows host widgets";
    // Destroyed while the widget is still inside. The child must let go of it first, and its
    // handle must no longer lead to a native widget.
    win::DestroyWindow(child);
    EXPECT_EQ(dui::NativeWidgetOf(child), nullptr);
    EXPECT_EQ(gtk_widget_get_parent(hosted), nullptr);
    // Gives back the reference taken above, now that the widget has no parent.
    g_object_unref(hosted);
    win::DestroyWindow(window);
    dui::test::PumpPending();
}

}  // namespace

namespace {

// A child window shown again at another place must not catch, for a frame,
// the clicks meant for what lies at its old place (a page's web view hidden
// at start-up lies there once the window is laid out).
TEST_F(GtkWindowTest, ChildWindowShownElsewhereLeavesItsOldPlaceToItsParent) {
    // Hides, moves and shows a child window without running the loop in between, then clicks where
    // it used to be. Both windows record their presses, so the test can tell which one received
    // the click.
    const std::string title = "norvane-gtk-reshown";
    TestWindow window(L"<Window size=\"300,200\"><VerticalLayout bkcolor=\"#FFFFFFFF\"/></Window>");
    std::vector<POINT> parentPresses, childPresses;
    gtktest::RecordPresses(window, &parentPresses);
    ASSERT_TRUE(ShowOnScreen(window, title, 60, 60));
    TestWindow child(L"<Window><VerticalLayout bkcolor=\"#FFD02020\"/></Window>");
    gtktest::RecordPresses(child, &childPresses);
    // Attached to no control, so it stays where SetWindowPos puts it and no layout moves it.
    ASSERT_TRUE(child.Create(window, L"child", WS_CHILD | WS_VISIBLE, 0, 0, 0, 120, 100));
    auto* widget = static_cast<GtkWidget*>(dui::NativeWidgetOf(child));
    ASSERT_NE(widget, nullptr);
    auto allocatedAt = [&](int x, int y) {
        GtkAllocation a;
        gtk_widget_get_allocation(widget, &a);
        return a.x == x && a.y == y && a.width == 120 && a.height == 100;
    };
    // The old place must really have been taken up on screen first, or the later move would prove
    // nothing.
    ASSERT_TRUE(dui::test::PumpUntil([&] { return gtk_widget_get_mapped(widget) && allocatedAt(0, 0); }));

    win::ShowWindow(child, SW_HIDE);
    // SWP_NOSIZE makes the two zeros ignored, so the child keeps its 120 by 100.
    win::SetWindowPos(child, nullptr, 160, 90, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    win::ShowWindow(child, SW_SHOW);
    // Checked at once and not through PumpUntil, because a run of the loop would let the next
    // frame correct the place and hide a late move.
    EXPECT_TRUE(allocatedAt(160, 90)) << "shown at its old place until the next frame";

    GdkWindow* gdk = ClientGdkWindow(title);
    // The point 30,30 lies in the old area of 0,0 to 120,100 and outside the new one of 160,90 to
    // 280,190.
    ASSERT_TRUE(gdk_test_simulate_button(gdk, 30, 30, 1, GdkModifierType(0), GDK_BUTTON_PRESS));
    gdk_test_simulate_button(gdk, 30, 30, 1, GDK_BUTTON1_MASK, GDK_BUTTON_RELEASE);
    // Waits for a press in either window, so that a click caught by the child shows as a failed
    // check below and not as a timeout.
    ASSERT_TRUE(dui::test::PumpUntil([&] { return !parentPresses.empty() || !childPresses.empty(); }));
    EXPECT_TRUE(childPresses.empty());
    ASSERT_EQ(parentPresses.size(), 1u);
    EXPECT_EQ(parentPresses[0].x, 30);
    EXPECT_EQ(parentPresses[0].y, 30);
    win::DestroyWindow(child);
    win::DestroyWindow(window);
    dui::test::PumpPending();
}

}  // namespace

namespace {

// Presses a key (with modifiers) in the window through the X server.
void RealKey(const std::string& title, guint key, GdkModifierType mods = GdkModifierType(0)) {
    // The window has to be mapped, as its GdkWindow is passed on unchecked. Neither result is
    // looked at: callers wait for the effect of the key.
    GdkWindow* gdk = ClientGdkWindow(title);
    gdk_test_simulate_key(gdk, -1, -1, key, mods, GDK_KEY_PRESS);
    gdk_test_simulate_key(gdk, -1, -1, key, mods, GDK_KEY_RELEASE);
}

// The native entry that has the keyboard focus, or null if the focus is nowhere or on another kind
// of widget. A window with this title must exist.
GtkEntry* FocusedEntry(const std::string& title) {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(NativeWindow(title)));
    return focus && GTK_IS_ENTRY(focus) ? GTK_ENTRY(focus) : nullptr;
}

// Edits and date pickers type into a native entry laid over them while they
// have the focus; what is typed comes back with the headless notifications.
TEST_F(GtkWindowTest, EditsAndDatePickersTypeIntoANativeEntry) {
    // Visits a password edit, a number edit and a date picker in turn. Each step waits until a
    // native entry has the focus before typing, since keys sent earlier could be lost.
    const std::string title = "norvane-gtk-typing";
    TestWindow window(
        L"<Window size=\"320,140\"><VerticalLayout bkcolor=\"#FFF4F6F8\" inset=\"10,10,10,10\""
        L" childpadding=\"8\">"
        L"<Edit name=\"pwd\" height=\"26\" password=\"true\" bordersize=\"1\" bordercolor=\"#FF9AA4AE\"/>"
        L"<Edit name=\"num\" height=\"26\" numberonly=\"true\" maxchar=\"4\" bordersize=\"1\""
        L" bordercolor=\"#FF9AA4AE\"/>"
        L"<DateTime name=\"day\" height=\"26\" bkcolor=\"#FFFFFFFF\" bordersize=\"1\""
        L" bordercolor=\"#FF9AA4AE\"/></VerticalLayout></Window>");
    auto& pm = window.m_PaintManager;
    NotifyRecorder rec(pm);
    ASSERT_TRUE(ShowOnScreen(window, title, 80, 80));

    // A password: the entry hides it; Return notifies "return".
    ASSERT_TRUE(RealClick(pm, title, L"pwd"));
    ASSERT_TRUE(dui::test::PumpUntil([&] { return FocusedEntry(title) != nullptr; }));
    // GTK shows placeholder characters while visibility is off; the control's own text, checked
    // below, still holds what was typed.
    EXPECT_FALSE(gtk_entry_get_visibility(FocusedEntry(title)));
    ASSERT_TRUE(RealType(title, "s3cret\n"));
    EXPECT_TRUE(dui::test::PumpUntil([&] { return Has(rec, L"return pwd"); }));
    EXPECT_EQ(pm.FindControl(L"pwd")->GetText(), L"s3cret");
    EXPECT_TRUE(Has(rec, L"textchanged pwd"));

    // Tab goes to the next control: the edit loses the focus and its entry.
    RealKey(title, GDK_KEY_Tab);
    // The notification shows that the password edit let go; the manager's focus then has to be on
    // the next edit, which the skin puts right after it.
    ASSERT_TRUE(dui::test::PumpUntil([&] { return Has(rec, L"killfocus pwd"); }));
    EXPECT_EQ(pm.GetFocus(), pm.FindControl(L"num"));

    // Number only and four characters at most.
    ASSERT_TRUE(dui::test::PumpUntil([&] { return FocusedEntry(title) != nullptr; }));
    // The letters are dropped, which leaves 12345, and the limit of four characters cuts that to
    // 1234.
    ASSERT_TRUE(RealType(title, "a1b2c3d4e5"));
    EXPECT_TRUE(dui::test::PumpUntil([&] { return pm.FindControl(L"num")->GetText() == L"1234"; }))
        << win::WideToUtf8(pm.FindControl(L"num")->GetText());

    // The date picker's text is edited whole; Return parses it.
    auto* day = static_cast<dui::CDateTimeUI*>(pm.FindControl(L"day")->GetInterface(L"DateTime"));
    ASSERT_TRUE(RealClick(pm, title, L"day"));
    // Having an entry in focus is not enough here, as the number edit's entry may still be there.
    // Comparing the text makes sure it is the date picker's.
    ASSERT_TRUE(dui::test::PumpUntil([&] {
        GtkEntry* e = FocusedEntry(title);
        return e && win::Utf8ToWide(gtk_entry_get_text(e)) == day->GetText();
    }));
    // Forgets the earlier notifications, so that the check for a missing textchanged counts from
    // here.
    rec.Clear();
    // Selects the whole text, so that what is typed replaces the date and is not added to it.
    RealKey(title, GDK_KEY_a, GDK_CONTROL_MASK);
    ASSERT_TRUE(RealType(title, "2027-02-30\n"));  // no such day: the picker keeps its time
    // Something that must not happen cannot be waited for, so the loop runs for a fixed 100 ms
    // before the check.
    dui::test::PumpUntil([] { return false; }, 100);
    EXPECT_FALSE(Has(rec, L"textchanged day"));
    // After the refused date the entry shows the picker's unchanged text again and still has the
    // focus, so the next attempt can start from it.
    EXPECT_EQ(win::Utf8ToWide(gtk_entry_get_text(FocusedEntry(title))), day->GetText());
    RealKey(title, GDK_KEY_a, GDK_CONTROL_MASK);
    ASSERT_TRUE(RealType(title, "2027-01-31\n"));
    // Waits for the notification before the time is read, as the picker takes over the date only
    // when it handles Return.
    ASSERT_TRUE(dui::test::PumpUntil([&] { return Has(rec, L"textchanged day"); }));
    EXPECT_EQ(day->GetTime().wYear, 2027);
    EXPECT_EQ(day->GetTime().wMonth, 1);
    EXPECT_EQ(day->GetTime().wDay, 31);
    EXPECT_EQ(day->GetText(), L"2027-01-31");

    // Lets the last changes be painted before the picture is written; its content is not compared
    // here.
    dui::test::PumpUntil([] { return false; }, 100);
    ASSERT_TRUE(dui::test::SaveScreenshot(pm, std::string(SCREENSHOT_DIR) + "gtk_typing.png"));
    win::DestroyWindow(window);
    dui::test::PumpPending();
}

}  // namespace
