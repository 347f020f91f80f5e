// The main window against platforms that misbehave or change: a platform
// back in another state after a loss, a user who sees part of the fleet, a
// flood of device records while the operator clicks the tree, and platforms
// that stall during the login.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <set>
#include <string>

#include "MainFrmFixture.h"
#include "tests/support/TestProcess.h"
#include "control/AxControl.h"
#include "dravlink/DeviceTexts.h"
#include "dravlink/DispatchTable.h"
#include "dravlink/Protocol.h"
#include "mainwnd/preview/KvPreview.h"
#include "mainwnd/preview/PreviewAlarm.h"
#include "tests/support/ScriptedPlatform.h"

using dui::CTreeListUI;
using testsupport::ScriptedPlatform;

namespace {

std::wstring CountedText(const std::wstring& name, int online, int total) {
    return name + L"(" + std::to_wstring(online) + L"/" + std::to_wstring(total) + L")";
}

using testsupport::ResidentMiB;

// Pumps until `done` holds, for up to `seconds` (longer than one PumpUntil may wait).
bool PumpLong(const std::function<bool()>& done, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!dui::test::PumpUntil(done, 10000))
        if (std::chrono::steady_clock::now() >= end) return false;
    return true;
}

}  // namespace

TEST_F(MainFrmTest, PlatformBackInAnotherStateBringsTheTreesAndCountsAlong) {
    LoginAndShow();
    ASSERT_EQ(main->OnlineCount(), 47);
    const int port = sim.Port();
    sim.Stop();
    ASSERT_TRUE(dui::test::PumpUntil([] { return program::LoginState == kLoginConnectionLost; }, 8000));

    // While Norvane was cut off, 10007 came on and 10001 and 10002 went off.
    sim::device::Scenario changed = DefaultFleet();
    const std::set<std::string> off = {"10001", "10002", "10018", "10031", "20005", "20010"};
    for (auto& v : changed.vehicles) v.online = !off.count(v.id);
    sim::device::DeviceSim restarted;
    ASSERT_TRUE(restarted.Start(changed, "127.0.0.1", port));
    auto caughtUp = [&] {
        CLockerGuard lock(main->TreeLock());
        for (auto& [name, data] : main->MainVehicles())
            if (data.deviceNode->state != (off.count(win::WideToUtf8(data.deviceNode->key)) ? 0 : 1)) return false;
        return program::LoginState == kLoginConnected;
    };
    ASSERT_TRUE(dui::test::PumpUntil(caughtUp, 8000));
    EXPECT_EQ(main->OnlineCount(), 46);
    dui::test::PumpPending();

    const std::wstring rootLabel = GetLangText(L"MainFrm_TreeControl");
    for (CTreeListUI* tree : {main->GetMainTree(), main->GetMultiSelectTree()})
        EXPECT_EQ(std::wstring(CTreeListUI::NodeOf(tree->GetItemAt(0))->text), CountedText(rootLabel, 46, 52));
    EXPECT_EQ(ControlText(L"Preview_EtOnLineCount"), L"46");
    CLockerGuard lock(main->TreeLock());
    for (VehicleMap* vehicles : {&main->MainVehicles(), &main->MultiVehicles()}) {
        std::map<std::wstring, std::pair<int, int>> groups;  // group -> online, total
        for (auto& [name, data] : *vehicles) {
            const bool online = !off.count(win::WideToUtf8(data.deviceNode->key));
            EXPECT_EQ(data.deviceNode->state, online ? 1 : 0) << win::WideToUtf8(name);
            auto& g = groups[data.deviceNode->parent->key];
            g.first += online;
            ++g.second;
        }
        for (auto& [group, counts] : groups) {
            const GroupIndex& index = vehicles == &main->MainVehicles() ? main->MainGroups() : main->MultiGroups();
            const GroupNodeInfo& info = index.at(group);
            EXPECT_EQ(std::wstring(info.groupNode->text), CountedText(group, counts.first, counts.second));
        }
    }
    restarted.Stop();
}

TEST_F(MainFrmTest, UserOfASubgroupSeesOnlyItsGroupsAndVehicles) {
    LoginAndShow(L"dispatcher", L"disp2026");
    // The dispatcher's group is 城区公交 with 夜班线路 under it.
    const std::set<std::wstring> mine = {L"城区公交", L"夜班线路"};
    std::set<std::wstring> groups;
    for (const GroupRecord& g : GroupList) groups.insert(g.groupName);
    EXPECT_EQ(groups, mine);
    int expected = 0;
    for (const auto& v : DefaultFleet().vehicles) expected += mine.count(win::Utf8ToWide(v.group)) ? 1 : 0;
    ASSERT_GT(expected, 0);
    ASSERT_LT(expected, 52);
    EXPECT_EQ(static_cast<int>(DeviceList.size()), expected);
    for (const DeviceInfoRecord& d : DeviceList) EXPECT_TRUE(mine.count(d.groupName)) << win::WideToUtf8(d.deviceId);
    CLockerGuard lock(main->TreeLock());
    EXPECT_EQ(static_cast<int>(main->MainVehicles().size()), expected);
    EXPECT_EQ(main->MainGroups().size(), 2u);
    // The user's own group hangs from the tree's root; its subgroup under it.
    EXPECT_EQ(main->MainGroups().at(L"城区公交").groupNode->parent->kind, dui::TREENODE_ROOTROW);
    EXPECT_EQ(std::wstring(main->MainGroups().at(L"夜班线路").groupNode->parent->key), L"城区公交");
}

// Names longer than their fields are cut to them: the group keeps its name
// and its vehicles, the vehicle keeps its group, state and channels.
TEST_F(MainFrmTest, LongGroupAndVehicleNamesKeepTheirGroupAndVehicles) {
    ScriptedPlatform::Script script;
    FleetTexts(DefaultFleet(), script.groups, script.devices);
    const std::string group = "城区公交";
    const std::string longGroup = "Long-group-" + std::string(29, 'g');  // 40 characters
    auto rename = [](std::string& text, const std::string& key, const std::string& from, const std::string& to) {
        const std::string item = key + from;
        const std::size_t at = text.find(item);
        if (at != std::string::npos && (at + item.size() == text.size() || text[at + item.size()] == ' '))
            text.replace(at + key.size(), from.size(), to);
    };
    for (std::string& g : script.groups) {
        rename(g, "GROUPNAME:", group, longGroup);
        rename(g, "PARENTGROUP:", group, longGroup);
    }
    int inGroup = 0;
    for (std::string& d : script.devices) {
        const std::size_t before = d.size();
        rename(d, "DEVICEGROUP:", group, longGroup);
        inGroup += d.size() != before;
    }
    ASSERT_GT(inGroup, 0);
    // An online vehicle gets a name of 5,000 characters.
    auto online = std::find_if(script.devices.begin(), script.devices.end(),
                               [](const std::string& d) { return d.find(" STATE:1 ") != std::string::npos; });
    ASSERT_NE(online, script.devices.end());
    const std::size_t nameAt = online->find("DEVICENAME:") + 11;
    online->replace(nameAt, online->find(' ', nameAt) - nameAt, std::string(5000, 'v'));
    ScriptedPlatform server(script);
    LoginAndShow(L"admin", L"admin123", server.Port());
    ASSERT_EQ(DeviceList.size(), 52u);

    const std::wstring cutGroup = win::Utf8ToWide(longGroup.substr(0, 31));
    CLockerGuard lock(main->TreeLock());
    const GroupNodeInfo& info = main->MainGroups().at(cutGroup);
    EXPECT_EQ(info.deviceCount, inGroup);
    int onlineInGroup = 0, withChannels = 0;
    for (auto& [name, data] : main->MainVehicles()) {
        if (std::wstring(data.deviceNode->parent->key) != cutGroup) continue;
        onlineInGroup += data.deviceNode->state == 1;
        withChannels += !data.channels.empty() && data.channels.size() == data.device.maxChannels;
    }
    EXPECT_EQ(withChannels, inGroup);
    EXPECT_EQ(std::wstring(info.groupNode->text), CountedText(cutGroup, onlineInGroup, inGroup));
    EXPECT_GT(onlineInGroup, 0);
    // The subgroup hangs under the cut name.
    EXPECT_EQ(std::wstring(main->MainGroups().at(L"夜班线路").groupNode->parent->key), cutGroup);

    TreeItemData* vehicle = Vehicle(main->MainVehicles(), std::wstring(31, L'v').c_str());
    ASSERT_NE(vehicle, nullptr);
    EXPECT_EQ(vehicle->device.state, 1);
    EXPECT_GT(vehicle->device.maxChannels, 0);
    EXPECT_EQ(vehicle->channels.size(), vehicle->device.maxChannels);
}

TEST_F(MainFrmTest, FloodOfDeviceRecordsLeavesTheTreeAnsweringAndMemoryBounded) {
    // A platform that answers the default fleet's lists, then sends device
    // records without pause: a million, and on until the click is done.
    ScriptedPlatform::Script script;
    FleetTexts(DefaultFleet(), script.groups, script.devices);
    const std::size_t fleet = script.devices.size();
    ASSERT_EQ(fleet, 52u);
    std::vector<std::string> frames[2];  // per state, one encoded event per device
    for (const std::string& full : script.devices) {
        std::string text = dravlink::ShortDeviceText(full);
        const std::size_t at = text.find(" STATE:") + 7;
        for (int state = 0; state < 2; ++state) {
            text[at] = static_cast<char>('0' + state);
            frames[state].push_back(dravlink::proto::EncodeFrame(
                ScriptedPlatform::Event(dravlink::ev::DeviceInfo, {dravlink::proto::Field::Of(text)})));
        }
    }
    constexpr std::size_t kFlood = 1000000;
    std::atomic<bool> go{false}, clicked{false}, floodDone{false};
    std::atomic<std::size_t> sent{0};
    script.afterLogin = [&](int, dravlink::net::Socket& s) {
        while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Event k is device k % fleet, off in even rounds and on in odd ones.
        std::string batch;
        std::size_t k = 0;
        for (; k < kFlood || !clicked; ++k) {
            batch += frames[(k / fleet) % 2][k % fleet];
            if (batch.size() >= 256 * 1024) {
                if (!s.SendAll(batch)) return;
                batch.clear();
                sent = k + 1;
            }
        }
        s.SendAll(batch);
        sent = k;
        floodDone = true;
    };
    ScriptedPlatform server(script);
    // Whatever ends the test, the flood ends with it.
    struct Release {
        ScriptedPlatform& server;
        std::atomic<bool>& go;
        std::atomic<bool>& clicked;
        ~Release() {
            clicked = go = true;
            server.Stop();
        }
    } release{server, go, clicked};
    LoginAndShow(L"admin", L"admin123", server.Port());
    ASSERT_EQ(DeviceList.size(), 52u);

    TreeItemData* bus = Vehicle(main->MainVehicles(), L"Bus-105");
    ASSERT_NE(bus, nullptr);
    CTreeListUI* tree = main->GetMainTree();
    main->RevealVehicle(L"Bus-105");
    tree->EnsureVisible(tree->GetItemIndex(bus->deviceNode->row));
    dui::test::PumpPending();
    const RECT rc = bus->deviceNode->row->GetPos();
    const long before = ResidentMiB();

    go = true;
    ASSERT_TRUE(dui::test::PumpUntil([&] { return sent > 100000; }, 60000));
    // The operator clicks a vehicle in the middle of the flood.
    const auto clickedAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(dui::test::ClickAt(main->GetHWND(), POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}));
    ASSERT_TRUE(dui::test::PumpUntil([] { return SelectedVehicleName == L"Bus-105"; }, 20000));
    const auto handledAfter = std::chrono::steady_clock::now() - clickedAt;
    clicked = true;
    // Recorded, not bounded: how fast is for the benchmarks; here the click
    // is handled while the flood still runs (it runs until the click).
    RecordProperty("click_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(handledAfter).count()));

    // Every record reaches the trees in the end: each device shows the state
    // of the last record sent for it.
    // A sanitizer build on a loaded machine takes its time over a million records.
    ASSERT_TRUE(PumpLong([&] { return floodDone.load(); }, 300));
    const std::size_t total = sent;
    ASSERT_GE(total, kFlood);
    auto lastState = [&](std::size_t device) {
        const std::size_t last = (total - 1 - device) / fleet * fleet + device;
        return static_cast<int>((last / fleet) % 2);
    };
    int online = 0;
    for (std::size_t d = 0; d < fleet; ++d) online += lastState(d);
    ASSERT_TRUE(PumpLong([&] { return main->OnlineCount() == online; }, 120)) << main->OnlineCount();
    const auto stats = main->GetPreview()->GetControlHost()->GetEventStats();
    EXPECT_GT(stats.coalesced, 0u);
    EXPECT_LE(stats.peak, 2 * fleet + 16);  // a few device records and server states at a time
    for (int panel : {CKvPreview::kOnOffLine, CKvPreview::kOther})
        EXPECT_LE(main->GetPreview()->GetPanel(panel)->GetRowCount(), CPreviewAlarm::kMaxRows);
    EXPECT_LT(ResidentMiB() - before, 300);
}

namespace {

// The login window against a platform that stalls: it keeps answering, the
// attempt ends in the server message after the call time-out, and Cancel then
// ends the login.
void StalledLogin(ScriptedPlatform::Stall stall, CMainFrmDlg* main, const std::function<void(int)>& login) {
    ScriptedPlatform::Script script;
    script.stall = stall;
    FleetTexts(DefaultFleet(), script.groups, script.devices);
    ScriptedPlatform server(script);
    dravlink::SetCallTimeout(2000);
    login(server.Port());
    CLoginDlg* dlg = main->GetLoginDlg();
    auto& pm = dlg->m_PaintManager;
    // Wait until the platform holds the login at the stalled step.
    ASSERT_TRUE(dui::test::PumpUntil(
        [&] { return stall == ScriptedPlatform::Stall::Login ? server.Logins() > 0 : server.ListRequests() > 0; }));
    // The window answers meanwhile: typing reaches the user name at once.
    ASSERT_TRUE(dui::test::Click(pm, L"Login_EtUserName"));
    const auto typedAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(dui::test::Type(pm, L"x"));
    ASSERT_TRUE(dui::test::PumpUntil([&] {
        return std::wstring(dui::test::Find(pm, L"Login_EtUserName")->GetText()).find(L'x') != std::wstring::npos;
    }));
    EXPECT_LT(std::chrono::steady_clock::now() - typedAt, std::chrono::milliseconds(1000));
    EXPECT_EQ(program::LoginState, 0);  // still waiting for the platform

    ASSERT_TRUE(dui::test::PumpUntil([] { return program::LoginState == kLoginServerRefused; }, 10000));
    EXPECT_EQ(std::wstring(dui::test::Find(pm, L"Login_Label_Error")->GetText()), GetLangText(L"Login_LoginServerErr"));
    EXPECT_EQ(program::LoggedIn, 0);
    EXPECT_TRUE(DeviceList.empty());
    ASSERT_TRUE(dui::test::Find(pm, L"Login_BtCancel")->IsEnabled());
    ASSERT_TRUE(dui::test::Click(pm, L"Login_BtCancel"));
    dui::test::PumpPending();
    MSG quit;
    EXPECT_TRUE(win::PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    dravlink::SetCallTimeout(15000);
}

}  // namespace

TEST_F(MainFrmTest, PlatformStallingOnTheLoginAnswerEndsInTheServerMessage) {
    StalledLogin(ScriptedPlatform::Stall::Login, main,
                 [&](int port) { LoginThroughWindow(L"admin123", port); });
}

TEST_F(MainFrmTest, PlatformStallingOnTheListsEndsInTheServerMessage) {
    StalledLogin(ScriptedPlatform::Stall::Lists, main,
                 [&](int port) { LoginThroughWindow(L"admin123", port); });
}
