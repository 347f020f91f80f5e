// The close-video prompt in the running main window: with idle closing on,
// panes opened from the device tree are asked about once their video has
// been open longer than the idle time, and closed when the prompt gets no OK
// by the next check. The program's clock is a manual one, moved by the test.
#include <gtest/gtest.h>

#include <algorithm>

#include "PreviewFixture.h"
#include "mainwnd/preview/LoopViewDlg.h"
#include "mainwnd/TreeIcons.h"
#include "shell/ui/MessageDialog.h"

namespace {

bool PaneLive(const std::wstring& text) { return text.rfind(L"PLAYSOURCE:1&", 0) == 0; }

class CloseVideoPromptTest : public PreviewClockTest {
protected:
    // The panes were opened a second before the worker starts.
    void InstallClock() {
        win::SetClock(&Clock());
        Clock().Advance(1000);
    }
    void SetIdleClose(int on, int minutes) {
        LocalSettingsRecord r = main->NativeConfig();
        r.CheckShutdownView = on;
        r.ShutdownView = minutes;
        main->SetNativeConfig(r);
        dui::test::PumpPending();
    }
    // Moves the clock in steps of the worker's check and lets each check run.
    void Advance(int seconds) {
        for (int s = 0; s < seconds; s += 10) {
            Clock().Advance(10000);
            PumpRealUntil([] { return false; }, 150);
        }
    }

    // The prompts on screen, by the pane number their text shows.
    std::map<int, kvui::CMessageDialog*> Prompts() {
        std::vector<HWND> boxes;
        win::EnumWindows(
            [](HWND h, LPARAM p) -> BOOL {
                if (win::GetClassName(h) == L"UIMessageDialog" && win::IsWindowVisible(h))
                    reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&boxes));
        std::map<int, kvui::CMessageDialog*> out;
        const std::wstring head = GetLangText(L"MainFrm_MessageWindow") + L"[";
        const std::wstring tail = L"]:" + GetLangText(L"MainFrm_MessageShutdownView");
        for (HWND h : boxes) {
            auto* box = dynamic_cast<kvui::CMessageDialog*>(
                reinterpret_cast<dui::CWindowWnd*>(win::GetWindowLongPtr(h, GWLP_USERDATA)));
            if (!box) continue;
            const std::wstring text = box->m_pm.FindControl(L"text")->GetText();
            EXPECT_EQ(text.rfind(head, 0), 0u);
            EXPECT_NE(text.find(tail), std::wstring::npos);
            out[std::stoi(text.substr(head.size()))] = box;
        }
        return out;
    }
    std::size_t PromptCount() { return Prompts().size(); }
    // The prompts open at one place: the pressed one comes to the top first.
    bool Press(kvui::CMessageDialog* box, const wchar_t* button) {
        win::SetWindowPos(box->GetHWND(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        return dui::test::Click(box->m_pm, button);
    }
};

}  // namespace

TEST_F(CloseVideoPromptTest, UnansweredPanesCloseAndOkStartsANewPeriod) {
    LoginAndOpenTree();
    TreeListNode* first = ChannelNode(L"Bus-101", 0);
    TreeListNode* second = ChannelNode(L"Bus-101", 1);
    OpenByDoubleClick(L"Bus-101", 0, 0);
    OpenByDoubleClick(L"Bus-101", 1, 1);
    InstallClock();
    SetIdleClose(1, 1);

    // Two panes opened together: two prompts, numbered from 1, at the first
    // check past the minute.
    Advance(50);
    EXPECT_EQ(PromptCount(), 0u);
    Advance(10);
    ASSERT_TRUE(PumpRealUntil([&] { return PromptCount() == 2; }));
    auto prompts = Prompts();
    ASSERT_EQ(prompts.count(1) + prompts.count(2), 2u);
    EXPECT_EQ(Page()->IdlePanes()[0].second, true);

    // OK keeps the second pane; the first, unanswered, closes at the next check.
    ASSERT_TRUE(Press(prompts[2], L"MessageBox_OK"));
    ASSERT_TRUE(PumpRealUntil([&] { return PromptCount() == 1; }));
    EXPECT_EQ(Page()->IdlePanes()[1], std::make_pair(static_cast<DWORD>(win::GetTickCount()), false));
    Advance(10);
    ASSERT_TRUE(PumpRealUntil([&] { return PromptCount() == 0 && !PaneLive(PaneText(0)); }));
    EXPECT_FALSE(first->videoOpen);
    EXPECT_EQ(Icon(first), MAINFRM_ICON_CHANNEL_CLOSE);
    EXPECT_TRUE(PaneLive(PaneText(1)));
    EXPECT_TRUE(second->videoOpen);
    EXPECT_EQ(Page()->IdlePanes().count(0), 0u);

    // The kept pane is asked again one minute after the OK.
    Advance(50);
    EXPECT_EQ(PromptCount(), 0u);
    Advance(10);
    ASSERT_TRUE(PumpRealUntil([&] { return PromptCount() == 1; }));
    EXPECT_EQ(Prompts().count(2), 1u);

    // Another channel opened in the pane replaces its entry and its prompt.
    OpenByDoubleClick(L"Bus-101", 2, 1);
    ASSERT_TRUE(PumpRealUntil([&] { return PromptCount() == 0; }));
    EXPECT_FALSE(second->videoOpen);
    EXPECT_EQ(Page()->IdlePanes()[1], std::make_pair(static_cast<DWORD>(win::GetTickCount()), false));
    Advance(70);
    ASSERT_TRUE(PumpRealUntil([&] { return PromptCount() == 1; }));

    // Idle closing switched off while a prompt shows: the prompt goes, the
    // pane stays, and nothing is asked any more.
    SetIdleClose(0, 1);
    ASSERT_TRUE(PumpRealUntil([&] { return PromptCount() == 0; }));
    EXPECT_EQ(Page()->IdlePanes().count(1), 1u);
    Advance(80);
    EXPECT_EQ(PromptCount(), 0u);
    EXPECT_TRUE(PaneLive(PaneText(1)));
    EXPECT_TRUE(ChannelNode(L"Bus-101", 2)->videoOpen);
}

// Cancel and the close box close the pane at once.
TEST_F(CloseVideoPromptTest, CancelAndTheCloseBoxCloseThePane) {
    LoginAndOpenTree();
    OpenByDoubleClick(L"Bus-101", 0, 0);
    OpenByDoubleClick(L"Bus-101", 1, 1);
    InstallClock();
    SetIdleClose(1, 2);
    Advance(120);
    ASSERT_TRUE(PumpRealUntil([&] { return PromptCount() == 2; }));
    auto prompts = Prompts();
    ASSERT_TRUE(Press(prompts[1], L"MessageBox_Cancel"));
    ASSERT_TRUE(PumpRealUntil([&] { return !PaneLive(PaneText(0)); }));
    EXPECT_TRUE(PaneLive(PaneText(1)));
    ASSERT_EQ(Prompts().count(2), 1u);
    ASSERT_TRUE(Press(prompts[2], L"MessageBox_Close"));
    ASSERT_TRUE(PumpRealUntil([&] { return !PaneLive(PaneText(0)) && !PaneLive(PaneText(1)); }));
    EXPECT_EQ(PromptCount(), 0u);
    EXPECT_TRUE(Page()->IdlePanes().empty());
    EXPECT_FALSE(ChannelNode(L"Bus-101", 0)->videoOpen);
    EXPECT_FALSE(ChannelNode(L"Bus-101", 1)->videoOpen);
}

// Loop view takes the panes over from the operator's channels: starting it
// closes them as the close-all button does, so their tree rows show them
// closed and the prompt no longer watches panes that loop view fills.
TEST_F(CloseVideoPromptTest, LoopViewClosesHandOpenedChannelsAsCloseAllDoes) {
    LoginAndOpenTree();
    TreeListNode* hand = ChannelNode(L"Bus-105", 0);
    OpenByDoubleClick(L"Bus-105", 0, 0);
    InstallClock();
    SetIdleClose(1, 1);
    ASSERT_EQ(Page()->IdlePanes().count(0), 1u);

    ASSERT_TRUE(dui::test::Click(Pm(), L"Preview_btloopview"));
    dui::test::PumpPending();
    CLoopViewDlg* loop = main->GetLoopViewDlg();
    ASSERT_NE(loop, nullptr);
    dui::CTreeListUI* tree = nullptr;
    ASSERT_TRUE(PumpRealUntil([&] { return (tree = loop->Tree()) && tree->GetCount() > 0; }));
    for (int i = 0; i < tree->GetCount(); ++i) {
        TreeListNode* node = dui::CTreeListUI::NodeOf(tree->GetItemAt(i));
        if (node && node->kind == dui::TREENODE_VEHICLE && std::wstring(node->text) == L"Bus-101")
            tree->ToggleNodeCheck(node, L"");
    }
    dui::test::Find(loop->m_PaintManager, L"loopview_innertime")->SetText(L"60");
    ASSERT_TRUE(dui::test::Click(loop->m_PaintManager, L"loopview_start"));
    ASSERT_TRUE(LoopViewActive.load());
    EXPECT_FALSE(hand->videoOpen);
    EXPECT_EQ(hand->paneIndex, -1);
    EXPECT_EQ(Icon(hand), MAINFRM_ICON_CHANNEL_CLOSE);
    EXPECT_TRUE(Page()->IdlePanes().empty());
    ASSERT_TRUE(PumpRealUntil([&] { return PaneValue(PaneText(0), L"DEVICEID:") == L"10001"; }));

    // Past the idle time nothing asks about loop view's video or closes it.
    Advance(90);
    EXPECT_EQ(PromptCount(), 0u);
    EXPECT_EQ(PaneValue(PaneText(0), L"DEVICEID:"), L"10001");
    EXPECT_FALSE(hand->videoOpen);
}
