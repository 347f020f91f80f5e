// The zone alarm window in Norvane's main window against the simulated
// platform: opened from the fence page's "region_log", a boat found through
// the search box and chosen in the window's tree, its zone alarms looked up
// (operation "0" left out, a failed count told as a failure), and its zone
// track replayed on the map over an injected clock with pause, seek and
// stop, saved to a ".gps_dash_ship" file and loaded back.
#include "FencePageFixture.h"

#include <fstream>
#include <iterator>

#include "devconfig/ConfigSearchMenu.h"
#include "dui/SystemDialogs.h"
#include "dui/UITreeList.h"
#include "fences/DashshipHistroyFrmGPS.h"
#include "fences/RegionDashAlarmDlg.h"
#include "fences/RegionDashshipAlarm_log.h"
#include "fences/RegionDashshipAlarm_map.h"
#include "search/DashshipSpeedGraphWnd.h"
#include "shell/web/WkeWebkit.h"
#include "win/Clock.h"
#include "tests/support/TestTimes.h"
#include "win/CodePage.h"

namespace {

// The tree and search box know the boat by name, the service by id, so the tests need both and the
// two must belong together.
constexpr const wchar_t* kBoat = L"Ferry_02";
constexpr const char* kBoatId = "20002";

// Searches depth first and returns the first match, or null. The kind is compared as well, so a
// group that happens to carry the boat's name is not taken for it.
dui::TreeListNode* NodeNamed(dui::TreeListNode* node, const std::wstring& name) {
    if (!node) return nullptr;
    if (node->kind == dui::TREENODE_VEHICLE && std::wstring(node->text) == name) return node;
    for (dui::TreeListNode* child : node->children)
        if (dui::TreeListNode* found = NodeNamed(child, name)) return found;
    return nullptr;
}

using testsupport::SetPickerTime;

}  // namespace

class ZoneAlarmTest : public FencePageTest {
protected:
    void TearDown() override {
        // An answer scripted for a file dialog that never opened would otherwise be given to the
        // next test's dialog.
        dui::test::ClearDialogScript();
        FencePageTest::TearDown();
    }
    // Opens the window from the fence page, runs `act` in it, closes it.
    void InWindow(const std::function<void(RegionDashAlarmDlg*)>& act) {
        bool ran = false;
        // Must be set up before the click on "region_log": Done is checked right after that click,
        // with no pumping in between, so the callback has to run while the click is being handled.
        WhenWindow when([] { return FindOwnWindowOf<RegionDashAlarmDlg>(L"RegionManage"); }, [&](HWND h) {
            auto* dlg = WindowObject<RegionDashAlarmDlg>(h);
            ASSERT_NE(dlg, nullptr);
            act(dlg);
            ran = true;
            EXPECT_TRUE(dui::test::Click(dlg->m_PaintManager, L"regiondashship_closebtn"));
        });
        ASSERT_TRUE(dui::test::Click(pm(), L"region_log"));
        ASSERT_TRUE(when.Done());
        EXPECT_TRUE(ran);
    }
    // Finds the boat with the search box and clicks its row in the tree.
    static void ChooseBoat(RegionDashAlarmDlg* dlg, const std::wstring& name) {
        dui::CPaintManagerUI& wpm = dlg->m_PaintManager;
        ASSERT_TRUE(dui::test::Click(wpm, L"regiondashship_Edit_Search"));
        ASSERT_TRUE(dui::test::Type(wpm, name));
        ASSERT_TRUE(dui::test::Click(wpm, L"regiondashship_BtPicFind"));
        dui::CTreeListUI* tree = dlg->GetTree();
        dui::TreeListNode* node = NodeNamed(tree->GetRoot(), name);
        ASSERT_NE(node, nullptr);
        // Timer 203 selects the found row.
        ASSERT_TRUE(dui::test::PumpUntil([&] { return tree->GetCurSel() == tree->GetItemIndex(node->row); }));
        // Scrolling can move the row, so its rectangle is read only after the pending layout has
        // been pumped. The click then goes to half the row's height, 20 pixels in from its right
        // edge.
        tree->EnsureVisible(tree->GetItemIndex(node->row));
        dui::test::PumpPending();
        const RECT rc = node->row->GetPos();
        ASSERT_TRUE(dui::test::ClickAt(dlg->GetHWND(), POINT{rc.right - 20, (rc.top + rc.bottom) / 2}));
        std::wstring chosen, id;
        // Checks what the window itself regards as chosen, since that is what lookup and replay go
        // by.
        dlg->GetSelectedVehicle(chosen, id);
        ASSERT_EQ(chosen, name);
    }
    static dui::CControlUI* Control(RegionDashAlarmDlg* dlg, const wchar_t* name) {
        return dui::test::Find(dlg->m_PaintManager, name);
    }
    // The zone alarms the service holds for the boat on 2026-11-20 (local day).
    std::vector<region_dashship_data> ServerZoneAlarms(const std::string& start, const std::string& end) {
        const int count = server_.GetRegionShipDashDataCount(kBoatId, start.c_str(), end.c_str());
        std::vector<region_dashship_data> rows;
        if (count > 0) server_.GetRegionShipDashData(kBoatId, start.c_str(), end.c_str(), "1",
                                                     std::to_string(count).c_str(), rows);
        return rows;
    }
    // Turns a local time in November 2026 into the text form the query sends, so it can be
    // compared with a request parameter as it is.
    static std::string LocalSeconds(int d, int h, int mi, int s) {
        return ZoneQueryTime(testsupport::At(2026, 11, d, h, mi, s));
    }
    // Returns the page's view only if it is among the fake views the fixture records, and null
    // while the page has no map or the map no window yet.
    wke::FakeWebView* ZoneMap(RegionDashshipAlarm_map* page) {
        kvweb::CWkeWebkitUI* map = page->GetMap();
        if (!map || !map->GetWindow()) return nullptr;
        for (wke::FakeWebView* v : views_->views)
            if (v == map->GetWindow()->View()) return v;
        return nullptr;
    }
    // Counts the scripts that begin with the prefix, so "AddHistoryPath_dashship(" matches
    // whatever its arguments. The view's list is not reset between replays: a second replay adds
    // to the first one's count. No view counts as 0.
    size_t CountScripts(RegionDashshipAlarm_map* page, const std::wstring& prefix) {
        size_t n = 0;
        if (wke::FakeWebView* v = ZoneMap(page))
            for (const std::wstring& s : v->scripts) n += s.rfind(prefix, 0) == 0;
        return n;
    }
    // Advances the replay's clock until `done` holds.
    bool Replay(const std::function<bool()>& done) {
        return dui::test::PumpUntil(
            [&] {
                if (done()) return true;
                if (clock_.Sleepers() > 0) clock_.Advance(20);
                return false;
            },
            60000);
    }

    // Handed to the replay by address. The tests set it before playback starts and take it back
    // with SetClock(nullptr) at the end of `act`, before the window is closed.
    win::ManualClock clock_;
};

TEST_F(ZoneAlarmTest, LookupListsTheBoatsZoneAlarmsLeavingOutOperationZero) {
    InWindow([&](RegionDashAlarmDlg* dlg) {
        RegionDashshipAlarm_log* log = dlg->GetLogPage();
        ASSERT_NE(log, nullptr);
        // Typing opens the popup with the matches.
        ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"regiondashship_Edit_Search"));
        ASSERT_TRUE(dui::test::Type(dlg->m_PaintManager, L"Ferry"));
        ASSERT_NE(dlg->GetSearchMenu()->GetResultList(), nullptr);
        EXPECT_GE(dlg->GetSearchMenu()->GetMatchCount(), 2);
        // Lookup without a chosen vehicle does nothing.
        ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"regiondashship_Lookup"));
        EXPECT_FALSE(log->IsQueryPending());

        // ChooseBoat types into whatever the box holds; without this the search would be for
        // "FerryFerry_02".
        dui::test::Find(dlg->m_PaintManager, L"regiondashship_Edit_Search")->SetText(L"");
        ChooseBoat(dlg, kBoat);
        EXPECT_EQ(Control(dlg, L"regiondashship_text_showCarNo")->GetText(), kBoat);
        SetPickerTime(Control(dlg, L"regiondashship_dpt_startTime"), 2026, 11, 20, 0, 0, 0);
        // The span is 47:59:59, just inside the 48 hours that the replay page accepts.
        SetPickerTime(Control(dlg, L"regiondashship_dpt_endTime"), 2026, 11, 21, 23, 59, 59);
        // Drops earlier requests, so the parameter checks further down look only at what was sent
        // from this lookup on.
        data_->ClearSeen();
        ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"regiondashship_Lookup"));
        ASSERT_TRUE(dui::test::PumpUntil([&] { return !log->IsQueryPending(); }, 30000));

        std::vector<region_dashship_data> server =
            ServerZoneAlarms(LocalSeconds(20, 0, 0, 0), LocalSeconds(21, 23, 59, 59));
        std::vector<region_dashship_data> kept;
        // Guards the test itself: if the simulated boat raised no alarm with operation "0",
        // leaving them out would pass without being exercised.
        bool sawZero = false;
        for (const region_dashship_data& r : server) {
            if (r.opt == "0") sawZero = true;
            else kept.push_back(r);
        }
        ASSERT_FALSE(kept.empty());
        EXPECT_TRUE(sawZero) << "the simulated boat raises no alarm with operation 0";
        const std::vector<ZoneAlarmRow> rows = log->RowsCopy();
        ASSERT_EQ(rows.size(), kept.size());
        // Compares by index, so the window must keep the service's order as well as its rows, with
        // only the "0" entries taken out.
        for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(rows[i].text, MakeZoneAlarmRow(kept[i]).text);
        // The query sent the boat's id and the picked local times as UTC seconds.
        for (const sim::SeenRequest& r : data_->Seen()) {
            for (const auto& [k, v] : r.params) {
                if (k == "v_BusNo") {
                    EXPECT_EQ(v, kBoatId);
                } else if (k == "v_DBTimeStart") {
                    EXPECT_EQ(v, LocalSeconds(20, 0, 0, 0));
                }
            }
        }
        auto* list = static_cast<dui::CListUI*>(Control(dlg, L"regiondashship_Alarm_List")->GetInterface(L"List"));
        // The query can be finished before the visible list has been filled, so the rows need a
        // wait of their own before the first one is read.
        ASSERT_TRUE(dui::test::PumpUntil([&] { return list->GetCount() == static_cast<int>(kept.size()); }));
        auto* first = static_cast<dui::CListTextElementUI*>(list->GetItemAt(0));
        // The list shows a language text in place of the raw code: an operation "1" would be
        // looked up under "RegionDashShip_Sign1".
        EXPECT_EQ(first->GetText(kZoneOpt), GetLangText((L"RegionDashShip_Sign" + rows[0][kZoneOpt]).c_str()));
        EXPECT_EQ(first->GetText(kZoneLatitude), rows[0][kZoneLatitude]);
        EXPECT_EQ(std::wstring(first->GetText(kZoneUtcPosition)), L"");
        // The vehicle column names the boat, not its device id.
        EXPECT_EQ(std::wstring(first->GetText(kZoneBusId)), kBoat);
        EXPECT_EQ(Control(dlg, L"regiondashship_Alarm_busid")->GetText(), GetLangText(L"SearchAlarm_HeaderItem_CarNo"));
    });
}

TEST_F(ZoneAlarmTest, AFailedCountIsToldAsAFailureAndNeverUsedAsAPageSize) {
    InWindow([&](RegionDashAlarmDlg* dlg) {
        ChooseBoat(dlg, kBoat);
        data_->ClearSeen();
        // Only the count request is made to fail. The method name is spelled with its trailing
        // space here and in the check on the requests seen.
        data_->Script({sim::Fault::SoapFault, ""}, "GetRegionShipDashAlarmDataCount ");
        // Created before the click so that it is already watching when the message box comes up.
        NextMessage box;
        ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"regiondashship_Lookup"));
        ASSERT_TRUE(dui::test::PumpUntil([&] { return box.Shown(); }, 30000));
        EXPECT_EQ(box.Text(), GetLangText(L"SearchGPS_MessageConnectWrapper"));
        // The query must be over before the requests are examined; a page request sent late would
        // otherwise be missed.
        ASSERT_TRUE(dui::test::PumpUntil([&] { return !dlg->GetLogPage()->IsQueryPending(); }));
        for (const sim::SeenRequest& r : data_->Seen()) EXPECT_NE(r.method, "GetRegionShipDashAlarmData ");
        // A failed lookup must give the button back, or the user could not try again.
        EXPECT_TRUE(dui::test::PumpUntil([&] { return Control(dlg, L"regiondashship_Lookup")->IsEnabled(); }));
    });
}

TEST_F(ZoneAlarmTest, ReplayOnAnInjectedClockWithPauseSeekAndStop) {
    InWindow([&](RegionDashAlarmDlg* dlg) {
        RegionDashshipAlarm_map* map = dlg->GetMapPage();
        ASSERT_NE(map, nullptr);
        // Has to happen before playback starts, so that the replay waits on the test's clock from
        // its first point.
        map->Replay().SetClock(&clock_);
        ASSERT_TRUE(dui::test::Select(dlg->m_PaintManager, L"regiondashship_optmap"));
        ChooseBoat(dlg, kBoat);
        SetPickerTime(Control(dlg, L"history_detimestart"), 2026, 11, 20, 0, 0, 0);
        SetPickerTime(Control(dlg, L"history_detimeen"), 2026, 11, 21, 23, 59, 59);
        ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"history_btplayback"));
        EXPECT_TRUE(Control(dlg, L"history_btplaypause")->IsVisible());
        ASSERT_TRUE(Replay([&] { return CountScripts(map, L"DrawHistoryPath_dashship()") == 1; }));
        const std::vector<ZoneAlarmRow> rows = map->RowsCopy();
        // With at least six records the point sought below, index 4 of 0 to 5, lies beyond the two
        // points waited for first, so reaching it takes a real jump.
        ASSERT_GE(rows.size(), 6u);
        // Every record is drawn, operation "0" included.
        EXPECT_EQ(CountScripts(map, L"AddHistoryPath_dashship("), rows.size());
        ASSERT_TRUE(Replay([&] { return map->GetPointList()->GetCount() >= 2; }));

        // Paused, the clock moves and no point follows.
        ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"history_btplaypause"));
        EXPECT_TRUE(Control(dlg, L"history_btplayrenew")->IsVisible());
        // Gives a point already on its way when pause was clicked the time to arrive, so that it
        // is not mistaken for one added during the pause.
        dui::test::PumpUntil([] { return false; }, 50);
        const size_t paused = map->GetPointList()->GetCount();
        // Moves the clock on by 50 * 200 = 10000 in all; a replay that only slept longer, without
        // really pausing, would add points here.
        for (int i = 0; i < 50; ++i) {
            clock_.Advance(200);
            dui::test::PumpPending();
        }
        EXPECT_EQ(map->GetPointList()->GetCount(), paused);
        ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"history_btplayrenew"));

        // The progress slider moved to the last but one point: the list starts there.
        auto* progress = static_cast<dui::CSliderUI*>(Control(dlg, L"history_gress1"));
        // Indices start at 0, so size - 2 is the last but one. After the seek just two points
        // remain to be shown.
        const int seekTo = static_cast<int>(rows.size()) - 2;
        progress->SetValue(seekTo);
        // The notification is sent by hand, as the page would receive it when the user moves the
        // slider.
        dlg->m_PaintManager.SendNotify(progress, DUI_MSGTYPE_VALUECHANGED);
        // The worker takes the seek in its own time: the old list may still show.
        const std::wstring seekTime = rows[static_cast<size_t>(seekTo)][kZoneDbTime];
        // Row 0 is compared rather than the last one: a seek starts the list afresh at the chosen
        // point instead of adding to it.
        EXPECT_TRUE(Replay([&] {
            return map->GetPointList()->GetCount() >= 1 && map->GetPointList()->GetRow(0).timeText == seekTime;
        })) << "the list does not start at the point sought";

        // The chart plots the water value over the minutes since the first point.
        const double water = std::wcstod(rows[static_cast<size_t>(seekTo)][kZoneWaterVal].c_str(), nullptr);
        // The chart may be updated later than the list, so this waits for the value. The check for
        // an empty series comes first because front() on one is undefined.
        ASSERT_TRUE(dui::test::PumpUntil([&] {
            const auto& points = map->GetSpeedGraph()->GetChart()->GetSeries(0)->points;
            return !points.empty() && points.front().y == water;
        }));
        const auto& p = map->GetSpeedGraph()->GetChart()->GetSeries(0)->points.front();
        EXPECT_DOUBLE_EQ(p.y, std::wcstod(rows[static_cast<size_t>(seekTo)][kZoneWaterVal].c_str(), nullptr));
        // Water levels of a few units get a value axis of their own size,
        // the largest clear of the top.
        const double top = map->GetSpeedGraph()->GetChart()->GetDiagram()->axisY.maxValue;
        EXPECT_GT(top, water);
        // The largest value may leave about a tenth plus one unit of room, with a floor of 10: a
        // level of 5 allows a top of up to 10, a level of 20 one of up to 23.
        EXPECT_LE(top, std::max(10.0, water * 1.1 + 1));

        ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"history_btstop"));
        // The worker may be asleep on the injected clock when stop is clicked, so the clock has to
        // keep moving until it notices and ends.
        ASSERT_TRUE(Replay([&] { return !map->IsActive(); }));
        EXPECT_TRUE(Control(dlg, L"history_btplayback")->IsVisible());
        EXPECT_FALSE(Control(dlg, L"history_btplaypause")->IsVisible());
        // From the last but one point on there are only two left, so more would mean that points
        // from before the seek were kept.
        EXPECT_LE(map->GetPointList()->GetCount(), 2u);
        map->Replay().SetClock(nullptr);
    });
}

TEST_F(ZoneAlarmTest, TheTrackIsSavedToAFileAndReplayedFromIt) {
    const fs::path path = folder / "boat.gps_dash_ship";
    InWindow([&](RegionDashAlarmDlg* dlg) {
        RegionDashshipAlarm_map* map = dlg->GetMapPage();
        map->Replay().SetClock(&clock_);
        ASSERT_TRUE(dui::test::Select(dlg->m_PaintManager, L"regiondashship_optmap"));
        // Nothing fetched yet: nothing to save.
        NextMessage nothing;
        ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"history_btoutput"));
        ASSERT_TRUE(dui::test::PumpUntil([&] { return nothing.Shown(); }));
        EXPECT_EQ(nothing.Text(), GetLangText(L"History_NoData"));

        ChooseBoat(dlg, kBoat);
        SetPickerTime(Control(dlg, L"history_detimestart"), 2026, 11, 20, 0, 0, 0);
        SetPickerTime(Control(dlg, L"history_detimeen"), 2026, 11, 20, 23, 59, 59);
        ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"history_btplayback"));
        // The replay is also inactive before it starts, so that condition alone could hold too
        // early; fetched rows show that it has run.
        ASSERT_TRUE(Replay([&] { return !map->IsActive() && !map->RowsCopy().empty(); }));
        const std::vector<ZoneAlarmRow> rows = map->RowsCopy();
        ASSERT_EQ(map->GetPointList()->GetCount(), rows.size());

        // The answer must be queued before the click, because the save dialog takes it as soon as
        // it opens.
        dui::test::ScriptDialogAnswer(win::Utf8ToWide(path.string()));
        NextMessage saved;
        ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"history_btoutput"));
        ASSERT_TRUE(dui::test::PumpUntil([&] { return saved.Shown(); }));
        EXPECT_EQ(saved.Text(), GetLangText(L"History_T_OutDataSuccess"));
        // Opened in binary so that no line ending is translated: the file is compared byte for
        // byte.
        std::ifstream f(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes, ZoneTrackFileBytes(rows));

        // Loaded back: the same points, replayed without the server.
        const size_t drawn = CountScripts(map, L"AddHistoryPath_dashship(");
        // From here on no request may be seen, which proves that the points come from the file and
        // not from a new query.
        data_->ClearSeen();
        dui::test::ScriptDialogAnswer(win::Utf8ToWide(path.string()));
        ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"history_btinput"));
        ASSERT_TRUE(Replay([&] {
            // Both parts are needed: the replay is inactive until the load starts, and the last
            // point may be drawn before it has ended.
            return CountScripts(map, L"AddHistoryPath_dashship(") == drawn + rows.size() && !map->IsActive();
        }));
        EXPECT_TRUE(data_->Seen().empty());
        const std::vector<ZoneAlarmRow> loaded = map->RowsCopy();
        ASSERT_EQ(loaded.size(), rows.size());
        for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(loaded[i].text, rows[i].text);
        EXPECT_EQ(map->GetPointList()->GetCount(), rows.size());
        map->Replay().SetClock(nullptr);
    });
}

TEST_F(ZoneAlarmTest, SpansOverFortyEightHoursAreRefused) {
    InWindow([&](RegionDashAlarmDlg* dlg) {
        ASSERT_TRUE(dui::test::Select(dlg->m_PaintManager, L"regiondashship_optmap"));
        ChooseBoat(dlg, kBoat);
        SetPickerTime(Control(dlg, L"history_detimestart"), 2026, 11, 20, 0, 0, 0);
        // One second too long: from the 20th 00:00:00 to the 22nd 00:00:01 is 48 * 3600 + 1 =
        // 172801 seconds.
        SetPickerTime(Control(dlg, L"history_detimeen"), 2026, 11, 22, 0, 0, 1);
        NextMessage box;
        ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"history_btplayback"));
        ASSERT_TRUE(dui::test::PumpUntil([&] { return box.Shown(); }));
        EXPECT_EQ(box.Text(), GetLangText(L"History_MessageTime48"));
        // The refusal comes before anything is started, so the page must not be left active behind
        // the message.
        EXPECT_FALSE(dlg->GetMapPage()->IsActive());
    });
}

TEST_F(ZoneAlarmTest, ATrackQueryTheServiceFailsIsToldAsAFailureAndNothingIsReplayed) {
    InWindow([&](RegionDashAlarmDlg* dlg) {
        RegionDashshipAlarm_map* map = dlg->GetMapPage();
        map->Replay().SetClock(&clock_);
        ASSERT_TRUE(dui::test::Select(dlg->m_PaintManager, L"regiondashship_optmap"));
        ChooseBoat(dlg, kBoat);
        SetPickerTime(Control(dlg, L"history_detimestart"), 2026, 11, 20, 0, 0, 0);
        SetPickerTime(Control(dlg, L"history_detimeen"), 2026, 11, 20, 23, 59, 59);
        // A refused count, then a broken answer to the first page.
        for (const sim::ScriptedAnswer& answer : {sim::ScriptedAnswer{sim::Fault::SoapFault, ""},
                                                  sim::ScriptedAnswer{sim::Fault::Malformed, ""}}) {
            // The page request is only made after a good count, so this pass lets the count
            // through and breaks the answer that follows it.
            if (answer.fault == sim::Fault::Malformed) {
                data_->Script({sim::Fault::Pass, ""}, "GetRegionShipDashAlarmDataCount ");
                data_->Script(answer, "GetRegionShipDashAlarmData ");
            } else {
                data_->Script(answer, "GetRegionShipDashAlarmDataCount ");
            }
            NextMessage box;
            ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"history_btplayback"));
            // Waits for the box and for the end of the replay together, since the next pass may
            // only start once the worker has finished.
            ASSERT_TRUE(Replay([&] { return box.Shown() && !map->IsActive(); }));
            EXPECT_EQ(box.Text(), GetLangText(L"SearchGPS_MessageConnectWrapper"));
            // The count covers the whole life of the view, so 0 in the second pass also says that
            // the first one drew nothing afterwards.
            EXPECT_EQ(CountScripts(map, L"DrawHistoryPath_dashship()"), 0u);
            // The play button must come back after a failure; the next pass clicks it again.
            EXPECT_TRUE(dui::test::PumpUntil([&] { return Control(dlg, L"history_btplayback")->IsVisible(); }));
        }
        map->Replay().SetClock(nullptr);
    });
}
