// The live-preview page built headless from its skin in a test window, with
// the real device control host against the simulated platform: its controls
// and texts, the tab headers, the layout switches, the online/offline rows,
// the login and the lists after it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DeviceSim.h"
#include "tests/support/SimFleet.h"
#include "control/AxControl.h"
#include "control/ControlEvents.h"
#include "control/Dravlink.h"
#include "dravlink/Control.h"
#include "dui/test/DuiTest.h"
#include "mainwnd/MainFrmDlg.h"
#include "preview/KvPreview.h"
#include "preview/PreviewAlarm.h"
#include "shell/DeviceRecords.h"
#include "shell/SystemDep.h"
#include "web/PreviewMapDlg.h"
#include "web/WkeWebkit.h"
#include "win/CodePage.h"
#include "win/Path.h"
#include "win/Window.h"
#include "wke/FakeWebView.h"

namespace {

// Stands in for the main window: hosts the page's root, forwards its
// notifications and keeps the server states the control host sends it.
class HostWindow : public dui::WindowImplBase {
public:
    // Null until Init() sets it, and null again from the start of TearDown(). Notify and
    // HandleCustomMessage both check it, so messages pumped between two tests reach no page.
    CKvPreview* page = nullptr;
    // Set by the window-init notification. SetUpTestSuite pumps until it is true, so no page is
    // built in a window that has not finished its own setup.
    bool windowInit = false;
    std::vector<std::wstring> states;

    // The window-init notification stops here; every other one goes on to the page once a test has
    // called Init().
    void Notify(dui::TNotifyUI& msg) override {
        if (msg.sType == DUI_MSGTYPE_WINDOWINIT) windowInit = true;
        else if (page) page->Notify(msg);
    }

protected:
    dui::CDuiString GetSkinFolder() override { return L""; }
    // The skin is given as inline XML. ChildDialog is the layout Container() finds and each test
    // hangs its page into. MainfrmTree stands in for the device tree, without which the page
    // ignores notifications.
    dui::CDuiString GetSkinFile() override {
        return L"<Window size=\"1200,800\"><VerticalLayout name=\"ChildDialog\">"
               L"<Control name=\"MainfrmTree\" height=\"1\"/></VerticalLayout></Window>";
    }
    LPCTSTR GetWindowClassName() const override { return L"PreviewTestMain"; }
    LRESULT HandleCustomMessage(UINT msg, WPARAM w, LPARAM l, BOOL& handled) override {
        // The panels' rows come back as the main window hands them on.
        if (page && page->InsertPostedElement(msg, reinterpret_cast<dui::CControlUI*>(l))) {
            // The page has taken the element over from the posted message, so the message must not
            // be looked at as a server state too.
            handled = TRUE;
            return 0;
        }
        // Only a server state counts as handled here. Its WPARAM points to wide text, which is
        // copied into the vector so that tests can read it after the message is gone.
        handled = msg == WM_SERVER_STATE;
        if (handled) states.emplace_back(reinterpret_cast<const wchar_t*>(w));
        return 0;
    }
};

// One host window serves the whole suite and each test gets a page of its own. SetUp builds the
// page and hangs it into the window but does not initialise it; tests call Init() themselves, with
// or without a main window, so they can also check the state before it.
class KvPreviewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dravlink::SetReconnectInterval(50);
        win::SetScreen({0, 0, 1280, 800}, {0, 0, 1280, 760});
        win::SetProgramFolder(win::Utf8ToWide(NORVANE_SOURCE_DIR "/resources/"));
        // Language 2 gives the English texts that the tests compare with literals such as "Start
        // recording". TearDownTestSuite goes back to 0.
        SetLangIndex(2);
        dui::CPaintManagerUI::SetResourcePath(win::Utf8ToWide(NORVANE_SOURCE_DIR "/resources/skin/").c_str());
        dui::CPaintManagerUI::SetResourceZip(L"");
        // One host window for the process: the server-state relay keeps the
        // parent it found first.
        fakes = new wke::FakeViews;
        host = new HostWindow;
        ASSERT_TRUE(host->Create(nullptr, L"main", UI_WNDSTYLE_FRAME, 0, 0, 0, 1200, 800));
        ASSERT_TRUE(dui::test::PumpUntil([] { return host->windowInit; }));
    }
    static void TearDownTestSuite() {
        // The window goes first and its remaining messages are pumped while the fake web views
        // still exist; only then are these deleted.
        win::DestroyWindow(*host);
        dui::test::PumpPending();
        delete fakes;
        win::SetProgramFolder(L"");
        SetLangIndex(0);
    }

    void SetUp() override {
        // The page shares the host's paint manager, which is why C() and pm() find the page's
        // controls by name.
        page = std::make_unique<CKvPreview>(L"Preview.xml", static_cast<HWND>(*host), &host->m_PaintManager);
        ASSERT_TRUE(page->BuildPage());
        // From here the container owns the page's control tree; TearDown has it freed through
        // Remove.
        Container()->Add(page->GetRoot());
        dui::test::PumpPending();
    }
    void TearDown() override {
        // Cleared first, so that notifications raised while the page is being taken apart are not
        // forwarded to it.
        host->page = nullptr;
        // The global may still point at this test's main window object, which dies with the
        // fixture; the next test must not find it there.
        if (pMainFrmDlg == main.get()) pMainFrmDlg = nullptr;
        // The logout comes while the control and the simulator both still exist. A test that never
        // logged in passes through here as well.
        if (page->GetControl()) page->GetControl()->LogoutServer();
        // The root is asked of the page, so this has to come before the reset below.
        Container()->Remove(page->GetRoot());  // frees the page's controls
        page.reset();
        sim.Stop();
        dui::test::PumpPending();
    }

    // Init as the main window does, with `main` as the main window.
    void Init(CMainFrmDlg* main = nullptr) {
        // The host learns of the page only after Init has returned, so notifications sent while
        // Init runs are not forwarded to a half-prepared page.
        page->Init(main);
        host->page = page.get();
        dui::test::PumpPending();
    }
    // Looks the layout up by name at each call and asserts nothing; it relies on the skin in
    // HostWindow::GetSkinFile having a ChildDialog container.
    dui::CContainerUI* Container() {
        return static_cast<dui::CContainerUI*>(pm().FindControl(L"ChildDialog")->GetInterface(L"Container"));
    }
    dui::CPaintManagerUI& pm() { return host->m_PaintManager; }
    dui::CControlUI* C(const wchar_t* name) { return pm().FindControl(name); }
    // A name that finds no control counts as not visible.
    bool Visible(const wchar_t* name) { return C(name) && C(name)->IsVisible(); }
    // The name must exist and belong to a label or a class derived from it, since the cast is
    // unchecked.
    DWORD TextColour(const wchar_t* name) { return static_cast<dui::CLabelUI*>(C(name))->GetTextColor(); }
    // Calls the page directly, past HostWindow::Notify. This allows notifications without a
    // sender, such as the pane-count ones, and clicks that name a button on a tab not shown at the
    // moment.
    void SendNotify(const wchar_t* type, const wchar_t* sender = nullptr) {
        dui::TNotifyUI msg;
        msg.sType = type;
        msg.pSender = sender ? C(sender) : nullptr;
        page->Notify(msg);
    }
    // A main window object without its window: its frame parts are missing,
    // its settings are there.
    CMainFrmDlg* Main() {
        // Made on first use and then kept, so every call within a test returns the same pointer
        // and tests can compare against it.
        if (!main) main = std::make_unique<CMainFrmDlg>(nullptr);
        return main.get();
    }

    static inline HostWindow* host = nullptr;
    static inline wke::FakeViews* fakes = nullptr;
    // Reset in TearDown, before the fixture's members are destroyed. The main window object below
    // therefore outlives the page that was initialised with it.
    std::unique_ptr<CKvPreview> page;
    // Started only by the login test; the others leave it idle, and TearDown stops it either way.
    sim::device::DeviceSim sim;
    std::unique_ptr<CMainFrmDlg> main;
};

TEST_F(KvPreviewTest, PageHostsTheControlTheLiveMapAndEightAlarmPanels) {
    ASSERT_NE(page->GetControl(), nullptr);
    // Building the page also makes its control the process-wide current one; the end of this test
    // checks the reverse.
    EXPECT_EQ(GetCurrentControl(), page->GetControl());
    ASSERT_NE(page->GetControlHost(), nullptr);
    auto* child = static_cast<dui::CWndUI*>(C(L"Preview_Child")->GetInterface(L"Wnd"));
    ASSERT_NE(child, nullptr);
    // The skin's child control does not own a device window of its own: it wraps the window of the
    // page's control host.
    EXPECT_EQ(child->GetHWND(), page->GetControlHost()->GetSafeHwnd());
    ASSERT_NE(C(L"previewmap"), nullptr);
    EXPECT_NE(C(L"previewmap")->GetInterface(L"WbkWebkit"), nullptr);

    // Ordered by panel index, so entry i is the list of panel i and of tab i. Entry 5, for
    // example, is the on/off-line list.
    const wchar_t* lists[] = {L"Preview_Alarm_List",          L"Preview_ExigenceAlarm_List",
                              L"Preview_TyreAlarm_List",      L"Preview_OverspeedAlarm_List",
                              L"Preview_AlarmTrack_List",     L"Preview_OtherAlarm_OnOffLine",
                              L"Preview_OtherAlarm_List",     L"Preview_HddAlarm_List"};
    dui::CTabLayoutUI* tabs = page->GetTabLayout();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->GetCount(), 8);
    EXPECT_EQ(tabs->GetCurSel(), 0);
    // Everything checked above already holds after BuildPage; the panels are checked on an
    // initialised page.
    Init(Main());
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(tabs->GetItemAt(i), page->GetPanel(i)->GetRoot());
        EXPECT_EQ(static_cast<dui::CControlUI*>(page->GetPanel(i)->GetList()), C(lists[i])) << i;
        // The panel itself supplies the list's texts, so the list elements ask it for what they
        // show.
        EXPECT_EQ(page->GetPanel(i)->GetList()->GetTextCallback(), page->GetPanel(i)) << i;
    }

    // The page goes before its control: the current control goes with it.
    TearDown();
    EXPECT_EQ(GetCurrentControl(), nullptr);
    // The test framework runs TearDown once more after the body, and that dereferences the page,
    // so a fresh one has to be in place.
    SetUp();
}

TEST_F(KvPreviewTest, FactoryMakesHostsOnlyForAPage) {
    // With no page, the names bound to one give null, and so does Label, which this factory does
    // not make. A plain web view needs no page and is still created.
    CKvPreviewDialogBuilderCallbackEx orphan(nullptr, *host);
    EXPECT_EQ(orphan.CreateControl(L"PreviewChild"), nullptr);
    EXPECT_EQ(orphan.CreateControl(L"previewmap"), nullptr);
    EXPECT_EQ(orphan.CreateControl(L"Label"), nullptr);
    // The control joins no container, so the test has to own and free it.
    std::unique_ptr<dui::CControlUI> web(orphan.CreateControl(L"WKEWEBKIT"));
    ASSERT_NE(web, nullptr);
    EXPECT_NE(web->GetInterface(L"WbkWebkit"), nullptr);

    // A second host for the same page would take the first one's place; the
    // map dialog, which the live page's skin does not use, is made once.
    CKvPreviewDialogBuilderCallbackEx again(page.get(), *host);
    // BuildPage has already made the control host for this page, hence null even through a new
    // callback object.
    EXPECT_EQ(again.CreateControl(L"PreviewChild"), nullptr);
    std::unique_ptr<dui::CControlUI> dialog(again.CreateControl(L"previewmap"));
    ASSERT_NE(dialog, nullptr);
    // The control wraps the window of the page's map dialog. That dialog exists from this first
    // request on, so the next one gives null.
    EXPECT_EQ(static_cast<dui::CWndUI*>(dialog->GetInterface(L"Wnd"))->GetHWND(), page->GetMapDlg()->GetHWND());
    EXPECT_EQ(again.CreateControl(L"previewmap"), nullptr);

    // A page whose skin cannot be loaded stays usable as an object: it has no control, and its
    // login and GPS calls answer 0 and an empty text instead of reaching for one.
    CKvPreview bad(L"NoSuchSkin.xml", *host, &pm());
    EXPECT_FALSE(bad.BuildPage());
    EXPECT_EQ(bad.GetControl(), nullptr);
    EXPECT_EQ(bad.LoginServer(L"127.0.0.1", 1, L"u", L"p", FALSE), 0);
    EXPECT_EQ(bad.RequestGps(L"10001"), L"");
}

TEST_F(KvPreviewTest, InitSetsTextsTooltipsAndHidesTheOptionalTabs) {
    Init(Main());
    EXPECT_EQ(page->GetMainWindow(), Main());
    EXPECT_EQ(pMainFrmDlg, Main());
    // Compared twice: with the language table, which ties the tooltip to its text id, and with the
    // English literal, which ties it to the selected language.
    EXPECT_EQ(C(L"Preview_btRecord")->GetToolTip(), GetLangText(L"PreView_BtOpenRecord"));
    EXPECT_EQ(C(L"Preview_btRecord")->GetToolTip(), L"Start recording");
    EXPECT_EQ(C(L"Preview_BtAlarmTrackClear")->GetToolTip(), L"Clear information");
    EXPECT_EQ(C(L"Preview_btloopview")->GetToolTip(), L"Loop view");
    EXPECT_EQ(C(L"Preview_BtAlarmGPS")->GetText(), L"GPS information");
    EXPECT_EQ(C(L"Preview_BtAlarmOther")->GetText(), L"Other alarms");
    // These start hidden. The first four belong to the optional tabs, which other tests show again
    // through SetControlVisible.
    for (const wchar_t* hidden : {L"Preview_HorizontalLayout10", L"Preview_HorizontalLayout12",
                                  L"Preview_HorizontalLayout13", L"Preview_HorizontalLayout14", L"Preview_Vertical1"})
        EXPECT_FALSE(Visible(hidden)) << hidden;
    EXPECT_TRUE(Visible(L"Preview_HLayout9"));
    EXPECT_STREQ(C(L"Preview_HLayout9")->GetBkImage(), L"mainfrm_tabbar_pushed.png");
    EXPECT_TRUE(Visible(L"Preview_HorizontalLayout16"));
    EXPECT_EQ(page->GetLocalSettings().RemoteSnap, 5);
    // Saved settings reach the page's copy.
    Main()->NativeConfig().RemoteSnap = 9;
    Main()->NativeConfig().VideoSlowTime = 4;
    // The page works on its own copy of the settings; this call brings the main window's values
    // over, as the two checks below show.
    page->ApplyNativeConfig();
    EXPECT_EQ(page->GetLocalSettings().RemoteSnap, 9);
    EXPECT_EQ(page->GetLocalSettings().VideoSlowTime, 4);
    pMainFrmDlg = nullptr;
}

TEST_F(KvPreviewTest, TabButtonsSelectTheirPageAndHeaderAndGetTheirColourBack) {
    Init();
    // Page index and header index are numbered differently: the tyre button selects page 2 but
    // header 6. keptColour tells whether selecting the tab puts the button's earlier text colour
    // back.
    struct Row {
        const wchar_t* button;
        int page, header;
        bool keptColour;
    };
    // GPS stands last because page 0 is current at the start; after another tab it is a real
    // change of selection.
    const Row rows[] = {
        {L"Preview_BtAlarmExigence", 1, 1, true}, {L"Preview_BtAlarmTyre", 2, 6, true},
        {L"Preview_BtAlarmOverspeed", 3, 2, true}, {L"Preview_BtAlarmTrack", 4, 3, false},
        {L"Preview_BtAlarmOnOffLine", 5, 4, true}, {L"Preview_BtAlarmOther", 6, 7, true},
        {L"Preview_BtAlarmHdd", 7, 5, true},       {L"Preview_BtAlarmGPS", 0, 0, false},
    };
    // Indexed by header number. The first name is the tab's background, which switches image; the
    // second is the row shown only while that tab is selected.
    const wchar_t* headers[8][2] = {
        {L"Preview_HLayout9", L"Preview_HorizontalLayout16"},  {L"Preview_HorizontalLayout8", L"Preview_HorizontalLayout17"},
        {L"Preview_HorizontalLayout10", L"Preview_HorizontalLayout18"}, {L"Preview_HorizontalLayout7", L"Preview_HorizontalLayout19"},
        {L"Preview_HorizontalLayout12", L"Preview_HorizontalLayout20"}, {L"Preview_HorizontalLayout13", L"Preview_HorizontalLayout21"},
        {L"Preview_HorizontalLayout14", L"Preview_HorizontalLayout22"}, {L"Preview_HorizontalLayout11", L"Preview_HorizontalLayout23"},
    };
    // The alarm-tab popup shows the optional tabs.
    for (const wchar_t* h : {L"Preview_HorizontalLayout10", L"Preview_HorizontalLayout12",
                             L"Preview_HorizontalLayout13", L"Preview_HorizontalLayout14"})
        page->SetControlVisible(true, h);
    dui::test::PumpPending();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.button);
        const DWORD skinColour = TextColour(r.button);
        // Red is the mark a tab gets when a row arrives unseen. Selecting the tab must replace it
        // with the colour read above, except for the track and GPS tabs, which stay red.
        static_cast<dui::CLabelUI*>(C(r.button))->SetTextColor(0xFF0000);
        ASSERT_TRUE(dui::test::Select(pm(), r.button));
        EXPECT_EQ(page->GetTabLayout()->GetCurSel(), r.page);
        // All eight headers are checked, so a tab left pushed from the previous selection would
        // show.
        for (int h = 0; h < 8; ++h) {
            EXPECT_STREQ(C(headers[h][0])->GetBkImage(),
                         h == r.header ? L"mainfrm_tabbar_pushed.png" : L"mainfrm_tabbar_normal.png");
            EXPECT_EQ(C(headers[h][1])->IsVisible(), h == r.header) << h;
        }
        EXPECT_EQ(TextColour(r.button), r.keptColour ? skinColour : 0xFF0000u);
    }
    // An index outside 0..7 changes nothing.
    page->SelectTabHeader(8);
    page->SelectTabHeader(-1);
    // The loop ended on the GPS tab, header 0, so that is the one that must still look pushed.
    EXPECT_STREQ(C(L"Preview_HLayout9")->GetBkImage(), L"mainfrm_tabbar_pushed.png");
}

TEST_F(KvPreviewTest, FullScreenHidesSevenAreasAndEscBringsSixBack) {
    // The first area is hidden by Init already, so leaving full screen must not show it; the other
    // six come back.
    const wchar_t* areas[] = {L"Preview_Vertical1",        L"Preview_Vertical2",
                              L"Preview_HorizontalLayoutUIInfo", L"Preview_VerticalLayoutBt",
                              L"Preview_HorizontalLayoutAX", L"Preview_Vertical3", L"Preview_Vertical4"};
    Init();
    page->SetFullScreen(true);  // no main window yet: nothing
    EXPECT_FALSE(page->IsFullScreen());
    EXPECT_TRUE(Visible(L"Preview_Vertical4"));

    // Supplies the main window without a second Init, which is enough for full screen to work.
    page->AttachMainWindow(Main());
    page->SetFullScreen(false);  // not in full screen: nothing
    EXPECT_TRUE(Visible(L"Preview_Vertical2"));
    ASSERT_TRUE(dui::test::Click(pm(), L"Preview_btFullScreen"));
    EXPECT_TRUE(page->IsFullScreen());
    for (const wchar_t* a : areas) EXPECT_FALSE(Visible(a)) << a;
    EXPECT_TRUE(Visible(L"Preview_VerticalLayoutPreview"));
    // Entering twice does not nest: one SetFullScreen(false) afterwards still brings the areas
    // back.
    page->SetFullScreen(true);
    for (const wchar_t* a : areas) EXPECT_FALSE(Visible(a)) << a;
    page->SetFullScreen(false);
    EXPECT_FALSE(page->IsFullScreen());
    EXPECT_FALSE(Visible(L"Preview_Vertical1"));
    for (size_t i = 1; i < std::size(areas); ++i) EXPECT_TRUE(Visible(areas[i])) << areas[i];
    pMainFrmDlg = nullptr;
}

TEST_F(KvPreviewTest, ArrowButtonsSwitchBetweenThreeLayouts) {
    Init();
    // The pair holds the visibility of the video side first and of the map area second.
    auto layout = [&] { return std::make_pair(Visible(L"Preview_VerticalLayoutPreview"), Visible(L"Preview_HorizontalLayoutAX")); };
    const auto normal = std::make_pair(true, true), videoOnly = std::make_pair(true, false),
               mapOnly = std::make_pair(false, true);

    // Each arrow moves one step: left from normal hides the video, right brings it back, right
    // again hides the map, and left returns to normal.
    ASSERT_TRUE(dui::test::Click(pm(), L"Preview_BtLeft"));
    EXPECT_EQ(layout(), mapOnly);
    EXPECT_FALSE(Visible(L"Preview_HorizontalLayoutUIInfo"));
    page->OnBtLeft();  // the side panel is hidden: nothing
    EXPECT_EQ(layout(), mapOnly);
    ASSERT_TRUE(dui::test::Click(pm(), L"Preview_BtRight"));
    EXPECT_EQ(layout(), normal);
    EXPECT_TRUE(Visible(L"Preview_HorizontalLayoutUIInfo"));

    ASSERT_TRUE(dui::test::Click(pm(), L"Preview_BtRight"));
    EXPECT_EQ(layout(), videoOnly);
    page->OnBtRight();  // the map area is hidden: nothing
    EXPECT_EQ(layout(), videoOnly);
    ASSERT_TRUE(dui::test::Click(pm(), L"Preview_BtLeft"));
    EXPECT_EQ(layout(), normal);

    // Tried from all three layouts: normal stays as it is, and map-only and video-only both end in
    // normal.
    page->RestoreLayout();
    EXPECT_EQ(layout(), normal);
    page->OnBtLeft();
    page->RestoreLayout();
    EXPECT_EQ(layout(), normal);
    page->OnBtRight();
    page->RestoreLayout();
    EXPECT_EQ(layout(), normal);
}

TEST_F(KvPreviewTest, LowerPanelHidesAndBringsTheVideoSideBack) {
    Init();
    // Starts from the map-only layout, so the video side is hidden when the lower panel goes.
    page->OnBtLeft();
    page->HideLowerPanel(true);
    EXPECT_FALSE(Visible(L"Preview_Vertical4"));
    EXPECT_TRUE(Visible(L"Preview_VerticalLayoutPreview"));
    EXPECT_TRUE(Visible(L"Preview_HorizontalLayoutUIInfo"));
    page->HideLowerPanel(false);
    EXPECT_TRUE(Visible(L"Preview_Vertical4"));
}

TEST_F(KvPreviewTest, OnlineRowsGoToTheShownTabAndMarkItUnlessSelected) {
    Init(Main());
    auto* onOff = page->GetRowsPanel(CKvPreview::kOnOffLine);
    auto* other = page->GetRowsPanel(CKvPreview::kOther);
    // Read before any row arrives, because the first one turns the button red.
    const DWORD otherColour = TextColour(L"Preview_BtAlarmOther");

    // The OnOffLine tab is hidden after Init: the row lands in Other.
    page->AddOnOffLineRow(L"Bus-01", L"2026-12-17 06:00:00", L"Online");
    // A row is inserted by a posted message that comes back through
    // HostWindow::HandleCustomMessage, so the counts are right only after pumping.
    dui::test::PumpPending();
    EXPECT_EQ(other->GetRowCount(), 1);
    EXPECT_EQ(onOff->GetRowCount(), 0);
    EXPECT_EQ(TextColour(L"Preview_BtAlarmOther"), 0xFF0000u);
    ASSERT_TRUE(dui::test::Select(pm(), L"Preview_BtAlarmOther"));
    EXPECT_EQ(TextColour(L"Preview_BtAlarmOther"), otherColour);
    page->AddOnOffLineRow(L"Bus-02", L"2026-12-17 06:00:01", L"Offline");
    dui::test::PumpPending();
    EXPECT_EQ(other->GetRowCount(), 2);
    // The panel keeps its rows and the list keeps its elements; the two counts have to stay in
    // step.
    EXPECT_EQ(other->GetList()->GetCount(), 2);
    EXPECT_EQ(TextColour(L"Preview_BtAlarmOther"), otherColour);  // selected: not marked
    // The list asks the panel for its texts: the newest row shows first.
    auto* top = static_cast<dui::CListTextElementUI*>(other->GetList()->GetItemAt(0));
    EXPECT_STREQ(top->GetText(0), L"Bus-02");
    EXPECT_STREQ(top->GetText(2), L"Offline");
    EXPECT_STREQ(static_cast<dui::CListTextElementUI*>(other->GetList()->GetItemAt(1))->GetText(0), L"Bus-01");
    // A row has three texts, in columns 0 to 2; a column past them gives an empty text.
    EXPECT_STREQ(top->GetText(3), L"");

    // Showing the optional tab changes where the next row goes: Bus-03 lands in its own panel,
    // while the two earlier rows stay in Other.
    page->SetControlVisible(true, L"Preview_HorizontalLayout12");
    page->AddOnOffLineRow(L"Bus-03", L"2026-12-17 06:00:02", L"Online");
    dui::test::PumpPending();
    EXPECT_EQ(onOff->GetRowCount(), 1);
    EXPECT_EQ(TextColour(L"Preview_BtAlarmOnOffLine"), 0xFF0000u);

    // Clear acts on the shown panel only.
    SendNotify(DUI_MSGTYPE_CLICK, L"Preview_BtAlarmOnOffLineClear");
    // Other is the selected tab here, so the clear button of the on/off-line tab leaves its one
    // row in place.
    EXPECT_EQ(onOff->GetRowCount(), 1);
    ASSERT_TRUE(dui::test::Click(pm(), L"Preview_BtAlarmOtherClear"));
    EXPECT_EQ(other->GetRowCount(), 0);
    EXPECT_EQ(other->GetList()->GetCount(), 0);
}

TEST_F(KvPreviewTest, NotificationsNeedTheDeviceTree) {
    Init();
    dui::CControlUI* tree = C(L"MainfrmTree");
    // With this name gone the page finds no tree and drops the click; otherwise the left arrow
    // would have hidden the video side.
    tree->SetName(L"Renamed");
    dui::test::Click(pm(), L"Preview_BtLeft");
    EXPECT_TRUE(Visible(L"Preview_VerticalLayoutPreview"));
    // The host window is shared by the whole suite, so later tests need the name back.
    tree->SetName(L"MainfrmTree");
}

TEST_F(KvPreviewTest, LoginReachesTheSimulatorAndTheListsFollow) {
    ASSERT_TRUE(sim.Start(DefaultFleet()));
    Init();
    // These lists are global and outlast a test; old entries would spoil the size comparisons
    // below.
    GroupList.clear();
    DeviceList.clear();
    DeviceMap.clear();
    DeviceNameMap.clear();
    host->states.clear();

    EXPECT_EQ(page->LoginServer(L"127.0.0.1", sim.Port(), L"admin", L"admin123", FALSE), TRUE);
    // The result of the login arrives later as a server-state message, which the host stores, so
    // the test pumps until one is there.
    ASSERT_TRUE(dui::test::PumpUntil([&] { return !host->states.empty(); }, 8000));
    EXPECT_EQ(host->states[0], L"STATE:4 ERRCODE:0");

    CDravlink& c = *page->GetControl();
    page->PrepareControlAfterLogin();
    const dravlink::Control& control = c.GetControl();
    for (int i : {0, 1, 2, 3, 4, 5, 9, 10, 11, 15, 16}) EXPECT_EQ(control.UIText(i), L"") << i;
    EXPECT_EQ(c.GetFullScreenFlag(), 0);

    const long groups = c.GetGroupCount(), devices = c.GetDeviceCount();
    // The fleet is checked with lower bounds only; the global lists must then match the control's
    // own counts exactly.
    ASSERT_GE(groups, 5);
    ASSERT_GE(devices, 50);
    EXPECT_EQ(GroupList.size(), static_cast<size_t>(groups));
    EXPECT_EQ(DeviceList.size(), static_cast<size_t>(devices));
    EXPECT_EQ(DeviceMap.size(), DeviceNameMap.size());
    // Checked before the lookups below, because operator[] would silently add an empty record for
    // a missing id.
    ASSERT_EQ(DeviceMap.count(L"10001"), 1u);
    EXPECT_EQ(DeviceNameMap[L"10001"], std::wstring(DeviceMap[L"10001"].deviceName));
    EXPECT_GT(DeviceMap[L"10001"].maxChannels, 0);

    // The GPS worker's question, answered with the platform's last fix.
    EXPECT_EQ(page->RequestGps(L"10001").rfind(L"DEVICEID:10001 GPS:", 0), 0u);

    // A re-login reports nothing itself; the server state tells.
    host->states.clear();
    EXPECT_EQ(page->LoginServer(L"127.0.0.1", sim.Port(), L"admin", L"admin123", TRUE), 0);
    ASSERT_TRUE(dui::test::PumpUntil([&] { return !host->states.empty(); }, 8000));
    // The last state is compared, since others may arrive before the connection is up again.
    EXPECT_EQ(host->states.back(), L"STATE:4 ERRCODE:0");
}

TEST_F(KvPreviewTest, LayoutMenuSetsThePaneCount) {
    Init();
    // The pane count is part of the notification's type, so no sender is needed.
    SendNotify(L"Preview_Wndnum_36");
    EXPECT_EQ(page->GetControl()->GetWndNum(), 36);
    SendNotify(L"Preview_Wndnum_9");
    EXPECT_EQ(page->GetControl()->GetWndNum(), 9);
}

}  // namespace
