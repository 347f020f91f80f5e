// A skinned window built from the skin folder and from the skin archive:
// layout positions, input routing, notifications, tabs, focus and keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "TestWindow.h"
#include "dui/test/DuiTest.h"
#include "win/CodePage.h"
#include "win/Path.h"
#include "win/Window.h"

namespace {

using dui::test::NotifyRecorder;
using testwin::TestWindow;

// Puts a real skinned window through layout, mouse, keyboard, notifications and painting, once
// with the skin read from a folder and once from an archive, with the same expectations. The
// fixture sets the skin source, builds TestMain.xml, attaches a recorder and pumps until the first
// paint, because positions are valid only after that. Input helpers then act on named controls,
// and the recorder's "type name" strings show what was notified and in which order. The
// SkinBuilder tests at the end work without the fixture and set the skin source they need
// themselves, as it is shared by the whole process.
std::wstring SkinFolder() { return win::Utf8ToWide(SKIN_FOLDER); }

// A missing control gives -1 on all sides, which matches no expected rectangle, so the check fails
// with a readable text instead of a null access.
RECT Pos(dui::CPaintManagerUI& pm, LPCTSTR name) {
    dui::CControlUI* c = pm.FindControl(name);
    return c ? c->GetPos() : RECT{-1, -1, -1, -1};
}

::testing::AssertionResult RectIs(const RECT& r, LONG l, LONG t, LONG rr, LONG b) {
    if (r.left == l && r.top == t && r.right == rr && r.bottom == b) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << r.left << "," << r.top << "," << r.right << ","
                                         << r.bottom << ") != (" << l << "," << t << "," << rr
                                         << "," << b << ")";
}

// Only the notifications a handler acts on (no focus or hover noise).
std::vector<std::wstring> Actions(const NotifyRecorder& rec) {
    std::vector<std::wstring> out;
    for (const auto& e : rec.Events()) {
        // rfind from position 0 is a test for a prefix: "setfocus chk_one" is dropped, "click
        // chk_one" kept.
        if (e.rfind(L"setfocus", 0) == 0 || e.rfind(L"killfocus", 0) == 0) continue;
        out.push_back(e);
    }
    return out;
}

// The parameter picks the skin source: true for the archive, false for the folder.
class SkinWindowTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        win::SetScreen({0, 0, 1280, 800}, {0, 0, 1280, 760});
        if (GetParam()) {
            dui::CPaintManagerUI::SetResourcePath(win::Utf8ToWide(SKIN_ARCHIVE_DIR).c_str());
            dui::CPaintManagerUI::SetResourceZip(L"Skin.tb");
        } else {
            dui::CPaintManagerUI::SetResourcePath(SkinFolder().c_str());
            dui::CPaintManagerUI::SetResourceZip(L"");
        }
        window = std::make_unique<TestWindow>(L"TestMain.xml");
        window->onNotify = [this](dui::TNotifyUI& msg) {
            // The side options switch the pages, as a real window does.
            if (msg.sType == DUI_MSGTYPE_SELECTCHANGED) {
                // GetInterface returns a pointer of the type named in its argument, so the name
                // and the cast have to agree.
                auto* tabs = static_cast<dui::CTabLayoutUI*>(
                    pm().FindControl(L"pages")->GetInterface(L"TabLayout"));
                if (msg.pSender->GetName() == L"opt_a") tabs->SelectItem(0);
                if (msg.pSender->GetName() == L"opt_b") tabs->SelectItem(1);
                if (msg.pSender->GetName() == L"opt_c") tabs->SelectItem(2);
            }
        };
        // The size of 10 by 10 gives way to the skin's 400 by 300.
        ASSERT_TRUE(window->Create(nullptr, L"test", UI_WNDSTYLE_FRAME, 0, 100, 100, 10, 10));
        // Has to follow Create: the window is then the first notifier and the recorder comes after
        // it, an order that the expected lists depend on.
        recorder = std::make_unique<NotifyRecorder>(pm());
        ASSERT_TRUE(dui::test::PumpUntil([&] { return window->windowInit; }));
    }
    void TearDown() override {
        // The recorder goes before the window whose manager it listens to; the window object is
        // freed after the pump, so queued messages still find it.
        recorder.reset();
        if (window && win::IsWindow(*window)) win::DestroyWindow(*window);
        dui::test::PumpPending();
        window.reset();
        dui::CPaintManagerUI::SetResourceZip(L"");
    }
    dui::CPaintManagerUI& pm() { return window->m_PaintManager; }

    std::unique_ptr<TestWindow> window;
    std::unique_ptr<NotifyRecorder> recorder;
};

TEST_P(SkinWindowTest, LayoutFollowsFixedSizesPaddingInsetsAndSpacing) {
    RECT rc;
    win::GetClientRect(*window, &rc);
    EXPECT_TRUE(RectIs(rc, 0, 0, 400, 300)) << "the skin's size";
    EXPECT_TRUE(RectIs(Pos(pm(), L"caption"), 0, 0, 400, 30));
    EXPECT_TRUE(RectIs(Pos(pm(), L"title"), 8, 0, 370, 22)) << "font 1 line + 4";
    EXPECT_TRUE(RectIs(Pos(pm(), L"btn_close"), 370, 2, 396, 26)) << "default height, padding";
    // The height of 300 less 30 for the caption and 40 for the footer leaves 230, so the body runs
    // from 30 to 260.
    EXPECT_TRUE(RectIs(Pos(pm(), L"body"), 0, 30, 400, 260)) << "takes what is left";
    EXPECT_TRUE(RectIs(Pos(pm(), L"side"), 10, 40, 110, 250));
    // An inset of 10 puts the first option at 40; the options are 30 high with a gap of 4, so the
    // next start at 74 and 108, and the filler takes 142 to 250.
    EXPECT_TRUE(RectIs(Pos(pm(), L"opt_a"), 10, 40, 110, 70));
    EXPECT_TRUE(RectIs(Pos(pm(), L"opt_b"), 10, 74, 110, 104));
    EXPECT_TRUE(RectIs(Pos(pm(), L"opt_c"), 10, 108, 110, 138));
    EXPECT_TRUE(RectIs(Pos(pm(), L"side_fill"), 10, 142, 110, 250));
    EXPECT_TRUE(RectIs(Pos(pm(), L"pages"), 116, 40, 390, 250));
    // The pages start 6 beyond the side, at 116. A padding of 5 on either side narrows the button
    // to 121 to 385; a gap of 5 below its end at 64 puts the first check box at 69.
    EXPECT_TRUE(RectIs(Pos(pm(), L"btn_ok"), 121, 40, 385, 64));
    EXPECT_TRUE(RectIs(Pos(pm(), L"chk_one"), 116, 69, 390, 89));
    EXPECT_TRUE(RectIs(Pos(pm(), L"chk_two"), 116, 94, 390, 114));
    EXPECT_TRUE(RectIs(Pos(pm(), L"echo"), 116, 119, 390, 139));
    EXPECT_TRUE(RectIs(Pos(pm(), L"footer_fill"), 0, 268, 210, 292));
    // Counted from the right: 400 less an inset of 10, a button of 80, a gap of 10 and another 80
    // give 220 as the left edge here.
    EXPECT_TRUE(RectIs(Pos(pm(), L"btn_apply"), 220, 268, 300, 292));
    EXPECT_TRUE(RectIs(Pos(pm(), L"btn_cancel"), 310, 268, 390, 292));
    EXPECT_TRUE(RectIs(Pos(pm(), L"badge"), 5, 265, 25, 285)) << "float: relative to parent";
    EXPECT_FALSE(pm().FindControl(L"page_b")->IsVisible());
    EXPECT_EQ(pm().GetRoundCorner().cx, 4);
    RECT rgn;
    SIZE ellipse;
    ASSERT_TRUE(win::GetWindowRoundRegion(*window, &rgn, &ellipse));
    EXPECT_EQ(ellipse.cx, 4);
    EXPECT_TRUE(RectIs(rgn, 0, 0, 401, 301));

    std::wstring dump = dui::test::DumpTree(pm());
    // The line break is part of the match, so the button has no flag such as selected or hidden
    // behind its rectangle.
    EXPECT_NE(dump.find(L"    ButtonUI name=\"btn_ok\" text=\"OK\" (121,40,385,64)\n"), std::wstring::npos)
        << win::WideToUtf8(dump);
    EXPECT_NE(dump.find(L"CheckBoxUI name=\"chk_two\" text=\"Two\" (116,94,390,114) selected"),
              std::wstring::npos);
    EXPECT_NE(dump.find(L"VerticalLayoutUI name=\"page_b\" (0,0,0,0) hidden"), std::wstring::npos);
}

TEST_P(SkinWindowTest, ClicksOptionsAndTabsNotifyInOrder) {
    recorder->Clear();
    ASSERT_TRUE(dui::test::Click(pm(), L"opt_b"));
    dui::test::PumpPending();
    // The window, the first notifier, switches the tab while handling
    // "selectchanged"; this recorder comes after it and sees the nested one first.
    std::vector<std::wstring> expected{L"click opt_b", L"tabselect pages", L"selectchanged opt_b"};
    EXPECT_EQ(Actions(*recorder), expected);
    auto* optA = static_cast<dui::COptionUI*>(pm().FindControl(L"opt_a")->GetInterface(L"Option"));
    EXPECT_FALSE(optA->IsSelected()) << "one option of a group at a time";
    EXPECT_TRUE(pm().FindControl(L"page_b")->IsVisible());
    EXPECT_FALSE(pm().FindControl(L"page_a")->IsVisible());
    EXPECT_TRUE(RectIs(Pos(pm(), L"lbl_b"), 116, 40, 390, 58));
    // Click answers false for a control that is hidden, unlike a disabled one, for which it
    // answers true although no click is notified.
    EXPECT_FALSE(dui::test::Click(pm(), L"btn_ok")) << "hidden with its page";

    recorder->Clear();
    ASSERT_TRUE(dui::test::Click(pm(), L"opt_b"));
    std::vector<std::wstring> again{L"click opt_b"};
    EXPECT_EQ(Actions(*recorder), again) << "a selected option of a group stays selected";

    ASSERT_TRUE(dui::test::Select(pm(), L"opt_c"));
    dui::test::PumpPending();
    EXPECT_TRUE(pm().FindControl(L"page_c")->IsVisible());
    // The text control wraps in the tab's width: 24 characters of 6 pixels in 274.
    EXPECT_TRUE(RectIs(Pos(pm(), L"txt_c"), 116, 40, 260, 54));
}

TEST_P(SkinWindowTest, CheckBoxesButtonsAndDisabledControls) {
    auto* one = static_cast<dui::CCheckBoxUI*>(pm().FindControl(L"chk_one")->GetInterface(L"CheckBox"));
    auto* two = static_cast<dui::CCheckBoxUI*>(pm().FindControl(L"chk_two")->GetInterface(L"CheckBox"));
    recorder->Clear();
    ASSERT_TRUE(dui::test::Click(pm(), L"chk_one"));
    ASSERT_TRUE(dui::test::Click(pm(), L"chk_two"));
    ASSERT_TRUE(dui::test::Click(pm(), L"btn_cancel"));  // disabled: no click
    ASSERT_TRUE(dui::test::Click(pm(), L"btn_ok"));
    std::vector<std::wstring> expected{L"click chk_one", L"selectchanged chk_one", L"click chk_two",
                                       L"selectchanged chk_two", L"click btn_ok"};
    EXPECT_EQ(Actions(*recorder), expected);
    // The clicks toggle: chk_one goes on, and chk_two, selected by the skin, goes off.
    EXPECT_TRUE(one->GetCheck());
    EXPECT_FALSE(two->GetCheck());

    // A press that leaves the button before the release does not click.
    recorder->Clear();
    RECT ok = Pos(pm(), L"btn_ok");
    // In client coordinates these are (126, 45) on btn_ok and (126, 104), which falls on chk_two;
    // the release there must click neither of them.
    POINT inside{ok.left + 5, ok.top + 5}, outside{ok.left + 5, ok.bottom + 40};
    win::ClientToScreen(*window, &inside);
    win::ClientToScreen(*window, &outside);
    win::InjectMouse(win::MouseAction::kDown, win::MouseButton::kLeft, inside);
    win::InjectMouse(win::MouseAction::kMove, win::MouseButton::kNone, outside);
    win::InjectMouse(win::MouseAction::kUp, win::MouseButton::kLeft, outside);
    dui::test::PumpPending();
    EXPECT_TRUE(Actions(*recorder).empty());

    // Double click: two clicks, as the button sees two presses.
    ASSERT_TRUE(dui::test::DoubleClick(pm(), L"btn_ok"));
    std::vector<std::wstring> twice{L"click btn_ok", L"click btn_ok"};
    EXPECT_EQ(Actions(*recorder), twice);
}

TEST_P(SkinWindowTest, TypingGoesToTheFocusedControlAndRightClickAsksForAMenu) {
    ASSERT_TRUE(dui::test::Click(pm(), L"echo"));
    EXPECT_EQ(pm().GetFocus(), pm().FindControl(L"echo"));
    recorder->Clear();
    ASSERT_TRUE(dui::test::Type(pm(), L"ab\n"));
    // One change for each letter; the line break becomes "return" and adds nothing to the text.
    std::vector<std::wstring> typed{L"textchanged echo", L"textchanged echo", L"return echo"};
    EXPECT_EQ(Actions(*recorder), typed);
    EXPECT_EQ(pm().FindControl(L"echo")->GetText(), L"ab");

    // Space on a focused button clicks it; Tab moves the focus on.
    ASSERT_TRUE(dui::test::Click(pm(), L"btn_ok"));
    recorder->Clear();
    ASSERT_TRUE(dui::test::Type(pm(), L" "));
    ASSERT_TRUE(dui::test::Type(pm(), L"\t"));
    EXPECT_EQ(Actions(*recorder), std::vector<std::wstring>{L"click btn_ok"});
    EXPECT_EQ(pm().GetFocus(), pm().FindControl(L"chk_one"));
    EXPECT_EQ(recorder->Events().back(), L"setfocus chk_one");

    recorder->Clear();
    ASSERT_TRUE(dui::test::RightClick(pm(), L"btn_apply"));
    ASSERT_TRUE(dui::test::RightClick(pm(), L"btn_ok"));  // no menu there
    EXPECT_EQ(Actions(*recorder), std::vector<std::wstring>{L"menu btn_apply"});
}

TEST_P(SkinWindowTest, CaptionDragsTheWindowExceptOverButtons) {
    RECT before;
    win::GetWindowRect(*window, &before);
    // WM_NCHITTEST takes screen coordinates, so the point, passed by value, is converted before it
    // is packed.
    auto hit = [&](POINT client) {
        win::ClientToScreen(*window, &client);
        return win::SendMessage(*window, WM_NCHITTEST, 0, MAKELPARAM(client.x, client.y));
    };
    // HTCAPTION makes the system treat a press as a drag of the window; the close button has to
    // answer HTCLIENT to receive its click.
    EXPECT_EQ(hit({100, 10}), HTCAPTION) << "over the title label";
    EXPECT_EQ(hit({380, 10}), HTCLIENT) << "over the close button";
    EXPECT_EQ(hit({100, 100}), HTCLIENT) << "below the caption";

    // The same caption spot as probed above. The window has to follow the pointer by the same 50
    // and 20.
    POINT start{before.left + 100, before.top + 10};
    win::InjectMouse(win::MouseAction::kDown, win::MouseButton::kLeft, start);
    win::InjectMouse(win::MouseAction::kMove, win::MouseButton::kNone, {start.x + 50, start.y + 20});
    win::InjectMouse(win::MouseAction::kUp, win::MouseButton::kLeft, {start.x + 50, start.y + 20});
    dui::test::PumpPending();
    RECT after;
    win::GetWindowRect(*window, &after);
    EXPECT_EQ(after.left, before.left + 50);
    EXPECT_EQ(after.top, before.top + 20);

    recorder->Clear();
    ASSERT_TRUE(dui::test::Click(pm(), L"btn_close"));
    win::GetWindowRect(*window, &before);
    EXPECT_EQ(before.left, after.left) << "a press on a caption button does not drag";
    EXPECT_EQ(Actions(*recorder), std::vector<std::wstring>{L"click btn_close"});
}

TEST_P(SkinWindowTest, AsyncNotificationsArriveAfterTheCurrentMessage) {
    recorder->Clear();
    dui::CControlUI* ok = pm().FindControl(L"btn_ok");
    // The last argument queues the notification; with false it is delivered before SendNotify
    // returns, so "now" overtakes "later".
    pm().SendNotify(ok, L"later", 0, 0, true);
    pm().SendNotify(ok, L"now", 0, 0, false);
    EXPECT_EQ(recorder->Events(), std::vector<std::wstring>{L"now btn_ok"});
    dui::test::PumpPending();
    std::vector<std::wstring> both{L"now btn_ok", L"later btn_ok"};
    EXPECT_EQ(recorder->Events(), both);

    // A control removed while its notification is queued is not reached.
    recorder->Clear();
    pm().SendNotify(pm().FindControl(L"lbl_b"), L"gone", 0, 0, true);
    auto* page = static_cast<dui::CContainerUI*>(pm().FindControl(L"page_b")->GetInterface(L"Container"));
    // Takes out lbl_b, the first child of page_b, while its notification waits. The entry expected
    // is "gone " with nothing behind the blank: it arrives without a sender's name instead of
    // through a dead pointer.
    page->RemoveAt(0);
    dui::test::PumpPending();
    EXPECT_EQ(recorder->Events(), std::vector<std::wstring>{L"gone "});
    EXPECT_EQ(pm().FindControl(L"lbl_b"), nullptr);
}

TEST_P(SkinWindowTest, ButtonsPaintTheImageOfTheirState) {
    dui::test::RecordingRenderBackend recording;
    // Drawing calls become lines of text from here on, so the checks compare rectangles, colours
    // and image names and need no pixels.
    dui::SetRenderBackend(&recording);
    auto has = [](const std::vector<std::wstring>& lines, const std::wstring& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    pm().Invalidate();
    dui::test::PumpPending();
    auto lines = recording.Take();
    EXPECT_TRUE(has(lines, L"fill (0,0,400,300) #FFF0F0F0"));
    EXPECT_TRUE(has(lines, L"image (370,2,396,26) UI\\close.png"));
    EXPECT_TRUE(has(lines, L"text (121,40,385,64) #FF000000 OK"));
    EXPECT_TRUE(has(lines, L"text (310,268,390,292) #FFA7A6AA Cancel")) << "disabled colour";

    ASSERT_TRUE(dui::test::MoveTo(pm(), L"btn_close"));
    lines = recording.Take();
    EXPECT_TRUE(has(lines, L"image (370,2,396,26) file='UI\\close.png' source='26,0,52,26'"))
        << "hot image under the mouse";
    // Leaving the window ends the hot state.
    win::InjectMouse(win::MouseAction::kMove, win::MouseButton::kNone, {1200, 700});
    dui::test::PumpPending();
    auto* close = static_cast<dui::CButtonUI*>(pm().FindControl(L"btn_close")->GetInterface(L"Button"));
    EXPECT_EQ(close->GetButtonState() & dui::UISTATE_HOT, 0u);
    // The backend is a local of this test and TearDown still pumps messages, so it is withdrawn
    // before the test ends.
    dui::SetRenderBackend(nullptr);
}

// Runs the suite for both sources; the names make a failure read Folder or Archive instead of 0 or
// 1.
INSTANTIATE_TEST_SUITE_P(FolderAndArchive, SkinWindowTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Archive" : "Folder"; });

TEST(SkinBuilder, ReportsMissingAndMalformedLayouts) {
    dui::CPaintManagerUI::SetResourcePath(SkinFolder().c_str());
    dui::CPaintManagerUI::SetResourceZip(L"");
    dui::CDialogBuilder builder;
    EXPECT_EQ(builder.Create(L"NoSuchFile.xml"), nullptr);
    EXPECT_NE(builder.GetLastErrorMessage().find("NoSuchFile.xml"), std::string::npos);
    // Text that holds markup is parsed as the layout itself and not taken as a file name; this one
    // fails because VerticalLayout is not closed.
    EXPECT_EQ(builder.Create(L"<Window><VerticalLayout></Window>"), nullptr);
    EXPECT_NE(builder.GetLastErrorMessage().find("XML"), std::string::npos);
    EXPECT_EQ(builder.Create(L"<Window><Include source=\"Loop.xml\"/></Window>"), nullptr);

    // Unknown elements are skipped; names of built-in classes ignore case.
    dui::CControlUI* root = builder.Create(
        L"<Window><verticallayout name=\"v\"><Gadget><Button name=\"lost\"/></Gadget>"
        L"<BUTTON name=\"b\"/></verticallayout></Window>");
    ASSERT_NE(root, nullptr);
    auto* box = static_cast<dui::IContainerUI*>(root->GetInterface(L"IContainer"));
    // An unknown element takes its children with it: "lost" is not built, which leaves b alone.
    ASSERT_EQ(box->GetCount(), 1);
    EXPECT_EQ(box->GetItemAt(0)->GetName(), L"b");
    // No manager was given, so the tree belongs to the caller, who deletes it.
    delete root;

    // Without a parent the first control is the result; nothing would hold
    // the others, so they are not built (no control is lost in memory).
    root = builder.Create(L"<Window><Button name=\"first\"/><Option name=\"second\" group=\"g\"/>"
                          L"<Include source=\"&lt;Window&gt;&lt;Button/&gt;&lt;/Window&gt;\" count=\"3\"/></Window>");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetName(), L"first");
    delete root;

    dui::CPaintManagerUI::SetResourceZip(L"Missing.tb");
    // TestMain.xml does exist in the folder; a named archive that is missing is an error and the
    // folder does not step in.
    EXPECT_EQ(builder.Create(L"TestMain.xml"), nullptr);
    EXPECT_NE(builder.GetLastErrorMessage().find("Missing.tb"), std::string::npos);
    dui::CPaintManagerUI::SetResourceZip(L"");
}

TEST(SkinBuilder, ArchiveBesideTheProgramsServesTheSkinFolderPath) {
    // Start-up names "<program folder>SKin\\" and "Skin.tb": the archive lies
    // beside the programs, not in that folder.
    win::SetProgramFolder(win::Utf8ToWide(SKIN_ARCHIVE_DIR));
    // GetInstancePath answers with the program folder, so SetProgramFolder has to come first.
    dui::CPaintManagerUI::SetResourcePath((dui::CPaintManagerUI::GetInstancePath() + L"SKin\\").c_str());
    dui::CPaintManagerUI::SetResourceZip(L"Skin.tb");
    std::string bytes;
    EXPECT_TRUE(dui::CPaintManagerUI::LoadSkinFile(L"ui\\CLOSE.png", &bytes)) << "names ignore case";
    // Byte 0 of a PNG file is 0x89, and the letters follow it.
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    dui::CDialogBuilder builder;
    dui::CControlUI* root = builder.Create(L"Dialog.xml");
    ASSERT_NE(root, nullptr) << builder.GetLastErrorMessage();
    delete root;
    dui::CPaintManagerUI::SetResourceZip(L"");
    win::SetProgramFolder(L"");
}

TEST(SkinBuilder, MessageFiltersSeeMessagesFirst) {
    struct Filter : dui::IMessageFilterUI {
        int seen = 0;
        LRESULT MessageHandler(UINT msg, WPARAM, LPARAM, bool& handled) override {
            if (msg != WM_USER + 7) return 0;
            ++seen;
            // Ends the handling here, and 77 becomes the result of SendMessage.
            handled = true;
            return 77;
        }
    } filter;
    TestWindow w(L"<Window size=\"100,50\"><VerticalLayout/></Window>");
    ASSERT_TRUE(w.Create(nullptr, L"w", UI_WNDSTYLE_FRAME, 0));
    w.m_PaintManager.AddMessageFilter(&filter);
    EXPECT_EQ(win::SendMessage(w, WM_USER + 7, 0, 0), 77);
    // The filter is a local object, so the manager has to let go of it; the same message then gets
    // the default 0 and seen stays at 1.
    w.m_PaintManager.RemoveMessageFilter(&filter);
    EXPECT_EQ(win::SendMessage(w, WM_USER + 7, 0, 0), 0);
    EXPECT_EQ(filter.seen, 1);
    win::DestroyWindow(w);
}

TEST(SkinBuilder, BuildsWithoutAManagerAndAttachesLater) {
    dui::CDialogBuilder builder;
    // Built with no manager, the page is a loose tree; lookup by name and the group g work once it
    // is added below.
    dui::CControlUI* page = builder.Create(
        L"<Window><HorizontalLayout name=\"page\"><Option name=\"x\" group=\"g\" selected=\"true\"/>"
        L"<Option name=\"y\" group=\"g\"/></HorizontalLayout></Window>");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetManager(), nullptr);

    TestWindow host(L"<Window size=\"300,100\"><VerticalLayout name=\"host\"/></Window>");
    ASSERT_TRUE(host.Create(nullptr, L"host", UI_WNDSTYLE_FRAME, 0));
    ASSERT_TRUE(dui::test::PumpUntil([&] { return host.windowInit; }));
    auto* box = static_cast<dui::CContainerUI*>(host.m_PaintManager.FindControl(L"host")->GetInterface(L"Container"));
    // The host owns the page from here, so there is no delete, and the page's children come under
    // its manager too: y can then be found by name.
    box->Add(page);
    EXPECT_EQ(page->GetManager(), &host.m_PaintManager);
    EXPECT_NE(host.m_PaintManager.FindControl(L"y"), nullptr);
    ASSERT_TRUE(dui::test::Click(host.m_PaintManager, L"y"));
    auto* x = static_cast<dui::COptionUI*>(host.m_PaintManager.FindControl(L"x")->GetInterface(L"Option"));
    EXPECT_FALSE(x->IsSelected()) << "the group works once attached";
    win::DestroyWindow(host);
    dui::test::PumpPending();
}

}  // namespace
