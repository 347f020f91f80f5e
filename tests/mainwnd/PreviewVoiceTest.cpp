// Voice talk with a vehicle from the voice button and the device tree's menu,
// and the main window's remote snapshots of the online fleet, against the
// simulated platform.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "PreviewFixture.h"
#include "Recordings.h"
#include "mainwnd/preview/KvPreview.h"
#include "mainwnd/TreeIcons.h"
#include "mainwnd/preview/RemoteSnapThread.h"
#include "playback/KvPlayBack.h"
#include "playback/MyTimelineWnd.h"
#include "tests/support/BoxAnswerer.h"
#include "win/Path.h"

namespace fs = std::filesystem;

namespace {

class VoiceTalkTest : public PreviewTest {
protected:
    // Selects a row of the device tree with a click on it.
    void Select(TreeListNode* node) {
        const POINT pt = RowCentre(node);
        ASSERT_TRUE(dui::test::ClickAt(main->GetHWND(), pt));
        dui::test::PumpPending();
    }
    void ClickVoip() { ASSERT_TRUE(dui::test::Click(Pm(), L"Preview_btvoip")); }
    // The voice worker has carried out every request and the window shows
    // the outcome.
    bool Settled() {
        const bool done = dui::test::PumpUntil([&] { return Page()->PendingVoiceRequests() == 0; }, 8000);
        dui::test::PumpPending();
        return done;
    }
    bool Talking(const char* device) {
        return dui::test::PumpUntil([&] { return sim.Talk(device).active; }, 8000) && Settled();
    }
    bool Silent(const char* device) {
        return dui::test::PumpUntil([&] { return !sim.Talk(device).active; }, 8000) && Settled();
    }
    // The talk as the tree and the voice button show it.
    void ExpectShown(TreeListNode* talking, std::initializer_list<TreeListNode*> silent) {
        auto* button = static_cast<dui::CButtonUI*>(dui::test::Find(Pm(), L"Preview_btvoip"));
        EXPECT_EQ(main->GetMainTree()->GetTalkingNode(), talking);
        EXPECT_EQ(std::wstring(button->GetNormalImage()),
                  talking ? L"preview_btn_voip_on_nor.png" : L"preview_btn_voip_nor.png");
        EXPECT_EQ(std::wstring(button->GetToolTip()), GetLangText(talking ? L"PreView_BtVoiping" : L"PreView_Btvoip"));
        if (talking) {
            EXPECT_TRUE(talking->talking);
            EXPECT_EQ(std::wstring(talking->suffix), MAINFRM_ICON_VOIP);
            EXPECT_EQ(std::wstring(talking->row->GetToolTip()), GetLangText(L"PreView_MessageboxVoip"));
        }
        for (TreeListNode* n : silent) {
            EXPECT_FALSE(n->talking);
            EXPECT_TRUE(n->suffix.empty());
            EXPECT_TRUE(n->row->GetToolTip().empty());
        }
    }
};

}  // namespace

// Voice on A, on B, on B again: A's talk ends when B's starts, and the second
// toggle on B ends talk altogether. The name in the tree stays the name.
TEST_F(VoiceTalkTest, VoiceButtonSwitchesTalkAndEndsItOnTheSameVehicle) {
    LoginAndOpenTree();
    TreeListNode* a = VehicleNode(L"Bus-101");
    TreeListNode* b = VehicleNode(L"沪A-1002");
    Select(a);
    ClickVoip();
    ASSERT_TRUE(Talking("10001"));
    ExpectShown(a, {b});
    EXPECT_EQ(std::wstring(a->text), L"Bus-101");
    EXPECT_EQ(GetAudioState().state, kAudioTalk);
    EXPECT_EQ(GetAudioState().deviceId, L"10001");

    Select(b);
    ClickVoip();
    ASSERT_TRUE(Talking("10002"));
    EXPECT_TRUE(Silent("10001"));
    ExpectShown(b, {a});
    EXPECT_EQ(GetAudioState().deviceId, L"10002");

    Select(b);
    ClickVoip();
    EXPECT_TRUE(Silent("10002"));
    ExpectShown(nullptr, {a, b});
    EXPECT_EQ(GetAudioState().state, kAudioNone);

    // A group row: the notice and nothing else.
    testsupport::BoxAnswerer boxes;
    Select(a->parent);
    ClickVoip();
    EXPECT_EQ(boxes.texts, std::vector<std::wstring>{GetLangText(L"History_BtSelectEquipment")});
    EXPECT_FALSE(sim.Talk("10001").active);
}

// The tree menu's voice entry toggles talk through the voice worker and says
// which way it goes; an offline vehicle's toggle only ends the running talk;
// the preview sound of a pane ends talk too.
TEST_F(VoiceTalkTest, TreeMenuTogglesTalkOnTheVoiceWorker) {
    LoginAndOpenTree();
    TreeListNode* a = VehicleNode(L"Bus-101");
    ASSERT_TRUE(RightClickRow(a));
    EXPECT_EQ(MenuText(L"Mainfrm_Label_Voip"), GetLangText(L"PreView_Btvoip"));
    ASSERT_TRUE(ChooseMenuItem(L"Mainfrm_Menu_Voip"));
    ASSERT_TRUE(Talking("10001"));
    ASSERT_TRUE(dui::test::PumpUntil([&] { return a->talking; }));
    ExpectShown(a, {});

    ASSERT_TRUE(RightClickRow(a));
    EXPECT_EQ(MenuText(L"Mainfrm_Label_Voip"), GetLangText(L"PreView_BtCloseVoip"));
    ASSERT_TRUE(ChooseMenuItem(L"Mainfrm_Menu_Voip"));
    ASSERT_TRUE(dui::test::PumpUntil([&] { return !a->talking; }));
    EXPECT_TRUE(Silent("10001"));
    ExpectShown(nullptr, {a});

    // Talk with A; an offline vehicle's toggle ends it and starts nothing.
    ASSERT_TRUE(RightClickRow(a));
    ASSERT_TRUE(ChooseMenuItem(L"Mainfrm_Menu_Voip"));
    ASSERT_TRUE(dui::test::PumpUntil([&] { return a->talking; }));
    TreeListNode* off = VehicleNode(L"沪A-1004");
    sim.SetOnline("10004", false);
    ASSERT_TRUE(dui::test::PumpUntil([&] { return off->state == 0; }, 8000));
    Select(off);
    ClickVoip();
    EXPECT_TRUE(Silent("10001"));
    EXPECT_FALSE(sim.Talk("10004").active);
    ExpectShown(nullptr, {a, off});

    // The preview sound of a pane takes the sound over from talk.
    Select(a);
    ClickVoip();
    ASSERT_TRUE(Talking("10001"));
    OpenByDoubleClick(L"Bus-101", 0, 0);
    ASSERT_TRUE(WaitDecoded(0));
    Page()->ToggleSound();
    EXPECT_TRUE(Silent("10001"));
    ExpectShown(nullptr, {a});
    EXPECT_EQ(GetAudioState().state, kAudioPreview);
}

// The live and playback pages share one owner of the sound: a recording that
// plays ends voice talk and takes the sound, so a live pane's menu then offers
// to open the pane's sound, and opening it takes the sound back until the
// next recording plays.
TEST_F(VoiceTalkTest, PlaybackEndsTalkAndTakesTheSoundFromThePanes) {
    setenv("TZ", "UTC", 1);
    tzset();
    constexpr std::int32_t kDay = 1793577600;  // 2026-11-02
    LoginAndOpenTree();
    TreeListNode* a = VehicleNode(L"Bus-101");
    OpenByDoubleClick(L"Bus-101", 0, 0);
    ASSERT_TRUE(WaitDecoded(0));
    Select(a);
    ClickVoip();
    ASSERT_TRUE(Talking("10001"));

    // The playback page finds the vehicle's recordings of a day and plays one.
    ASSERT_TRUE(dui::test::Click(Pm(), L"Preview_BtVideodown"));
    dui::test::PumpPending();
    CKvPlayBack* playback = main->GetPlayBack();
    ASSERT_TRUE(playback->GetRoot()->IsVisible());
    Select(a);
    ASSERT_TRUE(dui::test::PumpUntil([&] { return playback->GetDeviceId() == L"10001"; }));
    const std::pair<const wchar_t*, std::int32_t> range[] = {{L"playback_detimebegin", kDay},
                                                             {L"playback_detimeend", kDay + 86399}};
    for (const auto& [name, t] : range) {
        SYSTEMTIME st{};
        UnixTimeToSystemTime(t, st);
        static_cast<dui::CDateTimeUI*>(dui::test::Find(Pm(), name)->GetInterface(L"DateTime"))->SetTime(&st);
    }
    ASSERT_TRUE(dui::test::Click(Pm(), L"playback_btsearch"));
    CTimelineWnd& timeline = playback->GetTimeline()->Timeline();
    ASSERT_TRUE(dui::test::PumpUntil([&] { return timeline.GetRowCount() == 4 && !timeline.Segments(0).empty(); }, 15000));
    ASSERT_TRUE(dui::test::PumpUntil([&] { return !playback->IsSearching(); }, 15000));
    const auto first = sim::device::FindRecordings("10001", 4, 15, 16, kDay, kDay + 86399, 5000).front();
    timeline.SetStartCursorTime(std::max<std::int32_t>(first.start, kDay), true);
    ASSERT_TRUE(dui::test::Click(Pm(), L"playback_btplay"));
    ASSERT_TRUE(Silent("10001"));
    ExpectShown(nullptr, {a});
    EXPECT_EQ(GetAudioState().state, kAudioPlayback);

    // Back on the live page the pane offers its sound, and takes it.
    auto paneMenuOffers = [&](const wchar_t* text) {
        ASSERT_TRUE(ClickPane(0, true));
        EXPECT_EQ(MenuText(L"Preview_Label_StartAudio"), GetLangText(text));
    };
    ASSERT_TRUE(dui::test::Click(Pm(), L"Preview_BtPreview"));
    dui::test::PumpPending();
    paneMenuOffers(L"PreView_MenuOpenAudio");
    ASSERT_TRUE(ChooseMenuItem(L"Preview_Menu_OpenAudio"));
    EXPECT_EQ(GetAudioState().state, kAudioPreview);
    paneMenuOffers(L"PreView_MenuCloseAudio");
    CloseMenu();

    // The next recording that plays takes it back.
    ASSERT_TRUE(dui::test::Click(Pm(), L"Preview_BtVideodown"));
    dui::test::PumpPending();
    ASSERT_TRUE(dui::test::Click(Pm(), L"playback_btplay"));
    EXPECT_EQ(GetAudioState().state, kAudioPlayback);
    ASSERT_TRUE(dui::test::Click(Pm(), L"Preview_BtPreview"));
    dui::test::PumpPending();
    paneMenuOffers(L"PreView_MenuOpenAudio");
    CloseMenu();
}

// A recorder that never answers a talk request holds only the voice worker:
// the window goes on answering the operator (tree clicks, the tree menu, a
// pane's video and sound, another voice click) while the talk starts, and the
// requests made meanwhile run in their order once the start has failed.
TEST_F(VoiceTalkTest, WindowAnswersWhileARecorderLeavesTheTalkUnanswered) {
    dravlink::SetCallTimeout(120000);  // the call ends when the connection drops
    sim::device::Faults faults;
    faults.stallDuring["10001"] = "talk";
    sim.SetFaults(faults);
    LoginAndOpenTree();
    TreeListNode* a = VehicleNode(L"Bus-101");
    TreeListNode* b = VehicleNode(L"\u6caaA-1002");
    Select(a);
    ClickVoip();
    ASSERT_TRUE(PumpRealUntil([&] { return sim.Talk("10001").startRequests == 1; }));
    EXPECT_EQ(Page()->PendingVoiceRequests(), 1u);

    Select(b);
    EXPECT_EQ(dui::CTreeListUI::NodeOf(main->GetMainTree()->GetItemAt(main->GetMainTree()->GetCurSel())), b);
    ASSERT_TRUE(RightClickRow(b));
    EXPECT_EQ(MenuText(L"Mainfrm_Label_Voip"), GetLangText(L"PreView_Btvoip"));
    CloseMenu();
    ClickVoip();  // B's toggle waits behind A's start
    EXPECT_EQ(Page()->PendingVoiceRequests(), 2u);
    OpenByDoubleClick(L"\u6caaA-1002", 0, 0);
    ASSERT_TRUE(WaitDecoded(0));
    Page()->ToggleSound();  // its end of the talk waits too
    EXPECT_EQ(GetAudioState().state, kAudioPreview);
    EXPECT_EQ(Page()->PendingVoiceRequests(), 3u);
    ExpectShown(nullptr, {a, b});

    // The recorder's silence ends with the connection: A's start fails, then
    // B's toggle and the pane's end of the talk run in turn.
    sim.DropConnections();
    ASSERT_TRUE(Settled());
    EXPECT_FALSE(sim.Talk("10001").active);
    EXPECT_FALSE(sim.Talk("10002").active);
    ExpectShown(nullptr, {a, b});
    EXPECT_EQ(GetAudioState().state, kAudioPreview);
    dravlink::SetCallTimeout(15000);
}

namespace {

// Two online vehicles of 4 and 12 cameras and an offline one.
class RemoteSnapTest : public PreviewClockTest {
protected:
    sim::device::Scenario Fleet() override {
        sim::device::Scenario s = DefaultFleet();
        std::vector<sim::device::Vehicle> kept;
        for (auto v : s.vehicles) {
            if (v.id == "10002") v.channels = 12;
            if (v.id == "10005") v.online = false;
            if (v.id == "10001" || v.id == "10002" || v.id == "10005") kept.push_back(v);
        }
        s.vehicles = kept;
        return s;
    }
    void SetRemoteSnap(int on, int minutes) {
        LocalSettingsRecord r = main->NativeConfig();
        r.bRemoteSnap = on;
        r.RemoteSnap = minutes;
        main->SetNativeConfig(r);
    }
    // Moves the clock a second at a time.
    void Advance(int seconds) {
        for (int s = 0; s < seconds; ++s) {
            Clock().Advance(1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Waits on real time while the clock creeps on (the worker pauses 10 ms
    // between two vehicles).
    bool WaitCreeping(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < end) {
            Clock().Advance(10);
            PumpRealUntil([] { return false; }, 5);
        }
        return done();
    }
    int Pictures(const std::string& device) {
        int n = 0;
        std::error_code ec;
        for (const auto& f : fs::directory_iterator(folder_, ec))
            n += f.path().filename().string().rfind(device + "_", 0) == 0;
        return n;
    }
    fs::path folder_;
};

}  // namespace

TEST(RemoteSnapMask, ChannelsAsEightBitsSignedSixteen) {
    const std::pair<int, std::int16_t> cases[] = {{0, 0}, {1, 1}, {4, 0x0F}, {7, 0x7F}, {8, -1}, {12, -1}, {32, -1}};
    for (const auto& [channels, mask] : cases) EXPECT_EQ(CRemoteSnapThread::ChannelMask(channels), mask) << channels;
}

// With RemoteSnap 1 every online vehicle is asked once a minute, the first
// time one minute after the switch is on: mask 0x0F for four cameras, -1
// (every camera) for twelve; none for an offline vehicle; nothing once off.
TEST_F(RemoteSnapTest, EveryIntervalEachOnlineVehicleStoresItsCameras) {
    LoginAndShow();
    folder_ = fs::path(win::MapPath(program::PictureFolder)) / "RemoteSnap";
    win::SetClock(&Clock());
    SetRemoteSnap(1, 1);
    ASSERT_TRUE(main->GetRemoteSnapThread()->IsEnabled());
    Advance(59);
    PumpRealUntil([] { return false; }, 200);
    EXPECT_EQ(Pictures("10001") + Pictures("10002"), 0);
    Advance(2);
    ASSERT_TRUE(WaitCreeping([&] { return Pictures("10001") == 4 && Pictures("10002") == 12; }))
        << Pictures("10001") << " " << Pictures("10002");
    EXPECT_EQ(Pictures("10005"), 0);

    // The next pass a minute later; the control names pictures by the
    // second, so they are told apart by the calendar time passed meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    Advance(60);
    ASSERT_TRUE(WaitCreeping([&] { return Pictures("10001") == 8 && Pictures("10002") == 24; }))
        << Pictures("10001") << " " << Pictures("10002");

    SetRemoteSnap(0, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    Advance(130);
    PumpRealUntil([] { return false; }, 300);
    EXPECT_EQ(Pictures("10001"), 8);
    EXPECT_EQ(Pictures("10002"), 24);
}

// Remote snapshots switched on in the saved settings run from the login on:
// the local-settings page applies the file while the window is built, before
// the worker exists, so the worker takes the settings as it starts.
TEST_F(RemoteSnapTest, SavedSettingsStartSnapshotsAfterTheLogin) {
    std::ofstream(folder / "Info" / "NativeConfigInfo.dat")
        << "<NativeConfigInfo>\n    <User IO=\"0\" IOName=\"0\" Sytle=\"0\" ShutdownView=\"10\" "
           "CheckShutdownView=\"0\" RemoteSnap=\"1\" bRemoteSnap=\"1\" VideoSlowTime=\"2\" CheckJPG=\"1\" "
           "MapType=\"0\" CheckConvertgps=\"1\" />\n</NativeConfigInfo>\n";
    LoginAndShow();
    folder_ = fs::path(win::MapPath(program::PictureFolder)) / "RemoteSnap";
    ASSERT_TRUE(main->GetRemoteSnapThread()->IsEnabled());
    EXPECT_EQ(main->GetRemoteSnapThread()->Interval(), 1);
    win::SetClock(&Clock());
    Advance(61);
    ASSERT_TRUE(WaitCreeping([&] { return Pictures("10001") == 4 && Pictures("10002") == 12; }))
        << Pictures("10001") << " " << Pictures("10002");
}
