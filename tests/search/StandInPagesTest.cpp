// The pages the main window holds until their subsystems arrive: each builds
// its skin into a window and does the little the main window relies on.
#include <gtest/gtest.h>

#include <memory>

#include "devconfig/KvDvrUpdate.h"
#include "dui/test/DuiTest.h"
#include "playback/KvPlayBack.h"
#include "search/KvHistory.h"
#include "search/KvSearch.h"
#include "shell/SystemDep.h"
#include "win/Clock.h"
#include "win/CodePage.h"
#include "win/Path.h"
#include "win/Window.h"

namespace {

class PageWindow : public dui::WindowImplBase {
public:
    bool windowInit = false;
    std::vector<UINT_PTR> timers;
    void Notify(dui::TNotifyUI& msg) override {
        if (msg.sType == DUI_MSGTYPE_WINDOWINIT) windowInit = true;
    }

protected:
    dui::CDuiString GetSkinFolder() override { return L""; }
    dui::CDuiString GetSkinFile() override {
        return L"<Window size=\"800,600\"><VerticalLayout name=\"ChildDialog\"/></Window>";
    }
    LPCTSTR GetWindowClassName() const override { return L"StandInPages"; }
    LRESULT HandleCustomMessage(UINT msg, WPARAM w, LPARAM, BOOL& handled) override {
        handled = msg == WM_TIMER;
        if (handled) {
            win::KillTimer(*this, w);
            timers.push_back(w);
        }
        return 0;
    }
};

class StandInPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        win::SetClock(&clock);
        win::SetProgramFolder(win::Utf8ToWide(NORVANE_SOURCE_DIR "/resources/"));
        SetLangIndex(2);
        dui::CPaintManagerUI::SetResourcePath(win::Utf8ToWide(NORVANE_SOURCE_DIR "/resources/skin/").c_str());
        dui::CPaintManagerUI::SetResourceZip(L"");
        ASSERT_TRUE(window.Create(nullptr, L"pages", UI_WNDSTYLE_FRAME, 0, 0, 0, 800, 600));
        ASSERT_TRUE(dui::test::PumpUntil([&] { return window.windowInit; }));
    }
    void TearDown() override {
        win::DestroyWindow(window);
        dui::test::PumpPending();
        win::SetClock(nullptr);
        win::SetProgramFolder(L"");
        SetLangIndex(0);
    }
    // The page's root joins the window, which owns it from now on.
    void Add(dui::CControlUI* root) {
        ASSERT_NE(root, nullptr);
        static_cast<dui::CContainerUI*>(pm().FindControl(L"ChildDialog")->GetInterface(L"Container"))->Add(root);
        dui::test::PumpPending();
    }
    dui::CPaintManagerUI& pm() { return window.m_PaintManager; }
    std::wstring Text(const wchar_t* name) { return pm().FindControl(name)->GetText(); }

    win::ManualClock clock;
    PageWindow window;
};

TEST_F(StandInPagesTest, PlaybackTogglesItsSidePanel) {
    CKvPlayBack page(L"PlayBackFrm.xml", &pm(), window);
    Add(page.GetRoot());
    page.InitWindow();
    EXPECT_EQ(Text(L"PlayBack_StTitle"), L"Playback");
    EXPECT_TRUE(page.IsSidePanelVisible());
    page.ToggleSidePanel();
    EXPECT_FALSE(page.IsSidePanelVisible());
    EXPECT_FALSE(pm().FindControl(L"playback_VerticalLayout3")->IsVisible());
    page.ToggleSidePanel();
    EXPECT_TRUE(page.IsSidePanelVisible());
}

TEST_F(StandInPagesTest, HistoryBuildsItsListAndChartAndNeedsTheMainWindowForItsMap) {
    CKvHistory page(L"HistroyFrm.xml", window, &pm());
    Add(page.GetRoot());
    page.InitWindow(nullptr);
    EXPECT_EQ(Text(L"History_StTitle"), L"History track");
    // The map page follows the main window's settings: none, no map.
    page.LoadMapPage();
    EXPECT_FALSE(page.IsMapLoaded());
    dui::test::PumpUntil([] { return false; }, 100);
    EXPECT_TRUE(window.timers.empty());

    // The point list and the chart exist from the window's initialisation.
    ASSERT_NE(page.GetGpsList(), nullptr);
    page.GetGpsList()->SetPosText(L"nowhere", 0);  // no row: dropped
    EXPECT_EQ(page.GetGpsList()->GetCount(), 0u);
    ASSERT_NE(page.GetSpeedGraph(), nullptr);
    CSpeedGraphWnd::SetAxisTitlesMph(page.GetSpeedGraph());
    EXPECT_EQ(page.GetSpeedGraph()->GetChart()->GetDiagram()->axisY.title, L"Speed (mph)");
    CSpeedGraphWnd::SetAxisTitlesKmh(page.GetSpeedGraph());
    EXPECT_EQ(page.GetSpeedGraph()->GetChart()->GetDiagram()->axisY.title, L"Speed (km/h)");
    EXPECT_EQ(page.GetSpeedGraph()->GetChart()->GetDiagram()->axisX.title, L"Time (minutes)");
}

TEST_F(StandInPagesTest, SearchOwnerBuildsBothShellsWithTheirPages) {
    CKvSearch search;
    search.InsertAlarmRow(new dui::CListTextElementUI);  // no shell yet: freed
    ASSERT_TRUE(search.CreateSearchDlg(L"Search.xml", window, &pm(), nullptr));
    ASSERT_TRUE(search.CreateStatisticsDlg(L"Statistics.xml", window, &pm()));
    for (int tab = 0; tab < 5; ++tab) ASSERT_NE(search.GetSearchDlg()->GetPage(tab), nullptr);
    for (int tab = 0; tab < 3; ++tab) ASSERT_NE(search.GetStatisticsDlg()->GetPage(tab), nullptr);
    // Without an owner the shells stay as built: no texts, no pages in the tabs.
    search.GetSearchDlg()->SetTabTexts(nullptr);
    EXPECT_EQ(search.GetSearchDlg()->GetPage(0)->GetRoot()->GetParent(), nullptr);
    search.InsertAlarmRow(new dui::CListTextElementUI);  // the page has no list yet: freed

    CKvSearch broken;
    EXPECT_FALSE(broken.CreateSearchDlg(L"NoSuch.xml", window, &pm(), nullptr));
}

TEST_F(StandInPagesTest, UpdateOpenerWaits) {
    // The update window needs the main window as its parent.
    CKvDvrUpdate update;
    update.Show(nullptr, nullptr);
    EXPECT_EQ(update.GetDlg(), nullptr);
}

}  // namespace
