/*
 * Exercises the web-view control without a browser: fake views record loads, scripts, sizes and
 * visibility, while a manual clock and a message pump decide when timers fire. A typical test
 * loads a page, marks the fake view completed, lets the page report itself through the bound
 * "notifyinited", then ticks and compares the recorded scripts with the queue's expected order.
 * One fixture has a control that ticks by itself, a second one a control whose view is hosted by a
 * display and sleeps when idle. Clock, bound functions and language index outlive a window, so the
 * fixtures put them back after closing it. Plain tests cover the text packing, escaping and
 * requester helpers.
 */
#include <gtest/gtest.h>

#include <thread>

#include "HostWindow.h"
#include "SystemDep.h"
#include "dui/NativeEntry.h"
#include "dui/test/DuiTest.h"
#include "web/JsText.h"
#include "web/PreviewMapDlg.h"
#include "web/Requesters.h"
#include "wke/FakeWebView.h"
#include "win/Clock.h"
#include "win/WinUser.h"

namespace {

using webtest::HostWindow;

// Holds one host window with one map control and the fake view made for it. C++ destroys the
// members in reverse order, so the window goes before the fakes and the clock it was created over;
// keep that declaration order.
class WkeControl : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock goes in before the window is created, so that timers started during creation
        // already count in manual time.
        win::SetClock(&clock);
        SetLangIndex(0);
        ASSERT_TRUE(host.Create(nullptr, L"host", UI_WNDSTYLE_FRAME, 0));
        // Work posted by the creation has to run before the control and its view are looked up
        // below.
        dui::test::PumpPending();
        map = host.Map();
        ASSERT_NE(map, nullptr);
        ASSERT_EQ(fakes.views.size(), 1u);
        view = fakes.views[0];
    }
    void TearDown() override {
        host.Close();
        // The clock and the bound functions are withdrawn only once the window is really gone,
        // because messages pumped until then may still use them.
        dui::test::PumpUntil([&] { return !win::IsWindow(host.GetHWND()); });
        SetLangIndex(0);
        wke::UnbindAll();
        win::SetClock(nullptr);
    }
    // Lets the 5 ms timer run `ticks` times (timers fire at least 10 ms apart).
    void Tick(int ticks = 1) {
        for (int i = 0; i < ticks; ++i) {
            clock.Advance(10);
            dui::test::PumpPending();
        }
    }
    // Gives both signals of a loaded page. The completed flag is enough to let queued scripts go,
    // as the display tests show; the call of "notifyinited" is what makes IsPageReady true and
    // ends the reload watchdog.
    void Ready() {
        view->completed = true;
        ASSERT_TRUE(wke::CallBound("notifyinited", {L"map"}));
    }
    size_t Count(const std::wstring& script) const {
        return static_cast<size_t>(std::count(view->scripts.begin(), view->scripts.end(), script));
    }

    win::ManualClock clock;
    wke::FakeViews fakes;
    HostWindow host;
    kvweb::CWkeWebkitUI* map = nullptr;
    wke::FakeWebView* view = nullptr;
};

TEST_F(WkeControl, ViewCoversTheControlAndFollowsIt) {
    EXPECT_STREQ(map->GetClass(), L"WbkWebkitUI");
    EXPECT_EQ(map->GetInterface(L"WbkWebkit"), map);
    RECT rc = map->GetPos();
    EXPECT_EQ(view->width, rc.right - rc.left);
    EXPECT_EQ(view->height, rc.bottom - rc.top);
    map->SetInternVisible(false);
    EXPECT_FALSE(view->visible);
    map->SetInternVisible(true);
    EXPECT_TRUE(view->visible);
}

// A view made on a page that is not shown stays hidden until the page shows:
// its native widget would otherwise lie over the page in front.
TEST(WkeControlOnHiddenPage, ViewShowsOnlyWithItsPage) {
    wke::FakeViews fakes;
    // With true the host starts with its page hidden; the page is shown further down by name.
    HostWindow host(true);
    ASSERT_TRUE(host.Create(nullptr, L"host", UI_WNDSTYLE_FRAME, 0));
    dui::test::PumpPending();
    ASSERT_EQ(fakes.views.size(), 1u);
    kvweb::CWkeWebkitUI* map = host.Map();
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->GetWindow(), nullptr);
    HWND viewWindow = map->GetWindow()->GetHWND();
    EXPECT_FALSE(fakes.views[0]->visible);
    // A null handle counts as not visible here, but makes the same test fail after the page is
    // shown, so a view without a window cannot pass both checks.
    EXPECT_FALSE(viewWindow && win::IsWindowVisible(viewWindow));
    host.Manager().FindControl(L"page")->SetVisible(true);
    dui::test::PumpPending();
    EXPECT_TRUE(fakes.views[0]->visible);
    EXPECT_TRUE(viewWindow && win::IsWindowVisible(viewWindow));
    host.Close();
    dui::test::PumpUntil([&] { return !win::IsWindow(host.GetHWND()); });
}

TEST_F(WkeControl, QueuedScriptsWaitForTheLoadThenRunOnePerTickAfterThePendingOne) {
    map->LoadUrl(L"map\\amapMap.html");
    EXPECT_EQ(view->loads.back(), L"map\\amapMap.html");
    map->SetPendingJs(L"SetConvertCoorFlag(1)");
    map->QueueJs(L"a()");
    map->QueueJs(L"b()");
    // The false puts the script at the front of the queue, so the order becomes first(), a(), b()
    // although it was queued last.
    map->QueueJs(L"first()", false);
    // Five ticks are 50 ms of manual time, so the timer has had its chances and it is the missing
    // load that holds the scripts back.
    Tick(5);
    EXPECT_TRUE(view->scripts.empty());  // not loaded yet
    Ready();
    Tick();  // the first tick after the load runs the pending script with the first queued one
    EXPECT_EQ(view->scripts, (std::vector<std::wstring>{L"SetConvertCoorFlag(1)", L"first()"}));
    // Two scripts are left for three ticks; the spare tick would reveal a script that ran twice.
    Tick(3);
    EXPECT_EQ(view->scripts, (std::vector<std::wstring>{L"SetConvertCoorFlag(1)", L"first()", L"a()", L"b()"}));
}

TEST_F(WkeControl, PendingScriptRunsOnceLoadedAlsoWithNothingQueued) {
    map->LoadUrl(L"map\\amapMap.html");
    map->SetPendingJs(L"SetConvertCoorFlag(0)");
    Tick(3);
    EXPECT_TRUE(view->scripts.empty());  // not loaded yet
    Ready();
    // One run would be enough; the other ticks show that the pending script is dropped after it
    // was handed over.
    Tick(10);
    EXPECT_EQ(view->scripts, std::vector<std::wstring>{L"SetConvertCoorFlag(0)"});
    map->QueueJs(L"x()");
    map->LoadUrl(L"map\\amapMap.html");  // a reload does not hand it again
    Ready();
    Tick(3);
    EXPECT_EQ(view->scripts, (std::vector<std::wstring>{L"SetConvertCoorFlag(0)", L"x()"}));
}

TEST_F(WkeControl, PageThatNeverReportsReadyIsReloadedEvery3s) {
    map->LoadUrl(L"map\\GoogleMap.html");
    // The question names no control, so readiness is shared by the whole process and has to be
    // false here whatever an earlier test left.
    EXPECT_FALSE(kvweb::IsPageReady());
    // A completed load alone does not satisfy the watchdog: the page has not called
    // "notifyinited", so the reload still comes.
    view->completed = true;
    // The limit leaves 100 ms beyond the 3 s period, enough for one reload but not for a second,
    // which the exact count below relies on.
    dui::test::PumpUntil([&] { return view->loads.size() >= 2; }, 3100);
    EXPECT_EQ(view->loads.size(), 2u);
    Ready();
    EXPECT_TRUE(kvweb::IsPageReady());
    size_t loads = view->loads.size();
    // Ten seconds would hold three more periods, so an unchanged count means that the timer has
    // ended.
    clock.Advance(10000);
    dui::test::PumpPending();
    EXPECT_EQ(view->loads.size(), loads);  // timer 20 found it ready and ended
}

TEST_F(WkeControl, FailedLoadIsReloadedAfter3s) {
    map->LoadUrl(L"map\\baiduMap.html");
    // Ready ends the watchdog first, so the reload seen below can come only from the failed view.
    Ready();
    view->failed = true;
    // A hundred ticks make 1000 ms, short of the 3 s, so the count stays at 1. The 3000 ms added
    // next bring it to 4000 ms and the following tick finds the reload due or done.
    Tick(100);
    EXPECT_EQ(view->loads.size(), 1u);
    clock.Advance(3000);
    Tick();
    EXPECT_EQ(view->loads.size(), 2u);
}

TEST_F(WkeControl, LanguageSwitchIsSentOnlyInItsWindowAfterTheFirstLoad) {
    struct Case {
        int lang;
        const wchar_t* script;
        // Milliseconds after which the language script is no longer sent; the two languages have
        // different windows.
        DWORD window;
    };
    for (const Case& c : {Case{2, L"setMapLanguage('en')", 10000}, Case{1, L"setMapLanguage('zh_tw')", 100000}}) {
        SCOPED_TRACE(c.lang);
        SetLangIndex(c.lang);
        HostWindow other;
        ASSERT_TRUE(other.Create(nullptr, L"other", UI_WNDSTYLE_FRAME, 0));
        dui::test::PumpPending();
        wke::FakeWebView* v = fakes.views.back();
        other.Map()->LoadUrl(L"map\\amapMap.html");
        // "notifyinited" is not called here: the language script depends on the completed load
        // alone.
        v->completed = true;
        clock.Advance(10);
        dui::test::PumpPending();  // first complete tick: nothing sent
        auto sent = [&] { return std::count(v->scripts.begin(), v->scripts.end(), std::wstring(c.script)); };
        EXPECT_EQ(sent(), 0);
        clock.Advance(10);
        dui::test::PumpPending();
        EXPECT_EQ(sent(), 1);
        // This step lands at the edge of the window, where one more script may or may not go. The
        // count is therefore taken after it, and only the next tick must add nothing.
        clock.Advance(c.window);
        dui::test::PumpPending();
        auto after = sent();
        clock.Advance(10);
        dui::test::PumpPending();
        EXPECT_EQ(sent(), after);
        other.Close();
        dui::test::PumpUntil([&] { return !win::IsWindow(other.GetHWND()); });
    }
    // Index 0 needs no language script, so twenty ticks on a loaded page must leave the list
    // empty.
    SetLangIndex(0);
    map->LoadUrl(L"map\\amapMap.html");
    Ready();
    Tick(20);
    EXPECT_TRUE(view->scripts.empty());
}

TEST_F(WkeControl, RefreshIntervalFollowsTheQueueLength) {
    struct Case {
        size_t n;
        int before, after;
    };
    // The 7 is a value the function never chooses itself, so it shows whether the old interval was
    // kept. Below 100 scripts the result is 4000 and above 1000 it climbs in steps, while from 100
    // to 1000 it stays as it was. An interval raised by a long queue thus falls back only when the
    // queue is nearly empty, instead of flickering around one limit.
    for (const Case& c : {Case{99, 45000, 4000}, Case{100, 7, 7}, Case{1000, 7, 7}, Case{1001, 7, 45000},
                          Case{3001, 7, 60000}, Case{6001, 7, 90000}, Case{10001, 7, 120000}})
        EXPECT_EQ(kvweb::RefreshIntervalFor(c.n, c.before), c.after) << c.n;
    map->LoadUrl(L"map\\amapMap.html");
    Ready();
    // With one script leaving per tick, 1002 puts the first tick above 1000, which sets 45000.
    // After three ticks 999 are left, still in the range that keeps the value.
    for (int i = 0; i < 1002; ++i) map->QueueJs(L"s()");
    Tick(3);
    EXPECT_EQ(kvweb::MapRefreshInterval.load(), 45000);
    // The interval is shared by the process; it is put back so that later tests do not start with
    // 45000.
    kvweb::MapRefreshInterval = 4000;
}

// A fleet's marker moves waiting at the front of the queue reach the page in
// one call with one packed text; any other script goes alone, in its place.
// The refresh interval counts the scripts the queue makes, not the moves.
TEST_F(WkeControl, MarkerMovesAtTheFrontGoTogetherAndOtherScriptsAlone) {
    map->LoadUrl(L"map\\amapMap.html");
    Ready();
    Tick();
    // The first argument is a key: a later call with the same key replaces the waiting one but
    // keeps its place in the queue. The list holds the fields of one record, which the page gets
    // joined by "|", with "~" between records.
    map->QueueCallFor(L"MoveCar\nA", L"MoveCars", {L"A", L"1"});
    // The name contains both separators and the escape sign itself, so they must arrive as %7C,
    // %7E and %25 or the page would split the record wrongly.
    map->QueueCallFor(L"MoveCar\nB", L"MoveCars", {L"B|~%", L"1"});
    map->QueueJs(L"ShowCarInfo('A')");
    map->QueueCallFor(L"MoveCar\nC", L"MoveCars", {L"C", L"1"});
    map->QueueCallFor(L"MoveCar\nA", L"MoveCars", {L"A", L"2"});  // takes the place of A's waiting move
    // The first tick sends A and B together, with A's newer fields in A's old place, and the
    // second sends ShowCarInfo. The other two find C alone and not yet due.
    Tick(4);
    EXPECT_EQ(view->scripts, (std::vector<std::wstring>{L"MoveCars('A|2~B%7C%7E%25|1')", L"ShowCarInfo('A')"}));
    // C, left alone, waits for the next second's moves.
    clock.Advance(1000);
    dui::test::PumpPending();
    EXPECT_EQ(view->scripts.back(), L"MoveCars('C|1')");
    // A backlog goes in full batches at once; its rest a second later.
    for (size_t i = 0; i < 2 * kvweb::CWkeWebkitUI::kMaxMovesPerTick + 1; ++i)
        map->QueueCallFor(L"MoveCar\n" + std::to_wstring(i), L"MoveCars", {std::to_wstring(i)});
    // The first full batch leaves. Thousands of moves could wait here and the interval would still
    // be 4000, because they amount to a few calls.
    Tick(1);
    EXPECT_EQ(kvweb::MapRefreshInterval.load(), 4000);
    // The second full batch follows without the one-second wait, which leaves the single move over
    // from 2 * kMaxMovesPerTick + 1.
    Tick(1);
    EXPECT_EQ(map->QueuedCount(), 1u);
    clock.Advance(1000);
    dui::test::PumpPending();
    EXPECT_EQ(map->QueuedCount(), 0u);
    // The names count from 0, so the last of the moves carries the number 2 * kMaxMovesPerTick.
    EXPECT_EQ(view->CallsOf(L"MoveCars").back(), std::vector<std::wstring>{std::to_wstring(2 * kvweb::CWkeWebkitUI::kMaxMovesPerTick)});
}

// What a page is handed packed comes back unchanged, whatever the texts hold.
TEST(PackedTexts, ComeBackAsTheyWere) {
    // The second record holds the separators, and also text that already looks escaped, such as
    // %7C; that must come back as those three characters and not as "|".
    const std::vector<std::vector<std::wstring>> records = {
        {L"Bus-101", L"31.2304", L"", L"2026-12-17 08:00:00"},
        {L"<b>'\"|~%25%7C\n\\", L"%", L"|", L"~"},
        {L""},
    };
    std::wstring packed;
    for (size_t i = 0; i < records.size(); ++i) {
        // PackFields appends only the fields, so the caller puts the record mark before each
        // record except the first.
        if (i) packed += kvweb::kPackedRecord;
        kvweb::PackFields(packed, records[i]);
    }
    EXPECT_EQ(kvweb::UnpackRecords(packed), records);
    // Empty text means no records. A lone record with one empty field would pack to the same text,
    // so such a record can be told apart only beside others, as in the list above.
    EXPECT_TRUE(kvweb::UnpackRecords(L"").empty());
}

// A view that a display hosts is driven by the display's loop: the control's
// tick runs only while the view has something to do.
class WkeControlOnDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        win::SetClock(&clock);
        // Accepts whatever widget it is offered, which puts the control in its display-driven mode
        // without a real display.
        dui::SetNativeWidgetHost([](HWND, void*) { return true; });
        // Set before the window is created, since the view is made during the creation. The int
        // serves only as a non-null address; the accepting host above never looks at it.
        fakes.nativeWidget = &widget;
        ASSERT_TRUE(host.Create(nullptr, L"host", UI_WNDSTYLE_FRAME, 0));
        dui::test::PumpPending();
        map = host.Map();
        ASSERT_NE(map, nullptr);
        view = fakes.views.at(0);
    }
    void TearDown() override {
        host.Close();
        dui::test::PumpUntil([&] { return !win::IsWindow(host.GetHWND()); });
        dui::SetNativeWidgetHost(nullptr);
        wke::UnbindAll();
        win::SetClock(nullptr);
    }
    void tick(int n) {
        for (int i = 0; i < n; ++i) {
            clock.Advance(10);
            dui::test::PumpPending();
        }
    }

    win::ManualClock clock;
    int widget = 0;
    wke::FakeViews fakes;
    HostWindow host;
    kvweb::CWkeWebkitUI* map = nullptr;
    wke::FakeWebView* view = nullptr;
};

// Once its page has loaded and nothing waits, the tick stops, until a load
// or a script (from any thread) asks for it again.
TEST_F(WkeControlOnDisplay, TickRunsOnlyWhileThereIsWork) {
    map->LoadUrl(L"map\\amapMap.html");
    tick(3);
    EXPECT_TRUE(map->IsTicking());  // loading
    view->completed = true;
    tick(2);
    EXPECT_FALSE(map->IsTicking());
    // The view counts its updates, so an equal count after 200 ms proves that the timer really
    // sleeps and that IsTicking does not merely say so.
    const int updates = view->updates;
    tick(20);
    EXPECT_EQ(view->updates, updates);

    // No message is pumped between the join and the next check, so the call from the worker thread
    // must itself mark the control as ticking.
    std::thread worker([&] { map->QueueCallFor(L"MoveCar\nA", L"MoveCars", {L"A"}); });
    worker.join();
    EXPECT_TRUE(map->IsTicking());
    tick(2);
    EXPECT_EQ(view->scripts, std::vector<std::wstring>{L"MoveCars('A')"});
    EXPECT_FALSE(map->IsTicking());
    map->SetPendingJs(L"p()");
    tick(2);
    EXPECT_EQ(view->scripts.back(), L"p()");
    EXPECT_FALSE(map->IsTicking());
}

// A view no page was asked of (a page not opened yet) has nothing to do:
// what is handed to it waits for its page without a tick.
TEST_F(WkeControlOnDisplay, ViewWithoutAPageDoesNotTick) {
    tick(3);
    EXPECT_FALSE(map->IsTicking());
    // Neither call may start the tick while no page was asked for; both texts are kept and go out
    // in the order pending, then queued, once LoadUrl was called and the load completed.
    map->SetPendingJs(L"p()");
    map->QueueJs(L"s()");
    tick(3);
    EXPECT_FALSE(map->IsTicking());
    EXPECT_TRUE(view->scripts.empty());
    map->LoadUrl(L"map\\amapMap.html");
    view->completed = true;
    tick(3);
    EXPECT_EQ(view->scripts, (std::vector<std::wstring>{L"p()", L"s()"}));
    EXPECT_FALSE(map->IsTicking());
}

// Marker moves alone reach the page once a second, so that it draws once for
// a second's fixes; the tick sleeps until they are due. Any other script
// takes them with it at once.
TEST_F(WkeControlOnDisplay, MarkerMovesAloneGoOnceASecondAndOtherScriptsAtOnce) {
    map->LoadUrl(L"map\\amapMap.html");
    view->completed = true;
    tick(2);
    // No batch went out in the last second, so this first move is due at once.
    map->QueueCallFor(L"MoveCar\nA", L"MoveCars", {L"A"});
    tick(1);
    EXPECT_EQ(view->scripts, std::vector<std::wstring>{L"MoveCars('A')"});
    map->QueueCallFor(L"MoveCar\nB", L"MoveCars", {L"B"});
    map->QueueCallFor(L"MoveCar\nC", L"MoveCars", {L"C"});
    const int updates = view->updates;
    // Fifty ticks are 500 ms, half of the wait, so B and C must still be in the queue.
    tick(50);
    EXPECT_EQ(view->scripts.size(), 1u);
    // One update is allowed for the tick that finds the moves not yet due and goes to sleep.
    EXPECT_LE(view->updates - updates, 1);  // asleep, not ticking every 5 ms
    clock.Advance(1000);
    dui::test::PumpPending();
    EXPECT_EQ(view->scripts.back(), L"MoveCars('B~C')");
    tick(2);
    EXPECT_FALSE(map->IsTicking());

    // Queued a few ticks after the last batch, so this move has to wait; the script queued below
    // then releases it early. The move still goes first, so the page knows the new place before it
    // shows the car's information.
    map->QueueCallFor(L"MoveCar\nA", L"MoveCars", {L"A", L"2"});
    tick(3);
    EXPECT_EQ(view->scripts.size(), 2u);
    map->QueueJs(L"ShowCarInfo('A')");
    tick(2);
    EXPECT_EQ(view->scripts, (std::vector<std::wstring>{L"MoveCars('A')", L"MoveCars('B~C')", L"MoveCars('A|2')",
                                                        L"ShowCarInfo('A')"}));
}

TEST_F(WkeControl, RunScriptMessageRunsAtOnceAndRunJsAnswersTheValue) {
    std::wstring script = L"CleanHistoryPath()";
    // The message carries a bare pointer to the text. That works because SendMessage returns only
    // after the message was handled, while the string is still alive. No page is loaded and
    // nothing is pumped, so the script bypasses the queue.
    EXPECT_EQ(win::SendMessage(map->GetWindow()->GetHWND(), kvweb::WM_WKE_RUNJS, reinterpret_cast<WPARAM>(script.c_str()),
                            0),
              0);
    EXPECT_EQ(view->scripts, std::vector<std::wstring>{script});
    view->answers[L"1+1"] = L"2";
    EXPECT_EQ(map->RunJs(L"1+1"), L"2");
}

TEST_F(WkeControl, UrlAttributeLoadsWithoutTheWatchdog) {
    map->SetAttribute(L"url", L"map\\getgeo.html");
    EXPECT_EQ(view->loads.back(), L"map\\getgeo.html");
    // LoadUrl would have reloaded a page that stays silent this long; the attribute starts no such
    // timer, so the one load remains.
    clock.Advance(10000);
    dui::test::PumpPending();
    EXPECT_EQ(view->loads.size(), 1u);
}

TEST(JsText, EveryTextStaysOneLiteral) {
    struct Case {
        std::wstring in, out;
    };
    // U+2028 and U+2029 count as line ends in older JavaScript and would break a literal, and
    // escaped angle brackets keep "</script>" from closing a script element. The text with the
    // zero character needs its explicit length 3, or the string would end at "a". In "\x00b" the
    // escape takes exactly two digits, so the b stays a letter.
    for (const Case& c : {Case{L"Bus-101", L"Bus-101"}, Case{L"it's", L"it\\'s"}, Case{L"a\\b", L"a\\\\b"},
                          Case{L"say \"x\"", L"say \\\"x\\\""}, Case{L"l1\nl2\r", L"l1\\nl2\\r"},
                          Case{L"\u2028\u2029", L"\\u2028\\u2029"}, Case{L"</script>", L"\\x3c/script\\x3e"},
                          Case{std::wstring(L"a\0b", 3), L"a\\x00b"}, Case{L"沪A-1002", L"沪A-1002"}})
        EXPECT_EQ(kvweb::JsEscape(c.in), c.out);
    EXPECT_EQ(kvweb::JsQuote(L"x'"), L"'x\\''");
    for (const wchar_t* ok : {L"121.4737", L"-31.5", L"+5", L"0", L"12."}) EXPECT_TRUE(kvweb::IsJsNumber(ok)) << ok;
    // The whole text has to be a plain decimal: "1);alert(1" starts with a digit and is still
    // refused, as are exponents, hexadecimal and leading blanks.
    for (const wchar_t* bad : {L"", L"-", L".", L"1.2.3", L"1e5", L"1);alert(1", L"0x10", L" 1", L"NaN"})
        EXPECT_FALSE(kvweb::IsJsNumber(bad)) << bad;
}

TEST(JsText, Base64OfEveryTailLength) {
    // The lengths 1, 2 and 3 give two, one and no padding signs. The last case has bytes above 127
    // and a zero byte, hence the explicit length: ff fe 00 splits into the six-bit values 63, 63,
    // 56, 0, which are "//4A".
    const struct {
        std::string in;
        const wchar_t* out;
    } cases[] = {{"", L""},          {"f", L"Zg=="},         {"fo", L"Zm8="},
                 {"foo", L"Zm9v"},   {"foob", L"Zm9vYg=="},  {std::string("\xff\xfe\x00", 3), L"//4A"}};
    for (const auto& c : cases) EXPECT_EQ(kvweb::Base64Text(c.in), c.out) << c.in;
}

TEST(Requesters, OnlyLiveIdentitiesOfTheirKindAreFound) {
    kvweb::Requesters r;
    // Only the addresses matter; the registry hands the pointers back and nothing reads the ints.
    int list = 0, page = 0;
    auto a = r.Add(1, &list);
    auto b = r.Add(2, &page);
    EXPECT_NE(a, 0u);
    EXPECT_EQ(r.Find(a, 1), &list);
    // The identity is live but was added under kind 1, so asking for kind 2 must not give out a
    // pointer of the wrong type.
    EXPECT_EQ(r.Find(a, 2), nullptr);
    r.Remove(a);
    EXPECT_EQ(r.Find(a, 1), nullptr);
    // The same kind and pointer get a new identity after the removal, so a late answer that
    // carries the old one finds nobody.
    EXPECT_EQ(r.Add(1, &list) == a, false);
    EXPECT_EQ(kvweb::Requesters::Parse(std::to_wstring(b)), b);
    // Zero is the answer for unusable text and is never given out by Add above. The sixteen-digit
    // text consists of digits only and still fails, so the length is limited too.
    for (const wchar_t* bad : {L"", L"-1", L"12a", L"1234567890123456", L"0x1"})
        EXPECT_EQ(kvweb::Requesters::Parse(bad), 0u) << bad;
}

}  // namespace

namespace {

TEST_F(WkeControl, PreviewMapDialogsBrowserCoversItsClientArea) {
    kvweb::CPreviewMapDlg dialog(&host);
    ASSERT_TRUE(dialog.Create(host.GetHWND(), RECT{0, 0, 316, 180}));
    // The host window's own map made the first view, so the dialog's is the second.
    ASSERT_EQ(fakes.views.size(), 2u);
    EXPECT_EQ(dialog.Browser(), fakes.views[1]);
    win::MoveWindow(dialog.GetHWND(), 0, 0, 400, 300, TRUE);
    dui::test::PumpPending();
    EXPECT_EQ(fakes.views[1]->width, 400);
    EXPECT_EQ(fakes.views[1]->height, 300);
    EXPECT_TRUE(fakes.views[1]->loads.empty());  // no page is ever loaded
}

}  // namespace
