// The control set in a skinned window: typing into edits, combo items,
// sliders, date pickers, lists (header, rows, virtual rows through the text
// callback) and the text markup of list rows.
#include <gtest/gtest.h>

#include <iostream>
#include <set>
#include <string>

#include "TestWindow.h"
#include "dui/test/DuiTest.h"
#include "win/Window.h"

namespace {

using dui::test::NotifyRecorder;
using testwin::TestWindow;

// Drives one skinned window through simulated clicks, keys and typing, then checks both the state
// of the controls and the exact list of notifications they sent. Before each ControlsTest case the
// fixture builds a fresh window from this skin and empties the recorder, so expected event lists
// start from nothing. Tests find controls by their skin names, act through dui::test helpers and
// pump messages wherever a result arrives later. The two markup tests at the end need no window:
// they call the layout and paint functions directly with fixed text measures, so positions can be
// computed by hand.
const wchar_t kSkin[] =
    L"<Window size=\"500,700\"><VerticalLayout>"
    L"<HorizontalLayout height=\"30\">"
    L"<Edit name=\"user\" width=\"100\" bordercolor=\"#FF888888\" maxchar=\"6\"/>"
    L"<Edit name=\"pass\" width=\"100\" password=\"true\"/>"
    L"<Edit name=\"port\" width=\"100\" numberonly=\"true\"/>"
    L"<Edit name=\"ro\" width=\"100\" readonly=\"true\" text=\"fixed\"/>"
    L"</HorizontalLayout>"
    L"<HorizontalLayout height=\"30\">"
    L"<Combo name=\"kind\" width=\"120\"><ListLabelElement name=\"k0\" text=\"Bus\"/>"
    L"<ListLabelElement name=\"k1\" text=\"Boat\"/></Combo>"
    L"<Progress name=\"prog\" width=\"100\" max=\"50\" value=\"10\" foreimage=\"fore.png\"/>"
    L"<Slider name=\"vol\" width=\"110\" min=\"0\" max=\"100\" thumbsize=\"10,10\" tooltip=\"Volume\"/>"
    L"<DateTime name=\"day\" width=\"150\"/>"
    L"</HorizontalLayout>"
    L"<ScrollBar name=\"bar\" height=\"16\" hor=\"true\" range=\"100\" "
    L"button1normalimage=\"file='scroll_h.png' source='0,0,16,16'\" "
    L"thumbnormalimage=\"file='scroll_h.png' source='64,0,80,16' corner='2,2,2,2'\"/>"
    L"<RichEdit name=\"log\" height=\"60\" readonly=\"true\"/>"
    L"<List name=\"rows\" height=\"150\" itemshowhtml=\"true\">"
    L"<ListHeader height=\"24\"><ListHeaderItem name=\"h0\" text=\"Name\" width=\"200\" dragable=\"false\"/>"
    L"<ListHeaderItem name=\"h1\" text=\"State\" width=\"200\" dragable=\"false\"/></ListHeader>"
    L"<ListTextElement name=\"r0\" height=\"24\"/>"
    L"<ListContainerElement name=\"r1\" height=\"24\"><Label name=\"r1_label\" text=\"inside\"/>"
    L"</ListContainerElement>"
    L"<ListLabelElement name=\"r2\" height=\"24\" text=\"&lt;x 6&gt;&lt;a&gt;{i tree_expand.png 2 1}&lt;/a&gt;Bus 12\"/>"
    L"</List>"
    L"<List name=\"big\" height=\"240\" virtual=\"true\" virtualitemheight=\"20\">"
    L"<ListHeaderItem text=\"Row\" width=\"100\"/><ListHeaderItem text=\"Twice\" width=\"100\"/></List>"
    L"<HorizontalLayout height=\"40\"><TreeList name=\"tree\"/><Wnd name=\"host\"/></HorizontalLayout>"
    L"</VerticalLayout></Window>";

// Text source for the virtual list. It also remembers which rows were asked for, which lets a test
// prove that the list does not fetch everything.
class Rows : public dui::IListCallbackUI {
public:
    // The returned pointer is into the text member, so it holds only until the next call. Column 0
    // shows the row index and any other column its double: row 99999 gives "199998" in column 1.
    LPCTSTR GetItemText(dui::CControlUI*, int item, int sub) override {
        asked.insert(item);
        text = std::to_wstring(sub == 0 ? item : item * 2);
        return text.c_str();
    }
    // A set, so a row asked for repeatedly counts once and size() is the number of different rows.
    std::set<int> asked;
    std::wstring text;
};

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The screen is fixed at 1280 by 800 with 40 pixels taken off the bottom of the work area.
        // Setting it every time also undoes the small work area one test installs.
        win::SetScreen({0, 0, 1280, 800}, {0, 0, 1280, 760});
        window = std::make_unique<TestWindow>(kSkin);
        ASSERT_TRUE(window->Create(nullptr, L"controls", UI_WNDSTYLE_FRAME, 0, 0, 0, 10, 10));
        // The window must exist first, because pm() reaches into it.
        recorder = std::make_unique<NotifyRecorder>(pm());
        // Initialisation finishes while messages are pumped; clearing the recorder after it keeps
        // start-up notifications out of the tests' event lists.
        ASSERT_TRUE(dui::test::PumpUntil([&] { return window->windowInit; }));
        recorder->Clear();
    }
    void TearDown() override {
        // The recorder was built on the window's paint manager, so it goes before the window does.
        recorder.reset();
        // A test may already have destroyed the native window, hence the check. The messages that
        // destruction leaves are pumped while the TestWindow object still exists.
        if (window && win::IsWindow(*window)) win::DestroyWindow(*window);
        dui::test::PumpPending();
        window.reset();
    }
    dui::CPaintManagerUI& pm() { return window->m_PaintManager; }
    // Gives null when the name is unknown or the control lacks the interface. Nothing checks that
    // T fits iface, so callers must pass a matching pair, such as CEditUI with "Edit".
    template <typename T>
    T* Get(LPCTSTR name, LPCTSTR iface) {
        dui::CControlUI* c = pm().FindControl(name);
        return c ? static_cast<T*>(c->GetInterface(iface)) : nullptr;
    }
    // Notifications without focus and hover noise.
    std::vector<std::wstring> Actions() {
        std::vector<std::wstring> out;
        for (const auto& e : recorder->Events()) {
            // Events read as "kind control", so a match at position 0 tests the kind alone.
            if (e.rfind(L"setfocus", 0) == 0) continue;
            if (e.rfind(L"killfocus", 0) == 0 && !keepKillFocus) continue;
            out.push_back(e);
        }
        // Reading empties the recorder: each call returns just what came since the previous one.
        // Some tests call this only to discard events.
        recorder->Clear();
        return out;
    }

    std::unique_ptr<TestWindow> window;
    std::unique_ptr<NotifyRecorder> recorder;
    // Set by a test that wants to see focus leaving a control; otherwise killfocus is filtered
    // out.
    bool keepKillFocus = false;
};

TEST_F(ControlsTest, EditsTakeTypedTextByTheirRules) {
    keepKillFocus = true;
    auto* user = Get<dui::CEditUI>(L"user", L"Edit");
    ASSERT_TRUE(user);
    EXPECT_EQ(user->GetBorderColor(), 0xFF888888u);
    ASSERT_TRUE(dui::test::Click(pm(), L"user"));
    // Eight characters are typed but g and h exceed maxchar and are dropped without a
    // notification.
    ASSERT_TRUE(dui::test::Type(pm(), L"abcdefgh"));  // max 6
    EXPECT_EQ(user->GetText(), L"abcdef");
    // Left puts the caret between e and f, so the backspace removes e, not the last character.
    ASSERT_TRUE(dui::test::PressKey(pm(), VK_LEFT));
    ASSERT_TRUE(dui::test::Type(pm(), L"\b"));
    EXPECT_EQ(user->GetText(), L"abcdf");
    ASSERT_TRUE(dui::test::Type(pm(), L"\n"));
    auto events = Actions();
    // Six accepted characters and one backspace make seven textchanged events; Return adds the
    // eighth.
    ASSERT_EQ(events.size(), 8u) << ::testing::PrintToString(events);
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(events[i], L"textchanged user") << i;
    EXPECT_EQ(events[7], L"return user");

    ASSERT_TRUE(dui::test::Click(pm(), L"pass"));
    EXPECT_EQ(Actions(), std::vector<std::wstring>{L"killfocus user"});
    ASSERT_TRUE(dui::test::Type(pm(), L"s3cr"));
    auto* pass = Get<dui::CEditUI>(L"pass", L"Edit");
    EXPECT_EQ(pass->GetText(), L"s3cr");
    // The real text stays readable from code; only the displayed text is masked, one star per
    // character.
    EXPECT_EQ(pass->GetDisplayText(), L"****");

    ASSERT_TRUE(dui::test::Click(pm(), L"port"));
    // The letters and the minus sign are refused one by one, while the digits around them go in:
    // 8, 0, 8, 0.
    ASSERT_TRUE(dui::test::Type(pm(), L"8a0-8x0"));
    EXPECT_EQ(pm().FindControl(L"port")->GetText(), L"8080");

    ASSERT_TRUE(dui::test::Click(pm(), L"ro"));
    // Clicking here took the focus from the port edit, which is recorded because keepKillFocus is
    // on. It is cleared so that the final check sees only what typing caused.
    recorder->Clear();
    ASSERT_TRUE(dui::test::Type(pm(), L"zz\b"));
    EXPECT_EQ(pm().FindControl(L"ro")->GetText(), L"fixed");
    EXPECT_TRUE(Actions().empty());
}

TEST_F(ControlsTest, ComboSelectsItemsWithAndWithoutFocus) {
    auto* combo = Get<dui::CComboUI>(L"kind", L"Combo");
    ASSERT_TRUE(combo);
    // The skin already holds items 0 and 1, so the new one gets index 2.
    EXPECT_EQ(combo->AddItem(L"k2", L"Truck", 42), 2);
    EXPECT_EQ(combo->GetCurSel(), -1);
    // From code, without focus: the item and the combo still notify.
    combo->SelectItem(2);
    EXPECT_EQ(combo->GetText(), L"Truck");
    EXPECT_EQ(combo->GetItemAt(2)->GetTag(), 42u);
    auto* item = static_cast<dui::IListItemUI*>(combo->GetItemAt(2)->GetInterface(L"ListItem"));
    EXPECT_TRUE(item->IsSelected());
    EXPECT_EQ(Actions(), std::vector<std::wstring>{L"itemselect kind"});
    EXPECT_NE(pm().GetFocus(), combo);

    ASSERT_TRUE(dui::test::Click(pm(), L"kind"));
    EXPECT_TRUE(combo->IsDropped());
    // Up moves from item 2 to item 1 and selects at once, without waiting for the list to close.
    ASSERT_TRUE(dui::test::PressKey(pm(), VK_UP));
    EXPECT_EQ(combo->GetText(), L"Boat");
    EXPECT_FALSE(item->IsSelected());
    EXPECT_EQ(Actions(), (std::vector<std::wstring>{L"dropdown kind", L"itemselect kind"}));

    // A disabled combo must end up closed, and a click on it must report nothing.
    combo->SetEnabled(false);
    ASSERT_TRUE(dui::test::Click(pm(), L"kind"));
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_TRUE(Actions().empty());
}

// Control positions are in client coordinates and drop-down windows in screen coordinates. Both
// corners are converted so that the two can be compared.
RECT ScreenRectOf(HWND hwnd, const RECT& client) {
    POINT tl{client.left, client.top}, br{client.right, client.bottom};
    win::ClientToScreen(hwnd, &tl);
    win::ClientToScreen(hwnd, &br);
    return RECT{tl.x, tl.y, br.x, br.y};
}

TEST_F(ControlsTest, ComboDropDownOpensUnderTheComboAndPicksTheClickedItem) {
    auto* combo = Get<dui::CComboUI>(L"kind", L"Combo");
    ASSERT_TRUE(combo);
    combo->AddItem(L"k2", L"Truck");
    ASSERT_TRUE(dui::test::Click(pm(), L"kind"));
    HWND drop = combo->GetDropWindow();
    ASSERT_TRUE(win::IsWindow(drop));
    EXPECT_TRUE(win::IsWindowVisible(drop));
    EXPECT_TRUE(combo->IsDropped());
    RECT anchor = ScreenRectOf(*window, combo->GetPos());
    RECT rc{};
    win::GetWindowRect(drop, &rc);
    EXPECT_EQ(rc.left, anchor.left);
    EXPECT_EQ(rc.top, anchor.bottom);
    EXPECT_EQ(rc.right - rc.left, anchor.right - anchor.left);
    EXPECT_EQ(rc.bottom - rc.top, 3 * 24 + 2);  // three items of the default height in a 1-pixel border

    dui::test::PumpPending();
    // While the list is open its items belong to the drop-down's own paint manager, so the click
    // must go through that one and not pm().
    ASSERT_TRUE(dui::test::Click(*combo->GetDropManager(), L"k2"));
    // The drop-down window disappears only as messages are pumped, so the selection is checked
    // after the wait.
    ASSERT_TRUE(dui::test::PumpUntil([&] { return !win::IsWindow(drop); }));
    EXPECT_EQ(combo->GetCurSel(), 2);
    EXPECT_EQ(combo->GetText(), L"Truck");
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_EQ(combo->GetDropWindow(), nullptr);
    EXPECT_EQ(Actions(), (std::vector<std::wstring>{L"dropdown kind", L"itemselect kind"}));
    // The items are the combo's again.
    EXPECT_EQ(combo->GetItemAt(2)->GetManager(), &pm());
    EXPECT_EQ(combo->GetItemAt(2)->GetParent(), combo);
}

TEST_F(ControlsTest, ComboDropDownClosesWithoutChangeOnEscapeAndFocusLoss) {
    auto* combo = Get<dui::CComboUI>(L"kind", L"Combo");
    ASSERT_TRUE(combo);
    combo->SelectItem(0);
    // Discards the itemselect from choosing item 0, so that the last check of this test sees only
    // what opening and closing sent.
    Actions();
    ASSERT_TRUE(dui::test::Click(pm(), L"kind"));
    HWND drop = combo->GetDropWindow();
    ASSERT_TRUE(win::IsWindow(drop));
    dui::test::PumpPending();
    ASSERT_TRUE(dui::test::PressKey(*combo->GetDropManager(), VK_ESCAPE));
    ASSERT_TRUE(dui::test::PumpUntil([&] { return !win::IsWindow(drop); }));
    EXPECT_EQ(combo->GetCurSel(), 0);
    EXPECT_FALSE(combo->IsDropped());

    // F4 opens and closes it from the keyboard.
    ASSERT_TRUE(dui::test::PressKey(pm(), VK_F4));
    drop = combo->GetDropWindow();
    ASSERT_TRUE(win::IsWindow(drop));
    dui::test::PumpPending();
    ASSERT_TRUE(dui::test::PressKey(*combo->GetDropManager(), VK_F4));
    ASSERT_TRUE(dui::test::PumpUntil([&] { return !win::IsWindow(drop); }));

    // A click outside takes the focus from it.
    ASSERT_TRUE(dui::test::Click(pm(), L"kind"));
    drop = combo->GetDropWindow();
    ASSERT_TRUE(win::IsWindow(drop));
    ASSERT_TRUE(dui::test::Click(pm(), L"user"));
    ASSERT_TRUE(dui::test::PumpUntil([&] { return !win::IsWindow(drop); }));

    ASSERT_TRUE(dui::test::Click(pm(), L"kind"));
    drop = combo->GetDropWindow();
    ASSERT_TRUE(win::IsWindow(drop));
    // Sends the focus loss directly, naming the owner window as the one that gains the focus.
    win::SendMessage(drop, WM_KILLFOCUS, reinterpret_cast<WPARAM>(static_cast<HWND>(*window)), 0);
    ASSERT_TRUE(dui::test::PumpUntil([&] { return !win::IsWindow(drop); }));
    EXPECT_EQ(combo->GetCurSel(), 0);
    // Four openings, by click, F4, click and click, give four dropdown events. No itemselect among
    // them shows that none of the ways of closing changed the selection.
    EXPECT_EQ(Actions(),
              (std::vector<std::wstring>{L"dropdown kind", L"dropdown kind", L"dropdown kind",
                                         L"dropdown kind"}));
}

TEST_F(ControlsTest, ComboDropDownStaysInsideASmallWorkArea) {
    auto* combo = Get<dui::CComboUI>(L"kind", L"Combo");
    ASSERT_TRUE(combo);
    combo->SetAttribute(L"dropboxsize", L"150,40");
    RECT anchor = ScreenRectOf(*window, combo->GetPos());
    // Too low to fit under the combo and ending before the box's right edge.
    const RECT work{anchor.left - 100, 0, anchor.left + 100, anchor.bottom + 20};
    // The work area now leaves 20 pixels under the combo and 100 to the right of its left edge,
    // while the box wants 40 and 150. It therefore has to move up, and left by 50.
    win::SetScreen({0, 0, 1280, 800}, work);
    ASSERT_TRUE(dui::test::Click(pm(), L"kind"));
    HWND drop = combo->GetDropWindow();
    ASSERT_TRUE(win::IsWindow(drop));
    RECT rc{};
    win::GetWindowRect(drop, &rc);
    EXPECT_EQ(rc.bottom - rc.top, 40);  // two items of 24 cut to the drop box
    EXPECT_EQ(rc.right - rc.left, 150);
    EXPECT_EQ(rc.right, work.right);
    EXPECT_GE(rc.top, work.top);
    EXPECT_LE(rc.bottom, work.bottom);
    // Above the combo there is room only if 40 pixels fit between it and the top of the work area;
    // otherwise just the bounds checked before must hold.
    if (anchor.top - 40 >= work.top) {
        EXPECT_EQ(rc.bottom, anchor.top);  // flipped above
    }
    // Left open: closing the owner window takes the drop-down with it.
    win::DestroyWindow(*window);
    dui::test::PumpPending();
    EXPECT_FALSE(win::IsWindow(drop));
}

TEST_F(ControlsTest, ProgressSliderAndScrollBarKeepTheirRanges) {
    auto* prog = Get<dui::CProgressUI>(L"prog", L"Progress");
    EXPECT_EQ(prog->GetMaxValue(), 50);
    // Values over the maximum are cut to it: 80 becomes 50, and the filled part then spans the
    // whole control.
    prog->SetValue(80);
    EXPECT_EQ(prog->GetValue(), 50);
    RECT v = prog->GetValueRect();
    EXPECT_EQ(v.right - v.left, prog->GetWidth());

    auto* vol = Get<dui::CSliderUI>(L"vol", L"Slider");
    EXPECT_EQ(vol->GetToolTip(), L"Volume");
    ASSERT_TRUE(dui::test::Click(pm(), L"vol"));
    // The slider is 110 wide with a 10-pixel thumb, leaving 100 pixels of travel for the range 0
    // to 100. A thumb centred at 55, the middle of the control, thus means 50.
    EXPECT_EQ(vol->GetValue(), 50);
    EXPECT_EQ(Actions(), std::vector<std::wstring>{L"valuechanged vol"});

    auto* bar = Get<dui::CScrollBarUI>(L"bar", L"ScrollBar");
    EXPECT_STREQ(bar->GetImage(L"button1normalimage"), L"file='scroll_h.png' source='0,0,16,16'");
    // A position past the range stops at 100, where the thumb touches the second button with no
    // gap.
    bar->SetScrollPos(500);
    EXPECT_EQ(bar->GetScrollPos(), 100);
    EXPECT_EQ(bar->GetThumbRect().right, bar->GetButton2Rect().left);
}

TEST_F(ControlsTest, DatePickerSetsReadsAndParsesTimes) {
    auto* day = Get<dui::CDateTimeUI>(L"day", L"DateTime");
    SYSTEMTIME st;
    st.wYear = 2024;
    st.wMonth = 2;
    st.wDay = 29;
    st.wHour = 23;
    st.wMinute = 59;
    st.wSecond = 59;
    day->SetTime(&st);
    EXPECT_EQ(day->GetTime().wDayOfWeek, 4);  // a Thursday
    EXPECT_EQ(day->GetText(), L"2024-02-29");
    // Changing the format changes only how the stored time is written: 0 is the date, 1 date and
    // time, 2 the time alone.
    day->SetFormat(1, true);
    EXPECT_EQ(day->GetText(), L"2024-02-29 23:59:59");
    day->SetFormat(2, true);
    EXPECT_EQ(day->GetText(), L"23:59:59");

    struct Case {
        const wchar_t* text;
        int format;
        bool ok;
    } cases[] = {
        {L"2025-02-28", 0, true},   {L"2025-02-29", 0, false}, {L"2025-13-01", 0, false},
        {L"2025-01-02 03:04:05", 1, true}, {L"2025-01-02 24:00:00", 1, false},
        {L"07:08:09", 2, true},     {L"7:8", 2, false},        {L"x", 0, false},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh copy, so no result depends on the case before it.
        SYSTEMTIME t = st;
        EXPECT_EQ(dui::CDateTimeUI::ParseTime(c.text, c.format, &t), c.ok) << c.text;
        if (c.ok) {
            // What was parsed must format back to the same text, which catches fields read into
            // the wrong place.
            EXPECT_EQ(dui::CDateTimeUI::FormatTime(t, c.format), c.text);
        }
    }

    // Typed over the picker and confirmed with Return.
    day->SetFormat(0);
    ASSERT_TRUE(dui::test::Click(pm(), L"day"));
    ASSERT_TRUE(dui::test::Type(pm(), L"2026-12-17\n"));
    // A date typed in date format replaces the day but leaves the hour at 23 from SetTime. Ten
    // characters and Return give a single textchanged.
    EXPECT_EQ(day->GetTime().wDay, 17);
    EXPECT_EQ(day->GetTime().wHour, 23);
    EXPECT_EQ(Actions(), std::vector<std::wstring>{L"textchanged day"});
}

TEST_F(ControlsTest, EveryControlKindIsBuilt) {
    const std::pair<LPCTSTR, LPCTSTR> kinds[] = {
        {L"user", L"Edit"},    {L"kind", L"Combo"},      {L"prog", L"Progress"},
        {L"vol", L"Slider"},   {L"day", L"DateTime"},    {L"bar", L"ScrollBar"},
        {L"log", L"RichEdit"}, {L"rows", L"List"},       {L"h0", L"ListHeaderItem"},
        {L"r0", L"ListTextElement"}, {L"r1", L"ListContainerElement"},
        {L"r2", L"ListLabelElement"}, {L"tree", L"TreeList"}, {L"host", L"Wnd"},
    };
    for (const auto& [name, iface] : kinds) {
        dui::CControlUI* c = pm().FindControl(name);
        // Stops the test on a missing name, since the next line uses the pointer.
        ASSERT_TRUE(c) << name;
        EXPECT_TRUE(c->GetInterface(iface)) << name;
    }
}

TEST_F(ControlsTest, RowMarkupPaintsImagesAndTextThroughTheRenderer) {
    dui::test::RecordingRenderBackend rec;
    // The recorder is a local, so it must be taken out again before the test ends, or later
    // painting would reach a destroyed object. The row is repainted in between to be sure there is
    // something to record.
    dui::SetRenderBackend(&rec);
    pm().FindControl(L"r2")->Invalidate();
    win::UpdateWindow(*window);
    dui::test::PumpPending();
    dui::SetRenderBackend(nullptr);
    bool image = false, text = false;
    for (const auto& line : rec.Take()) {
        if (line.rfind(L"image", 0) == 0 && line.find(L"tree_expand.png") != std::wstring::npos) {
            image = true;
            // The second of two pictures side by side.
            EXPECT_NE(line.find(L"source='"), std::wstring::npos) << line;
        }
        if (line.rfind(L"text", 0) == 0 && line.find(L"Bus 12") != std::wstring::npos) text = true;
    }
    EXPECT_TRUE(image);
    EXPECT_TRUE(text);
}

TEST_F(ControlsTest, RichEditAppendsLines) {
    auto* log = Get<dui::CRichEditUI>(L"log", L"RichEdit");
    log->AppendText(L"first");
    // AppendText adds no line break of its own; the one at the start of this text makes the second
    // line. Read-only stops typing, not changes from code.
    log->AppendText(L"\nsecond");
    EXPECT_EQ(log->GetLineCount(), 2);
    EXPECT_EQ(log->GetLine(1), L"second");
    EXPECT_TRUE(log->IsReadOnly());
}

TEST_F(ControlsTest, ListRowsSelectActivateAndHeadersClick) {
    auto* list = Get<dui::CListUI>(L"rows", L"List");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetCount(), 3);
    EXPECT_EQ(list->GetHeader()->GetCount(), 2);
    EXPECT_EQ(list->GetListInfo()->nColumns, 2);
    auto* r0 = Get<dui::CListTextElementUI>(L"r0", L"ListTextElement");
    r0->SetText(0, L"Bus 7");
    r0->SetText(1, L"online");
    EXPECT_STREQ(r0->GetText(1), L"online");

    ASSERT_TRUE(dui::test::SelectItem(pm(), L"rows", 1));
    EXPECT_EQ(list->GetCurSel(), 1);
    ASSERT_TRUE(dui::test::DoubleClick(pm(), L"r0"));
    ASSERT_TRUE(dui::test::Click(pm(), L"h1"));
    // Each click reports itemclick before the list's itemselect; the double click adds
    // itemactivate once, after both. Headers report without touching the selection.
    EXPECT_EQ(Actions(), (std::vector<std::wstring>{L"itemclick r1", L"itemselect rows",
                                                    L"itemclick r0", L"itemselect rows",
                                                    L"itemactivate r0", L"headerclick h1"}));
    // A column that is not dragable keeps its width when its edge is dragged.
    auto* h0 = pm().FindControl(L"h0");
    RECT rc = h0->GetPos();
    ASSERT_TRUE(dui::test::ClickAt(*window, POINT{rc.right - 1, (rc.top + rc.bottom) / 2}));
    EXPECT_EQ(h0->GetWidth(), 200);

    // The label row's markup: a link around the expander image.
    auto* r2 = Get<dui::CListLabelElementUI>(L"r2", L"ListLabelElement");
    dui::TMarkupLayout lay = r2->LayoutText(r2->GetPos());
    ASSERT_EQ(lay.linkRects.size(), 1u);
    RECT link = lay.linkRects[0];
    // The markup starts with a space of 6, so the link begins 6 pixels inside the row.
    EXPECT_EQ(link.left, r2->GetPos().left + 6);
    recorder->Clear();
    ASSERT_TRUE(dui::test::ClickAt(*window, POINT{link.left + 2, (link.top + link.bottom) / 2}));
    auto events = Actions();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), L"link r2");

    // The click on the link also selected its row. Removing row 0 then moves the selection from 2
    // to 1 with its item, and the remaining rows are numbered anew from 0.
    EXPECT_EQ(list->GetCurSel(), 2);
    list->RemoveAt(0);
    EXPECT_EQ(list->GetCurSel(), 1);
    EXPECT_EQ(static_cast<dui::IListItemUI*>(list->GetItemAt(0)->GetInterface(L"ListItem"))->GetIndex(), 0);
}

TEST_F(ControlsTest, VirtualListPagesThroughItsCallback) {
    auto* list = Get<dui::CListUI>(L"big", L"List");
    ASSERT_TRUE(list && list->IsVirtual());
    Rows rows;
    list->SetTextCallback(&rows);
    list->SetVirtualItemCount(100000);
    dui::test::PumpPending();
    // At 20 pixels a row, a list 240 high shows about a dozen rows, so the 100000 items must share
    // a few row controls.
    const int shown = list->GetCount();
    EXPECT_GT(shown, 5);
    EXPECT_LT(shown, 20);
    // All rows together are 2000000 pixels high; the range is that less the visible height, so the
    // end position puts the last row at the bottom edge.
    EXPECT_EQ(list->GetScrollRange().cy, 100000 * 20 - list->GetList()->GetHeight());

    // Page to the end: the rows on screen stay few and show the last indexes.
    for (int i = 0; i < 30; ++i) list->PageDown();
    // Thirty pages cover only a few hundred rows, so the rest is one jump. Fewer than 1000
    // different rows asked for shows that those jumped over were never fetched.
    list->SetScrollPos(SIZE{0, list->GetScrollRange().cy});
    dui::test::PumpPending();
    EXPECT_EQ(list->GetCount(), shown);
    EXPECT_TRUE(rows.asked.count(99999));
    EXPECT_LT(rows.asked.size(), 1000u);
    dui::CListTextElementUI* last = nullptr;
    for (int i = 0; i < shown; ++i) {
        auto* row = static_cast<dui::CListTextElementUI*>(list->GetItemAt(i));
        // Some row controls may be hidden, so the last visible one is taken rather than the last
        // in the list.
        if (row->IsVisible()) last = row;
    }
    ASSERT_TRUE(last);
    EXPECT_EQ(last->GetIndex(), 99999);
    EXPECT_STREQ(last->GetText(1), L"199998");
    EXPECT_EQ(last->GetPos().bottom, list->GetList()->GetPos().bottom);

    // Selecting far away scrolls there; keys move the selection.
    list->SelectItem(50000, true);
    dui::test::PumpPending();
    // Scrolling need only bring row 50000 among the rows shown; its exact place is left open.
    EXPECT_EQ(list->GetTopIndex() <= 50000 && 50000 < list->GetTopIndex() + shown, true);
    ASSERT_TRUE(dui::test::PressKey(pm(), VK_DOWN));
    EXPECT_EQ(list->GetCurSel(), 50001);
    EXPECT_EQ(Actions(), (std::vector<std::wstring>{L"itemselect big", L"itemselect big"}));
}

TEST(MarkupTest, LaysOutSpacesImagesLinksAndText) {
    // Six pixels for each character, whatever the font, so that the expected positions do not
    // depend on installed fonts.
    auto measure = [](const std::wstring& t, int, bool) {
        return SIZE{static_cast<LONG>(t.size() * 6), 14};
    };
    std::wstring m = L"<x 6><x 24><a><i tree_expand.png 2 1></a>{x 1}{i car.png 1 0}{x 1}Bus {{1}";
    // From left 10, the spaces 6 and 24 put the first picture at 40. With no size callback it
    // takes the default 16, and a space of 1 puts the second at 57; 57 + 16 + 1 = 74 is where the
    // text starts.
    dui::TMarkupLayout lay = dui::LayoutMarkup(m, RECT{10, 0, 300, 24}, measure, nullptr, 16);
    ASSERT_EQ(lay.runs.size(), 3u);
    EXPECT_EQ(lay.runs[0].kind, dui::TMarkupRun::Image);
    EXPECT_EQ(lay.runs[0].image, L"tree_expand.png");
    EXPECT_EQ(lay.runs[0].imageCount, 2);
    EXPECT_EQ(lay.runs[0].imageIndex, 1);
    EXPECT_EQ(lay.runs[0].rc.left, 40);
    // The link number is an index counted from 0; -1 marks a run outside any link.
    EXPECT_EQ(lay.runs[0].link, 0);
    EXPECT_EQ(lay.runs[1].rc.left, 57);
    EXPECT_EQ(lay.runs[1].link, -1);
    // A doubled opening brace stands for one literal brace, and the closing one needs no doubling.
    EXPECT_EQ(lay.runs[2].text, L"Bus {1}");
    EXPECT_EQ(lay.runs[2].rc.left, 74);
    EXPECT_EQ(dui::MarkupPlainText(m), L"Bus {1}");
    // Broken markup is kept as text, never dropped or overrun.
    EXPECT_EQ(dui::MarkupPlainText(L"a<b"), L"a<b");
    EXPECT_EQ(dui::LayoutMarkup(L"{i}<c>", RECT{}, measure).runs.size(), 0u);
}

TEST(MarkupTest, NumbersBeyondAnyScreenAreCutAndFarSlicesNotDrawn) {
    auto measure = [](const std::wstring& t, int, bool) { return SIZE{static_cast<LONG>(t.size() * 6), 14}; };
    // Spaces are skin numbers: at most a million pixels each.
    dui::TMarkupLayout lay = dui::LayoutMarkup(L"<x 2000000000><x 2000000000>A<y -2147483648>B",
                                               RECT{10, 0, 300, 24}, measure);
    ASSERT_EQ(lay.runs.size(), 2u);
    // Uncut, the two spaces would add up to 4000000000, more than a 32-bit coordinate holds. Cut
    // to a million each, they give 2000010.
    EXPECT_EQ(lay.runs[0].rc.left, 10 + 2 * 1000000);
    EXPECT_EQ(lay.runs[1].rc.top, -1000000);
    // A picture far out in a list of two million: its slice lies beyond the
    // coordinates an image can have, so it is not drawn; a near one is.
    auto wide = [](const std::wstring&, int) { return SIZE{5000, 16}; };
    lay = dui::LayoutMarkup(L"<i list.png 2000000000 1999999999><i list.png 4 3>", RECT{}, measure, wide);
    ASSERT_EQ(lay.runs.size(), 2u);
    // The index is cut as well, to the last of a million pictures. Its slice would start at 999999
    // * 5000, about five thousand million.
    EXPECT_EQ(lay.runs[0].imageIndex, 999999);
    dui::test::RecordingRenderBackend rec;
    auto engine = rec.BeginPaint(nullptr, nullptr, RECT{});
    dui::PaintMarkup(engine.get(), lay, 0xFF000000, dui::TFontInfo{});
    const auto lines = rec.Take();
    // Layout keeps both runs, but painting skips the far one. The line left is slice 3, from 15000
    // to 20000.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(L"source='15000,0,20000,16'"), std::wstring::npos) << lines[0];
}

}  // namespace
