// The device search box and the selection sync of the two device trees,
// driven through the main window's real input path against the simulated
// platform: typing and Esc in the search box, clicks on tree rows at their
// expander and check-box columns, finds from the box.
#include <gtest/gtest.h>

#include "MainFrmFixture.h"
#include "dui/test/DuiTest.h"
#include "mainwnd/MainFrmDlg.h"
#include "mainwnd/MainFrmSearchMenu.h"
#include "win/Window.h"

using dui::CTreeListUI;
using dui::TreeListNode;

namespace {

std::vector<std::wstring> ResultNames(CMainFrmSearchMenu* popup) {
    std::vector<std::wstring> names;
    for (int i = 0; popup && i < popup->GetMatchCount(); ++i) names.push_back(popup->GetMatch(i)->name);
    return names;
}

bool Selects(CTreeListUI* tree, TreeListNode* node) {
    return tree->GetCurSel() >= 0 && tree->GetCurSel() == tree->GetItemIndex(node->row);
}

}  // namespace

class MainFrmTreesTest : public MainFrmTest {
protected:
    // Clicks the row of `node` `x` pixels right of the row's left edge.
    bool ClickRow(CTreeListUI* tree, TreeListNode* node, int x) {
        if (!node->row) return false;  // its branch never showed
        tree->EnsureVisible(tree->GetItemIndex(node->row));
        dui::test::PumpPending();
        const RECT rc = node->row->GetPos();
        return dui::test::ClickAt(main->GetHWND(), POINT{rc.left + x, (rc.top + rc.bottom) / 2});
    }
    std::wstring BoxText() { return ControlText(L"Mainfrm_Edit_Search"); }
    // An x inside a vehicle's expander in the main tree and inside its check
    // box in the multi-select tree.
    int SharedColumn(TreeListNode* car, TreeListNode* multiCar) {
        const dui::TreeListRange expander = main->GetMainTree()->GetExpanderRange(car);
        const dui::TreeListRange check = main->GetMultiSelectTree()->GetCheckBoxRange(multiCar);
        const int x = (std::max(expander.left, check.left) + std::min(expander.right, check.right)) / 2;
        EXPECT_TRUE(x >= expander.left && x <= expander.right && x >= check.left && x <= check.right);
        return x;
    }
};

// Typing goes on into the box while the popup shows the matches; Esc hides
// the popup, which the main window keeps: the next key shows it again, and
// the box losing the focus hides it.
TEST_F(MainFrmTreesTest, SearchPopupListsMatchesHidesOnEscAndShowsAgain) {
    LoginAndShow();
    dui::CPaintManagerUI& pm = main->m_PaintManager;
    ASSERT_TRUE(dui::test::Click(pm, L"Mainfrm_Edit_Search"));
    ASSERT_TRUE(dui::test::Type(pm, L"bus-10"));
    EXPECT_EQ(BoxText(), L"bus-10");
    CMainFrmSearchMenu* popup = main->GetSearchMenu();
    ASSERT_NE(popup, nullptr);
    const HWND popupWnd = popup->GetHWND();
    EXPECT_TRUE(win::IsWindowVisible(popupWnd));
    EXPECT_EQ(ResultNames(popup), (std::vector<std::wstring>{L"Bus-101", L"Bus-105", L"Bus-109"}));

    ASSERT_TRUE(dui::test::PressKey(pm, VK_ESCAPE));
    ASSERT_TRUE(win::IsWindow(popupWnd)) << "the main window keeps its popup";
    EXPECT_FALSE(win::IsWindowVisible(popupWnd));

    ASSERT_TRUE(dui::test::Type(pm, L"9"));
    EXPECT_EQ(BoxText(), L"bus-109");
    EXPECT_TRUE(win::IsWindowVisible(popupWnd));
    EXPECT_EQ(main->GetSearchMenu(), popup);
    EXPECT_EQ(ResultNames(popup), std::vector<std::wstring>{L"Bus-109"});

    // Esc again, then the box loses the focus to the tree: nothing is left to show.
    ASSERT_TRUE(dui::test::PressKey(pm, VK_ESCAPE));
    TreeItemData* bus = Vehicle(main->MainVehicles(), L"Bus-101");
    ASSERT_NE(bus, nullptr);
    main->RevealVehicle(L"Bus-101");  // its group's row shows
    ASSERT_TRUE(ClickRow(main->GetMainTree(), bus->deviceNode->parent, 100));
    EXPECT_TRUE(win::IsWindow(popupWnd));
    EXPECT_FALSE(win::IsWindowVisible(popupWnd));

    // Back in the box, a key shows the popup once more; a click on another
    // control hides it.
    ASSERT_TRUE(dui::test::Click(pm, L"Mainfrm_Edit_Search"));
    ASSERT_TRUE(dui::test::Type(pm, L"\b"));
    EXPECT_EQ(BoxText(), L"bus-10");
    EXPECT_TRUE(win::IsWindowVisible(popupWnd));
    EXPECT_EQ(ResultNames(popup).size(), 3u);
    ASSERT_TRUE(dui::test::Click(pm, L"Preview_BtPreview"));
    EXPECT_NE(dui::test::Find(pm, L"Mainfrm_Edit_Search"), pm.GetFocus());
    EXPECT_FALSE(win::IsWindowVisible(popupWnd));
}

// A match list longer than the popup: only its screenful of rows exists, and
// a match chosen far down it, by keys or by a click, is the vehicle the
// box takes and both trees select.
TEST_F(MainFrmTreesTest, MatchChosenBelowTheFirstScreenfulSelectsItsVehicle) {
    LoginAndShow();
    dui::CPaintManagerUI& pm = main->m_PaintManager;
    CMainFrmSearchMenu* popup = main->GetSearchMenu();
    ASSERT_NE(popup, nullptr);
    dui::CListUI* list = popup->GetResultList();
    ASSERT_NE(list, nullptr);
    auto selectsBoth = [&](const std::wstring& name) {
        TreeItemData* bus = Vehicle(main->MainVehicles(), name.c_str());
        TreeItemData* multiBus = Vehicle(main->MultiVehicles(), name.c_str());
        return bus && multiBus && Selects(main->GetMainTree(), bus->deviceNode) &&
               Selects(main->GetMultiSelectTree(), multiBus->deviceNode);
    };
    struct Way {
        const char* how;
        int row;
    };
    for (const Way way : {Way{"keys", 14}, Way{"click", 19}}) {
        SCOPED_TRACE(way.how);
        ASSERT_TRUE(dui::test::Click(pm, L"Mainfrm_Edit_Search"));
        dui::test::Find(pm, L"Mainfrm_Edit_Search")->SetText(L"");
        ASSERT_TRUE(dui::test::Type(pm, L"-"));
        ASSERT_TRUE(win::IsWindowVisible(popup->GetHWND()));
        ASSERT_GT(popup->GetMatchCount(), way.row + 5);
        dui::test::PumpPending();
        const int screenful = list->GetCount();
        ASSERT_GT(screenful, 0);
        ASSERT_LT(screenful, way.row) << "the row is below the first screenful";
        const std::wstring name = popup->GetMatch(way.row)->name;
        if (std::string(way.how) == "keys") {
            for (int i = 0; i <= way.row; ++i) ASSERT_TRUE(dui::test::PressKey(pm, VK_DOWN));
            ASSERT_TRUE(dui::test::PressKey(pm, VK_RETURN));
        } else {
            ASSERT_TRUE(dui::test::SelectItem(popup->m_pm, L"Mainfrm_SearchDevice_List", way.row));
        }
        ASSERT_TRUE(dui::test::PumpUntil([&] { return BoxText() == name; })) << BoxText();
        EXPECT_FALSE(win::IsWindowVisible(popup->GetHWND()));
        EXPECT_EQ(list->GetCount(), screenful);
        EXPECT_TRUE(dui::test::PumpUntil([&] { return selectsBoth(name); }));
        EXPECT_EQ(SelectedVehicleName, name);
    }
}

// A click on a vehicle's expander in the main tree selects the vehicle in
// the multi-select tree too, where the same column is the check box: the
// sync's click never ticks it. Only a real click on the check box does, and
// the sync of that click leaves the main tree's expanders alone.
TEST_F(MainFrmTreesTest, SyncNeverTicksACheckBoxOnlyARealClickDoes) {
    LoginAndShow();
    dui::CPaintManagerUI& pm = main->m_PaintManager;
    CTreeListUI* tree = main->GetMainTree();
    CTreeListUI* multi = main->GetMultiSelectTree();
    main->RevealVehicle(L"Bus-105");
    main->RevealVehicle(L"Bus-109");
    // Both trees laid out once, as after a visit to the search page.
    ASSERT_TRUE(dui::test::Click(pm, L"Preview_BtSearch"));
    dui::test::PumpPending();
    ASSERT_TRUE(dui::test::Click(pm, L"Preview_BtPreview"));
    dui::test::PumpPending();

    TreeItemData* bus = Vehicle(main->MainVehicles(), L"Bus-105");
    TreeItemData* multiBus = Vehicle(main->MultiVehicles(), L"Bus-105");
    ASSERT_TRUE(bus && multiBus);
    TreeListNode* car = bus->deviceNode;
    TreeListNode* multiCar = multiBus->deviceNode;
    ASSERT_TRUE(ClickRow(tree, car, SharedColumn(car, multiCar)));
    EXPECT_TRUE(car->expanded);
    ASSERT_TRUE(dui::test::PumpUntil([&] { return Selects(multi, multiCar); }));
    dui::test::PumpUntil([] { return false; }, 300);
    EXPECT_FALSE(multiCar->checked);
    EXPECT_EQ(std::wstring(multiCar->prefix), TREELIST_UNCHECKED);

    // The operator ticks another vehicle in the multi-select tree.
    ASSERT_TRUE(dui::test::Click(pm, L"Preview_BtSearch"));
    dui::test::PumpPending();
    TreeItemData* other = Vehicle(main->MainVehicles(), L"Bus-109");
    TreeItemData* multiOther = Vehicle(main->MultiVehicles(), L"Bus-109");
    ASSERT_TRUE(other && multiOther);
    const bool expanded = other->deviceNode->expanded;
    ASSERT_TRUE(ClickRow(multi, multiOther->deviceNode, SharedColumn(other->deviceNode, multiOther->deviceNode)));
    EXPECT_TRUE(multiOther->deviceNode->checked);
    EXPECT_EQ(std::wstring(multiOther->deviceNode->prefix), TREELIST_CHECKED);
    ASSERT_TRUE(dui::test::PumpUntil([&] { return Selects(tree, other->deviceNode); }));
    dui::test::PumpUntil([] { return false; }, 300);
    EXPECT_EQ(other->deviceNode->expanded, expanded);
    EXPECT_TRUE(multiOther->deviceNode->checked);
    EXPECT_FALSE(multiCar->checked);
}

// After a click and then finds from the search box, both trees show the
// vehicle found each time.
TEST_F(MainFrmTreesTest, EveryFindMovesBothTrees) {
    LoginAndShow();
    CTreeListUI* tree = main->GetMainTree();
    CTreeListUI* multi = main->GetMultiSelectTree();
    main->RevealVehicle(L"Bus-101");
    TreeItemData* first = Vehicle(main->MainVehicles(), L"Bus-101");
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(ClickRow(tree, first->deviceNode, 200));
    ASSERT_TRUE(dui::test::PumpUntil(
        [&] { return Selects(multi, Vehicle(main->MultiVehicles(), L"Bus-101")->deviceNode); }));

    dui::CPaintManagerUI& pm = main->m_PaintManager;
    for (const wchar_t* name : {L"Bus-121", L"Bus-133", L"Ferry_04"}) {
        SCOPED_TRACE(name);
        dui::test::Find(pm, L"Mainfrm_Edit_Search")->SetText(name);
        ASSERT_TRUE(dui::test::Click(pm, L"Mainfrm_BtPicFind"));
        TreeItemData* bus = Vehicle(main->MainVehicles(), name);
        TreeItemData* multiBus = Vehicle(main->MultiVehicles(), name);
        ASSERT_TRUE(bus && multiBus);
        EXPECT_TRUE(dui::test::PumpUntil(
            [&] { return Selects(tree, bus->deviceNode) && Selects(multi, multiBus->deviceNode); }))
            << "main tree on " << tree->GetCurSel() << ", multi-select tree on " << multi->GetCurSel();
        EXPECT_EQ(SelectedVehicleName, name);
    }
}

// The other tree follows a click quietly: the operator who went on to a
// text box before the sync ran keeps the keyboard there.
TEST_F(MainFrmTreesTest, SyncLeavesTheKeyboardInTheBoxTheOperatorWentTo) {
    LoginAndShow();
    dui::CPaintManagerUI& pm = main->m_PaintManager;
    main->RevealVehicle(L"Bus-105");
    ASSERT_TRUE(dui::test::Click(pm, L"Preview_BtSearch"));
    dui::test::PumpPending();
    TreeItemData* bus = Vehicle(main->MainVehicles(), L"Bus-105");
    TreeItemData* multiBus = Vehicle(main->MultiVehicles(), L"Bus-105");
    ASSERT_TRUE(bus && multiBus);
    const RECT row = multiBus->deviceNode->row ? multiBus->deviceNode->row->GetPos() : RECT{};
    ASSERT_TRUE(ClickRow(main->GetMultiSelectTree(), multiBus->deviceNode, (row.right - row.left) / 2));
    ASSERT_TRUE(dui::test::Click(pm, L"Mainfrm_Edit_Search"));
    dui::CControlUI* box = dui::test::Find(pm, L"Mainfrm_Edit_Search");
    ASSERT_EQ(pm.GetFocus(), box);
    ASSERT_TRUE(dui::test::PumpUntil([&] { return Selects(main->GetMainTree(), bus->deviceNode); }));
    EXPECT_EQ(pm.GetFocus(), box);
}

// A vehicle's channel rows are made when it first opens: until then its
// counts, the search, the find and the sync work on its vehicle row alone,
// and the channel states wait in its entries.
TEST_F(MainFrmTreesTest, ChannelRowsWaitUntilTheVehicleOpens) {
    LoginAndShow();
    CTreeListUI* tree = main->GetMainTree();
    CTreeListUI* multi = main->GetMultiSelectTree();
    const wchar_t* name = L"Bus-133";
    TreeItemData* bus = Vehicle(main->MainVehicles(), name);
    TreeItemData* multiBus = Vehicle(main->MultiVehicles(), name);
    ASSERT_TRUE(bus && multiBus);
    TreeListNode* car = bus->deviceNode;
    ASSERT_GT(bus->device.maxChannels, 0);
    ASSERT_EQ(bus->channels.size(), static_cast<size_t>(bus->device.maxChannels));
    EXPECT_TRUE(car->children.empty());
    EXPECT_TRUE(car->hasExpander);
    for (size_t i = 0; i < bus->channels.size(); ++i) {
        EXPECT_EQ(bus->channels[i].node, nullptr) << i;
        EXPECT_EQ(bus->channels[i].recording, (static_cast<std::uint32_t>(bus->device.recState) >> i) & 1) << i;
    }

    // Counts: offline and back, in the group, the root and the total.
    const std::string id = win::WideToUtf8(bus->device.deviceId);
    const std::wstring group = bus->device.groupName;
    const int online = main->OnlineCount();
    const int groupOnline = main->MainGroups()[group].onlineCount;
    const int groupTotal = main->MainGroups()[group].deviceCount;
    sim.SetOnline(id, false);
    ASSERT_TRUE(dui::test::PumpUntil([&] { return car->state == 0 && multiBus->deviceNode->state == 0; }, 8000));
    EXPECT_EQ(main->OnlineCount(), online - 1);
    EXPECT_EQ(main->MainGroups()[group].onlineCount, groupOnline - 1);
    EXPECT_EQ(main->MultiGroups()[group].onlineCount, groupOnline - 1);
    EXPECT_EQ(std::wstring(car->parent->text),
              group + L"(" + std::to_wstring(groupOnline - 1) + L"/" + std::to_wstring(groupTotal) + L")");
    EXPECT_TRUE(car->children.empty());

    // The search lists it and the find selects it in both trees.
    dui::CPaintManagerUI& pm = main->m_PaintManager;
    ASSERT_TRUE(dui::test::Click(pm, L"Mainfrm_Edit_Search"));
    ASSERT_TRUE(dui::test::Type(pm, L"bus-133"));
    EXPECT_EQ(ResultNames(main->GetSearchMenu()), std::vector<std::wstring>{name});
    ASSERT_TRUE(dui::test::PressKey(pm, VK_ESCAPE));
    dui::test::Find(pm, L"Mainfrm_Edit_Search")->SetText(name);
    ASSERT_TRUE(dui::test::Click(pm, L"Mainfrm_BtPicFind"));
    EXPECT_TRUE(dui::test::PumpUntil([&] { return Selects(tree, car) && Selects(multi, multiBus->deviceNode); }));
    EXPECT_EQ(SelectedVehicleName, name);
    EXPECT_TRUE(car->children.empty());

    // Opened at its expander: the rows, closed (the vehicle is offline),
    // linked to the entries that kept their states.
    ASSERT_TRUE(ClickRow(tree, car, (tree->GetExpanderRange(car).left + tree->GetExpanderRange(car).right) / 2));
    ASSERT_TRUE(car->expanded);
    ASSERT_EQ(car->children.size(), bus->channels.size());
    for (size_t i = 0; i < bus->channels.size(); ++i) {
        TreeListNode* ch = car->children[i];
        EXPECT_EQ(bus->channels[i].node, ch) << i;
        EXPECT_EQ(std::wstring(ch->text), L"chn" + std::to_wstring(i + 1));
        EXPECT_EQ(ch->value, static_cast<int>(i));
        EXPECT_EQ(std::wstring(ch->icon), MAINFRM_ICON_CHANNEL_CLOSE);
        ASSERT_NE(ch->row, nullptr) << i;
        EXPECT_TRUE(tree->IsNodeShown(ch));
    }
    EXPECT_EQ(tree->GetItemIndex(car->children.back()->row),
              tree->GetItemIndex(car->row) + static_cast<int>(bus->channels.size()));
    // Closed and opened again: the same rows, none added.
    tree->ExpandNode(car, false);
    tree->ExpandNode(car, true);
    EXPECT_EQ(car->children.size(), bus->channels.size());
    sim.SetOnline(id, true);
    ASSERT_TRUE(dui::test::PumpUntil([&] { return car->state == 1; }, 8000));
    EXPECT_EQ(main->OnlineCount(), online);
}
