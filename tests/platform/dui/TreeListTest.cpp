// The device tree list: nodes and their rows, expanding and collapsing,
// check-box and expander hit ranges, removal and wheel scrolling.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "TestWindow.h"
#include "dui/UIMarkup.h"
#include "dui/test/DuiTest.h"
#include "win/Clock.h"
#include "win/Window.h"

namespace {

using dui::CTreeListUI;
using dui::TreeListNode;

const wchar_t kTreeSkin[] =
    L"<Window size=\"300,200\"><VerticalLayout><TreeList name=\"tree\"/></VerticalLayout></Window>";

const wchar_t kCar[] = L"{x 1}{i mainfrm_car_Up.png 1 0}{x 1}";
const wchar_t kArea[] = L"{x 4}{i mainfrm_area.png 1 0}{x 5}";

// The fixture gives each test an empty tree in a live window and puts time under a manual clock,
// so timed scrolling does not depend on the machine's speed.
class TreeListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock is installed before the window exists, so nothing the window starts runs on
        // real time.
        win::SetClock(&clock);
        window = std::make_unique<testwin::TestWindow>(kTreeSkin);
        ASSERT_TRUE(window->Create(nullptr, L"tree", UI_WNDSTYLE_FRAME, 0, 0, 0, 10, 10));
        ASSERT_TRUE(dui::test::PumpUntil([&] { return window->windowInit; }));
        tree = static_cast<CTreeListUI*>(window->m_PaintManager.FindControl(L"tree")->GetInterface(L"TreeList"));
        ASSERT_TRUE(tree);
    }
    void TearDown() override {
        if (window && win::IsWindow(*window)) win::DestroyWindow(*window);
        dui::test::PumpPending();
        window.reset();
        // The clock is a member of the fixture, so the global pointer to it is cleared last, after
        // the window is gone but before the clock itself is destroyed.
        win::SetClock(nullptr);
    }
    // A node can be out of sight in two ways: it has no row yet, or its row exists but is hidden.
    // The pointer is tested first because the first case has nothing to ask.
    bool Shown(TreeListNode* n) { return n->row && n->row->IsVisible(); }

    win::ManualClock clock;
    std::unique_ptr<testwin::TestWindow> window;
    CTreeListUI* tree = nullptr;
};

TEST_F(TreeListTest, RowsFollowTheTreeAndItsExpansion) {
    TreeListNode* top = tree->AddNode(kArea, L"Company", dui::TREENODE_ROOTROW, 0);
    TreeListNode* group = tree->AddNode(kArea, L"Line 5", dui::TREENODE_GROUP, 0, top, TREELIST_UNCHECKED);
    ASSERT_TRUE(top && group);
    EXPECT_TRUE(top->expanded);
    EXPECT_FALSE(group->expanded);
    EXPECT_EQ(top->row->GetFixedHeight(), 24);
    // The row's text starts with the indent and the expander link, followed by the caller's icon
    // and name. Slice 1 of the expander picture stands for an open node, slice 0 for a closed one.
    EXPECT_EQ(top->row->GetText(),
              std::wstring(L"<x 6><a><i tree_expand.png 2 1></a>") + kArea + L"Company");
    EXPECT_TRUE(top->hasExpander);

    TreeListNode* cars[3];
    for (int i = 0; i < 3; ++i) {
        cars[i] = tree->AddNode(kCar, (L"Bus " + std::to_wstring(i)).c_str(), dui::TREENODE_VEHICLE,
                                i, group, TREELIST_UNCHECKED);
        ASSERT_TRUE(cars[i]);
        // Under a collapsed group a node has no row until it shows.
        EXPECT_FALSE(Shown(cars[i]));
        EXPECT_EQ(cars[i]->row, nullptr);
    }
    TreeListNode* ch = tree->AddNode(L"", L"CH1", dui::TREENODE_CHANNEL, 0, cars[1]);
    // Only the company and the group have rows; the three vehicles and the channel exist as nodes
    // alone.
    EXPECT_EQ(tree->GetCount(), 2);
    // The markup can be asked for without a row. It indents by 6 and then 24 for each level below
    // the first, so a vehicle on level 2 starts at 54. DisplayText is the same string without the
    // indents and the expander.
    EXPECT_EQ(cars[1]->RowMarkup(), std::wstring(L"<x 6><x 24><x 24><a><i tree_expand.png 2 0></a>") +
                                        TREELIST_UNCHECKED + kCar + L"Bus 1");
    EXPECT_EQ(cars[1]->DisplayText(), std::wstring(TREELIST_UNCHECKED) + kCar + L"Bus 1");

    tree->ExpandNode(group, true);
    for (auto* c : cars) EXPECT_TRUE(Shown(c));
    EXPECT_FALSE(Shown(ch));  // its vehicle is still collapsed
    EXPECT_EQ(cars[1]->row->GetText(), cars[1]->RowMarkup());
    EXPECT_EQ(cars[1]->DisplayText(), std::wstring(TREELIST_UNCHECKED) + kCar + L"Bus 1");
    tree->ExpandNode(cars[1], true);
    EXPECT_TRUE(Shown(ch));
    // Rows are in tree order: the channel right after its vehicle.
    EXPECT_EQ(tree->GetItemIndex(ch->row), tree->GetItemIndex(cars[1]->row) + 1);
    EXPECT_EQ(tree->GetItemIndex(cars[2]->row), tree->GetItemIndex(ch->row) + 1);
    tree->ExpandNode(top, false);
    // Checks: the node toggles itself, the subtree follows the owner's call.
    group->ToggleCheck(TREELIST_CHECKED);
    EXPECT_TRUE(group->checked);
    // A subtree check sets the state of every node below and swaps the check-box markup in the
    // prefix of those that have one. The tree's top is closed at this point, so it works on hidden
    // rows.
    tree->SetSubtreeCheck(group, true);
    for (auto* c : cars) EXPECT_TRUE(c->checked);
    EXPECT_TRUE(ch->checked);
    EXPECT_EQ(cars[0]->prefix, TREELIST_CHECKED);

    // Icon and text are replaced on their own; the check box set by the subtree call above stays
    // in front.
    cars[2]->SetIcon(L"{i offline.png 1 0}");
    cars[2]->SetText(L"Bus 2b");
    EXPECT_EQ(cars[2]->DisplayText(), std::wstring(TREELIST_CHECKED) + L"{i offline.png 1 0}Bus 2b");

    // Removing a vehicle takes its channel rows along; the expander stays.
    const int before = tree->GetCount();
    tree->RemoveNode(cars[1]);
    // All six rows still exist although the top is closed, so removing the vehicle with its
    // channel leaves four.
    EXPECT_EQ(tree->GetCount(), before - 2);
    EXPECT_EQ(group->children.size(), 2u);
    tree->RemoveNode(cars[0]);
    // Removing by row also takes the node out of its parent's children, the same as RemoveNode
    // does.
    tree->Remove(cars[2]->row);
    EXPECT_TRUE(group->children.empty());
    EXPECT_TRUE(group->hasExpander);
    EXPECT_EQ(tree->GetCount(), 2);
    tree->RemoveNode(tree->GetRoot());  // refused
    EXPECT_EQ(tree->GetCount(), 2);

    tree->RemoveAll();
    // The invisible root, on level -1, outlasts the clearing and is ready for new nodes.
    EXPECT_EQ(tree->GetCount(), 0);
    EXPECT_TRUE(tree->GetRoot()->children.empty());
    EXPECT_EQ(tree->GetRoot()->level, -1);
}

TEST_F(TreeListTest, HitRangesAndForeignRows) {
    TreeListNode* top = tree->AddNode(kArea, L"Company", 0, 0);
    TreeListNode* group = tree->AddNode(kArea, L"G", 1, 0, top);
    TreeListNode* car = tree->AddNode(kCar, L"Bus", 2, 0, group, TREELIST_UNCHECKED);
    EXPECT_EQ(car->level, 2);
    auto cb = tree->GetCheckBoxRange(car);
    // The box is 16 pixels wide and starts right after the indents of 6 + 24 + 24 = 54, because a
    // vehicle without channels has no expander.
    EXPECT_EQ(cb.left, 54);
    EXPECT_EQ(cb.right, 70);
    TreeListNode* ch = tree->AddNode(L"", L"CH1", dui::TREENODE_CHANNEL, 0, car);
    cb = tree->GetCheckBoxRange(car);
    // The first channel gives the vehicle a 16-pixel expander, which pushes the box from 54 to 70.
    EXPECT_EQ(cb.left, 70);
    EXPECT_EQ(cb.right, 86);
    auto ex = tree->GetExpanderRange(car);
    // The expander image covers 54 to 70, and its hit range reaches 4 pixels further on both
    // sides. It therefore overlaps the box, which starts at 70.
    EXPECT_EQ(ex.left, 50);
    EXPECT_EQ(ex.right, 74);
    // A channel, the root and a null node have neither box nor expander; each gets an empty range
    // instead of a failure.
    for (TreeListNode* n : {ch, tree->GetRoot(), static_cast<TreeListNode*>(nullptr)}) {
        EXPECT_EQ(tree->GetCheckBoxRange(n).right, 0);
        EXPECT_EQ(tree->GetExpanderRange(n).right, 0);
    }
    EXPECT_EQ(CTreeListUI::LastDescendant(top), ch);

    dui::SetScrollBarSkin(tree);
    auto* bar = tree->GetVerticalScrollBar();
    EXPECT_STREQ(bar->GetImage(L"button1pushedimage"), L"file='scroll.png' source='0,16,16,32' mask='#FFFF00FF'");
    EXPECT_STREQ(bar->GetImage(L"thumbhotimage"),
                 L"file='scroll.png' source='0,64,16,80' corner='2,2,2,2' mask='#FFFF00FF'");

    auto* button = new dui::CButtonUI;
    // The tree refuses controls that are not list rows. A refused control still belongs to the
    // caller, who deletes it; the accepted row is left to the tree.
    EXPECT_FALSE(tree->Add(button));
    delete button;
    auto* plain = new dui::CListLabelElementUI;
    EXPECT_TRUE(tree->Add(plain));
    EXPECT_TRUE(tree->Remove(plain));
}

TEST_F(TreeListTest, WheelNotchesAccelerateAndReverse) {
    // Forty rows of 24 pixels need 960 in a window 200 high, so there is something to scroll. The
    // range is known only after the pump has laid the rows out.
    for (int i = 0; i < 40; ++i) tree->AddNode(kCar, L"Bus", 2, i);
    dui::test::PumpPending();
    ASSERT_GT(tree->GetScrollRange().cy, 0);
    auto& pm = window->m_PaintManager;
    ASSERT_TRUE(dui::test::Wheel(pm, L"tree", -120));
    EXPECT_EQ(tree->GetSmoothDelta(), -8);
    EXPECT_EQ(tree->GetSmoothSteps(), 10u);
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(dui::test::Wheel(pm, L"tree", -120));
    // Twenty-one notches at 8 each would already make 168, so -100 shows that the speed is capped.
    EXPECT_EQ(tree->GetSmoothDelta(), -100);
    ASSERT_TRUE(dui::test::Wheel(pm, L"tree", 120));
    // One notch the other way takes 12 off the speed and does not turn it round at once; that is
    // why the list still ends up further down.
    EXPECT_EQ(tree->GetSmoothDelta(), -88);
    // The timer plays the steps out and scrolls down.
    ASSERT_TRUE(dui::test::PumpUntil([&] { return tree->GetSmoothSteps() == 0; }));
    EXPECT_GT(tree->GetScrollPos().cy, 0);
}


// Names from outside show as they stand: brackets in them never become tags.
TEST_F(TreeListTest, NamesWithBracketsStayText) {
    // The name holds both tag styles and a lone opening bracket, the cases an escape can get
    // wrong.
    const std::wstring name = L"<b>x</b>{i a.png}<";
    TreeListNode* group = tree->AddNode(kArea, L"Line 5", dui::TREENODE_GROUP, 0);
    TreeListNode* car = tree->AddNode(kCar, name.c_str(), dui::TREENODE_VEHICLE, 0, group);
    ASSERT_TRUE(group && car);
    car->SetText((name + L"{c #FFFF0000}").c_str());
    EXPECT_EQ(car->text, name + L"{c #FFFF0000}");
    for (const std::wstring& markup : {std::wstring(car->row->GetText()), std::wstring(car->DisplayText())}) {
        EXPECT_EQ(dui::MarkupPlainText(markup), name + L"{c #FFFF0000}");
        // The measuring function counts one pixel per character and a fixed height of 10, so the
        // layout needs no font.
        auto layout = dui::LayoutMarkup(markup, RECT{0, 0, 300, 24},
                                        [](const std::wstring& t, int, bool) { return SIZE{LONG(t.size()), 10}; });
        for (const auto& run : layout.runs) {
            // A bracket taken as a tag would show up as a bold run, a coloured run or an image
            // named a.png. The vehicle's own icon does make an image run, so only that name is
            // excluded.
            EXPECT_FALSE(run.bold);
            EXPECT_EQ(run.color, 0u);
            EXPECT_NE(run.image, L"a.png");
        }
    }
    // Opening brackets are doubled and closing ones stay single, since only an opening one can
    // start a tag.
    EXPECT_EQ(dui::EscapeMarkup(L"a<b{c}>"), L"a<<b{{c}>");

    // The owner's suffix is markup after the escaped name; the name stays plain.
    car->SetSuffix(L"{x 10}{i talk.png 1 0}");
    EXPECT_EQ(car->text, name + L"{c #FFFF0000}");
    EXPECT_EQ(std::wstring(car->DisplayText()), std::wstring(kCar) + dui::EscapeMarkup(car->text) + L"{x 10}{i talk.png 1 0}");
    auto layout = dui::LayoutMarkup(std::wstring(car->row->GetText()), RECT{0, 0, 300, 24},
                                    [](const std::wstring& t, int, bool) { return SIZE{LONG(t.size()), 10}; });
    EXPECT_TRUE(std::any_of(layout.runs.begin(), layout.runs.end(), [](const auto& r) { return r.image == L"talk.png"; }));
    car->SetSuffix(L"");
    // An empty suffix takes the earlier one away, leaving just the name as plain text.
    EXPECT_EQ(dui::MarkupPlainText(std::wstring(car->row->GetText())), name + L"{c #FFFF0000}");
}


// Rows stay in depth-first tree order however the owner interleaves adds
// and removals, each row knowing its own index.
TEST_F(TreeListTest, RowsKeepTreeOrderUnderInterleavedAddsAndRemovals) {
    TreeListNode* top = tree->AddNode(kArea, L"Company", dui::TREENODE_ROOTROW, 0);
    std::vector<TreeListNode*> groups, cars;
    // The first two groups hang under the company; the third goes under the first and the fourth
    // under the second.
    for (int g = 0; g < 4; ++g) groups.push_back(tree->AddNode(kArea, L"G", 1, g, g < 2 ? top : groups[g - 2]));
    for (int i = 0; i < 24; ++i) {
        // The factor 3 makes the target group run 0, 3, 2, 1 and round again, so successive
        // vehicles land in different branches and not at the end of the list.
        TreeListNode* car = tree->AddNode(kCar, L"Bus", 2, i, groups[(i * 3) % 4]);
        ASSERT_TRUE(car);
        cars.push_back(car);
        if (i % 5 == 4) tree->AddNode(L"", L"CH", 3, 0, cars[static_cast<size_t>(i - 1)]);
        if (i == 12) {
            tree->RemoveNode(cars[3]);
            // This also takes vehicles 1, 5 and 9, whose pointers stay behind in the vector. The
            // later uses, at 13, 18 and 6, avoid them, and a changed pattern must do so too. The
            // new group goes under the first one, not back to its old parent.
            tree->RemoveNode(groups[3]);
            groups[3] = tree->AddNode(kArea, L"G", 1, 3, groups[0]);
        }
    }
    tree->AddNode(kArea, L"Last", 1, 0);

    auto expectTreeOrder = [&] {
        std::vector<TreeListNode*> order;
        // The walk over the nodes gives the expected order; nodes that have no row yet are left
        // out.
        tree->ForEachNode([&](TreeListNode* n) {
            if (n->row) order.push_back(n);
        });
        // The two sizes must agree before the loop, which asks the list for each position. A
        // failed assertion leaves only this lambda, and the test goes on.
        ASSERT_EQ(static_cast<int>(order.size()), tree->GetCount());
        for (size_t i = 0; i < order.size(); ++i) {
            // The order is checked from both sides: the list's item at a position, and the index
            // that the row itself stores.
            EXPECT_EQ(tree->GetItemAt(static_cast<int>(i)), order[i]->row) << i;
            EXPECT_EQ(order[i]->row->GetIndex(), static_cast<int>(i));
        }
    };
    expectTreeOrder();
    // Opening branches in any order puts their rows in place, and nodes
    // added under opened branches land among them.
    tree->ExpandNode(groups[2], true);
    // The group opened just before lies inside this one, so the inner branch was opened ahead of
    // the outer.
    tree->ExpandNode(groups[0], true);
    tree->AddNode(kCar, L"Late", 2, 0, groups[2]);
    expectTreeOrder();
    tree->ForEachNode([&](TreeListNode* n) { tree->ExpandNode(n, true); });
    tree->AddNode(L"", L"CH", 3, 1, cars[6]);
    expectTreeOrder();
    int all = 0;
    tree->ForEachNode([&](TreeListNode* n) { all += n->row != nullptr; });
    // The rows reached through nodes must be all the rows of the list, so none is left without its
    // node.
    EXPECT_EQ(all, tree->GetCount());
    // The nested third group and the recreated fourth go with it, which takes a whole block of
    // rows out of the middle.
    tree->RemoveNode(groups[0]);
    expectTreeOrder();
}

// A fleet's tree makes rows only for what shows: a collapsed group's
// vehicles cost none until it opens, and collapsing keeps them, hidden, with
// the selection; checks reach every node, shown or not.
TEST_F(TreeListTest, RowsComeWhenTheirBranchFirstShows) {
    TreeListNode* top = tree->AddNode(kArea, L"Company", dui::TREENODE_ROOTROW, 0);
    std::vector<TreeListNode*> groups;
    for (int g = 0; g < 3; ++g) groups.push_back(tree->AddNode(kArea, L"G", dui::TREENODE_GROUP, g, top));
    std::vector<TreeListNode*> cars;
    for (int i = 0; i < 300; ++i) {
        cars.push_back(tree->AddNode(kCar, L"Bus", dui::TREENODE_VEHICLE, i, groups[static_cast<size_t>(i % 3)]));
        for (int c = 0; c < 4; ++c) tree->AddNode(L"", L"CH", dui::TREENODE_CHANNEL, c, cars.back());
    }
    // The tree holds 1 + 3 + 300 + 1200 = 1504 nodes, yet only the company and its groups have
    // rows.
    EXPECT_EQ(tree->GetCount(), 4);

    tree->ExpandNode(groups[1], true);
    EXPECT_EQ(tree->GetCount(), 4 + 100);
    // The company, the first group and the second group take rows 0 to 2, so the second group's
    // first vehicle is row 3.
    EXPECT_EQ(tree->GetItemIndex(cars[1]->row), 3);
    EXPECT_EQ(tree->GetItemIndex(groups[2]->row), 3 + 100);
    // Vehicle 298 is the last of the second group, in row 3 + 99 = 102. Opening the first group
    // puts 100 rows above it, so the selected index has to become 202.
    ASSERT_TRUE(tree->SelectItem(tree->GetItemIndex(cars[298]->row), false, false));
    tree->ExpandNode(groups[0], true);
    // The selection moved down with its row.
    EXPECT_EQ(tree->GetCurSel(), tree->GetItemIndex(cars[298]->row));
    EXPECT_EQ(tree->GetCount(), 4 + 200);

    tree->ExpandNode(groups[1], false);
    // Closing keeps the hundred rows and merely hides them, so neither the indices nor the
    // selection move.
    EXPECT_EQ(tree->GetCount(), 4 + 200);
    EXPECT_FALSE(Shown(cars[1]));
    EXPECT_TRUE(Shown(cars[0]));
    EXPECT_EQ(tree->GetCurSel(), tree->GetItemIndex(cars[298]->row));
    EXPECT_TRUE(tree->GetItemAt(tree->GetCurSel())->GetInterface(L"ListItem") &&
                static_cast<dui::CListElementUI*>(tree->GetItemAt(tree->GetCurSel()))->IsSelected());

    // Checks and the check callback reach the vehicles without rows.
    int called = 0;
    // The callback is called for other kinds of node as well; counting vehicles alone gives 300, a
    // third of them without rows.
    tree->SetCheckCallback([&](TreeListNode* n) { called += n->kind == dui::TREENODE_VEHICLE; });
    tree->SetSubtreeCheck(top, true);
    EXPECT_EQ(called, 300);
    EXPECT_TRUE(cars[2]->checked);
    EXPECT_EQ(cars[2]->row, nullptr);
    tree->ExpandNode(groups[2], true);
    // A row made later takes its text from the node, so a check set before the row existed shows
    // as soon as the branch opens.
    EXPECT_EQ(cars[2]->row->GetText(), cars[2]->RowMarkup());
    EXPECT_NE(std::wstring(cars[2]->row->GetText()).find(TREELIST_CHECKED), std::wstring::npos);
}

}  // namespace
