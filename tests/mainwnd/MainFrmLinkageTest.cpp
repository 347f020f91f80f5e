// The alarm linkage and the device status events in the running main window
// against the simulated platform: a simulated alarm sets off the operator's
// rule (sound label, flashing icon, linked recordings of the channels' live video), a
// flood of alarms starts one recording per channel, and the exit stops them.
#include <set>

#include "devconfig/AlarmLinkage.h"
#include "devconfig/ConfigSearchMenu.h"
#include "devconfig/AlarmLinkageRules.h"
#include "devconfig/KvConfig.h"
#include "media/SoundOut.h"
#include "media/ifv/custommp4.h"
#include "mainwnd/MainFrmAlarmInfo.h"
#include "mainwnd/preview/KvPreview.h"
#include "mainwnd/preview/LoopViewDlg.h"
#include "mainwnd/preview/PaneInfo.h"
#include "shell/control/Dravlink.h"
#include "shell/ui/MessageDialog.h"
#include "tests/mainwnd/MainFrmFixture.h"

namespace {

class MainFrmLinkageTest : public MainFrmTest {
protected:
    // The rules file the configuration window reads when it is created: the
    // speed alarm of `vehicle` sounds, records and flashes (or takes the
    // actions given), all day.
    void WriteRules(const std::wstring& vehicle,
                    std::initializer_list<int> actions = {kActionSound, kActionRecord, kActionFlash}) {
        LinkageCells cells{};
        for (int column : actions) cells[static_cast<size_t>(column * 10 + 1)] = 1;
        LinkageRuleTable rules;
        rules[vehicle] = AlarmLinkageRule{ColumnTextsOf(cells), {0, 0, 0}, {23, 59, 59}};
        ASSERT_TRUE(WriteAlarmLinkageFile(win::Utf8ToWide((folder / "Info" / "AlarmLinkageConfigInfo.dat").string()),
                                          rules, {0, 0, 0}, {23, 59, 59}, 30, 30));
    }
    void WaitFor(const std::function<bool()>& ready) { ASSERT_TRUE(dui::test::PumpUntil(ready, 15000)); }
    // Opens the loop-view window from the preview page and waits for its tree.
    void OpenLoopView(CLoopViewDlg*& loop) {
        ASSERT_TRUE(dui::test::Click(main->m_PaintManager, L"Preview_btloopview"));
        dui::test::PumpPending();
        loop = main->GetLoopViewDlg();
        ASSERT_NE(loop, nullptr);
        ASSERT_TRUE(dui::test::PumpUntil([&] { return loop->Tree() && loop->Tree()->GetCount() > 0; }));
    }
};

TEST_F(MainFrmLinkageTest, SimulatedSpeedAlarmSetsOffTheRuleOfAChineseNamedVehicle) {
    const std::wstring name = L"\u6caaA-1002";  // six channels
    auto sound = std::make_shared<media::SoundCapture>();
    media::SetSoundSinkFactory([sound] { return std::make_unique<media::CaptureSoundSink>(sound); });
    WriteRules(name);
    const char* runDir = std::getenv("NORVANE_RUN_DIR");
    ASSERT_TRUE(runDir);
    fs::create_directories(folder / "Sound");
    fs::copy_file(fs::path(runDir) / "Sound/ALARM.WAV", folder / "Sound/ALARM.WAV");
    LoginAndShow();
    fs::create_directories(folder / "rec");
    program::RecordFolder = win::Utf8ToWide((folder / "rec").string());
    CAlarmLinkage* linkage = main->GetAlarmLinkage();
    ASSERT_NE(linkage, nullptr);
    TreeItemData* bus = Vehicle(main->MainVehicles(), name.c_str());
    ASSERT_TRUE(bus);

    sim::device::AlarmSpec speed;
    speed.type = 14;
    speed.time = sim.UtcNow();
    sim.RaiseAlarm("10002", speed);
    WaitFor([&] { return sim.RunningLiveStreams() == 6; });
    WaitFor([&] { return dui::test::Find(main->m_PaintManager, L"Mainfrm_Label_Schedule")->IsVisible(); });
    EXPECT_EQ(linkage->SoundSet().count(name), 1u);
    WaitFor([&] {
        std::lock_guard<std::mutex> lock(sound->mutex);
        return sound->opens > 0 && !sound->blocks.empty();
    });
    EXPECT_EQ(sound->rate, 16000);  // the program's own alarm sound, not the fallback tone
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(bus->channels[static_cast<size_t>(i)].node->recording);
    // The flash worker turns the icon to its alarm phase within a second or two.
    WaitFor([&] { return bus->deviceNode->flashOn; });
    const auto files = linkage->RecordTable().at(name);
    ASSERT_EQ(files.size(), 6u);
    EXPECT_NE(files.at(1).find(L"$" + name + L"_02_"), std::wstring::npos);
    EXPECT_TRUE(fs::exists(win::MapPath(files.at(0))));

    // A flood of the same alarm keeps the one recording per channel running.
    for (int i = 0; i < 300; ++i) sim.RaiseAlarm("10002", speed);
    // The last of them reaches the linkage once every vehicle alarm text
    // is stored; the recordings stay six.
    WaitFor([&] { return main->GetPreview()->GetAlarmThread().QueuedCount() == 0; });
    dui::test::PumpPending();
    EXPECT_EQ(sim.RunningLiveStreams(), 6);

    // A click on the vehicle's row shows its linkage alarm in the alarm
    // information panel; the panel's clear button ends its sound and flashing.
    dui::CTreeListUI* tree = main->GetMainTree();
    // A real click on a vehicle's row, brought into view first.
    auto clickRow = [&](const std::wstring& vehicle) {
        TreeItemData* data = Vehicle(main->MainVehicles(), vehicle.c_str());
        if (!data) return false;
        main->RevealVehicle(vehicle);
        tree->EnsureVisible(tree->GetItemIndex(data->deviceNode->row));
        dui::test::PumpPending();
        const RECT rc = data->deviceNode->row->GetPos();
        const bool clicked = dui::test::ClickAt(main->GetHWND(), POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2});
        dui::test::PumpPending();
        return clicked;
    };
    ASSERT_TRUE(clickRow(name));
    EXPECT_EQ(dui::test::Find(main->m_PaintManager, L"MainFrm_AlarmInfo_EtID")->GetText().GetData(), name);
    auto* alarmLine = static_cast<dui::CLabelUI*>(dui::test::Find(main->m_PaintManager, L"MainFrm_AlarmInfo_AlarmInfo"));
    EXPECT_EQ(alarmLine->GetText().GetData(), GetLangText(L"AlarmLinkage_SpeedAlarm"));
    EXPECT_EQ(alarmLine->GetTextColor(), 0xFFC0392Bu);  // raised alarms in red
    // A vehicle without alarms: the line says there is none, not in red.
    ASSERT_TRUE(clickRow(L"Bus-101"));
    EXPECT_EQ(alarmLine->GetText().GetData(), GetLangText(L"MainFrm_AlarmInfo_None"));
    EXPECT_NE(alarmLine->GetText().GetData(), GetLangText(L"MainFrm_NoVideoLoss"));
    EXPECT_NE(alarmLine->GetTextColor(), 0xFFC0392Bu);
    ASSERT_TRUE(clickRow(name));
    ASSERT_TRUE(dui::test::Click(main->m_PaintManager, L"Mainfrm_AlarmInfo"));
    dui::test::PumpPending();
    // The main skin keeps a hidden button of the same name: the panel's own is clicked.
    dui::CControlUI* clear = main->m_PaintManager.FindSubControlByName(main->GetAlarmInfoPanel()->GetRoot(),
                                                                      L"MainFrm_ClearAlarm");
    ASSERT_TRUE(clear && clear->IsVisible());
    const RECT crc = clear->GetPos();
    ASSERT_TRUE(dui::test::ClickAt(main->GetHWND(), POINT{(crc.left + crc.right) / 2, (crc.top + crc.bottom) / 2}));
    WaitFor([&] { return linkage->SoundSet().empty() && linkage->FlashSet().empty(); });
    EXPECT_FALSE(bus->deviceNode->flashOn);
    EXPECT_EQ(sim.RunningLiveStreams(), 6);

    // The operator's stop label ends sound and flashing; recordings go on.
    sim.RaiseAlarm("10002", speed);
    WaitFor([&] { return linkage->SoundSet().count(name) == 1; });
    linkage->RequestStopActions();
    WaitFor([&] { return linkage->SoundSet().empty() && linkage->FlashSet().empty(); });
    EXPECT_FALSE(bus->deviceNode->flashOn);
    EXPECT_EQ(sim.RunningLiveStreams(), 6);

    // Every channel has sent some pictures by now.
    for (int channel = 0; channel < 6; ++channel)
        WaitFor([&] { return sim.LiveStats("10002", channel).encoded >= 10; });
    // The program's exit stops the linked recordings.
    HWND hwnd = main->GetHWND();
    main->Close(1);
    WaitFor([&] { return !win::IsWindow(hwnd); });
    main = nullptr;  // the window's end deleted it
    WaitFor([&] { return sim.RunningLiveStreams() == 0; });
    // Each file is a complete recording of its channel's live video.
    for (const auto& [channel, path] : files) {
        custommp4_t* r = custommp4_open(win::MapPath(path).c_str(), CUSTOMMP4_READ, 0);
        ASSERT_NE(r, nullptr) << channel;
        EXPECT_GT(custommp4_video_frame_count(r), 0u) << channel;
        custommp4_destroy(r);
    }
    media::SetSoundSinkFactory({});
}

TEST_F(MainFrmLinkageTest, StatusTextUpdatesTheChannelsOfItsVehicle) {
    LoginAndShow();
    TreeItemData* bus = Vehicle(main->MainVehicles(), L"Bus-101");
    ASSERT_TRUE(bus);
    bus->channels[2].recording = 7;  // the platform's status replaces it
    sim.SendStatus("10001");
    WaitFor([&] { return bus->channels[2].recording != 7; });
    // Unknown devices and malformed texts change nothing.
    const std::wstring texts[] = {L"DEVICEID:nobody X:1 CHN:0 RECSTATE:1 VIDEOLOST:1 ", L"garbage", L"",
                                  L"DEVICEID:10001 X:1 CHN:99 RECSTATE:1 VIDEOLOST:1 "};
    for (const std::wstring& text : texts) main->OnDeviceStatus(text.c_str());
    EXPECT_LE(bus->channels[2].recording, 1u);

    // A recorder that reports its storage (card 1 in order, card 2 in state 3):
    // its record takes the states' flags.
    ASSERT_EQ(DeviceNameMap.count(L"20002"), 1u);
    TreeItemData* boat = Vehicle(main->MainVehicles(), DeviceNameMap[L"20002"].c_str());
    ASSERT_TRUE(boat);
    ASSERT_EQ(boat->device.devType, 2);
    boat->device.sd1Flags[0] = 1;  // cleared by the state in order
    boat->device.sd2Flags[1] = 0;  // set by state 3
    sim.SendStatus("20002");
    WaitFor([&] {
        CLockerGuard lock(main->TreeLock());
        return boat->device.sd2Flags[1] == 1;
    });
    CLockerGuard lock(main->TreeLock());
    EXPECT_EQ(std::vector<BYTE>(boat->device.sd1Flags, boat->device.sd1Flags + 4), (std::vector<BYTE>{0, 0, 0, 0}));
    EXPECT_EQ(std::vector<BYTE>(boat->device.sd2Flags, boat->device.sd2Flags + 4), (std::vector<BYTE>{0, 1, 0, 0}));
}

}  // namespace

namespace {

std::wstring g_noticeText;

// Answers the notice box that a click opened, keeping its text.
void AnswerNotice(HWND, UINT, UINT_PTR id, DWORD) {
    HWND h = win::FindWindow(L"UIMessageDialog", nullptr);
    if (!h) return;
    win::KillTimer(nullptr, id);
    auto* box = dynamic_cast<kvui::CMessageDialog*>(
        reinterpret_cast<dui::CWindowWnd*>(win::GetWindowLongPtr(h, GWLP_USERDATA)));
    if (!box) return;
    dui::test::PumpPending();
    g_noticeText = box->m_pm.FindControl(L"text")->GetText();
    dui::test::Click(box->m_pm, L"MessageBox_OK");
}

// A vehicle of sixteen cameras: the linked snapshot takes every one of them.
class LinkageSixteenChannelsTest : public MainFrmLinkageTest {
protected:
    sim::device::Scenario Fleet() override {
        sim::device::Scenario s = DefaultFleet();
        for (auto& v : s.vehicles)
            if (v.id == "10002") v.channels = 16;
        return s;
    }
};

TEST_F(LinkageSixteenChannelsTest, SnapshotTakesEveryChannel) {
    WriteRules(L"\u6caaA-1002", {kActionSnapshot});
    LoginAndShow();
    const fs::path pictures = fs::path(win::MapPath(program::PictureFolder)) / "AlarmLink";
    auto channels = [&] {
        std::set<std::string> seen;
        std::error_code ec;
        for (const auto& f : fs::directory_iterator(pictures, ec)) {
            const std::string name = f.path().filename().string();
            if (name.rfind("10002_", 0) == 0 && name.size() > 6) seen.insert(name.substr(name.size() - 6));
        }
        return seen;
    };
    sim::device::AlarmSpec speed;
    speed.type = 14;
    speed.time = sim.UtcNow();
    sim.RaiseAlarm("10002", speed);
    WaitFor([&] { return channels().size() == 16; });
    EXPECT_EQ(channels().count("16.jpg"), 1u);
}

TEST_F(MainFrmLinkageTest, LoopViewCyclesTheCheckedVehiclesAndStops) {
    LoginAndShow();
    CLoopViewDlg* loop = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenLoopView(loop));
    dui::CTreeListUI* tree = loop->Tree();
    for (int i = 0; i < tree->GetCount(); ++i) {
        dui::TreeListNode* node = dui::CTreeListUI::NodeOf(tree->GetItemAt(i));
        if (node && node->kind == dui::TREENODE_VEHICLE &&
            (std::wstring(node->text) == L"Bus-101" || std::wstring(node->text) == L"Bus-105"))
            tree->ToggleNodeCheck(node, L"");
    }
    dui::test::Find(loop->m_PaintManager, L"loopview_innertime")->SetText(L"9");
    win::SetTimer(nullptr, 0, 10, &AnswerNotice);
    ASSERT_TRUE(dui::test::Click(loop->m_PaintManager, L"loopview_start"));
    // An interval of 9 s is refused with a notice; loop view stays stopped.
    EXPECT_EQ(g_noticeText, GetLangText(L"loopview_Message_innertimesecond"));
    EXPECT_FALSE(LoopViewActive.load());

    dui::test::Find(loop->m_PaintManager, L"loopview_innertime")->SetText(L"10");
    ASSERT_TRUE(dui::test::Click(loop->m_PaintManager, L"loopview_start"));
    EXPECT_TRUE(LoopViewActive.load());
    TreeItemData* bus = Vehicle(main->MainVehicles(), L"Bus-101");
    ASSERT_TRUE(bus);
    // Four panes, four channels of Bus-101: each channel node shows its pane.
    WaitFor([&] {
        for (const ChannelEntry& c : bus->channels)
            if (!c.node->videoOpen) return false;
        return true;
    });
    EXPECT_EQ(bus->channels[3].node->paneIndex, 3);
    // The panes play the simulated recorder's live video.
    CDravlink* ctl = main->GetPreviewControl();
    ASSERT_NE(ctl, nullptr);
    for (int pane = 0; pane < 4; ++pane) {
        const std::wstring text = ctl->GetWndInfo(pane);
        EXPECT_TRUE(IsLivePane(text)) << pane;
        EXPECT_EQ(PaneValue(text, L"DEVICEID:"), L"10001") << pane;
        EXPECT_EQ(PaneNumber(text, L"CHN:"), bus->channels[static_cast<size_t>(pane)].node->value) << pane;
        WaitFor([&] { return ctl->GetControl().PaneStats(pane).decoded >= 2; });
    }
    // After the interval the next four channels of the cycle, Bus-105's first
    // four, take the panes.
    TreeItemData* next = Vehicle(main->MainVehicles(), L"Bus-105");
    ASSERT_TRUE(next);
    ASSERT_TRUE(dui::test::PumpUntil([&] { return next->channels[3].node->videoOpen; }, 40000));
    for (int pane = 0; pane < 4; ++pane) {
        EXPECT_FALSE(bus->channels[static_cast<size_t>(pane)].node->videoOpen) << pane;
        EXPECT_EQ(PaneValue(ctl->GetWndInfo(pane), L"DEVICEID:"), L"10005") << pane;
    }
    EXPECT_TRUE(LoopViewActive.load());
    ASSERT_TRUE(dui::test::Click(main->m_PaintManager, L"Preview_btCloseAll"));
    EXPECT_FALSE(LoopViewActive.load());
    WaitFor([&] {
        for (const ChannelEntry& c : next->channels)
            if (c.node->videoOpen) return false;
        return true;
    });
    for (int pane = 0; pane < 4; ++pane) EXPECT_FALSE(IsLivePane(ctl->GetWndInfo(pane))) << pane;
}

// The loop view's search box lists the matches of its own tree while the
// operator types; a chosen row fills the box, and find reveals and selects
// the vehicle of that exact name.
TEST_F(MainFrmLinkageTest, LoopViewSearchBoxFindsAVehicleInItsTree) {
    LoginAndShow();
    CLoopViewDlg* loop = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenLoopView(loop));
    dui::CPaintManagerUI& pm = loop->m_PaintManager;
    dui::CTreeListUI* tree = loop->Tree();
    CConfigSearchMenu* menu = loop->GetSearchMenu();
    ASSERT_NE(menu, nullptr);
    const HWND popup = menu->GetHWND();
    EXPECT_FALSE(win::IsWindowVisible(popup));
    auto names = [&] {
        std::vector<std::wstring> out;
        for (int i = 0; i < menu->GetMatchCount(); ++i) out.push_back(menu->GetMatch(i)->name);
        return out;
    };
    auto box = [&] { return std::wstring(dui::test::Find(pm, L"loopview_Edit_Search")->GetText()); };

    ASSERT_TRUE(dui::test::Click(pm, L"loopview_Edit_Search"));
    ASSERT_TRUE(dui::test::Type(pm, L"bUs-10"));
    EXPECT_EQ(box(), L"bUs-10");
    EXPECT_TRUE(win::IsWindowVisible(popup));
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"Bus-101", L"Bus-105", L"Bus-109"}));

    // Choosing a row puts its text into the box and leaves the list as it was.
    ASSERT_TRUE(dui::test::SelectItem(menu->m_pm, L"Mainfrm_SearchDevice_List", 1));
    dui::test::PumpPending();
    EXPECT_EQ(box(), L"Bus-105");
    EXPECT_FALSE(win::IsWindowVisible(popup));
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"Bus-101", L"Bus-105", L"Bus-109"}));

    // Find expands the collapsed group and timer 203 selects the row.
    dui::TreeListNode* bus = nullptr;
    for (int i = 0; i < tree->GetCount() && !bus; ++i) {
        dui::TreeListNode* node = dui::CTreeListUI::NodeOf(tree->GetItemAt(i));
        if (node && node->kind == dui::TREENODE_VEHICLE && std::wstring(node->text) == L"Bus-105") bus = node;
    }
    ASSERT_NE(bus, nullptr);
    ASSERT_NE(bus->parent, nullptr);
    tree->ExpandNode(bus->parent, false);
    dui::test::PumpPending();
    ASSERT_FALSE(bus->parent->expanded);
    ASSERT_TRUE(dui::test::Click(pm, L"loopview_BtPicFind"));
    EXPECT_TRUE(bus->parent->expanded);
    ASSERT_TRUE(dui::test::PumpUntil([&] { return tree->GetCurSel() == tree->GetItemIndex(bus->row); }));
    EXPECT_EQ(loop->PendingRow(), 0);

    // A name that is only part of one, or no name at all, finds nothing.
    for (const wchar_t* text : {L"Bus-10", L"Bus-999", L""}) {
        dui::test::Find(pm, L"loopview_Edit_Search")->SetText(text);
        ASSERT_TRUE(dui::test::Click(pm, L"loopview_BtPicFind"));
        EXPECT_EQ(loop->PendingRow(), 0) << text;
        dui::test::PumpPending();
        EXPECT_EQ(tree->GetCurSel(), tree->GetItemIndex(bus->row)) << text;
    }

    // The popup shows again at the next key and hides when the box loses
    // the focus.
    ASSERT_TRUE(dui::test::Click(pm, L"loopview_Edit_Search"));
    ASSERT_TRUE(dui::test::Type(pm, L"bus-109"));
    EXPECT_TRUE(win::IsWindowVisible(popup));
    EXPECT_EQ(names(), std::vector<std::wstring>{L"Bus-109"});
    ASSERT_TRUE(dui::test::Click(pm, L"loopview_innertime"));
    EXPECT_FALSE(win::IsWindowVisible(popup));
    EXPECT_EQ(loop->GetSearchMenu(), menu);
}

}  // namespace
