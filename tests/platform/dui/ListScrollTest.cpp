// Lists and trees with their vertical scroll bar: the bar's place beside the
// rows, the thumb sized by the visible fraction, clicks on the arrows, the
// page area and thumb drags, in step with wheel and keys; Alt+Down on a combo.
// A list whose columns are wider than itself: the horizontal bar under the
// rows moves header and rows together.
#include <gtest/gtest.h>

#include <string>

#include <cairo.h>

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

POINT Centre(const RECT& rc) { return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}; }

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

// Seven columns, 720 px together (the picture list's), in a list 400 px wide.
const wchar_t kWideSkin[] =
    L"<Window size=\"400,300\"><VerticalLayout>"
    L"<List name=\"wide\" height=\"200\" vscrollbar=\"true\" hscrollbar=\"true\" itembkcolor=\"#FFFFFFFF\">"
    L"<ListHeader height=\"24\" bkcolor=\"#FFE4EAF1\"><ListHeaderItem text=\"c0\" width=\"30\"/>"
    L"<ListHeaderItem text=\"c1\" width=\"160\"/><ListHeaderItem text=\"c2\" width=\"60\"/>"
    L"<ListHeaderItem text=\"c3\" width=\"90\"/><ListHeaderItem text=\"c4\" width=\"140\"/>"
    L"<ListHeaderItem text=\"c5\" width=\"120\"/><ListHeaderItem text=\"c6\" width=\"120\"/></ListHeader>"
    L"</List><Control/></VerticalLayout></Window>";

class WideListTest : public ::testing::Test {
protected:
    void SetUp() override {
        win::SetScreen({0, 0, 1280, 800}, {0, 0, 1280, 760});
        window = std::make_unique<TestWindow>(kWideSkin);
        ASSERT_TRUE(window->Create(nullptr, L"wide", UI_WNDSTYLE_FRAME, 0, 0, 0, 10, 10));
        ASSERT_TRUE(dui::test::PumpUntil([&] { return window->windowInit; }));
        list = static_cast<dui::CListUI*>(window->m_PaintManager.FindControl(L"wide")->GetInterface(L"List"));
    }
    void TearDown() override {
        if (window && win::IsWindow(*window)) win::DestroyWindow(*window);
        dui::test::PumpPending();
        window.reset();
    }
    void AddRows(int n) {
        for (int r = 0; r < n; ++r) {
            auto* row = new dui::CListTextElementUI;
            list->Add(row);
            for (int c = 0; c < 7; ++c) row->SetText(c, (L"r" + std::to_wstring(r) + L"c" + std::to_wstring(c)).c_str());
        }
        dui::test::PumpPending();
    }
    RECT Column(int i) const { return list->GetHeader()->GetItemAt(i)->GetPos(); }

    std::unique_ptr<TestWindow> window;
    dui::CListUI* list = nullptr;
};

TEST_F(WideListTest, BarUnderTheRowsMovesHeaderAndRowsTogether) {
    AddRows(30);
    ASSERT_TRUE(list->IsHorizontalScrollBarShown());
    ASSERT_TRUE(list->IsVerticalScrollBarShown());
    dui::CScrollBarUI* bar = list->GetHorizontalScrollBar();
    dui::CScrollBarUI* vbar = list->GetVerticalScrollBar();
    const RECT listRc = list->GetPos(), rc = bar->GetPos(), body = list->GetList()->GetPos();
    // Under the rows, left of the vertical bar, which ends where it begins.
    EXPECT_EQ(rc.bottom, listRc.bottom);
    EXPECT_EQ(rc.top, body.bottom);
    EXPECT_EQ(rc.right, vbar->GetPos().left);
    EXPECT_EQ(vbar->GetPos().bottom, rc.top);
    const int visible = rc.right - rc.left;
    EXPECT_EQ(list->GetScrollRange().cx, 720 - visible);
    EXPECT_EQ(bar->GetScrollRange(), 720 - visible);
    const int left = Column(0).left;
    EXPECT_EQ(left, rc.left);

    // The right arrow: header, rows and the cells' columns move one step.
    ASSERT_TRUE(dui::test::ClickAt(*window, Centre(bar->GetButton2Rect())));
    const int step = list->GetScrollPos().cx;
    EXPECT_GT(step, 0);
    EXPECT_EQ(bar->GetScrollPos(), step);
    EXPECT_EQ(Column(0).left, left - step);
    EXPECT_EQ(list->GetItemAt(0)->GetPos().left, left - step);
    EXPECT_EQ(list->GetListInfo()->rcColumn[3].left, Column(3).left);

    // The thumb dragged to the end: the last column ends at the bar's right.
    POINT grab = Centre(bar->GetThumbRect());
    ASSERT_TRUE(dui::test::Drag(*window, grab, POINT{grab.x + 400, grab.y}));
    EXPECT_EQ(list->GetScrollPos().cx, 720 - visible);
    EXPECT_EQ(Column(6).right, rc.right);
    EXPECT_EQ(list->GetItemAt(0)->GetPos().left, left - (720 - visible));
    // The vertical position is its own: scrolling down keeps the columns.
    ASSERT_TRUE(dui::test::ClickAt(*window, Centre(vbar->GetButton2Rect())));
    EXPECT_GT(list->GetScrollPos().cy, 0);
    EXPECT_EQ(list->GetScrollPos().cx, 720 - visible);
    EXPECT_EQ(Column(6).right, rc.right);

    // A click on the last column selects the row under it.
    RECT row1 = list->GetItemAt(1)->GetPos();
    POINT cell{Column(6).left + 20, (row1.top + row1.bottom) / 2};
    ASSERT_TRUE(dui::test::ClickAt(*window, cell));
    EXPECT_EQ(list->GetCurSel(), 1);

    // The picture: the bar under the rows, the last column's text inside
    // the list.
    const std::string path = std::string(SCREENSHOT_DIR) + "list_hscroll.png";
    ASSERT_TRUE(dui::test::SaveScreenshot(window->m_PaintManager, path));
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    auto ink = [&](RECT r) {
        int n = 0;
        const int stride = cairo_image_surface_get_stride(png);
        for (long y = r.top; y < r.bottom; ++y)
            for (long x = r.left; x < r.right; ++x) {
                const auto p = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(png) + y * stride)[x];
                if ((p & 0xFFFFFF) != 0xFFFFFF) ++n;
            }
        return n;
    };
    EXPECT_GT(ink(bar->GetThumbRect()), 0) << "no thumb drawn";
    RECT lastCell{Column(6).left, row1.top + 24, Column(6).right, row1.bottom + 24};
    EXPECT_GT(ink(lastCell), 0) << "the last column's text is not drawn";
    cairo_surface_destroy(png);
}

TEST_F(WideListTest, NoBarWhileTheColumnsFit) {
    AddRows(3);
    ASSERT_TRUE(list->IsHorizontalScrollBarShown());
    ASSERT_TRUE(dui::test::ClickAt(*window, Centre(list->GetHorizontalScrollBar()->GetButton2Rect())));
    // The window made wider than the columns.
    window->ResizeClient(800, 300);
    dui::test::PumpPending();
    EXPECT_FALSE(list->IsHorizontalScrollBarShown());
    EXPECT_FALSE(list->IsVerticalScrollBarShown());
    EXPECT_EQ(list->GetScrollPos().cx, 0);
    EXPECT_EQ(Column(0).left, list->GetItemAt(0)->GetPos().left);
    EXPECT_EQ(list->GetList()->GetPos().bottom, list->GetPos().bottom);
    // A list without "hscrollbar" keeps its columns where they are.
    list->EnableScrollBar(true, false);
    window->ResizeClient(400, 300);
    dui::test::PumpPending();
    EXPECT_FALSE(list->IsHorizontalScrollBarShown());
    EXPECT_EQ(list->GetScrollRange().cx, 0);
}

}  // namespace
