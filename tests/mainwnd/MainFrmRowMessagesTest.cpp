// The main window's row messages: each posted as (0, element) reaches the
// list it names, which owns the element from then on; an element no list
// takes (a stale history row) is freed, never leaked.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>

#include "MainFrmFixture.h"
#include "dui/test/DuiTest.h"
#include "mainwnd/MainFrmDlg.h"
#include "mainwnd/MainFrmMessageIds.h"
#include "mainwnd/preview/KvPreview.h"
#include "mainwnd/preview/PreviewAlarm.h"
#include "search/KvHistory.h"
#include "search/KvSearch.h"
#include "win/Window.h"

namespace {

// A list element that counts its end.
class ProbeRow : public dui::CListTextElementUI {
public:
    // The counter must outlive the element: the destructor writes through this pointer whenever
    // the owning list deletes the row, which may be long after the test body has returned.
    explicit ProbeRow(int* ended) : ended_(ended) {}
    ~ProbeRow() override { ++*ended_; }

private:
    int* ended_;
};

}  // namespace

// Each round posts a fresh ProbeRow, pumps the queue and then looks for two signs: the row's end
// counter, and whether the expected list can find the pointer. Together they tell a row that was
// taken from one that was freed or dropped.
TEST_F(MainFrmTest, EveryRowMessageHandsItsPostedElementToItsList) {
    LoginAndShow();
    CKvPreview* preview = main->GetPreview();
    CKvHistory* history = main->GetHistory();
    CSearchDlg* search = main->GetSearch()->GetSearchDlg();
    ASSERT_TRUE(preview && history && search);
    // The panel is looked up again on each call, so a panel that does not exist answers false
    // instead of being dereferenced.
    auto panelHolds = [preview](int panel) {
        return [preview, panel](dui::CControlUI* e) {
            dui::CListUI* list = preview->GetPanel(panel) ? preview->GetPanel(panel)->GetList() : nullptr;
            return list && list->GetItemIndex(e) >= 0;
        };
    };
    auto pageList = [&](const wchar_t* name) {
        return static_cast<dui::CListUI*>(main->m_PaintManager.FindControl(name)->GetInterface(L"List"));
    };
    // The name is captured by value because the parameter ends when listHolds returns, while the
    // returned function is called later from the table. pageList can go by reference, as it lives
    // as long as the test body.
    auto listHolds = [&](const wchar_t* name) {
        return [&, name](dui::CControlUI* e) { return pageList(name)->GetItemIndex(e) >= 0; };
    };
    // Taken before any row is posted, so that the final checks measure growth and do not depend on
    // what the lists held after the login.
    const int alarmRows = pageList(L"Search_Alarm_List")->GetCount();
    const int gpsRows = pageList(L"Search_GPS_List")->GetCount();
    struct Case {
        UINT message;
        const char* name;
        std::function<bool(dui::CControlUI*)> holds;  // none: no list in this build
    } cases[] = {
        {WM_ALARM_GPS_ROW, "WM_ALARM_GPS_ROW", panelHolds(CKvPreview::kGps)},
        {WM_ALARM_OTHER_ROW, "WM_ALARM_OTHER_ROW", panelHolds(CKvPreview::kOther)},
        {WM_ALARM_EXIGENCE_ROW, "WM_ALARM_EXIGENCE_ROW", panelHolds(CKvPreview::kExigence)},
        {WM_ALARM_TRACK_ROW, "WM_ALARM_TRACK_ROW", panelHolds(CKvPreview::kTrack)},
        {WM_ALARM_OVERSPEED_ROW, "WM_ALARM_OVERSPEED_ROW", panelHolds(CKvPreview::kOverspeed)},
        {WM_ALARM_ONOFFLINE_ROW, "WM_ALARM_ONOFFLINE_ROW", panelHolds(CKvPreview::kOnOffLine)},
        {WM_ALARM_HDD_ROW, "WM_ALARM_HDD_ROW", panelHolds(CKvPreview::kHdd)},
        {WM_ALARM_TYRE_ROW, "WM_ALARM_TYRE_ROW", panelHolds(CKvPreview::kTyre)},
        // An element of no replayed row (a stale one) is freed.
        {WM_HISTORY_GPS_ROW, "WM_HISTORY_GPS_ROW", nullptr},
        {WM_SEARCH_ALARM_ROW, "WM_SEARCH_ALARM_ROW", listHolds(L"Search_Alarm_List")},
        {WM_SEARCH_ALARM_ROW2, "WM_SEARCH_ALARM_ROW2", listHolds(L"Search_Alarm_List")},
        {WM_SEARCH_GPS_ROW, "WM_SEARCH_GPS_ROW", listHolds(L"Search_GPS_List")},
        {WM_SEARCH_IO_ROW, "WM_SEARCH_IO_ROW", listHolds(L"Search_IO_List")},
        {WM_SEARCH_LOG_ROW, "WM_SEARCH_LOG_ROW", listHolds(L"Search_Log_List")},
        {WM_MILEAGE_ROW, "WM_MILEAGE_ROW", listHolds(L"StatisticsMileage_List")},
    };
    // The lists keep their elements beyond this test's body.
    static int endedCount[std::size(cases)];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The index comes from pointer arithmetic, so the loop has to run by reference; a copy of
        // the case would not lie within the array.
        int& ended = endedCount[&c - cases];
        auto* element = new ProbeRow(&ended);
        ASSERT_TRUE(win::PostMessage(main->GetHWND(), c.message, 0, reinterpret_cast<LPARAM>(element)));
        dui::test::PumpPending();
        if (c.holds) {
            // A count of 0 means the handler did not delete the row, so the list can then be asked
            // for it.
            EXPECT_EQ(ended, 0);
            EXPECT_TRUE(c.holds(element)) << "the element did not reach its list";
        } else {
            EXPECT_EQ(ended, 1) << "a row without a list must be freed";
        }
        // A row message without an element changes nothing.
        ASSERT_TRUE(win::PostMessage(main->GetHWND(), c.message, 0, 0));
        dui::test::PumpPending();
    }
    // Two of the messages name the alarm list and one names the GPS list, hence 2 and 1. The
    // messages posted without an element would show up here as extra rows.
    EXPECT_EQ(pageList(L"Search_Alarm_List")->GetCount(), alarmRows + 2);
    EXPECT_EQ(pageList(L"Search_GPS_List")->GetCount(), gpsRows + 1);
    // The one probe meant for the history was freed, so this list has gained no row.
    EXPECT_EQ(history->GetGpsList()->GetCount(), 0u);
}
