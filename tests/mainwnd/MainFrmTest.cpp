// The main window against the simulated platform: logins through the real
// login window, both device trees filled from the default fleet, online
// changes, the selection sync, the hand-over block, Alt+F4 and the exit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "MainFrmFixture.h"
#include "control/ControlEvents.h"
#include "dravlink/Control.h"
#include "dui/UIMarkup.h"
#include "dui/test/DuiTest.h"
#include "fences/KvRegion.h"
#include "mainwnd/MainFrmDlg.h"
#include "mainwnd/MainFrmSearchMenu.h"
#include "mainwnd/preview/KvPreview.h"
#include "playback/KvPlayBack.h"
#include "search/KvHistory.h"
#include "search/KvSearch.h"
#include "mainwnd/app/KvLogIn.h"
#include "mainwnd/app/KvMainFrm.h"
#include "shell/ui/MessageDialog.h"
#include "shell/SystemDep.h"
#include "shell/login/LoginDlg.h"
#include "shell/settings/PathConfigFile.h"
#include "win/CodePage.h"
#include "win/Path.h"
#include "win/Window.h"

using dui::CTreeListUI;
using dui::TreeListNode;

namespace {

// The group and vehicle counts of the default fleet, by the device list.
struct FleetCounts {
    int vehicles = 0;
    int online = 0;
    int channels = 0;
    // Only groups that hold at least one vehicle get an entry; a reader has to take a missing name
    // as (0, 0).
    std::map<std::wstring, std::pair<int, int>> groups;  // name -> (online, total)
};

// Derives the expected numbers from the device list itself, so that the trees are checked against
// their source and not against each other.
FleetCounts CountFleet() {
    FleetCounts c;
    for (const DeviceInfoRecord& d : DeviceList) {
        ++c.vehicles;
        c.channels += d.maxChannels;
        auto& g = c.groups[d.groupName];
        ++g.second;
        // Only state 1 counts as online; any other value adds to the total alone.
        if (d.state == 1) {
            ++c.online;
            ++g.first;
        }
    }
    return c;
}

// Counts the given node as well as everything below it, whether or not the nodes have rows on
// screen.
int CountKind(TreeListNode* node, int kind) {
    int n = node->kind == kind ? 1 : 0;
    for (TreeListNode* child : node->children) n += CountKind(child, kind);
    return n;
}

// Opens every vehicle of the tree, as the operator's clicks on expanders
// would: the main tree makes a vehicle's channel rows then.
void OpenEveryVehicle(CTreeListUI* tree) {
    // The vehicles are collected first and opened afterwards, because opening one can add channel
    // nodes to the very structure that ForEachNode is walking.
    std::vector<TreeListNode*> vehicles;
    tree->ForEachNode([&](TreeListNode* node) {
        if (node->kind == dui::TREENODE_VEHICLE) vehicles.push_back(node);
    });
    for (TreeListNode* v : vehicles) tree->ExpandNode(v, true);
}

// Builds the label that both trees show for the root and for groups with vehicles: name A with 1
// of 2 online gives A(1/2).
std::wstring Counted(const std::wstring& name, int online, int total) {
    return name + L"(" + std::to_wstring(online) + L"/" + std::to_wstring(total) + L")";
}

}  // namespace

TEST_F(MainFrmTest, LoginFillsBothTreesWithEveryGroupAndVehicle) {
    LoginAndShow();
    EXPECT_EQ(program::LoginState, kLoginConnected);
    EXPECT_FALSE(win::IsWindowVisible(main->GetLoginDlg()->GetHWND()));

    const FleetCounts fleet = CountFleet();
    // The constants 52 and 47 used below rest on the default fleet, so a different fleet stops the
    // test here and not in the middle of the tree checks.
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
    EXPECT_EQ(CountKind(main->GetMainTree()->GetRoot(), dui::TREENODE_CHANNEL), 0);  // until a vehicle opens
    OpenEveryVehicle(main->GetMainTree());
    OpenEveryVehicle(main->GetMultiSelectTree());
    EXPECT_EQ(CountKind(main->GetMainTree()->GetRoot(), dui::TREENODE_CHANNEL), fleet.channels);
    // The multi-select tree has no channel level: opening its vehicles adds nothing.
    EXPECT_EQ(CountKind(main->GetMultiSelectTree()->GetRoot(), dui::TREENODE_CHANNEL), 0);

    CLockerGuard lock(main->TreeLock());
    EXPECT_EQ(main->MainVehicles().size(), 52u);
    EXPECT_EQ(main->MultiVehicles().size(), 52u);
    EXPECT_EQ(main->OnlineCount(), 47);
    for (GroupIndex* groups : {&main->MainGroups(), &main->MultiGroups()}) {
        for (auto& [name, g] : *groups) {
            // A group without vehicles is absent from the counted fleet and is expected to stand
            // at zero of zero.
            const auto counts = fleet.groups.count(name) ? fleet.groups.at(name) : std::make_pair(0, 0);
            EXPECT_EQ(g.onlineCount, counts.first) << name;
            EXPECT_EQ(g.deviceCount, counts.second) << name;
            // The text is compared only for groups with vehicles, since an empty group shows its
            // bare name without a count.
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
    // The label counts channels from 1 and the node's value from 0, so the fourth channel reads
    // chn4 and holds 3.
    EXPECT_EQ(bus->channels[3].node->value, 3);
    const TreeItemData* off = Vehicle(main->MultiVehicles(), L"沪A-1007");
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(std::wstring(off->deviceNode->icon), MAINFRM_ICON_CAR_DOWN);
    // In the multi-select tree a vehicle's prefix is its check box, which starts out unchecked.
    EXPECT_EQ(std::wstring(off->deviceNode->prefix), TREELIST_UNCHECKED);
    EXPECT_TRUE(off->channels.empty());

    EXPECT_EQ(ControlText(L"Preview_EtDeviceNumber"), L"52");
    EXPECT_EQ(ControlText(L"Preview_EtOnLineCount"), L"47");
    EXPECT_EQ(ControlText(L"Preview_EtUserName"), L"admin");
    EXPECT_EQ(ControlText(L"Preview_EtVersion"), ReadLangIni(L"Version", L"Static_About"));
}

namespace {

GroupRecord Group(const wchar_t* name, const wchar_t* parent) {
    GroupRecord g;
    CopyText(g.groupName, name);
    CopyText(g.parentGroup, parent);
    return g;
}

// State and channel count are narrowed to a byte, so they must lie within 0 to 255. recState is a
// bit mask with the lowest bit for the first channel. The store type is not set here, which the
// device event test relies on.
DeviceInfoRecord Device(const wchar_t* id, const wchar_t* name, const wchar_t* group, int state, int channels,
                        int recState = 0) {
    DeviceInfoRecord d;
    CopyText(d.deviceId, id);
    CopyText(d.deviceName, name);
    CopyText(d.groupName, group);
    d.state = static_cast<BYTE>(state);
    d.maxChannels = static_cast<BYTE>(channels);
    d.recState = recState;
    return d;
}

std::vector<std::wstring> RowLabels(CTreeListUI* tree) {
    std::vector<std::wstring> out;
    // Every node in row order, also those under closed groups, which have no row yet.
    tree->ForEachNode([&](dui::TreeListNode* node) { out.emplace_back(node->text); });
    return out;
}

// Builds the text of a device event in which only id, name and state vary. The run of tabs makes
// the reader find STATE behind irregular spacing, and STORETYPE:3 differs from the stored value so
// that the test can tell which one is kept.
std::wstring DeviceInfoText(const wchar_t* id, const wchar_t* name, int state) {
    return std::wstring(L"DEVICEID:") + id + L" DEVICENAME:" + name +
           L" DEVICEGROUP:A MAXCHNNUM:0 MAXAUDIONUM:0 MAXSUBSTREAMNUM:0 \t\t\t\t\t\t\t MAXPLAYBACKNUM:0 "
           L"MAXALARMINNUM:4 MAXALARMOUTNUM:2 MAXHDDNUM:1 STATE:" +
           std::to_wstring(state) + L" DEVMODEL:NV DEVVER:1.0 BUILD:7 DEVTYPE:1 STORETYPE:3";
}

}  // namespace

// Lists made for the edge cases: a group listed before its parent (left
// out with its vehicles and subgroups), a second group and a second vehicle
// of one name, channel counts 0 to 4 and recording bits.
TEST_F(MainFrmTest, TreesFollowTheListsAndTheDeviceInfoEvent) {
    // C names B as its parent before B is listed, so C is left out, and D falls with it because it
    // hangs under C. A and B remain, plus a second A that gets a node but no index entry of its
    // own.
    GroupList = {Group(L"A", L""), Group(L"C", L"B"), Group(L"B", L"A"), Group(L"A", L""), Group(L"D", L"C")};
    DeviceList = {Device(L"1", L"v1", L"A", 1, 4, 5), Device(L"2", L"v2", L"A", 0, 0), Device(L"3", L"v3", L"C", 1, 1),
                  Device(L"4", L"v4", L"B", 1, 1), Device(L"5", L"v1", L"B", 0, 2)};
    // No login runs in this test, so the maps that the device event consults are filled by hand
    // from the same list.
    for (const DeviceInfoRecord& d : DeviceList) {
        DeviceMap.emplace(d.deviceId, d);
        DeviceNameMap.emplace(d.deviceId, d.deviceName);
    }
    main->PopulateTree();
    main->PopulateMultiSelectTree();
    OpenEveryVehicle(main->GetMainTree());
    const std::wstring root = GetLangText(L"MainFrm_TreeControl");
    // The root's total is 5, which includes v3 although its group was left out, but its online
    // number is 2: v1 in A and v4 in B, without v3. The subgroup B comes before A's own vehicles,
    // and the second A closes the list without a count.
    const std::vector<std::wstring> mainRows = {Counted(root, 2, 5), L"A(1/2)", L"B(1/2)", L"v4", L"chn1",
                                                L"v1", L"chn1", L"chn2", L"v1", L"chn1", L"chn2", L"chn3",
                                                L"chn4", L"v2", L"A"};
    EXPECT_EQ(RowLabels(main->GetMainTree()), mainRows);
    const std::vector<std::wstring> multiRows = {Counted(root, 2, 5), L"A(1/2)", L"B(1/2)", L"v4", L"v1", L"v1",
                                                 L"v2", L"A"};
    // The same order as in the main tree, only without the channel rows.
    EXPECT_EQ(RowLabels(main->GetMultiSelectTree()), multiRows);

    TreeItemData* v1 = Vehicle(main->MainVehicles(), L"v1");
    ASSERT_NE(v1, nullptr);
    EXPECT_EQ(std::wstring(v1->deviceNode->key), L"1");  // the first of the name in list order
    // Four channels confirm that the entry belongs to device 1; device 5 has the same name but
    // only two channels.
    ASSERT_EQ(v1->channels.size(), 4u);
    // The recording mask 5 is binary 0101, so bits 0 and 2 are set and the first and third
    // channels record.
    const std::uint32_t recording[] = {1, 0, 1, 0};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v1->channels[i].recording, recording[i]) << i;
    EXPECT_TRUE(Vehicle(main->MainVehicles(), L"v2")->channels.empty());
    // A vehicle whose group was left out gets no entry in the vehicle map either.
    EXPECT_EQ(Vehicle(main->MainVehicles(), L"v3"), nullptr);
    EXPECT_EQ(main->MainGroups().size(), 2u);
    EXPECT_EQ(main->OnlineCount(), 2);

    // The message carries a bare pointer to a local string. SendMessage returns only after the
    // handler has run, so the string is still alive while it is read; a posted message would find
    // it gone.
    auto event = [&](const wchar_t* id, const wchar_t* name, int state) {
        const std::wstring text = DeviceInfoText(id, name, state);
        win::SendMessage(main->GetHWND(), WM_DEVICE_INFO, reinterpret_cast<WPARAM>(text.c_str()), 0);
    };
    // The nodes are fetched once and read after each event, so the checks also require that an
    // event changes the existing nodes and does not rebuild the trees.
    TreeListNode* v2 = Vehicle(main->MainVehicles(), L"v2")->deviceNode;
    TreeListNode* v2multi = Vehicle(main->MultiVehicles(), L"v2")->deviceNode;
    event(L"2", L"v2", 1);
    // v2 goes from offline to online: the total rises from 2 to 3 and its group from A(1/2) to
    // A(2/2), in both trees.
    EXPECT_EQ(main->OnlineCount(), 3);
    EXPECT_EQ(std::wstring(v2->parent->text), L"A(2/2)");
    EXPECT_EQ(std::wstring(v2multi->parent->text), L"A(2/2)");
    EXPECT_EQ(std::wstring(v2->icon), MAINFRM_ICON_CAR_UP);
    // The stored version joins two fields of the event, DEVVER:1.0 and BUILD:7, into one text.
    EXPECT_EQ(std::wstring(DeviceMap[L"2"].version), L"1.0 BUILD:7");
    EXPECT_EQ(DeviceMap[L"2"].storeType, 255);  // the stored one, not the event's 3
    event(L"2", L"v2", 1);
    // A repeated online event must not count the vehicle twice; only a change of state moves the
    // numbers.
    EXPECT_EQ(main->OnlineCount(), 3);
    // Any state but 1 counts the vehicle out, once.
    event(L"2", L"v2", 2);
    // State 2 takes the count from 3 back to 2. The event with state 0 that follows finds the
    // vehicle already counted out and leaves it at 2.
    EXPECT_EQ(main->OnlineCount(), 2);
    EXPECT_EQ(std::wstring(v2->parent->text), L"A(1/2)");
    EXPECT_EQ(std::wstring(v2->icon), MAINFRM_ICON_CAR_DOWN);
    event(L"2", L"v2", 0);
    EXPECT_EQ(main->OnlineCount(), 2);
    EXPECT_EQ(std::wstring(v2->parent->text), L"A(1/2)");
    // An id the lists do not know changes no tree.
    event(L"99", L"v2", 1);
    // The unknown id 99 came with the known name v2, so this also shows that an event is matched
    // by its id and not by its name.
    EXPECT_EQ(main->OnlineCount(), 2);
    EXPECT_EQ(std::wstring(v2->icon), MAINFRM_ICON_CAR_DOWN);
}

// Group and vehicle names from the server show as they stand in both trees.
TEST_F(MainFrmTest, NamesWithMarkupBracketsShowAsText) {
    // The names mix complete tags, an image tag, a colour tag and a lone opening bracket at the
    // end, so both balanced and unbalanced brackets have to survive.
    const std::wstring car = L"<b>x</b>{i a.png}", group = L"{c #FFFF0000}G<";
    GroupList = {Group(group.c_str(), L"")};
    DeviceList = {Device(L"1", car.c_str(), group.c_str(), 1, 1)};
    main->PopulateTree();
    main->PopulateMultiSelectTree();
    for (CTreeListUI* tree : {main->GetMainTree(), main->GetMultiSelectTree()}) {
        std::vector<std::wstring> shown;
        tree->ExpandNode(CTreeListUI::NodeOf(tree->GetItemAt(1)), true);  // the group: its vehicle's row
        for (int i = 1; i < 3; ++i) {
            const std::wstring markup = tree->GetItemAt(i)->GetText();
            // Two checks on the same markup: its plain text must give the name back unchanged, and
            // its layout must not contain bold, colour or the image that the names ask for.
            shown.push_back(dui::MarkupPlainText(markup));
            auto layout = dui::LayoutMarkup(markup, RECT{0, 0, 400, 24}, nullptr);
            for (const auto& run : layout.runs) {
                EXPECT_FALSE(run.bold);
                EXPECT_EQ(run.color, 0u);
                // Only the image named in the vehicle's text is ruled out, as a row may well draw
                // an icon of its own.
                EXPECT_NE(run.image, L"a.png");
            }
        }
        EXPECT_EQ(shown, (std::vector<std::wstring>{group + L"(1/1)", car}));
    }
}

TEST_F(MainFrmTest, WrongPasswordShowsThePasswordMessageThenANewAttemptSucceeds) {
    LoginThroughWindow(L"wrong");
    ASSERT_TRUE(dui::test::PumpUntil([] { return program::LoginState == kLoginPasswordRefused; }, 8000));
    EXPECT_EQ(ErrorText(), GetLangText(L"Login_LoginServerPassWordErr"));
    EXPECT_EQ(program::LoggedIn, 0);
    // The button has to be usable again, since the second attempt below is made in the same
    // window.
    EXPECT_TRUE(dui::test::Find(main->GetLoginDlg()->m_PaintManager, L"Login_BtLogin")->IsEnabled());
    EXPECT_TRUE(DeviceList.empty());

    // A second notice of the same refusal shows nothing new.
    dui::test::Find(main->GetLoginDlg()->m_PaintManager, L"Login_Label_Error")->SetText(L"");
    // This is the refusal already received, sent once more. The error label was emptied just
    // before, so text in it afterwards could only come from this message.
    const std::wstring again = L"STATE:4 ERRCODE:1";
    win::SendMessage(main->GetHWND(), WM_SERVER_STATE, reinterpret_cast<WPARAM>(again.c_str()), 0);
    EXPECT_EQ(ErrorText(), L"");

    // Only the password is replaced; the second attempt goes out with whatever else the first one
    // left in the window.
    dui::test::Find(main->GetLoginDlg()->m_PaintManager, L"Login_EtPassWord")->SetText(L"admin123");
    ASSERT_TRUE(dui::test::Click(main->GetLoginDlg()->m_PaintManager, L"Login_BtLogin"));
    ASSERT_TRUE(dui::test::PumpUntil([] { return program::LoggedIn == 1; }, 8000));
    EXPECT_EQ(program::LoginState, kLoginConnected);
    EXPECT_EQ(DeviceList.size(), 52u);
}

TEST_F(MainFrmTest, UnreachableServerShowsTheServerMessage) {
    // The port is read while the platform still runs. Once it has stopped nobody listens there,
    // and the login has to fail on the connection itself.
    const int port = sim.Port();
    sim.Stop();
    LoginThroughWindow(L"admin123", port);
    ASSERT_TRUE(dui::test::PumpUntil([] { return program::LoginState == kLoginServerRefused; }, 8000));
    EXPECT_EQ(ErrorText(), GetLangText(L"Login_LoginServerErr"));
    EXPECT_EQ(program::LoggedIn, 0);
}

// The change starts in the simulator and comes back through the live connection, so this covers
// the whole path from the platform's event to the trees, the status bar and the stored records.
TEST_F(MainFrmTest, VehicleGoingOfflineAndBackChangesIconsAndCounts) {
    LoginAndShow();
    const std::wstring rootLabel = GetLangText(L"MainFrm_TreeControl");
    TreeItemData* bus = Vehicle(main->MainVehicles(), L"Bus-101");
    TreeItemData* multiBus = Vehicle(main->MultiVehicles(), L"Bus-101");
    ASSERT_TRUE(bus && multiBus);
    const std::wstring group = bus->device.groupName;
    // The group's numbers are noted before the change, because the test compares against them
    // instead of fixing them.
    const int groupOnline = main->MainGroups()[group].onlineCount;
    const int groupTotal = main->MainGroups()[group].deviceCount;
    // The main tree makes channel nodes on demand, so they have to be made before the first one's
    // node is touched.
    main->EnsureChannelNodes(L"Bus-101");
    // The first channel gets an open icon by hand; otherwise the closed icon expected below could
    // simply be the one it started with.
    bus->channels[0].node->SetIcon(L"{x 1}{i mainfrm_channel_Open.png 1 0}{x 1}");

    sim.SetOnline("10001", false);
    // The wait watches only the main tree's node. By the time it shows the new state, the other
    // tree, the counts and the status bar are expected to be in step already.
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
    // The state is kept in the tree's own record and in the device map, and both have to follow
    // the event.
    EXPECT_EQ(DeviceMap[L"10001"].state, 0);

    // The same state again changes no count.
    sim.SetOnline("10001", true);
    // Coming back online undoes the change exactly: the total returns from 46 to 47 and the group
    // to the numbers noted at the start.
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
    // A vehicle in a closed group has no row yet, so its group is opened first. The row is then
    // scrolled into view, and the queue is pumped so that the layout is done before its position
    // is read.
    main->RevealVehicle(L"Bus-105");
    tree->EnsureVisible(tree->GetItemIndex(bus->deviceNode->row));
    dui::test::PumpPending();
    const RECT rc = bus->deviceNode->row->GetPos();
    // The click lands in the middle of the row and goes through the window like an operator's, not
    // through a direct call on the tree.
    ASSERT_TRUE(dui::test::ClickAt(main->GetHWND(), POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}));
    EXPECT_EQ(SelectedVehicleName, L"Bus-105");
    EXPECT_EQ(tree->GetCurSel(), tree->GetItemIndex(bus->deviceNode->row));
    // The clicked tree is settled as soon as the click returns, but the other tree follows through
    // the message queue and needs pumping.
    ASSERT_TRUE(dui::test::PumpUntil([&] { return multi->GetCurSel() == multi->GetItemIndex(multiBus->deviceNode->row); }));
    EXPECT_EQ(TreeSyncSource, multi);
    EXPECT_TRUE(multiBus->deviceNode->parent->expanded);
    // Checked again after the other tree has followed, because its own selection change must not
    // move the clicked tree in turn.
    EXPECT_EQ(tree->GetCurSel(), tree->GetItemIndex(bus->deviceNode->row));
}

TEST_F(MainFrmTest, PageButtonsShowOnePageAtATime) {
    LoginAndShow();
    dui::CPaintManagerUI& pm = main->m_PaintManager;
    // The order here gives the page numbers used in the steps below: 0 preview, 1 playback, 2
    // history, 3 region, 4 search, 5 statistics.
    auto roots = [&] {
        return std::vector<dui::CControlUI*>{main->GetPreview()->GetRoot(), main->GetPlayBack()->GetRoot(),
                                             main->GetHistory()->GetRoot(), main->GetRegion()->GetRoot(),
                                             main->GetSearch()->GetSearchDlg()->GetRoot(),
                                             main->GetSearch()->GetStatisticsDlg()->GetRoot()};
    };
    // Gives the page's index when exactly one root is visible. Two visible pages give -2, which
    // matches no expected page, so an old page left open makes the step fail.
    auto shown = [&] {
        int index = -1, count = 0;
        const auto all = roots();
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i]->IsVisible()) index = static_cast<int>(i), ++count;
        return count == 1 ? index : -count;
    };
    auto treeTab = [&] {
        return static_cast<dui::CTabLayoutUI*>(dui::test::Find(pm, L"Mainfrm_tree_switch"))->GetCurSel();
    };
    EXPECT_EQ(shown(), 0);
    struct Step {
        const wchar_t* button;
        int page;
        int tab;
    };
    // The search page is the only one here that switches the tree area to its second tab, and the
    // step after it shows that the tab goes back. The region page is visited twice so that the
    // load count below means something.
    for (const Step& s : {Step{L"Preview_BtHistory", 2, 0}, Step{L"Preview_BtRegion", 3, 0},
                          Step{L"Preview_BtSearch", 4, 1}, Step{L"Preview_BtStatistics", 5, 0},
                          Step{L"Preview_BtVideodown", 1, 0}, Step{L"Preview_BtRegion", 3, 0},
                          Step{L"Preview_BtPreview", 0, 0}}) {
        SCOPED_TRACE(s.button);
        ASSERT_TRUE(dui::test::Click(pm, s.button));
        EXPECT_EQ(shown(), s.page);
        EXPECT_EQ(treeTab(), s.tab);
    }
    EXPECT_TRUE(main->GetHistory()->IsMapLoaded());
    EXPECT_EQ(main->GetRegion()->MapLoadCount(), 1);  // the fence map loads once per page
    EXPECT_TRUE(dui::test::Find(pm, L"Preview_BtHidePreview")->IsVisible());
    EXPECT_FALSE(dui::test::Find(pm, L"Preview_BtShowPreview")->IsVisible());
}

TEST_F(MainFrmTest, SearchBoxListsMatchesAndFindSelectsTheVehicle) {
    LoginAndShow();
    dui::CPaintManagerUI& pm = main->m_PaintManager;
    ASSERT_TRUE(dui::test::Click(pm, L"Mainfrm_Edit_Search"));
    // Typed in lower case although the vehicles are called Bus-1xx, so the search has to ignore
    // case.
    ASSERT_TRUE(dui::test::Type(pm, L"bus-1"));
    EXPECT_EQ(ControlText(L"Mainfrm_Edit_Search"), L"bus-1");
    HWND popup = win::FindWindow(L"SearchDeviceWnd", nullptr);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(win::IsWindowVisible(popup));
    // The window's user data holds its window object. The pointer is read back as the base class
    // first and then cast dynamically, so a window of another kind gives null instead of a wrong
    // object.
    auto* menu = dynamic_cast<CMainFrmSearchMenu*>(
        reinterpret_cast<dui::CWindowWnd*>(win::GetWindowLongPtr(popup, GWLP_USERDATA)));
    ASSERT_NE(menu, nullptr);
    // The names run from 101 to 137 in steps of 4, and (137 - 101) / 4 + 1 makes 10.
    ASSERT_EQ(menu->GetMatchCount(), 10);  // Bus-101, Bus-105 ... Bus-137
    for (int i = 0; i < menu->GetMatchCount(); ++i) {
        EXPECT_EQ(menu->GetMatch(i)->name.rfind(L"Bus-1", 0), 0u);
        EXPECT_EQ(menu->GetMatch(i)->key, Vehicle(main->MainVehicles(), menu->GetMatch(i)->name.c_str())->device.deviceId);
    }

    // The full name is put in directly, so it is the Find button and not the typing that has to
    // locate the vehicle.
    dui::test::Find(pm, L"Mainfrm_Edit_Search")->SetText(L"Bus-121");
    ASSERT_TRUE(dui::test::Click(pm, L"Mainfrm_BtPicFind"));
    TreeItemData* bus = Vehicle(main->MainVehicles(), L"Bus-121");
    TreeItemData* multiBus = Vehicle(main->MultiVehicles(), L"Bus-121");
    ASSERT_TRUE(bus && multiBus);
    EXPECT_TRUE(bus->deviceNode->parent->expanded);
    EXPECT_TRUE(multiBus->deviceNode->parent->expanded);
    CTreeListUI* tree = main->GetMainTree();
    CTreeListUI* multi = main->GetMultiSelectTree();
    // Both selections are awaited together, since the second tree is brought along by messages
    // that are still queued after the click.
    ASSERT_TRUE(dui::test::PumpUntil([&] {
        return tree->GetCurSel() == tree->GetItemIndex(bus->deviceNode->row) &&
               multi->GetCurSel() == multi->GetItemIndex(multiBus->deviceNode->row);
    }));
    EXPECT_EQ(SelectedVehicleName, L"Bus-121");
}

TEST_F(MainFrmTest, HandOverBlockHoldsTheLogin) {
    LoginAndShow();
    // Opens the block by name as a second process would, so the test sees what was really written
    // to the shared memory and not the window's own copy.
    SharedBlock peer(TestMainFrm::HandOverName());
    ASSERT_TRUE(peer.Open());
    const BYTE* b = peer.Data();
    EXPECT_STREQ(reinterpret_cast<const char*>(b), "admin");
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 32), "admin123");
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 64), "127.0.0.1");
    // The record has three text fields of 32 bytes at 0, 32 and 64, then the port at 96 and the
    // language index at 100. The numbers are copied out because the block is plain bytes.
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
    // The temporary stream closes at the end of this statement, so the settings are on disk before
    // the login reads them. Binary mode here and in the read below keeps the line ends comparable
    // byte by byte.
    std::ofstream(folder / "Info/PathConfigInfo.dat", std::ios::binary)
        << FormatPathConfig({L"c:\\rec", L"c:\\pic", address, port});
    t.LoginAndShowForTest();
    std::ifstream in(folder / "Info/PathConfigInfo.dat", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// No address of the operator's own: the platform's announcement is used;
// the file keeps what the operator stored.
TEST_F(MainFrmTest, UnsetWebServiceTakesTheAnnouncedAddress) {
    // As a first start leaves it: an empty address and port.
    const std::string before = FormatPathConfig({L"c:\\rec", L"c:\\pic", L"", L""});
    // The file has to come out byte for byte as it went in: the announced address is used for the
    // session and not stored.
    EXPECT_EQ(LoginWithPathSettings(*this, folder, L"", L""), before);
    EXPECT_EQ(program::WebServiceAddress, L"127.0.0.1:8089");
}

TEST_F(MainFrmTest, ConfiguredWebServiceIsKept) {
    const std::string before = FormatPathConfig({L"c:\\rec", L"c:\\pic", L"10.0.0.9", L"8089"});
    // With an address configured, the platform's announcement must change neither the file nor the
    // address in use.
    EXPECT_EQ(LoginWithPathSettings(*this, folder, L"10.0.0.9", L"8089"), before);
    EXPECT_EQ(program::WebServiceAddress, L"10.0.0.9:8089");
}

TEST_F(MainFrmTest, LostConnectionAfterLoginOnlySwitchesTheServerIcon) {
    LoginAndShow();
    dui::CControlUI* icon = dui::test::Find(main->m_PaintManager, L"Mainfrm_ServerConnect");
    // The texts are string literals passed by pointer, and each message is fully handled before
    // the next check runs.
    auto send = [&](const wchar_t* text) {
        win::SendMessage(main->GetHWND(), WM_SERVER_STATE, reinterpret_cast<WPARAM>(text), 0);
    };
    // State 5 with error code 0 is no loss and leaves the login state alone; only the same state
    // with error code 1 marks the connection as lost.
    send(L"STATE:5 ERRCODE:0");
    EXPECT_EQ(program::LoginState, kLoginConnected);
    send(L"STATE:5 ERRCODE:1");
    EXPECT_EQ(program::LoginState, kLoginConnectionLost);
    EXPECT_EQ(std::wstring(icon->GetBkImage()), L"mainfrm_desable_server.png");
    EXPECT_EQ(std::wstring(icon->GetToolTip()), GetLangText(L"MainFrm_Messagebox_ConnectError"));
    // Text that cannot be read must not get in the way: the good message after it still has to
    // restore the state and the icon.
    send(L"garbage");
    send(L"STATE:4 ERRCODE:0");
    EXPECT_EQ(program::LoginState, kLoginConnected);
    EXPECT_EQ(std::wstring(icon->GetBkImage()), L"mainfrm_enable_server.png");
    // Losing the connection is not a logout: the user counts as logged in throughout.
    EXPECT_EQ(program::LoggedIn, 1);
}

TEST_F(MainFrmTest, AltF4EndsTheLoopWithoutConfirmationOrExitState) {
    LoginAndShow();
    // Written beforehand so that the check after the loop can tell an untouched state from one
    // that the exit path has changed.
    WriteInstanceState(program::InstanceBlock(), kInstanceRunning);
    // Bit 29 of the message's second parameter says that Alt is held, which makes F4 arrive as
    // Alt+F4.
    win::PostMessage(main->GetHWND(), WM_SYSKEYDOWN, VK_F4, 1 << 29);
    // Should the key be lost, the loop still ends and the test fails below.
    static bool gaveUp = false;
    // The callback is a plain function pointer and cannot capture anything, so its flag has to be
    // static. It kills its own timer first, so that it fires once.
    win::SetTimer(nullptr, 0, 5000, [](HWND, UINT, UINT_PTR id, DWORD) {
        win::KillTimer(nullptr, id);
        gaveUp = true;
        win::PostQuitMessage(0);
    });
    dui::CPaintManagerUI::MessageLoop();
    // Tells the two ways out of the loop apart: if the flag is set, the timer ended it after five
    // seconds and the key did nothing.
    EXPECT_FALSE(gaveUp);
    EXPECT_EQ(ReadInstanceState(program::InstanceBlock()), kInstanceRunning);
    EXPECT_TRUE(win::IsWindow(main->GetHWND()));
    EXPECT_EQ(win::FindWindow(L"UIMessageDialog", nullptr), nullptr);
    EXPECT_EQ(TestMainFrm::ended, 0);
}

namespace {

// A timer callback takes no argument of the caller's, so the button to press is handed over here.
// It has to be set before the timer is started.
const wchar_t* g_press = nullptr;

// The click that opens the exit box does not return until the box is answered, so the answer comes
// from this timer, which fires while the box waits.
void PressInExitBox(HWND, UINT, UINT_PTR id, DWORD) {
    HWND h = win::FindWindow(L"UIMessageDialog", nullptr);
    // The box is not up yet; the timer keeps running and tries again at its next tick.
    if (!h) return;
    // Stopped before the messages are pumped below, as another tick in there would press the
    // button a second time.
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
    WriteInstanceState(program::InstanceBlock(), kInstanceRunning);
    g_press = L"MessageBox_Cancel";
    win::SetTimer(nullptr, 0, 10, &PressInExitBox);
    ASSERT_TRUE(dui::test::Click(main->m_PaintManager, L"Preview_BtClose"));
    EXPECT_EQ(ReadInstanceState(program::InstanceBlock()), kInstanceRunning);
    EXPECT_TRUE(win::IsWindow(main->GetHWND()));

    g_press = L"MessageBox_OK";
    // The callback stopped the first timer when it found its box, so the second round needs a new
    // one.
    win::SetTimer(nullptr, 0, 10, &PressInExitBox);
    // The handle is noted beforehand because the window object is deleted along with the window
    // and cannot be asked for it later.
    HWND hwnd = main->GetHWND();
    ASSERT_TRUE(dui::test::Click(main->m_PaintManager, L"Preview_BtClose"));
    // The state is read back as a 32-bit little-endian integer.
    EXPECT_EQ(ReadInstanceState(program::InstanceBlock()), kInstanceExiting);
    ASSERT_TRUE(dui::test::PumpUntil([&] { return !win::IsWindow(hwnd); }));
    EXPECT_EQ(TestMainFrm::ended, 1);
    main = nullptr;  // the window's end deleted it
}

TEST(HandOverRecord, FieldsAreCodePage936WithTerminatorAndLittleEndianNumbers) {
    // Three text fields of 32 bytes and two numbers of 4 bytes: 3 * 32 + 2 * 4 = 104.
    BYTE r[104];
    ASSERT_TRUE(CMainFrmDlg::BuildHandOverRecord(L"10.1.2.3", 6605, L"调度员", L"", 2, r));
    // Reading the field as a C string stops at the first zero, so the comparison also proves the
    // terminator.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r)), win::WideToCp936(L"调度员"));
    for (int i = 32; i < 64; ++i) EXPECT_EQ(r[i], 0) << i;  // empty password
    EXPECT_STREQ(reinterpret_cast<char*>(r + 64), "10.1.2.3");
    // Port 6605 is 0x19CD, stored low byte first as CD 19 00 00. The language index 2 follows in
    // the same form.
    const BYTE numbers[8] = {0xCD, 0x19, 0, 0, 2, 0, 0, 0};
    EXPECT_EQ(std::memcmp(r + 96, numbers, 8), 0);

    // The longest name that fits: 31 single-byte characters and the terminator fill the field's 32
    // bytes exactly.
    const std::wstring user31(31, L'u');
    ASSERT_TRUE(CMainFrmDlg::BuildHandOverRecord(L"s", 1, user31, L"p", 0, r));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r)), std::string(31, 'u'));
    EXPECT_EQ(r[31], 0);

    // A text that does not fit hands over nothing rather than a cut login.
    EXPECT_FALSE(CMainFrmDlg::BuildHandOverRecord(L"s", 1, std::wstring(32, L'u'), L"p", 0, r));
    // The limit counts encoded bytes, not characters: 16 Chinese characters take two bytes each in
    // code page 936, which makes 32 and leaves no room for the terminator.
    EXPECT_FALSE(CMainFrmDlg::BuildHandOverRecord(L"s", 1, L"u", std::wstring(16, L'密'), 0, r));
    // The buffer still held the record of the successful call, so zeros throughout show that a
    // refused call clears it and leaves no old login behind.
    for (BYTE b : r) EXPECT_EQ(b, 0);
}

// The main window's holder picks the language section by [LangList]
// Lang_Cur and titles the window in it.
TEST(KvMainFrm, LanguageCodeChoosesTheSection) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("mainfrm-lang-" + std::to_string(::getpid()));
    fs::create_directories(dir / "Language");
    win::SetProgramFolder(win::Utf8ToWide(dir.string()) + L"/");
    SetLangIniPath(L"");
    dui::CPaintManagerUI::SetResourcePath(win::Utf8ToWide(NORVANE_SOURCE_DIR "/resources/skin/").c_str());
    dui::CPaintManagerUI::SetResourceZip(L"");
    struct Case {
        const char* line;
        int index;
    };
    // 1033 selects the third section and 1028 the second; a code that is not known and a missing
    // line both fall back to the first.
    for (const Case& c : {Case{"Lang_Cur=1033\n", 2}, Case{"Lang_Cur=1028\n", 1}, Case{"Lang_Cur=9999\n", 0},
                          Case{"", 0}}) {
        SCOPED_TRACE(c.line);
        std::ofstream(dir / "Language/SvrLanguage.ini")
            << "[LangList]\n" << c.line << "[Lang0]\nMainFrm_StTitle=zero\n[Lang1]\nMainFrm_StTitle=one\n"
            << "[Lang2]\nMainFrm_StTitle=two\n";
        // An index that no case expects, so that a value left over from the previous round cannot
        // pass for a fresh choice. The last two cases both expect 0 and would not show the
        // difference otherwise.
        SetLangIndex(-1);
        CKvMainFrm holder;
        ASSERT_EQ(holder.Create(nullptr), 1);
        EXPECT_EQ(holder.Create(nullptr), 0);  // one main window per holder
        EXPECT_EQ(GetLangIndex(), c.index);
        // The title is read from the chosen section, which shows that the language was set before
        // the window was named.
        EXPECT_EQ(win::GetWindowText(holder.GetMainDlg()->GetHWND()), std::wstring(c.index == 2 ? L"two" : c.index == 1 ? L"one" : L"zero"));
        EXPECT_FALSE(win::IsWindowVisible(holder.GetMainDlg()->GetHWND()));
        holder.Close();
        EXPECT_EQ(holder.GetMainDlg(), nullptr);
    }
    // The program folder is shared by the whole process, so it is reset before the folder it
    // points to is removed.
    win::SetProgramFolder(L"");
    fs::remove_all(dir);
}
