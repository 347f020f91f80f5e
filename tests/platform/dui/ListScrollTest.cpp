// Lists and trees with their vertical scroll bar: the bar's place beside the
// rows, the thumb sized by the visible fraction, clicks on the arrows, the
// page area and thumb drags, in step with wheel and keys; Alt+Down on a combo.
#include <gtest/gtest.h>

#include <string>

#include "TestWindow.h"
#include "dui/test/DuiTest.h"
#include "win/Window.h"

namespace {

using testwin::TestWindow;

const wchar_t kScrollSkin[] =
    L"<Window size=\"400,520\"><VerticalLayout>"
    L"<List name=\"big\" height=\"224\" virtual=\"true\" virtualitemheight=\"20\" vscrollbar=\"true\">"
    L"<ListHeader height=\"24\"><ListHeaderItem text=\"Row\" width=\"200\"/></ListHeader></List>"
    L"<TreeList name=\"tree\" height=\"160\" vscrollbar=\"true\" hscrollbar=\"true\"/>"
    L"<List name=\"nobar\" height=\"100\" virtual=\"true\" virtualitemheight=\"20\"/>"
    L"<Combo name=\"kind\" height=\"24\"><ListLabelElement text=\"Bus\"/>"
    L"<ListLabelElement text=\"Boat\"/></Combo>"
    L"</VerticalLayout></Window>";

class ScrollRows : public dui::IListCallbackUI {
public:
    LPCTSTR GetItemText(dui::CControlUI*, int item, int) override {
        text = std::to_wstring(item);
        return text.c_str();
    }
    std::wstring text;
};

class ListScrollTest : public ::testing::Test {
protected:
    void SetUp() override {
        win::SetScreen({0, 0, 1280, 800}, {0, 0, 1280, 760});
        window = std::make_unique<TestWindow>(kScrollSkin);
        ASSERT_TRUE(window->Create(nullptr, L"scroll", UI_WNDSTYLE_FRAME, 0, 0, 0, 10, 10));
        ASSERT_TRUE(dui::test::PumpUntil([&] { return window->windowInit; }));
        big = static_cast<dui::CListUI*>(pm().FindControl(L"big")->GetInterface(L"List"));
        big->SetTextCallback(&rows);
    }
    void TearDown() override {
        if (window && win::IsWindow(*window)) win::DestroyWindow(*window);
        dui::test::PumpPending();
        window.reset();
    }
    dui::CPaintManagerUI& pm() { return window->m_PaintManager; }
    static POINT Centre(const RECT& rc) { return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}; }
    // The bar's picture of the position agrees with the list's.
    static void ExpectInStep(dui::CListUI* list) {
        EXPECT_EQ(list->GetVerticalScrollBar()->GetScrollPos(), list->GetScrollPos().cy);
        EXPECT_EQ(list->GetVerticalScrollBar()->GetScrollRange(), list->GetScrollRange().cy);
    }

    std::unique_ptr<TestWindow> window;
    dui::CListUI* big = nullptr;
    ScrollRows rows;
};

TEST_F(ListScrollTest, BarStandsRightOfTheRowsWithAThumbOfTheVisibleFraction) {
    // Body: 224 - 24 header = 200 px, ten rows of 20 px.
    struct Case {
        int count;
        bool shown;
        int thumb;  // expected thumb length, -1 for none
    };
    // Rail 200 - 2 x 16 = 168 px; thumb = rail x page / (range + page), at
    // least as long as the bar is thick.
    const Case cases[] = {{5, false, -1}, {10, false, -1}, {20, true, 84}, {40, true, 42},
                          {100000, true, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        big->SetVirtualItemCount(c.count);
        dui::test::PumpPending();
        dui::CScrollBarUI* bar = big->GetVerticalScrollBar();
        RECT body = big->GetList()->GetPos();
        ASSERT_EQ(big->IsVerticalScrollBarShown(), c.shown);
        if (!c.shown) {
            EXPECT_EQ(body.right, big->GetPos().right);
            EXPECT_EQ(pm().FindControl(POINT{body.right - 4, body.top + 4})->GetInterface(L"ScrollBar"),
                      nullptr);
            continue;
        }
        RECT rc = bar->GetPos();
        EXPECT_EQ(rc.left, body.right);
        EXPECT_EQ(rc.right, big->GetPos().right);
        EXPECT_EQ(rc.top, body.top);
        EXPECT_EQ(rc.bottom, body.bottom);
        EXPECT_EQ(big->GetItemAt(0)->GetPos().right, rc.left);
        RECT thumb = bar->GetThumbRect();
        EXPECT_EQ(thumb.bottom - thumb.top, c.thumb);
        EXPECT_EQ(thumb.top, rc.top + 16);
        ExpectInStep(big);
        // The bar takes the mouse where it lies.
        EXPECT_EQ(pm().FindControl(Centre(thumb)), bar);
    }
    // A list without "vscrollbar" scrolls by keys and wheel but shows none.
    auto* nobar = static_cast<dui::CListUI*>(pm().FindControl(L"nobar")->GetInterface(L"List"));
    nobar->SetVirtualItemCount(1000);
    dui::test::PumpPending();
    EXPECT_FALSE(nobar->IsVerticalScrollBarShown());
    EXPECT_GT(nobar->GetScrollRange().cy, 0);
}

TEST_F(ListScrollTest, ClicksOnArrowsPageAndThumbScrollAHundredThousandRows) {
    big->SetVirtualItemCount(100000);
    dui::test::PumpPending();
    dui::CScrollBarUI* bar = big->GetVerticalScrollBar();
    HWND hwnd = *window;
    const int range = 100000 * 20 - 200;
    ASSERT_EQ(big->GetScrollRange().cy, range);

    // Down arrow: one row; up arrow: back.
    ASSERT_TRUE(dui::test::ClickAt(hwnd, Centre(bar->GetButton2Rect())));
    EXPECT_EQ(big->GetTopIndex(), 1);
    ExpectInStep(big);
    ASSERT_TRUE(dui::test::ClickAt(hwnd, Centre(bar->GetButton1Rect())));
    EXPECT_EQ(big->GetTopIndex(), 0);

    // The page area under the thumb: one page (ten rows).
    RECT thumb = bar->GetThumbRect();
    ASSERT_TRUE(dui::test::ClickAt(hwnd, POINT{thumb.left + 4, thumb.bottom + 20}));
    EXPECT_EQ(big->GetTopIndex(), 10);
    ExpectInStep(big);

    // Dragging the thumb to the middle of its way and then to the end.
    RECT b1 = bar->GetButton1Rect(), b2 = bar->GetButton2Rect();
    thumb = bar->GetThumbRect();
    int travel = (b2.top - b1.bottom) - (thumb.bottom - thumb.top);
    POINT grab = Centre(thumb);
    POINT half{grab.x, grab.y + travel / 2};
    ASSERT_TRUE(dui::test::Drag(hwnd, grab, half));
    EXPECT_NEAR(big->GetTopIndex(), 50000, 100000 / travel + 1);
    EXPECT_NEAR(bar->GetThumbRect().top, thumb.top + travel / 2, 1);
    ExpectInStep(big);
    grab = Centre(bar->GetThumbRect());
    ASSERT_TRUE(dui::test::Drag(hwnd, grab, POINT{grab.x, grab.y + travel + 50}));
    EXPECT_EQ(big->GetScrollPos().cy, range);
    EXPECT_EQ(bar->GetThumbRect().bottom, b2.top);
    EXPECT_EQ(big->GetTopIndex(), 100000 - 10);
    // The last row ends at the bottom of the body, clear of the bar.
    dui::CControlUI* last = nullptr;
    for (int i = 0; i < big->GetCount(); ++i) {
        if (big->GetItemAt(i)->IsVisible()) last = big->GetItemAt(i);
    }
    ASSERT_TRUE(last);
    EXPECT_EQ(static_cast<dui::IListItemUI*>(last->GetInterface(L"ListItem"))->GetIndex(), 99999);
    EXPECT_EQ(last->GetPos().bottom, big->GetList()->GetPos().bottom);

    // Wheel and keys move the list; the thumb follows.
    big->SetScrollPos(SIZE{0, 0});
    ASSERT_TRUE(dui::test::Wheel(pm(), L"big", -WHEEL_DELTA));
    EXPECT_EQ(big->GetTopIndex(), 1);
    ExpectInStep(big);
    big->SelectItem(0, true);  // back to the top with the focus
    ASSERT_TRUE(dui::test::PressKey(pm(), VK_NEXT));
    EXPECT_EQ(big->GetScrollPos().cy, 200);
    ExpectInStep(big);
    // After a click on the bar, keys still reach the list.
    ASSERT_TRUE(dui::test::ClickAt(hwnd, Centre(bar->GetButton2Rect())));
    ASSERT_TRUE(dui::test::PressKey(pm(), VK_NEXT));
    EXPECT_EQ(big->GetScrollPos().cy, 200 + 20 + 200);
    ExpectInStep(big);
}

TEST_F(ListScrollTest, TreeBarArrowMovesTheFirstVisibleRowAndTheThumb) {
    auto* tree = static_cast<dui::CTreeListUI*>(pm().FindControl(L"tree")->GetInterface(L"TreeList"));
    dui::SetScrollBarSkin(tree);
    for (int g = 0; g < 3; ++g) {
        dui::TreeListNode* group = tree->AddNode(L"", (L"group " + std::to_wstring(g)).c_str(),
                                                 dui::TREENODE_GROUP, 0);
        for (int v = 0; v < 8; ++v) {
            tree->AddNode(L"", (L"bus " + std::to_wstring(v)).c_str(), dui::TREENODE_VEHICLE, 0, group);
        }
    }
    dui::test::PumpPending();
    ASSERT_TRUE(tree->IsVerticalScrollBarShown());
    dui::CScrollBarUI* bar = tree->GetVerticalScrollBar();
    auto firstVisible = [&] {
        RECT body = tree->GetList()->GetPos();
        for (int i = 0; i < tree->GetCount(); ++i) {
            RECT rc = tree->GetItemAt(i)->GetPos();
            if (tree->GetItemAt(i)->IsVisible() && rc.bottom > body.top) return i;
        }
        return -1;
    };
    EXPECT_EQ(firstVisible(), 0);
    RECT thumb = bar->GetThumbRect();
    ASSERT_TRUE(dui::test::ClickAt(*window, Centre(bar->GetButton2Rect())));
    EXPECT_EQ(tree->GetScrollPos().cy, 24);
    EXPECT_EQ(firstVisible(), 1);  // rows are 24 px high
    EXPECT_GT(bar->GetThumbRect().top, thumb.top);
    ExpectInStep(tree);
    // Paging to the end and back to the top.
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(dui::test::ClickAt(*window, POINT{Centre(thumb).x, bar->GetButton2Rect().top - 2}));
    EXPECT_EQ(tree->GetScrollPos().cy, tree->GetScrollRange().cy);
    EXPECT_EQ(bar->GetThumbRect().bottom, bar->GetButton2Rect().top);
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(dui::test::ClickAt(*window, POINT{Centre(thumb).x, bar->GetButton1Rect().bottom + 2}));
    EXPECT_EQ(firstVisible(), 0);
    EXPECT_EQ(bar->GetThumbRect().top, bar->GetButton1Rect().bottom);
    // The part under the mouse shows its hot image (the skin's masked one).
    auto paintBar = [&] {
        dui::test::RecordingRenderBackend rec;
        dui::SetRenderBackend(&rec);
        tree->Invalidate();
        win::UpdateWindow(*window);
        dui::test::PumpPending();
        dui::SetRenderBackend(nullptr);
        std::wstring all;
        for (const auto& l : rec.Take()) all += l + L"\n";
        return all;
    };
    const std::wstring hotUp = L"source='0,0,16,16' mask='#FFFF00FF'";
    EXPECT_EQ(paintBar().find(hotUp), std::wstring::npos);
    POINT up = Centre(bar->GetButton1Rect());
    win::ClientToScreen(*window, &up);
    ASSERT_TRUE(win::InjectMouse(win::MouseAction::kMove, win::MouseButton::kNone, up));
    dui::test::PumpPending();
    EXPECT_NE(paintBar().find(hotUp), std::wstring::npos);

    // Collapsing a group shortens the content; the bar goes when all fits.
    for (dui::TreeListNode* g : tree->GetRoot()->children) tree->ExpandNode(g, false);
    dui::test::PumpPending();
    EXPECT_FALSE(tree->IsVerticalScrollBarShown());
    EXPECT_EQ(tree->GetItemAt(0)->GetPos().right, tree->GetList()->GetPos().right);
}

TEST_F(ListScrollTest, AltDownOpensTheComboDropDownAndPlainDownSelects) {
    auto* combo = static_cast<dui::CComboUI*>(pm().FindControl(L"kind")->GetInterface(L"Combo"));
    combo->SelectItem(0);
    combo->SetFocus();
    dui::test::PumpPending();
    ASSERT_TRUE(dui::test::PressKey(pm(), VK_DOWN));
    EXPECT_EQ(combo->GetCurSel(), 1);
    EXPECT_FALSE(combo->IsDropped());
    dui::test::NotifyRecorder rec(pm());
    ASSERT_TRUE(dui::test::PressAltKey(pm(), VK_DOWN));
    EXPECT_TRUE(combo->IsDropped());
    EXPECT_TRUE(win::IsWindowVisible(combo->GetDropWindow()));
    EXPECT_EQ(combo->GetCurSel(), 1);
    ASSERT_FALSE(rec.Events().empty());
    EXPECT_EQ(rec.Events().back(), L"dropdown kind");
    ASSERT_TRUE(dui::test::PressKey(*combo->GetDropManager(), VK_ESCAPE));
    EXPECT_TRUE(dui::test::PumpUntil([&] { return !combo->IsDropped(); }));
}

}  // namespace
