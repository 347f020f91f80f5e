// The configuration window opened from Norvane's main window: hiding on
// close, its three parts, the two vehicle trees with online changes, the
// search box, the page tabs, the client part after a web-service failure,
// and the start of the upload tool; and one whole path through real input:
// open, choose a recorder, read, type, save, read again.
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "devconfig/AlarmLinkage.h"
#include "devconfig/ClientConfig.h"
#include "devconfig/ConfigSearchMenu.h"
#include "shell/host/PageHost.h"
#include "shell/settings/NativeConfig.h"
#include "shell/settings/PathConfig.h"
#include "tests/devconfig/ConfigFixture.h"
#include "tests/support/TestProcess.h"
#include "win/Path.h"

using settingstest::BoxAnswerer;

namespace {

int CountKind(dui::TreeListNode* node, int kind) {
    int n = node->kind == kind ? 1 : 0;
    for (dui::TreeListNode* c : node->children) n += CountKind(c, kind);
    return n;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST_F(ConfigTest, OperatorReadsAndChangesARecorderThroughRealInput) {
    BoxAnswerer boxes;
    ASSERT_FALSE(win::IsWindowVisible(config->GetHWND()));
    OpenConfig();
    Click(L"Config_Device_Info");
    ClickVehicle(L"Bus-105");
    CDeviceInfo* page = device->GetDeviceInfo();
    WaitLoaded(page);
    EXPECT_EQ(Text(L"DeviceInfo_edit_show_dvrname"), L"Bus-105");
    EXPECT_EQ(Text(L"DeviceInfo_edit_show_linenumber"), L"郊区公交");

    // The operator empties the line number and types a new one.
    Click(L"DeviceInfo_edit_show_linenumber");
    ASSERT_TRUE(dui::test::PressKey(Pm(), VK_END));
    ASSERT_TRUE(dui::test::Type(Pm(), L"\b\b\b\bL42"));
    EXPECT_EQ(Text(L"DeviceInfo_edit_show_linenumber"), L"L42");
    Click(L"DeviceInfo_btn_Save");
    WaitBoxes(boxes, 1);
    EXPECT_EQ(boxes.texts[0], Lang(L"DeviceInfo_Message_Succeed"));
    const auto writes = Writes("10005");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].second, "NEWDEVID:10005 DEVICENAME:Bus-105 LPN:Bus-105 LINENUM:L42 PRODUCTNUM:PN10005");

    SetText(L"DeviceInfo_edit_show_linenumber", L"");
    ClickVehicle(L"Bus-105");
    WaitLoaded(page);
    EXPECT_EQ(Text(L"DeviceInfo_edit_show_linenumber"), L"L42");

    // Closing hides the window; the button shows it again as it was.
    Click(L"Config_BtClose");
    EXPECT_FALSE(win::IsWindowVisible(config->GetHWND()));
    config->SendMessage(WM_CLOSE);
    EXPECT_TRUE(win::IsWindow(config->GetHWND()));
    OpenConfig();
    EXPECT_TRUE(page->IsShown());
    EXPECT_EQ(Text(L"DeviceInfo_edit_show_linenumber"), L"L42");
    EXPECT_TRUE(dui::test::PumpUntil([&] { return config->IsShadowCreated(); }));
}

TEST_F(ConfigTest, PartsTabsAndTheClientPartAfterAWebServiceFailure) {
    OpenConfig();
    CClientConfig* client = config->GetClientConfig();
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(device->GetRoot()->IsVisible());
    EXPECT_FALSE(client->GetRoot()->IsVisible());
    EXPECT_EQ(Text(L"Config_StTitle"), Lang(L"MainFrm_BtConfig"));
    EXPECT_EQ(Text(L"Config_Device_Chn"), Lang(L"ConfigDevice_Chn"));
    EXPECT_TRUE(Ctl(L"Config_FtpUpload_Info")->IsVisible());

    // One device page at a time.
    auto shownPages = [&] {
        int n = 0;
        for (dui::CControlUI* root :
             {device->GetNetWorkConfig()->GetRoot(), device->GetRemoteControl()->GetRoot(),
              device->GetSystemConfig()->GetRoot(), device->GetChnConfig()->GetRoot(),
              device->GetDeviceInfo()->GetRoot(), device->GetInnertimeConfig()->GetRoot(),
              device->GetFtpUploadConfig()->GetRoot(), device->GetIOWarningDlg()->GetRoot(),
              device->GetAlarmLinkage()->GetRoot()})
            n += root->IsVisible() ? 1 : 0;
        return n;
    };
    for (const wchar_t* tab : {L"Config_Device_System", L"Config_Device_Chn", L"Config_Device_Control",
                               L"ConfigDevice_IOWarning", L"Config_Device_Net"}) {
        Click(tab);
        EXPECT_EQ(shownPages(), 1);
    }
    EXPECT_TRUE(device->GetNetWorkConfig()->IsShown());

    // The client part, and the IO page hidden on the way.
    Click(L"ConfigDevice_IOWarning");
    Click(L"Config_ClientConfig");
    EXPECT_TRUE(client->GetRoot()->IsVisible());
    EXPECT_FALSE(device->GetRoot()->IsVisible());
    EXPECT_FALSE(device->GetIOWarningDlg()->IsShown());
    EXPECT_TRUE(client->GetNativeConfig()->GetRoot()->IsVisible());
    Click(L"Config_Client_Path");
    EXPECT_TRUE(client->GetPathConfig()->GetRoot()->IsVisible());
    EXPECT_FALSE(client->GetNativeConfig()->GetRoot()->IsVisible());
    Click(L"Config_Client_Native");
    Click(L"Config_ClientConfig");  // already shown: stays shown
    EXPECT_TRUE(client->GetRoot()->IsVisible());

    // The alarm-linkage part: its page, the multi-select tree, no tab column.
    Click(L"Config_AlarmLinkConfig");
    EXPECT_TRUE(device->GetAlarmLinkage()->GetRoot()->IsVisible());
    EXPECT_EQ(shownPages(), 1);
    EXPECT_TRUE(device->IsAlarmLinkageShown());
    EXPECT_FALSE(Ctl(L"Config_VerticalLayoutUI1")->IsVisible());
    EXPECT_TRUE(device->GetMultiTree()->IsVisible());
    EXPECT_FALSE(device->GetTree()->IsVisible());
    Click(L"Config_DeviceConfig");
    EXPECT_TRUE(device->GetNetWorkConfig()->IsShown());
    EXPECT_TRUE(device->GetTree()->IsVisible());
    EXPECT_FALSE(device->IsAlarmLinkageShown());

    // A web-service failure opens the client part on the path page.
    main->SendMessage(WM_WEBSERVICE_FAILED, 0, 0);
    dui::test::PumpPending();
    EXPECT_TRUE(client->GetRoot()->IsVisible());
    EXPECT_TRUE(client->GetPathConfig()->GetRoot()->IsVisible());
    EXPECT_FALSE(client->GetNativeConfig()->GetRoot()->IsVisible());
    EXPECT_TRUE(Checked(L"Config_Client_Path"));
    EXPECT_TRUE(Checked(L"Config_ClientConfig"));

    // The main window's remote-control button opens the device part there.
    main->GetConfig()->ShowRemoteControlPage();
    EXPECT_TRUE(device->GetRemoteControl()->IsShown());
    EXPECT_TRUE(Checked(L"Config_Device_Control"));
    EXPECT_TRUE(Checked(L"Config_DeviceConfig"));
    main->GetConfig()->StopAlarmLinkageActions();
    // The linkage's to-do worker takes both requests, one per cycle.
    CAlaramLinkTodoThread& todo = device->GetAlarmLinkage()->TodoThread();
    for (int i = 0; i < 300 && (todo.m_stopSound.load() || todo.m_stopFlash.load()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(todo.m_stopSound.load());
    EXPECT_FALSE(todo.m_stopFlash.load());
}

TEST_F(ConfigTest, TreesHoldTheFleetAndFollowOnlineChanges) {
    OpenConfig();
    for (dui::CTreeListUI* tree : {device->GetTree(), device->GetMultiTree()}) {
        EXPECT_EQ(CountKind(tree->GetRoot(), dui::TREENODE_GROUP), static_cast<int>(GroupList.size()));
        EXPECT_EQ(CountKind(tree->GetRoot(), dui::TREENODE_VEHICLE), 52);
        EXPECT_EQ(CountKind(tree->GetRoot(), dui::TREENODE_CHANNEL), 0);
    }
    {
        CLockerGuard lock(device->IndexLock());
        auto& bus = device->Vehicles().at(L"Bus-101");
        EXPECT_EQ(std::wstring(bus.node->key), L"10001");
        EXPECT_EQ(bus.node->state, 1);
        EXPECT_EQ(bus.node->channelCount, 4);
        EXPECT_EQ(std::wstring(device->MultiVehicles().at(L"Bus-101").node->prefix), TREELIST_UNCHECKED);
        EXPECT_EQ(std::wstring(device->Vehicles().at(L"沪A-1007").node->icon),
                  L"{x 1}{i mainfrm_car_Down.png 1 0}{x 1}");
    }

    // The recorder goes offline on the platform: both trees follow.
    sim.SetOnline("10001", false);
    auto state = [&](bool multi) {
        CLockerGuard lock(device->IndexLock());
        return (multi ? device->MultiVehicles() : device->Vehicles()).at(L"Bus-101").node->state;
    };
    ASSERT_TRUE(dui::test::PumpUntil([&] { return state(false) == 0 && state(true) == 0; }));
    {
        CLockerGuard lock(device->IndexLock());
        EXPECT_EQ(std::wstring(device->MultiVehicles().at(L"Bus-101").node->icon),
                  L"{x 1}{i mainfrm_car_Down.png 1 0}{x 1}");
    }
    // A name that is in no tree changes nothing; an opener without its
    // window does nothing.
    main->GetConfig()->SetDeviceOnline(L"No such bus", 1);
    CKvConfig unopened;
    unopened.SetDeviceOnline(L"Bus-101", 1);
    unopened.OnAlarm(L"10001", L"Bus-101", 4, 1, 1);
    unopened.Show();
    EXPECT_EQ(unopened.GetConfigDlg(), nullptr);

    // The check box of a group checks the group and every vehicle below it.
    Click(L"Config_AlarmLinkConfig");
    dui::CTreeListUI* multi = device->GetMultiTree();
    dui::TreeListNode* group = nullptr;
    {
        CLockerGuard lock(device->IndexLock());
        group = device->MultiVehicles().at(L"Bus-101").node->parent;
    }
    multi->ExpandNode(group->parent, true);
    dui::test::PumpPending();
    const RECT rc = group->row->GetPos();
    const dui::TreeListRange box = multi->GetCheckBoxRange(group);
    ASSERT_TRUE(dui::test::ClickAt(config->GetHWND(), POINT{rc.left + (box.left + box.right) / 2, (rc.top + rc.bottom) / 2}));
    EXPECT_TRUE(group->checked);
    for (dui::TreeListNode* car : group->children) EXPECT_TRUE(car->checked);

    // A group listed before its parent is left out, with its vehicles.
    std::vector<GroupRecord> saved = GroupList;
    GroupRecord orphan;
    CopyText(orphan.groupName, L"Late child");
    CopyText(orphan.parentGroup, L"Late parent");
    GroupRecord parent;
    CopyText(parent.groupName, L"Late parent");
    GroupList.insert(GroupList.begin(), orphan);
    GroupList.push_back(parent);
    DeviceInfoRecord car;
    CopyText(car.deviceId, L"99999");
    CopyText(car.deviceName, L"Orphan car");
    CopyText(car.groupName, L"Late child");
    DeviceList.push_back(car);
    CKvConfig second;
    second.Create(main->GetPreviewControl(), main, main);
    GroupList = saved;
    DeviceList.pop_back();
    ASSERT_NE(second.GetConfigDlg(), nullptr);
    CDeviceConfig* other = second.GetConfigDlg()->GetDeviceConfig();
    CLockerGuard lock(other->IndexLock());
    EXPECT_EQ(other->Vehicles().count(L"Orphan car"), 0u);
    EXPECT_EQ(CountKind(other->GetTree()->GetRoot(), dui::TREENODE_GROUP), static_cast<int>(saved.size()) + 1);
}

TEST_F(ConfigTest, SearchListsMatchesAndFindSelectsTheRowInBothTrees) {
    OpenConfig();
    Click(L"Config_Edit_Search");
    ASSERT_TRUE(dui::test::Type(Pm(), L"bUs-1"));
    EXPECT_EQ(Text(L"Config_Edit_Search"), L"bUs-1");
    CConfigSearchMenu* menu = device->GetSearchMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(win::IsWindowVisible(menu->GetHWND()));
    ASSERT_EQ(menu->GetMatchCount(), 10);
    for (int i = 0; i < menu->GetMatchCount(); ++i) EXPECT_EQ(menu->GetMatch(i)->name.rfind(L"Bus-1", 0), 0u);
    // Picking an entry puts its text into the box without refilling the list.
    const std::wstring picked = menu->GetMatch(3)->name;
    ASSERT_TRUE(dui::test::SelectItem(menu->m_pm, L"Mainfrm_SearchDevice_List", 3));
    dui::test::PumpPending();
    EXPECT_EQ(Text(L"Config_Edit_Search"), picked);
    EXPECT_FALSE(win::IsWindowVisible(menu->GetHWND()));
    EXPECT_EQ(menu->GetMatchCount(), 10);

    Click(L"Config_BtPicFind");
    dui::TreeListNode* node = nullptr;
    dui::TreeListNode* multiNode = nullptr;
    {
        CLockerGuard lock(device->IndexLock());
        node = device->Vehicles().at(picked).node;
        multiNode = device->MultiVehicles().at(picked).node;
    }
    EXPECT_TRUE(node->parent->expanded);
    dui::CTreeListUI* tree = device->GetTree();
    dui::CTreeListUI* multi = device->GetMultiTree();
    ASSERT_TRUE(dui::test::PumpUntil([&] {
        return tree->GetCurSel() == tree->GetItemIndex(node->row) &&
               multi->GetCurSel() == multi->GetItemIndex(multiNode->row);
    }));
    EXPECT_EQ(device->PendingRow(), 0);

    // A name that is not found selects nothing.
    SetText(L"Config_Edit_Search", L"bus");
    Click(L"Config_BtPicFind");
    EXPECT_EQ(device->PendingRow(), 0);
}

TEST_F(ConfigTest, UploadToolStartsWhenItDoesNotRunAndIsAskedToShowWhenItDoes) {
    OpenConfig();
    const std::string folder = win::MapPath(win::ProgramFolder());
    const std::string lockFile = folder + "KvFTPClient.dat";
    const std::string log = folder + "standin.log";
    ::setenv("NORVANE_TEST_FTP_BLOCK", win::WideToUtf8(ToolBlockName()).c_str(), 1);

    // No program beside Norvane: the start fails quietly.
    Click(L"Config_FtpUpload_Info");
    EXPECT_EQ(device->ToolProcessId(), 0);
    EXPECT_TRUE(device->GetNetWorkConfig()->IsShown());

    ASSERT_TRUE(testsupport::CopyProgram(FTP_TOOL_STANDIN, folder + "KvFTPClient"));
    Click(L"Config_FtpUpload_Info");
    const int pid = device->ToolProcessId();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(dui::test::PumpUntil([&] { return ReadAll(log) == "started\n"; }, 20000));
    EXPECT_TRUE(std::filesystem::exists(lockFile));
    EXPECT_EQ(std::filesystem::file_size(lockFile), 0u);

    // The tool runs: nothing is started, the block asks it to show itself
    // and it resets the request.
    SharedBlock block(ToolBlockName());
    ASSERT_TRUE(block.Open());
    Click(L"Config_FtpUpload_Info");
    EXPECT_EQ(device->ToolProcessId(), pid);
    ASSERT_TRUE(dui::test::PumpUntil([&] { return ReadAll(log) == "started\nshown\n"; }, 20000));
    ASSERT_TRUE(dui::test::PumpUntil([&] { return block.Data()[0] == 0; }, 20000));
    testsupport::Reap(pid);
}
