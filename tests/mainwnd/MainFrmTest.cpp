// The main window against the simulated platform: logins through the real
// login window, both device trees filled from the default fleet, online
// changes, the selection sync, the hand-over block, Alt+F4 and the exit.
//
// Each case needs a process of its own (ctest runs them so): the control
// host sends server states to the first main window of the process.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "DeviceSim.h"
#include "control/ControlEvents.h"
#include "dravlink/Control.h"
#include "dui/test/DuiTest.h"
#include "mainwnd/MainFrmDlg.h"
#include "mainwnd/app/KvLogIn.h"
#include "shell/ui/MessageDialog.h"
#include "shell/SystemDep.h"
#include "shell/login/LoginDlg.h"
#include "shell/settings/PathConfigFile.h"
#include "win/CodePage.h"
#include "win/Path.h"
#include "win/Window.h"

namespace fs = std::filesystem;
using dui::CTreeListUI;
using dui::TreeListNode;

namespace {

// The main window with the end of the process replaced by a count.
class TestMainFrm : public CMainFrmDlg {
public:
    using CMainFrmDlg::CMainFrmDlg;
    static inline int ended = 0;

protected:
    void EndProcess() override { ++ended; }
};

sim::device::Scenario DefaultFleet() {
    sim::device::Scenario s;
    std::string error;
    EXPECT_TRUE(sim::device::LoadScenarioFile(std::string(NORVANE_SIM_SCENARIOS) + "/default.ini", s, error))
        << error;
    s.traffic = false;
    s.timeScale = 10;
    return s;
}

// The group and vehicle counts of the default fleet, by the device list.
struct FleetCounts {
    int vehicles = 0;
    int online = 0;
    int channels = 0;
    std::map<std::wstring, std::pair<int, int>> groups;  // name -> (online, total)
};

FleetCounts CountFleet() {
    FleetCounts c;
    for (const DeviceInfoRecord& d : DeviceList) {
        ++c.vehicles;
        c.channels += d.maxChannels;
        auto& g = c.groups[d.groupName];
        ++g.second;
        if (d.state == 1) {
            ++c.online;
            ++g.first;
        }
    }
    return c;
}

int CountKind(TreeListNode* node, int kind) {
    int n = node->kind == kind ? 1 : 0;
    for (TreeListNode* child : node->children) n += CountKind(child, kind);
    return n;
}

class MainFrmTest : public ::testing::Test {
protected:
    void SetUp() override {
        dravlink::SetReconnectInterval(50);
        folder = fs::temp_directory_path() / ("mainfrm-" + std::to_string(::getpid()));
        fs::create_directories(folder / "Language");
        fs::create_directories(folder / "Info");
        fs::copy_file(fs::path(NORVANE_SOURCE_DIR) / "resources/Language/SvrLanguage.ini",
                      folder / "Language/SvrLanguage.ini", fs::copy_options::overwrite_existing);
        win::SetProgramFolder(win::Utf8ToWide(folder.string()) + L"/");
        SetLangIniPath(L"");
        SetLangIndex(0);
        dui::CPaintManagerUI::SetResourcePath(win::Utf8ToWide(NORVANE_SOURCE_DIR "/resources/skin/").c_str());
        dui::CPaintManagerUI::SetResourceZip(L"");
        ASSERT_TRUE(sim.Start(DefaultFleet()));

        main = new TestMainFrm(nullptr);
        ASSERT_TRUE(main->Create(nullptr, L"Norvane", WS_OVERLAPPEDWINDOW | WS_VISIBLE, WS_EX_WINDOWEDGE, 0, 0,
                                 1280, 800));
        main->ShowWindow(false, false);
        login.ShowLogin(nullptr, main, FALSE);
        ASSERT_NE(main->GetLoginDlg(), nullptr);
    }

    void TearDown() override {
        if (main && win::IsWindow(main->GetHWND())) delete main;
        dui::test::PumpPending();
        sim.Stop();
        win::SetProgramFolder(L"");
        fs::remove_all(folder);
    }

    // Shows the login window and logs in through its inputs and button.
    void LoginThroughWindow(const std::wstring& password, int port = 0) {
        CLoginDlg* dlg = main->GetLoginDlg();
        dlg->ShowWindow(true, true);
        ASSERT_TRUE(dui::test::PumpUntil([&] { return dui::test::Find(dlg->m_PaintManager, L"Login_EtIP") &&
                                                      dlg->m_PaintManager.GetRoot()->GetPos().right > 0; }));
        dui::test::PumpPending();
        auto set = [&](const wchar_t* name, const std::wstring& text) {
            dui::test::Find(dlg->m_PaintManager, name)->SetText(text.c_str());
        };
        set(L"Login_EtIP", L"127.0.0.1");
        set(L"Login_EtPort", std::to_wstring(port ? port : sim.Port()));
        set(L"Login_EtUserName", L"admin");
        set(L"Login_EtPassWord", password);
        ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"Login_BtLogin"));
    }

    void LoginAndShow() {
        LoginThroughWindow(L"admin123");
        ASSERT_TRUE(dui::test::PumpUntil([] { return program::LoggedIn == 1; }, 8000));
        main->ShowWindow(true, true);
        ASSERT_TRUE(dui::test::PumpUntil([&] { return pMainFrmDlg == main; }));
        dui::test::PumpPending();
    }

public:
    void LoginAndShowForTest() { LoginAndShow(); }

protected:
    std::wstring ErrorText() {
        return dui::test::Find(main->GetLoginDlg()->m_PaintManager, L"Login_Label_Error")->GetText();
    }

    std::wstring ControlText(const wchar_t* name) { return dui::test::Find(main->m_PaintManager, name)->GetText(); }

    TreeItemData* Vehicle(VehicleMap& map, const wchar_t* name) {
        auto it = map.find(name);
        return it == map.end() ? nullptr : &it->second;
    }

    fs::path folder;
    sim::device::DeviceSim sim;
    TestMainFrm* main = nullptr;
    CKvLogIn login;
};

std::wstring Counted(const std::wstring& name, int online, int total) {
    return name + L"(" + std::to_wstring(online) + L"/" + std::to_wstring(total) + L")";
}

}  // namespace

TEST_F(MainFrmTest, LoginFillsBothTreesWithEveryGroupAndVehicle) {
    LoginAndShow();
    EXPECT_EQ(program::LoginState, kLoginConnected);
    EXPECT_FALSE(win::IsWindowVisible(main->GetLoginDlg()->GetHWND()));

    const FleetCounts fleet = CountFleet();
    ASSERT_EQ(fleet.vehicles, 52);
    ASSERT_EQ(fleet.online, 47);
    const std::wstring rootLabel = GetLangText(L"MainFrm_TreeControl");
    ASSERT_FALSE(rootLabel.empty());

    for (CTreeListUI* tree : {main->GetMainTree(), main->GetMultiSelectTree()}) {
        ASSERT_NE(tree, nullptr);
        TreeListNode* root = CTreeListUI::NodeOf(tree->GetItemAt(0));
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(std::wstring(root->text), Counted(rootLabel, 47, 52));
        EXPECT_EQ(CountKind(tree->GetRoot(), dui::TREENODE_GROUP), static_cast<int>(GroupList.size()));
        EXPECT_EQ(CountKind(tree->GetRoot(), dui::TREENODE_VEHICLE), 52);
    }
    EXPECT_EQ(CountKind(main->GetMainTree()->GetRoot(), dui::TREENODE_CHANNEL), fleet.channels);
    EXPECT_EQ(CountKind(main->GetMultiSelectTree()->GetRoot(), dui::TREENODE_CHANNEL), 0);

    CLockerGuard lock(main->TreeLock());
    EXPECT_EQ(main->MainVehicles().size(), 52u);
    EXPECT_EQ(main->MultiVehicles().size(), 52u);
    EXPECT_EQ(main->OnlineCount(), 47);
    for (GroupIndex* groups : {&main->MainGroups(), &main->MultiGroups()}) {
        for (auto& [name, g] : *groups) {
            const auto counts = fleet.groups.count(name) ? fleet.groups.at(name) : std::make_pair(0, 0);
            EXPECT_EQ(g.onlineCount, counts.first) << name;
            EXPECT_EQ(g.deviceCount, counts.second) << name;
            if (g.deviceCount > 0) {
                EXPECT_EQ(std::wstring(g.groupNode->text), Counted(name, counts.first, counts.second));
            }
        }
    }
    const TreeItemData* bus = Vehicle(main->MainVehicles(), L"Bus-101");
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(std::wstring(bus->deviceNode->key), L"10001");
    EXPECT_EQ(std::wstring(bus->deviceNode->icon), MAINFRM_ICON_CAR_UP);
    ASSERT_EQ(bus->channels.size(), 4u);
    EXPECT_EQ(std::wstring(bus->channels[3].node->text), L"chn4");
    EXPECT_EQ(bus->channels[3].node->value, 3);
    const TreeItemData* off = Vehicle(main->MultiVehicles(), L"沪A-1007");
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(std::wstring(off->deviceNode->icon), MAINFRM_ICON_CAR_DOWN);
    EXPECT_EQ(std::wstring(off->deviceNode->prefix), TREELIST_UNCHECKED);
    EXPECT_TRUE(off->channels.empty());

    EXPECT_EQ(ControlText(L"Preview_EtDeviceNumber"), L"52");
    EXPECT_EQ(ControlText(L"Preview_EtOnLineCount"), L"47");
    EXPECT_EQ(ControlText(L"Preview_EtUserName"), L"admin");
    EXPECT_EQ(ControlText(L"Preview_EtVersion"), ReadLangIni(L"Version", L"Static_About"));
}

TEST_F(MainFrmTest, WrongPasswordShowsThePasswordMessageThenANewAttemptSucceeds) {
    LoginThroughWindow(L"wrong");
    ASSERT_TRUE(dui::test::PumpUntil([] { return program::LoginState == kLoginPasswordRefused; }, 8000));
    EXPECT_EQ(ErrorText(), GetLangText(L"Login_LoginServerPassWordErr"));
    EXPECT_EQ(program::LoggedIn, 0);
    EXPECT_TRUE(dui::test::Find(main->GetLoginDlg()->m_PaintManager, L"Login_BtLogin")->IsEnabled());
    EXPECT_TRUE(DeviceList.empty());

    // A second notice of the same refusal shows nothing new.
    dui::test::Find(main->GetLoginDlg()->m_PaintManager, L"Login_Label_Error")->SetText(L"");
    const std::wstring again = L"STATE:4 ERRCODE:1";
    win::SendMessage(main->GetHWND(), WM_SERVER_STATE, reinterpret_cast<WPARAM>(again.c_str()), 0);
    EXPECT_EQ(ErrorText(), L"");

    dui::test::Find(main->GetLoginDlg()->m_PaintManager, L"Login_EtPassWord")->SetText(L"admin123");
    ASSERT_TRUE(dui::test::Click(main->GetLoginDlg()->m_PaintManager, L"Login_BtLogin"));
    ASSERT_TRUE(dui::test::PumpUntil([] { return program::LoggedIn == 1; }, 8000));
    EXPECT_EQ(program::LoginState, kLoginConnected);
    EXPECT_EQ(DeviceList.size(), 52u);
}

TEST_F(MainFrmTest, UnreachableServerShowsTheServerMessage) {
    const int port = sim.Port();
    sim.Stop();
    LoginThroughWindow(L"admin123", port);
    ASSERT_TRUE(dui::test::PumpUntil([] { return program::LoginState == kLoginServerRefused; }, 8000));
    EXPECT_EQ(ErrorText(), GetLangText(L"Login_LoginServerErr"));
    EXPECT_EQ(program::LoggedIn, 0);
}

TEST_F(MainFrmTest, VehicleGoingOfflineAndBackChangesIconsAndCounts) {
    LoginAndShow();
    const std::wstring rootLabel = GetLangText(L"MainFrm_TreeControl");
    TreeItemData* bus = Vehicle(main->MainVehicles(), L"Bus-101");
    TreeItemData* multiBus = Vehicle(main->MultiVehicles(), L"Bus-101");
    ASSERT_TRUE(bus && multiBus);
    const std::wstring group = bus->device.groupName;
    const int groupOnline = main->MainGroups()[group].onlineCount;
    const int groupTotal = main->MainGroups()[group].deviceCount;
    bus->channels[0].node->SetIcon(L"{x 1}{i mainfrm_channel_Open.png 1 0}{x 1}");

    sim.SetOnline("10001", false);
    ASSERT_TRUE(dui::test::PumpUntil([&] { return bus->deviceNode->state == 0; }, 8000));
    EXPECT_EQ(std::wstring(bus->deviceNode->icon), MAINFRM_ICON_CAR_DOWN);
    EXPECT_EQ(std::wstring(multiBus->deviceNode->icon), MAINFRM_ICON_CAR_DOWN);
    EXPECT_EQ(std::wstring(bus->channels[0].node->icon), MAINFRM_ICON_CHANNEL_CLOSE);
    EXPECT_EQ(main->OnlineCount(), 46);
    EXPECT_EQ(ControlText(L"Preview_EtOnLineCount"), L"46");
    EXPECT_EQ(std::wstring(CTreeListUI::NodeOf(main->GetMainTree()->GetItemAt(0))->text), Counted(rootLabel, 46, 52));
    EXPECT_EQ(std::wstring(CTreeListUI::NodeOf(main->GetMultiSelectTree()->GetItemAt(0))->text),
              Counted(rootLabel, 46, 52));
    EXPECT_EQ(std::wstring(bus->deviceNode->parent->text), Counted(group, groupOnline - 1, groupTotal));
    EXPECT_EQ(std::wstring(multiBus->deviceNode->parent->text), Counted(group, groupOnline - 1, groupTotal));
    EXPECT_EQ(bus->device.state, 0);
    EXPECT_EQ(DeviceMap[L"10001"].state, 0);

    // The same state again changes no count.
    sim.SetOnline("10001", true);
    ASSERT_TRUE(dui::test::PumpUntil([&] { return bus->deviceNode->state == 1; }, 8000));
    EXPECT_EQ(std::wstring(bus->deviceNode->icon), MAINFRM_ICON_CAR_UP);
    EXPECT_EQ(main->OnlineCount(), 47);
    EXPECT_EQ(std::wstring(bus->deviceNode->parent->text), Counted(group, groupOnline, groupTotal));
    EXPECT_EQ(std::wstring(multiBus->deviceNode->parent->text), Counted(group, groupOnline, groupTotal));
}

TEST_F(MainFrmTest, ClickOnAVehicleSelectsItInTheOtherTree) {
    LoginAndShow();
    CTreeListUI* tree = main->GetMainTree();
    CTreeListUI* multi = main->GetMultiSelectTree();
    TreeItemData* bus = Vehicle(main->MainVehicles(), L"Bus-105");
    TreeItemData* multiBus = Vehicle(main->MultiVehicles(), L"Bus-105");
    ASSERT_TRUE(bus && multiBus);
    main->RevealVehicle(L"Bus-105");
    tree->EnsureVisible(tree->GetItemIndex(bus->deviceNode->row));
    dui::test::PumpPending();
    const RECT rc = bus->deviceNode->row->GetPos();
    ASSERT_TRUE(dui::test::ClickAt(main->GetHWND(), POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}));
    EXPECT_EQ(SelectedVehicleName, L"Bus-105");
    EXPECT_EQ(tree->GetCurSel(), tree->GetItemIndex(bus->deviceNode->row));
    ASSERT_TRUE(dui::test::PumpUntil([&] { return multi->GetCurSel() == multi->GetItemIndex(multiBus->deviceNode->row); }));
    EXPECT_EQ(TreeSyncSource, multi);
    EXPECT_TRUE(multiBus->deviceNode->parent->expanded);
    EXPECT_EQ(tree->GetCurSel(), tree->GetItemIndex(bus->deviceNode->row));
}

TEST_F(MainFrmTest, HandOverBlockHoldsTheLogin) {
    LoginAndShow();
    SharedBlock peer(L"WifiLogOnInfo");
    ASSERT_TRUE(peer.Open());
    const BYTE* b = peer.Data();
    EXPECT_STREQ(reinterpret_cast<const char*>(b), "admin");
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 32), "admin123");
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 64), "127.0.0.1");
    std::int32_t port = 0, lang = -1;
    std::memcpy(&port, b + 96, 4);
    std::memcpy(&lang, b + 100, 4);
    EXPECT_EQ(port, sim.Port());
    EXPECT_EQ(lang, 0);
}

// Logs in with the path settings holding `address` and `port`; answers
// the settings file after the login.
std::string LoginWithPathSettings(MainFrmTest& t, const fs::path& folder, const wchar_t* address,
                                  const wchar_t* port) {
    std::ofstream(folder / "Info/PathConfigInfo.dat", std::ios::binary)
        << FormatPathConfig({L"c:\\rec", L"c:\\pic", address, port});
    t.LoginAndShowForTest();
    std::ifstream in(folder / "Info/PathConfigInfo.dat", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// No address and the default port (":80"): the platform's announcement is
// taken and saved, the folders kept.
TEST_F(MainFrmTest, UnsetWebServiceTakesTheAnnouncedAddress) {
    const std::string after = LoginWithPathSettings(*this, folder, L"", L"80");
    EXPECT_EQ(program::WebServiceAddress, L"127.0.0.1:8089");
    PathConfigValues v;
    ASSERT_TRUE(ParsePathConfig(after, v));
    EXPECT_EQ(v.ServerAddress, L"127.0.0.1");
    EXPECT_EQ(v.ServerPort, L"8089");
    EXPECT_EQ(v.RecordFileSavePath, L"c:\\rec");
    EXPECT_EQ(v.JPGEPath, L"c:\\pic");
}

TEST_F(MainFrmTest, ConfiguredWebServiceIsKept) {
    const std::string before = FormatPathConfig({L"c:\\rec", L"c:\\pic", L"10.0.0.9", L"8089"});
    EXPECT_EQ(LoginWithPathSettings(*this, folder, L"10.0.0.9", L"8089"), before);
    EXPECT_EQ(program::WebServiceAddress, L"10.0.0.9:8089");
}

TEST_F(MainFrmTest, LostConnectionAfterLoginOnlySwitchesTheServerIcon) {
    LoginAndShow();
    dui::CControlUI* icon = dui::test::Find(main->m_PaintManager, L"Mainfrm_ServerConnect");
    auto send = [&](const wchar_t* text) {
        win::SendMessage(main->GetHWND(), WM_SERVER_STATE, reinterpret_cast<WPARAM>(text), 0);
    };
    send(L"STATE:5 ERRCODE:0");
    EXPECT_EQ(program::LoginState, kLoginConnected);
    send(L"STATE:5 ERRCODE:1");
    EXPECT_EQ(program::LoginState, kLoginConnectionLost);
    EXPECT_EQ(std::wstring(icon->GetBkImage()), L"mainfrm_desable_server.png");
    EXPECT_EQ(std::wstring(icon->GetToolTip()), GetLangText(L"MainFrm_Messagebox_ConnectError"));
    send(L"garbage");
    send(L"STATE:4 ERRCODE:0");
    EXPECT_EQ(program::LoginState, kLoginConnected);
    EXPECT_EQ(std::wstring(icon->GetBkImage()), L"mainfrm_enable_server.png");
    EXPECT_EQ(program::LoggedIn, 1);
}

TEST_F(MainFrmTest, AltF4EndsTheLoopWithoutConfirmationOrExitState) {
    LoginAndShow();
    program::InstanceBlock().WriteText("1");
    win::PostMessage(main->GetHWND(), WM_SYSKEYDOWN, VK_F4, 1 << 29);
    // Should the key be lost, the loop still ends and the test fails below.
    static bool gaveUp = false;
    win::SetTimer(nullptr, 0, 5000, [](HWND, UINT, UINT_PTR id, DWORD) {
        win::KillTimer(nullptr, id);
        gaveUp = true;
        win::PostQuitMessage(0);
    });
    dui::CPaintManagerUI::MessageLoop();
    EXPECT_FALSE(gaveUp);
    EXPECT_EQ(program::InstanceBlock().Data()[0], '1');
    EXPECT_TRUE(win::IsWindow(main->GetHWND()));
    EXPECT_EQ(win::FindWindow(L"UIMessageDialog", nullptr), nullptr);
    EXPECT_EQ(TestMainFrm::ended, 0);
}

namespace {

const wchar_t* g_press = nullptr;

void PressInExitBox(HWND, UINT, UINT_PTR id, DWORD) {
    HWND h = win::FindWindow(L"UIMessageDialog", nullptr);
    if (!h) return;
    win::KillTimer(nullptr, id);
    auto* box = dynamic_cast<kvui::CMessageDialog*>(
        reinterpret_cast<dui::CWindowWnd*>(win::GetWindowLongPtr(h, GWLP_USERDATA)));
    ASSERT_NE(box, nullptr);
    dui::test::PumpPending();
    EXPECT_EQ(box->m_pm.FindControl(L"text")->GetText(), GetLangText(L"MainFrm_MessageboxConfirmExit"));
    dui::test::Click(box->m_pm, g_press);
}

}  // namespace

TEST_F(MainFrmTest, ExitConfirmationCancelKeepsRunningAndOkWritesTwoAndEnds) {
    LoginAndShow();
    program::InstanceBlock().WriteText("1");
    g_press = L"MessageBox_Cancel";
    win::SetTimer(nullptr, 0, 10, &PressInExitBox);
    ASSERT_TRUE(dui::test::Click(main->m_PaintManager, L"Preview_BtClose"));
    EXPECT_EQ(program::InstanceBlock().Data()[0], '1');
    EXPECT_TRUE(win::IsWindow(main->GetHWND()));

    g_press = L"MessageBox_OK";
    win::SetTimer(nullptr, 0, 10, &PressInExitBox);
    HWND hwnd = main->GetHWND();
    ASSERT_TRUE(dui::test::Click(main->m_PaintManager, L"Preview_BtClose"));
    EXPECT_EQ(program::InstanceBlock().Data()[0], '2');
    ASSERT_TRUE(dui::test::PumpUntil([&] { return !win::IsWindow(hwnd); }));
    EXPECT_EQ(TestMainFrm::ended, 1);
    main = nullptr;  // the window's end deleted it
}

TEST(HandOverRecord, FieldsAreCodePage936WithTerminatorAndLittleEndianNumbers) {
    BYTE r[104];
    ASSERT_TRUE(CMainFrmDlg::BuildHandOverRecord(L"10.1.2.3", 6605, L"调度员", L"", 2, r));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r)), win::WideToCp936(L"调度员"));
    for (int i = 32; i < 64; ++i) EXPECT_EQ(r[i], 0) << i;  // empty password
    EXPECT_STREQ(reinterpret_cast<char*>(r + 64), "10.1.2.3");
    const BYTE numbers[8] = {0xCD, 0x19, 0, 0, 2, 0, 0, 0};
    EXPECT_EQ(std::memcmp(r + 96, numbers, 8), 0);

    const std::wstring user31(31, L'u');
    ASSERT_TRUE(CMainFrmDlg::BuildHandOverRecord(L"s", 1, user31, L"p", 0, r));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r)), std::string(31, 'u'));
    EXPECT_EQ(r[31], 0);

    // A text that does not fit hands over nothing rather than a cut login.
    EXPECT_FALSE(CMainFrmDlg::BuildHandOverRecord(L"s", 1, std::wstring(32, L'u'), L"p", 0, r));
    EXPECT_FALSE(CMainFrmDlg::BuildHandOverRecord(L"s", 1, L"u", std::wstring(16, L'密'), 0, r));
    for (BYTE b : r) EXPECT_EQ(b, 0);
}
