// Live video in the preview page's panes, driven as the operator drives it
// against the simulated platform: double clicks on channel rows of the device
// tree, the tree's menu, the layout menu, the pane menu of a right click in a
// video pane, the pane buttons and a click in a pane.
#include <gtest/gtest.h>

#include "PreviewFixture.h"
#include "mainwnd/TreeIcons.h"
#include "tests/support/BoxAnswerer.h"

namespace {

bool Live(const std::wstring& text) { return text.rfind(L"PLAYSOURCE:1&", 0) == 0; }

// The preview sound plays from `pane` of `device`.
void ExpectPreviewSound(const std::wstring& device, int pane) {
    const AudioStateRecord audio = GetAudioState();
    EXPECT_EQ(audio.state, kAudioPreview);
    EXPECT_EQ(audio.deviceId, device);
    EXPECT_EQ(audio.soundPane, pane);
}

}  // namespace

// A double click on a channel opens it in the selected pane and changes its
// icon; a second one closes it in its own pane, whichever pane is selected.
// Group and vehicle rows open nothing; a pane that plays another channel of
// the tree gives it up; an offline vehicle's channel neither opens nor closes.
TEST_F(PreviewTest, DoubleClickOnAChannelOpensAndClosesItsVideo) {
    LoginAndOpenTree();
    TreeListNode* ch = ChannelNode(L"Bus-101", 1);
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(Icon(ch), MAINFRM_ICON_CHANNEL_CLOSE);

    Ctl()->SetCurWnd(2);
    ASSERT_TRUE(DoubleClickRow(ch));
    EXPECT_TRUE(ch->videoOpen);
    EXPECT_EQ(ch->paneIndex, 2);
    EXPECT_EQ(Icon(ch), MAINFRM_ICON_CHANNEL_OPEN);
    EXPECT_EQ(PaneText(2).rfind(L"PLAYSOURCE:1&DEVICEID:10001&CHN:1&RECSTATE:0&", 0), 0u) << win::WideToUtf8(PaneText(2));
    EXPECT_TRUE(WaitDecoded(2));
    EXPECT_EQ(Page()->IdlePanes().count(2), 1u);

    Ctl()->SetCurWnd(0);
    ASSERT_TRUE(DoubleClickRow(ch));
    EXPECT_FALSE(ch->videoOpen);
    EXPECT_EQ(ch->paneIndex, -1);
    EXPECT_EQ(Icon(ch), MAINFRM_ICON_CHANNEL_CLOSE);
    EXPECT_FALSE(Live(PaneText(2)));
    EXPECT_TRUE(Page()->IdlePanes().empty());

    // Group and vehicle rows.
    ASSERT_TRUE(DoubleClickRow(VehicleNode(L"Bus-101")));
    ASSERT_TRUE(DoubleClickRow(VehicleNode(L"Bus-101")->parent));
    for (int pane = 0; pane < 4; ++pane) EXPECT_FALSE(Live(PaneText(pane))) << pane;

    // Another channel of the tree in the selected pane is closed first.
    TreeListNode* first = ChannelNode(L"Bus-101", 0);
    TreeListNode* second = ChannelNode(L"沪A-1002", 0);
    OpenByDoubleClick(L"Bus-101", 0, 0);
    ASSERT_TRUE(DoubleClickRow(second));
    EXPECT_TRUE(second->videoOpen);
    EXPECT_EQ(second->paneIndex, 0);
    EXPECT_FALSE(first->videoOpen);
    EXPECT_EQ(first->paneIndex, -1);
    EXPECT_EQ(Icon(first), MAINFRM_ICON_CHANNEL_CLOSE);
    EXPECT_NE(PaneText(0).find(L"DEVICEID:10002&"), std::wstring::npos);

    // Offline: the row's video neither opens nor closes.
    sim.SetOnline("10002", false);
    ASSERT_TRUE(dui::test::PumpUntil([&] { return VehicleNode(L"沪A-1002")->state == 0; }, 8000));
    ASSERT_TRUE(DoubleClickRow(second));
    EXPECT_TRUE(second->videoOpen);
    TreeListNode* offline = ChannelNode(L"沪A-1002", 1);
    Ctl()->SetCurWnd(1);
    ASSERT_TRUE(DoubleClickRow(offline));
    EXPECT_FALSE(offline->videoOpen);
    EXPECT_FALSE(Live(PaneText(1)));
}

// The panes speak the language chosen in the login window, not the one the
// control was started in.
TEST_F(PreviewTest, PaneTextsFollowTheLanguageChosenAtLogin) {
    ASSERT_EQ(Ctl()->GetControl().UIText(6), GetLangText(L"Languge_index6"));  // Chinese at start
    CLoginDlg* dlg = main->GetLoginDlg();
    dlg->ShowWindow(true, true);
    ASSERT_TRUE(dui::test::PumpUntil([&] { return dlg->m_PaintManager.GetRoot()->GetPos().right > 0; }));
    auto* combo = static_cast<dui::CComboUI*>(dui::test::Find(dlg->m_PaintManager, L"Login_Combo"));
    ASSERT_TRUE(combo->SelectItem(2));  // English, as the operator's pick notifies it
    dui::test::PumpPending();
    ASSERT_EQ(GetLangIndex(), 2);
    LoginAndOpenTree();
    for (int index : {6, 7, 8, 12, 13, 14})
        EXPECT_EQ(Ctl()->GetControl().UIText(index), GetLangText(L"Languge_index" + std::to_wstring(index)))
            << index;
    EXPECT_EQ(Ctl()->GetControl().UIText(6), L"No video");
}

// The tree menu of an offline vehicle looks as it acts: every entry and its
// text drawn disabled, and a click on one does nothing.
TEST_F(PreviewTest, TreeMenuOfAnOfflineVehicleShowsEveryEntryDisabled) {
    LoginAndOpenTree();
    ASSERT_EQ(VehicleNode(L"沪A-1007")->state, 0);
    ASSERT_TRUE(RightClickRow(VehicleNode(L"沪A-1007")));
    kvui::CKvMenuWnd* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    for (const wchar_t* item : {L"Mainfrm_Menu_AllOpen", L"Mainfrm_Menu_AllClose", L"Mainfrm_Menu_Voip",
                                L"Mainfrm_Label_AllOpen", L"Mainfrm_Label_AllClose", L"Mainfrm_Label_Voip"})
        EXPECT_FALSE(MenuItemEnabled(item)) << win::WideToUtf8(item);
    auto* label = static_cast<dui::CLabelUI*>(menu->m_pm.FindControl(L"Mainfrm_Label_AllOpen"));
    EXPECT_NE(label->GetTextColor(), 0u);
    ChooseMenuItem(L"Mainfrm_Menu_AllOpen");
    for (int c = 0; c < static_cast<int>(VehicleNode(L"沪A-1007")->channelCount); ++c)
        EXPECT_FALSE(ChannelNode(L"沪A-1007", c) && ChannelNode(L"沪A-1007", c)->videoOpen);
    CloseMenu();
}

// While loop view runs a double click only shows its notice.
TEST_F(PreviewTest, DoubleClickDuringLoopViewShowsOnlyTheNotice) {
    LoginAndOpenTree();
    testsupport::BoxAnswerer boxes;
    LoopViewActive = true;
    TreeListNode* ch = ChannelNode(L"Bus-101", 0);
    ASSERT_TRUE(DoubleClickRow(ch));
    LoopViewActive = false;
    EXPECT_EQ(boxes.texts, std::vector<std::wstring>{GetLangText(L"loopview_Message_nowLoopview")});
    EXPECT_FALSE(ch->videoOpen);
    EXPECT_FALSE(Live(PaneText(0)));
}

// The tree menu opens every closed channel of a vehicle in the panes without
// live video, in order, and closes them all again; the close-all button
// closes every pane the tree opened.
TEST_F(PreviewTest, TreeMenuOpensAndClosesAllChannelsAndCloseAllEmptiesThePanes) {
    LoginAndOpenTree();
    ASSERT_EQ(Ctl()->GetWndNum(), 4);
    OpenByDoubleClick(L"沪A-1002", 0, 1);

    ASSERT_TRUE(RightClickRow(VehicleNode(L"Bus-101")));
    ASSERT_NE(OpenMenu(), nullptr);
    EXPECT_EQ(MenuText(L"Mainfrm_Label_AllOpen"), GetLangText(L"MainFrm_MenuAllOpenVideo"));
    EXPECT_EQ(MenuText(L"Mainfrm_Label_AllClose"), GetLangText(L"MainFrm_MenuAllCloseVideo"));
    EXPECT_EQ(MenuText(L"Mainfrm_Label_Voip"), GetLangText(L"PreView_Btvoip"));
    for (const wchar_t* item : {L"Mainfrm_Menu_AllOpen", L"Mainfrm_Menu_AllClose", L"Mainfrm_Menu_Voip"})
        EXPECT_TRUE(MenuItemEnabled(item)) << win::WideToUtf8(item);
    ASSERT_TRUE(ChooseMenuItem(L"Mainfrm_Menu_AllOpen"));
    const int expected[] = {0, 2, 3, -1};
    for (int c = 0; c < 4; ++c) {
        TreeListNode* node = ChannelNode(L"Bus-101", c);
        EXPECT_EQ(node->paneIndex, expected[c]) << c;
        EXPECT_EQ(node->videoOpen, expected[c] >= 0) << c;
        if (expected[c] >= 0) {
            EXPECT_NE(PaneText(expected[c]).find(L"DEVICEID:10001&CHN:" + std::to_wstring(c) + L"&"), std::wstring::npos);
        }
    }
    EXPECT_NE(PaneText(1).find(L"DEVICEID:10002&"), std::wstring::npos);

    ASSERT_TRUE(RightClickRow(VehicleNode(L"Bus-101")));
    ASSERT_TRUE(ChooseMenuItem(L"Mainfrm_Menu_AllClose"));
    for (int c = 0; c < 4; ++c) EXPECT_FALSE(ChannelNode(L"Bus-101", c)->videoOpen) << c;
    for (int pane : {0, 2, 3}) EXPECT_FALSE(Live(PaneText(pane))) << pane;
    EXPECT_TRUE(Live(PaneText(1)));
    EXPECT_EQ(Page()->IdlePanes().size(), 1u);

    // A right click on a group row shows no menu.
    ASSERT_TRUE(RightClickRow(VehicleNode(L"Bus-101")->parent));
    EXPECT_EQ(OpenMenu(), nullptr);

    ASSERT_TRUE(RightClickRow(VehicleNode(L"Bus-101")));
    ASSERT_TRUE(ChooseMenuItem(L"Mainfrm_Menu_AllOpen"));
    ASSERT_TRUE(Live(PaneText(3)));
    ASSERT_TRUE(dui::test::Click(Pm(), L"Preview_btCloseAll"));
    for (int pane = 0; pane < 4; ++pane) EXPECT_FALSE(Live(PaneText(pane))) << pane;
    for (const std::wstring name : {L"Bus-101", L"沪A-1002"})
        for (int c = 0; c < 4; ++c) {
            EXPECT_FALSE(ChannelNode(name, c)->videoOpen);
            EXPECT_EQ(Icon(ChannelNode(name, c)), MAINFRM_ICON_CHANNEL_CLOSE);
        }
    EXPECT_TRUE(Page()->IdlePanes().empty());
    EXPECT_EQ(std::wstring(dui::test::Find(Pm(), L"Preview_btRecord")->GetToolTip()),
              GetLangText(L"PreView_BtOpenRecord"));
}

// The tree menu of an offline vehicle has every entry disabled.
TEST_F(PreviewTest, TreeMenuOfAnOfflineVehicleIsDisabled) {
    LoginAndOpenTree();
    sim.SetOnline("10001", false);
    ASSERT_TRUE(dui::test::PumpUntil([&] { return VehicleNode(L"Bus-101")->state == 0; }, 8000));
    ASSERT_TRUE(RightClickRow(VehicleNode(L"Bus-101")));
    ASSERT_NE(OpenMenu(), nullptr);
    for (const wchar_t* item : {L"Mainfrm_Menu_AllOpen", L"Mainfrm_Menu_AllClose", L"Mainfrm_Menu_Voip"})
        EXPECT_FALSE(MenuItemEnabled(item)) << win::WideToUtf8(item);
    // A click on a disabled entry does nothing.
    ChooseMenuItem(L"Mainfrm_Menu_AllOpen");
    CloseMenu();
    for (int c = 0; c < 4; ++c) EXPECT_FALSE(ChannelNode(L"Bus-101", c)->videoOpen);
}

// The layout menu sets the number of panes the control shows.
TEST_F(PreviewTest, LayoutMenuChoosesThePaneCount) {
    LoginAndOpenTree();
    OpenByDoubleClick(L"Bus-101", 0, 3);
    ASSERT_TRUE(dui::test::Click(Pm(), L"Preview_BtWnd"));
    ASSERT_NE(OpenMenu(), nullptr);
    EXPECT_EQ(MenuText(L"Preview_Label_9Wnd"), GetLangText(L"PreView_Menu9Wnd"));
    EXPECT_EQ(MenuText(L"Preview_Label_64Wnd"), GetLangText(L"PreView_Menu64Wnd"));
    ASSERT_TRUE(ChooseMenuItem(L"Preview_Wndnum_9"));
    EXPECT_EQ(Ctl()->GetWndNum(), 9);
    EXPECT_TRUE(Live(PaneText(3)));
    ASSERT_TRUE(dui::test::Click(Pm(), L"Preview_BtWnd"));
    ASSERT_TRUE(ChooseMenuItem(L"Preview_Wndnum_1"));
    EXPECT_EQ(Ctl()->GetWndNum(), 1);
}

// The pane menu follows the pane it opens on: every entry disabled on an
// empty pane; on a live pane its record and sound entries say what they
// will do, and each entry acts on the selected pane.
TEST_F(PreviewTest, PaneMenuEntriesFollowThePaneAndAct) {
    LoginAndOpenTree();
    const wchar_t* const items[] = {L"Preview_Menu_ClosePreview", L"Preview_Menu_OpenRecord",
                                    L"Preview_Menu_OpenAudio", L"Preview_Menu_Snap"};
    ASSERT_TRUE(ClickPane(0, true));
    ASSERT_NE(OpenMenu(), nullptr);
    for (const wchar_t* item : items) EXPECT_FALSE(MenuItemEnabled(item)) << win::WideToUtf8(item);
    CloseMenu();

    OpenByDoubleClick(L"Bus-101", 0, 0);
    OpenByDoubleClick(L"Bus-101", 1, 1);
    ASSERT_TRUE(WaitDecoded(0));
    ASSERT_TRUE(ClickPane(0, true));
    EXPECT_EQ(Ctl()->GetCurWnd(), 0);
    for (const wchar_t* item : items) EXPECT_TRUE(MenuItemEnabled(item)) << win::WideToUtf8(item);
    EXPECT_EQ(MenuText(L"Preview_Label_ClosePreview"), GetLangText(L"PreView_MenuStopVideo"));
    EXPECT_EQ(MenuText(L"Preview_Label_StartRecord"), GetLangText(L"PreView_BtOpenRecord"));
    EXPECT_EQ(MenuText(L"Preview_Label_StartAudio"), GetLangText(L"PreView_MenuOpenAudio"));
    EXPECT_EQ(MenuText(L"Preview_Label_Snap"), GetLangText(L"PreView_MenuSnap"));

    // Sound on for pane 0, moved to pane 1 of the same device, off again.
    ASSERT_TRUE(ChooseMenuItem(L"Preview_Menu_OpenAudio"));
    const std::size_t heard = SoundBlocks();
    EXPECT_TRUE(dui::test::PumpUntil([&] { return SoundBlocks() > heard + 5; }));
    ExpectPreviewSound(L"10001", 0);
    ASSERT_TRUE(ClickPane(0, true));
    EXPECT_EQ(MenuText(L"Preview_Label_StartAudio"), GetLangText(L"PreView_MenuCloseAudio"));
    CloseMenu();
    ASSERT_TRUE(ClickPane(1, true));
    EXPECT_EQ(MenuText(L"Preview_Label_StartAudio"), GetLangText(L"PreView_MenuOpenAudio"));
    ASSERT_TRUE(ChooseMenuItem(L"Preview_Menu_OpenAudio"));
    EXPECT_EQ(GetAudioState().soundPane, 1);
    EXPECT_EQ(GetAudioState().state, kAudioPreview);
    ASSERT_TRUE(ClickPane(1, true));
    ASSERT_TRUE(ChooseMenuItem(L"Preview_Menu_OpenAudio"));
    EXPECT_EQ(GetAudioState().state, kAudioNone);

    // Recording: the entry starts it, then reads as the stop and stops it.
    ASSERT_TRUE(ClickPane(0, true));
    ASSERT_TRUE(ChooseMenuItem(L"Preview_Menu_OpenRecord"));
    ASSERT_TRUE(dui::test::PumpUntil([&] { return PaneText(0).find(L"RECSTATE:1&") != std::wstring::npos; }));
    EXPECT_EQ(Icon(ChannelNode(L"Bus-101", 0)), MAINFRM_ICON_CHANNEL_RECORD);
    ASSERT_TRUE(ClickPane(0, true));
    EXPECT_EQ(MenuText(L"Preview_Label_StartRecord"), GetLangText(L"PreView_BtCloseRecord"));
    ASSERT_TRUE(ChooseMenuItem(L"Preview_Menu_OpenRecord"));
    EXPECT_NE(PaneText(0).find(L"RECSTATE:0&"), std::wstring::npos);
    EXPECT_EQ(Icon(ChannelNode(L"Bus-101", 0)), MAINFRM_ICON_CHANNEL_OPEN);

    // Snapshot, with its message.
    {
        testsupport::BoxAnswerer boxes;
        ASSERT_TRUE(ClickPane(0, true));
        ASSERT_TRUE(ChooseMenuItem(L"Preview_Menu_Snap"));
        EXPECT_EQ(boxes.texts, std::vector<std::wstring>{GetLangText(L"MainFrm_Messagebox_SnapSucceed")});
    }

    // While loop view runs only the snapshot stays.
    LoopViewActive = true;
    ASSERT_TRUE(ClickPane(0, true));
    EXPECT_FALSE(dui::test::Find(OpenMenu()->m_pm, L"Preview_Label_ClosePreview")->IsEnabled());
    EXPECT_FALSE(dui::test::Find(OpenMenu()->m_pm, L"Preview_Label_StartRecord")->IsEnabled());
    EXPECT_FALSE(dui::test::Find(OpenMenu()->m_pm, L"Preview_Label_StartAudio")->IsEnabled());
    EXPECT_TRUE(dui::test::Find(OpenMenu()->m_pm, L"Preview_Label_Snap")->IsEnabled());
    CloseMenu();
    LoopViewActive = false;

    // Closing the pane's video.
    ASSERT_TRUE(ClickPane(0, true));
    ASSERT_TRUE(ChooseMenuItem(L"Preview_Menu_ClosePreview"));
    EXPECT_FALSE(Live(PaneText(0)));
    EXPECT_FALSE(ChannelNode(L"Bus-101", 0)->videoOpen);
    EXPECT_EQ(Icon(ChannelNode(L"Bus-101", 0)), MAINFRM_ICON_CHANNEL_CLOSE);
    EXPECT_EQ(Page()->IdlePanes().count(0), 0u);
    EXPECT_TRUE(Live(PaneText(1)));
}

namespace {

// Bus-105's cameras send no sound.
class SilentCameraTest : public PreviewTest {
protected:
    sim::device::Scenario Fleet() override {
        sim::device::Scenario s = DefaultFleet();
        for (auto& v : s.vehicles)
            if (v.id == "10005") v.audio = false;
        return s;
    }
};

}  // namespace

// The sound entry of a pane whose video has no sound tells the operator so
// and leaves the sound where it was, so the menu goes on offering it.
TEST_F(SilentCameraTest, SoundOfAPaneWithoutSoundIsRefusedWithANotice) {
    LoginAndOpenTree();
    OpenByDoubleClick(L"Bus-101", 0, 0);
    OpenByDoubleClick(L"Bus-105", 0, 1);
    ASSERT_TRUE(WaitDecoded(0));
    ASSERT_TRUE(WaitDecoded(1));
    ASSERT_TRUE(ClickPane(0, true));
    ASSERT_TRUE(ChooseMenuItem(L"Preview_Menu_OpenAudio"));
    ASSERT_EQ(GetAudioState().state, kAudioPreview);

    testsupport::BoxAnswerer boxes;
    ASSERT_TRUE(ClickPane(1, true));
    EXPECT_NE(PaneText(1).find(L"HAVEAUDIO:0&"), std::wstring::npos);
    ASSERT_TRUE(ChooseMenuItem(L"Preview_Menu_OpenAudio"));
    EXPECT_EQ(boxes.texts, std::vector<std::wstring>{GetLangText(L"PreView_MessageNoAudio")});
    ExpectPreviewSound(L"10001", 0);
    ASSERT_TRUE(ClickPane(1, true));
    EXPECT_EQ(MenuText(L"Preview_Label_StartAudio"), GetLangText(L"PreView_MenuOpenAudio"));
    CloseMenu();
}

// A click in a pane selects its vehicle in the device trees.
TEST_F(PreviewTest, ClickInAPaneSelectsItsVehicle) {
    LoginAndOpenTree();
    OpenByDoubleClick(L"沪A-1003", 2, 3);
    ASSERT_TRUE(ClickPane(3));
    ASSERT_TRUE(dui::test::PumpUntil([&] {
        dui::CTreeListUI* tree = main->GetMainTree();
        return SelectedVehicleName == L"沪A-1003" &&
               tree->GetCurSel() == tree->GetItemIndex(VehicleNode(L"沪A-1003")->row);
    }));
}

// A right click on a vehicle not selected before selects it in both trees
// and its menu stays open while they follow.
TEST_F(PreviewTest, TreeMenuStaysOpenWhileTheTreesFollowTheVehicle) {
    LoginAndOpenTree();
    ASSERT_TRUE(RightClickRow(VehicleNode(L"Bus-105")));
    ASSERT_NE(OpenMenu(), nullptr);
    dui::test::PumpUntil([] { return false; }, 500);
    EXPECT_NE(OpenMenu(), nullptr);
    EXPECT_EQ(SelectedVehicleName, L"Bus-105");
    dui::CTreeListUI* multi = main->GetMultiSelectTree();
    TreeListNode* node = nullptr;
    ASSERT_TRUE(FindNodeByLabel(L"Bus-105", multi->GetRoot(), node));
    EXPECT_EQ(multi->GetCurSel(), multi->GetItemIndex(node->row));
}
