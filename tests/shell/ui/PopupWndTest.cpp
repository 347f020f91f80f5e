// Popup menus and the device search popup: placement inside the work area,
// the clicked item's name sent to the owner, Esc, focus loss and matches;
// the search popup never takes the keyboard and outlives Esc.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../platform/dui/TestWindow.h"
#include "dui/test/DuiTest.h"
#include "shell/ui/PopupWnd.h"
#include "win/CodePage.h"
#include "win/Window.h"

namespace {

using kvui::KeepInsideWorkArea;

// Opens menus and search popups for controls of a live owner window and follows them to their end.
// PopupTest creates that owner and gathers in ownerEvents the type of each notification that names
// one of its two controls as sender. Popups are made with new and free themselves, so the alive
// counters of TestMenu and SearchPopup tell when that has happened. Much of this runs through
// posted messages, so the tests pump before they check. Expected positions rest on the work area
// of 1280 by 760 set in SetUp.
const wchar_t kOwnerSkin[] =
    L"<Window size=\"300,200\"><VerticalLayout><Edit name=\"search\" height=\"24\"/>"
    L"<Button name=\"owner\" height=\"30\"/></VerticalLayout></Window>";
const wchar_t kMenuSkin[] =
    L"<Window size=\"120,80\"><VerticalLayout><List name=\"menu_list\" header=\"hidden\">"
    L"<ListLabelElement name=\"menu_talk\" text=\"Talk\" height=\"24\"/>"
    L"<ListLabelElement name=\"menu_info\" text=\"Info\" height=\"24\"/>"
    L"</List></VerticalLayout></Window>";

// Counts its living objects, because a menu that has deleted itself can no longer be asked through
// its pointer. The texted flag shows that Init calls InitMenuText.
class TestMenu : public kvui::CKvMenuWnd {
public:
    static int alive;
    TestMenu() { ++alive; }
    ~TestMenu() override { --alive; }
    void InitMenuText() override { texted = true; }
    bool texted = false;
};
int TestMenu::alive = 0;

class SearchPopup : public kvui::CSearchDeviceWnd {
public:
    static int alive;
    SearchPopup() { ++alive; }
    ~SearchPopup() override { --alive; }
};
int SearchPopup::alive = 0;

TEST(KeepInsideWorkAreaTest, MovesUpAndLeftOrToTheEdge) {
    const RECT work{0, 0, 1280, 760};
    // The size is kept in each case. The wanted left edge 1200 with a width of 120 would end at
    // 1320, so the rectangle moves left to 1160. One 800 high does not fit into 760: it starts at
    // the top edge and runs past the bottom.
    struct Case {
        RECT wanted, expect;
    } cases[] = {
        {{100, 100, 220, 180}, {100, 100, 220, 180}},      // fits
        {{1200, 700, 1320, 780}, {1160, 680, 1280, 760}},  // bottom-right corner
        {{10, 100, 130, 900}, {10, 0, 130, 800}},          // taller than the work area
        {{100, 10, 1500, 50}, {0, 10, 1400, 50}},          // wider
        {{-50, -30, 70, 50}, {0, 0, 120, 80}},             // above and left of the area
    };
    for (const auto& c : cases) {
        RECT r = KeepInsideWorkArea(c.wanted, work);
        EXPECT_EQ(r.left, c.expect.left);
        EXPECT_EQ(r.top, c.expect.top);
        EXPECT_EQ(r.right, c.expect.right);
        EXPECT_EQ(r.bottom, c.expect.bottom);
    }
}

class PopupTest : public ::testing::Test {
protected:
    void SetUp() override {
        win::SetScreen({0, 0, 1280, 800}, {0, 0, 1280, 760});
        dui::CPaintManagerUI::SetResourcePath(
            win::Utf8ToWide(NORVANE_SOURCE_DIR "/resources/skin/").c_str());
        dui::CPaintManagerUI::SetResourceZip(L"");
        owner = std::make_unique<testwin::TestWindow>(kOwnerSkin);
        // Menus and search popups report in the name of the control they were opened for, so
        // filtering by the sender's name catches their answers.
        owner->onNotify = [this](dui::TNotifyUI& msg) {
            if (msg.pSender && msg.pSender->GetName() == L"owner") ownerEvents.push_back(msg.sType);
            if (msg.pSender && msg.pSender->GetName() == L"search") ownerEvents.push_back(msg.sType);
        };
        ASSERT_TRUE(owner->Create(nullptr, L"owner", UI_WNDSTYLE_FRAME, 0, 0, 0, 10, 10));
        ASSERT_TRUE(dui::test::PumpUntil([&] { return owner->windowInit; }));
        // Drops what the owner's own controls sent while the window was being built, so that tests
        // can compare the whole list.
        ownerEvents.clear();
    }
    void TearDown() override {
        // A test may have destroyed the owner's window already. The pump that follows lets popups
        // finish while the owner object still exists.
        if (owner && win::IsWindow(*owner)) win::DestroyWindow(*owner);
        dui::test::PumpPending();
        owner.reset();
    }
    dui::CControlUI* Owner(LPCTSTR name) { return owner->m_PaintManager.FindControl(name); }
    static RECT WindowRect(HWND h) {
        RECT rc{};
        win::GetWindowRect(h, &rc);
        return rc;
    }

    std::unique_ptr<testwin::TestWindow> owner;
    std::vector<std::wstring> ownerEvents;
};

TEST_F(PopupTest, MenuSendsTheClickedNameAndStaysInside) {
    auto* menu = new TestMenu;
    // From 1250,740 a menu of 120 by 80 would end at 1370,820; it is moved so that it ends exactly
    // at the corner of the work area.
    menu->Init(Owner(L"owner"), kMenuSkin, POINT{1250, 740});
    ASSERT_TRUE(win::IsWindow(*menu));
    EXPECT_TRUE(menu->texted);
    RECT rc = WindowRect(*menu);
    EXPECT_EQ(rc.right, 1280);
    EXPECT_EQ(rc.bottom, 760);
    EXPECT_EQ(rc.right - rc.left, 120);
    ASSERT_TRUE(win::IsWindow(menu->GetShadowHWND()));
    dui::test::PumpPending();
    RECT shadow = WindowRect(menu->GetShadowHWND());
    EXPECT_EQ(shadow.left, rc.left);
    EXPECT_EQ(shadow.bottom - shadow.top, 80);

    // The wheel does nothing.
    ASSERT_TRUE(dui::test::Wheel(menu->m_pm, L"menu_talk", -120));
    EXPECT_TRUE(win::IsWindow(*menu));
    ASSERT_TRUE(dui::test::Click(menu->m_pm, L"menu_info"));
    // From here on the menu is freed and must not be touched.
    ASSERT_TRUE(dui::test::PumpUntil([&] { return TestMenu::alive == 0; }));
    // The name of the clicked item travels as the notification's type.
    EXPECT_EQ(ownerEvents, std::vector<std::wstring>{L"menu_info"});
}

TEST_F(PopupTest, MenuClosesOnEscapeAndFocusLossButNotForItsShadow) {
    auto* menu = new TestMenu;
    menu->Init(Owner(L"owner"), kMenuSkin, POINT{10, 10});
    HWND h = *menu;
    // The first parameter of WM_KILLFOCUS is the window that gains the focus. The menu's own
    // shadow must not close it, while the owner's window, further down, does.
    win::SendMessage(h, WM_KILLFOCUS, reinterpret_cast<WPARAM>(menu->GetShadowHWND()), 0);
    dui::test::PumpPending();
    ASSERT_TRUE(win::IsWindow(h));
    ASSERT_TRUE(dui::test::PressKey(menu->m_pm, VK_ESCAPE));
    ASSERT_TRUE(dui::test::PumpUntil([&] { return TestMenu::alive == 0; }));

    menu = new TestMenu;
    menu->Init(Owner(L"owner"), kMenuSkin, POINT{10, 10});
    // Fetched now, because the menu object is gone by the time the handle is checked.
    HWND shadow = menu->GetShadowHWND();
    win::SendMessage(*menu, WM_KILLFOCUS, reinterpret_cast<WPARAM>(static_cast<HWND>(*owner)), 0);
    ASSERT_TRUE(dui::test::PumpUntil([&] { return TestMenu::alive == 0; }));
    EXPECT_FALSE(win::IsWindow(shadow));
    EXPECT_TRUE(ownerEvents.empty());

    // Without an owner nothing opens.
    TestMenu orphan;
    // The menu may live on the stack here, since without an owner no window is created whose end
    // would delete it.
    orphan.Init(nullptr, kMenuSkin, POINT{0, 0});
    EXPECT_FALSE(win::IsWindow(orphan.GetHWND()));
}

TEST_F(PopupTest, SearchPopupFindsVehiclesByPatterns) {
    auto* popup = new SearchPopup;
    popup->Init(Owner(L"search"), L"DeviceSearchWnd.xml", POINT{1270, 750});
    ASSERT_TRUE(win::IsWindow(*popup));
    ASSERT_TRUE(popup->GetResultList());
    RECT rc = WindowRect(*popup);
    EXPECT_EQ(rc.right - rc.left, 1);  // first placement: 1 x 1 at the anchor
    EXPECT_EQ(rc.left, 1270);

    std::vector<kvui::CSearchDeviceWnd::Device> devices{
        {L"10001", L"Bus 12"}, {L"10002", L"Bus 7"}, {L"20001", L"Boat 3"}, {L"20002", L"Ferry"}};
    // The bar separates alternatives, the star stands for any run of characters and case is
    // ignored. "bus 1*" finds Bus 12 but not Bus 7, and "*3" finds Boat 3, which makes 20001 the
    // match at index 1.
    EXPECT_EQ(popup->ShowMatches(devices, L"bus 1*|*3"), 2);
    ASSERT_EQ(popup->GetMatchCount(), 2);
    EXPECT_EQ(popup->GetMatch(1)->key, L"20001");
    // A search alone chooses nothing; a row has to be selected first.
    EXPECT_EQ(popup->GetChosen(), nullptr);
    // Gives the popup its real size. At 236 wide it cannot start at 1270, so it ends at the right
    // edge, 1280, and starts at 1044.
    popup->AdjustPosition();
    rc = WindowRect(*popup);
    EXPECT_EQ(rc.right - rc.left, 236);
    EXPECT_EQ(rc.right, 1280);
    EXPECT_EQ(rc.bottom, 760);

    // A focus loss leaves it open; choosing a row hides it and tells the owner.
    win::SendMessage(*popup, WM_KILLFOCUS, reinterpret_cast<WPARAM>(static_cast<HWND>(*owner)), 0);
    EXPECT_TRUE(win::IsWindowVisible(*popup));
    dui::test::PumpPending();
    ASSERT_TRUE(dui::test::SelectItem(popup->m_pm, L"Mainfrm_SearchDevice_List", 1));
    ASSERT_TRUE(dui::test::PumpUntil([&] { return !ownerEvents.empty(); }));
    EXPECT_EQ(ownerEvents, std::vector<std::wstring>{L"itemselect"});
    EXPECT_FALSE(win::IsWindowVisible(*popup));
    EXPECT_EQ(popup->GetResultList()->GetCurSel(), 1);
    ASSERT_NE(popup->GetChosen(), nullptr);
    EXPECT_EQ(popup->GetChosen()->key, L"20001");

    // It never took the keyboard from the owner's box.
    EXPECT_EQ(win::GetFocus(), static_cast<HWND>(*owner));

    // Esc hides it; its owner keeps it until the owner's window goes.
    EXPECT_EQ(popup->ShowMatches(devices, L""), 0);
    win::ShowWindow(*popup, SW_SHOWNOACTIVATE);
    win::SendMessage(*popup, WM_KEYDOWN, VK_ESCAPE, 0);
    dui::test::PumpPending();
    ASSERT_EQ(SearchPopup::alive, 1);
    EXPECT_FALSE(win::IsWindowVisible(*popup));
    win::DestroyWindow(*owner);
    ASSERT_TRUE(dui::test::PumpUntil([&] { return SearchPopup::alive == 0; }));
}

// A match of a whole fleet: only the rows on screen exist, and the keys of
// the owner's box, a click and the scroll bar reach matches far down the
// list with the device of that row.
TEST_F(PopupTest, SearchPopupChoosesFromAFleetWideMatch) {
    auto* popup = new SearchPopup;
    popup->Init(Owner(L"search"), L"DeviceSearchWnd.xml", POINT{100, 100});
    ASSERT_TRUE(popup->GetResultList());
    kvui::CSearchDeviceWnd::DeviceList devices;
    for (int i = 0; i < 100000; ++i)
        devices.push_back({L"K" + std::to_wstring(i), L"Bus " + std::to_wstring(i)});
    devices.push_back({L"F1", L"Ferry"});
    // The list is moved, so devices is empty afterwards and both searches go through shared.
    auto shared = std::make_shared<const kvui::CSearchDeviceWnd::DeviceList>(std::move(devices));
    // The pattern fits every "Bus" name but not "Ferry", so one device of the 100001 is left out.
    ASSERT_EQ(popup->ShowMatches(shared, L"*b*"), 100000);
    popup->AdjustPosition();
    popup->ShowAt(POINT{100, 100});
    ASSERT_TRUE(dui::test::Click(owner->m_PaintManager, L"search"));
    dui::test::PumpPending();
    dui::CListUI* list = popup->GetResultList();
    EXPECT_LT(list->GetCount(), 20) << "rows exist for the screen only";
    EXPECT_TRUE(list->IsVerticalScrollBarShown());

    // Down past the first screenful, Up once, Return: the owner is told and
    // the chosen match is the one highlighted.
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(dui::test::PressKey(owner->m_PaintManager, VK_DOWN));
    ASSERT_TRUE(dui::test::PressKey(owner->m_PaintManager, VK_UP));
    EXPECT_GT(list->GetTopIndex(), 10) << "the highlighted match scrolled into view";
    ASSERT_TRUE(dui::test::PressKey(owner->m_PaintManager, VK_RETURN));
    ASSERT_TRUE(dui::test::PumpUntil([&] { return !ownerEvents.empty(); }));
    EXPECT_EQ(ownerEvents, std::vector<std::wstring>{L"itemselect"});
    ASSERT_NE(popup->GetChosen(), nullptr);
    EXPECT_EQ(popup->GetChosen()->key, L"K28");
    EXPECT_EQ(popup->GetChosen()->name, L"Bus 28");
    EXPECT_FALSE(win::IsWindowVisible(*popup));

    // The bar moves the rows far down; a click there chooses what it shows.
    ownerEvents.clear();
    popup->ShowAt(POINT{100, 100});
    // The position is in pixels: 70000 times the row height brings match 70000 to the top.
    list->SetScrollPos(SIZE{0, 70000 * list->GetVirtualItemHeight()});
    dui::test::PumpPending();
    EXPECT_EQ(list->GetTopIndex(), 70000);
    // The index counts matches, not the few row objects that exist.
    ASSERT_TRUE(dui::test::SelectItem(popup->m_pm, L"Mainfrm_SearchDevice_List", 70003));
    ASSERT_TRUE(dui::test::PumpUntil([&] { return !ownerEvents.empty(); }));
    EXPECT_EQ(ownerEvents, std::vector<std::wstring>{L"itemselect"});
    ASSERT_NE(popup->GetChosen(), nullptr);
    EXPECT_EQ(popup->GetChosen()->key, L"K70003");

    // A row shows the name of its match; a new search highlights nothing.
    for (int k = 0; k < list->GetCount(); ++k) {
        auto* row = static_cast<dui::CListTextElementUI*>(list->GetItemAt(k)->GetInterface(L"ListTextElement"));
        ASSERT_NE(row, nullptr);
        // A row object carries the index of the match it shows, which is not its place k among the
        // rows. Rows beyond the last match have no name to compare.
        if (row->GetIndex() < popup->GetMatchCount()) {
            EXPECT_EQ(std::wstring(row->GetText(0)), popup->GetMatch(row->GetIndex())->name);
        }
    }
    // The question mark stands for exactly one character: Bus 99990 to Bus 99999 are ten matches,
    // Bus 9999 is none, and Ferry makes eleven. Matches follow the order of the devices, not of
    // the patterns, so Ferry is last at index 10.
    EXPECT_EQ(popup->ShowMatches(shared, L"ferry|bus 9999?"), 11);
    EXPECT_EQ(popup->GetChosen(), nullptr);
    EXPECT_EQ(popup->GetMatch(10)->key, L"F1");
    EXPECT_EQ(popup->GetMatch(11), nullptr);
}

// The popup and its shadow end together whichever window goes first, also
// when both go with their owner window.
TEST_F(PopupTest, PopupAndShadowEndTogether) {
    enum class First { Owner, Shadow, Popup };
    for (First first : {First::Owner, First::Shadow, First::Popup}) {
        SCOPED_TRACE(static_cast<int>(first));
        // The round that destroys the owner leaves none for the next, so a new one is made. It
        // gets no notification handler because no events are checked here.
        if (!owner || !win::IsWindow(*owner)) {
            owner = std::make_unique<testwin::TestWindow>(kOwnerSkin);
            ASSERT_TRUE(owner->Create(nullptr, L"owner", UI_WNDSTYLE_FRAME, 0, 0, 0, 10, 10));
            ASSERT_TRUE(dui::test::PumpUntil([&] { return owner->windowInit; }));
        }
        auto* popup = new SearchPopup;
        popup->Init(Owner(L"search"), L"DeviceSearchWnd.xml", POINT{100, 100});
        // Both handles are saved first, since the popup object cannot be asked for them once it
        // has freed itself.
        HWND h = *popup, shadow = popup->GetShadowHWND();
        ASSERT_TRUE(win::IsWindow(h));
        ASSERT_TRUE(win::IsWindow(shadow));
        win::DestroyWindow(first == First::Owner ? static_cast<HWND>(*owner)
                           : first == First::Shadow ? shadow : h);
        // The popup is freed while pending messages are handled, so the counter is checked after
        // this.
        dui::test::PumpPending();
        EXPECT_EQ(SearchPopup::alive, 0);
        EXPECT_FALSE(win::IsWindow(h));
        EXPECT_FALSE(win::IsWindow(shadow));
    }
}

}  // namespace
