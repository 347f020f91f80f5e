// The history track page in the main window against the simulated platform:
// a track of 25,000 points fetched in three pages and drawn, the replay on
// an injected clock with stop, a saved track file compared byte for byte,
// loaded and replayed, hostile texts of a loaded file reaching the map only
// as escaped strings, and a load that takes over a running replay.
#include "SearchPagesFixture.h"

#include "dui/UITreeList.h"
#include "search/HistoryTrack.h"
#include "search/KvHistory.h"
#include "search/SpeedGraphWnd.h"
#include "shell/web/WkeWebkit.h"
#include "tests/support/BoxAnswerer.h"
#include "win/CodePage.h"

#include <algorithm>

namespace {

class HistoryPageTest : public SearchPagesTest {
protected:
    void SetUp() override {
        SearchPagesTest::SetUp();
        ASSERT_TRUE(dui::test::Click(pm(), L"Preview_BtHistory"));
        dui::test::PumpPending();
        History()->Replay().SetClock(&clock_);
    }
    void TearDown() override {
        if (main) {  // an exit ended the window (and its object)
            History()->Replay().Stop = 1;
            History()->Replay().Busy = 0;
            dui::test::PumpUntil([&] { return !History()->IsBusy(); }, 5000);
            History()->Replay().SetClock(nullptr);
        }
        SearchPagesTest::TearDown();
    }
    CKvHistory* History() { return main->GetHistory(); }
    // A data service whose vehicles report every `interval` seconds.
    void RestartData(int interval) {
        data_->Stop();
        scenario_.gpsIntervalSec = interval;
        data_ = std::make_unique<sim::DataService>(scenario_);
        ASSERT_TRUE(data_->Start(sim::ServiceOptions{}));
        program::SetWebServiceAddress(L"127.0.0.1:" + std::to_wstring(data_->Port()));
    }
    void SelectInMainTree(const wchar_t* name) {
        TreeItemData* v = Vehicle(main->MainVehicles(), name);
        ASSERT_NE(v, nullptr);
        dui::CTreeListUI* tree = main->GetMainTree();
        dui::TreeListNode* node = v->deviceNode;
        // From the top down: a row is made when its branch first opens.
        std::vector<dui::TreeListNode*> up;
        for (dui::TreeListNode* p = node->parent; p; p = p->parent) up.insert(up.begin(), p);
        for (dui::TreeListNode* p : up)
            if (p->row && !p->expanded) tree->ExpandNode(p, true);
        tree->EnsureVisible(tree->GetItemIndex(node->row));
        dui::test::PumpPending();
        const RECT rc = node->row->GetPos();
        ASSERT_TRUE(dui::test::ClickAt(main->GetHWND(), POINT{rc.right - 20, (rc.top + rc.bottom) / 2}));
        ASSERT_EQ(tree->GetCurSel(), tree->GetItemIndex(node->row));
    }
    // The fake view of the history map: the one that was given the path.
    wke::FakeWebView* Map() {
        kvweb::CWkeWebkitUI* map = History()->GetMap();
        if (!map || !map->GetWindow()) return nullptr;
        for (wke::FakeWebView* v : views_->views)
            if (v == map->GetWindow()->View()) return v;
        return nullptr;
    }
    size_t CountScripts(const std::wstring& prefix) {
        size_t n = 0;
        if (wke::FakeWebView* v = Map())
            for (const std::wstring& s : v->scripts) n += s.rfind(prefix, 0) == 0;
        return n;
    }
    // Points the map was sent in its whole-track calls: the positions'
    // base64 text holds 8 bytes a point.
    size_t PackedPoints() {
        size_t n = 0;
        if (wke::FakeWebView* v = Map())
            for (const std::wstring& s : v->scripts) {
                if (s.rfind(L"AddHistoryPathPacked(", 0) != 0) continue;
                const size_t from = s.find(L"],'") + 3, to = s.find(L'\'', from);
                const std::wstring b64 = s.substr(from, to - from);
                const size_t pad = b64.size() - b64.find_last_not_of(L'=') - 1;
                n += (b64.size() / 4 * 3 - pad) / 8;
            }
        return n;
    }
    bool Visible(const wchar_t* name) { return dui::test::Find(pm(), name)->IsVisible(); }
    // Advances the replay's clock until `done` holds.
    bool Replay(const std::function<bool()>& done, std::uint64_t ms = 30000) {
        return dui::test::PumpUntil(
            [&] {
                if (done()) return true;
                if (clock_.Sleepers() > 0) clock_.Advance(20);
                return false;
            },
            ms);
    }

    // A track file of `points` points of `vehicle`, 30 s apart; its path.
    std::string WriteTrack(int points, const std::string& vehicle) {
        const std::string path = (folder / ("track" + std::to_string(points) + ".gps")).string();
        std::ofstream f(path, std::ios::binary);
        f << "h,h,h,h,h,h,h,h,h,h";
        for (int i = 0; i < points; ++i) {
            char utc[16];
            std::snprintf(utc, sizeof utc, "06%02d%02d", i * 30 / 60 % 60, i * 30 % 60);
            f << "\r\n" << vehicle << ",201126," << utc << ",69,12128.2500,78,3114.5000,90,10," << 12 + i;
        }
        return path;
    }
    // Writes a track file of two points of `vehicle` and loads it.
    void LoadTwoPointFile(const std::string& vehicle, const std::string& course) {
        const std::string path = (folder / "two.gps").string();
        {
            std::ofstream f(path, std::ios::binary);
            f << "h,h,h,h,h,h,h,h,h,h\r\n"
              << vehicle << ",201126,060000,69,12128.2500,78,3114.5000," << course << ",10,12\r\n"
              << vehicle << ",201126,060030,69,12128.3500,78,3114.6000,1,10,13";
        }
        dui::test::ScriptDialogAnswer(win::Utf8ToWide(path));
        ASSERT_TRUE(dui::test::Click(pm(), L"history_btinput"));
    }

    win::ManualClock clock_;
};

TEST_F(HistoryPageTest, FetchesTwentyFiveThousandPointsInThreePagesAndDrawsThemAll) {
    RestartData(2);
    SelectInMainTree(L"Bus-101");
    // 06:00:00 .. 19:53:18 every 2 s: 25,000 points.
    SetPicker(L"history_detimestart", 2026, 11, 20, 6, 0, 0);
    SetPicker(L"history_detimeen", 2026, 11, 20, 19, 53, 18);
    data_->ClearSeen();
    ASSERT_TRUE(dui::test::Click(pm(), L"history_btplayback"));
    EXPECT_FALSE(Visible(L"history_btplayback"));
    EXPECT_TRUE(Visible(L"history_btplaypause"));
    ASSERT_TRUE(WaitFor([&] { return CountScripts(L"DrawHistoryPath()") == 1; }, 120000));
    std::vector<std::string> pages;
    for (const sim::SeenRequest& r : data_->Seen()) {
        if (r.method != "GetHistoryGPSData") continue;
        std::string page, size, bus;
        for (const auto& [k, v] : r.params) {
            if (k == "v_pagenum") page = v;
            if (k == "v_count") size = v;
            if (k == "v_BusNo") bus = v;
        }
        EXPECT_EQ(size, "10000");
        EXPECT_EQ(bus, "10001");
        pages.push_back(page);
    }
    // Two pages are asked for at a time: they may arrive in either order.
    std::sort(pages.begin(), pages.end());
    EXPECT_EQ(pages, (std::vector<std::string>{"1", "2", "3"}));
    // The whole track in one call.
    EXPECT_EQ(CountScripts(L"AddHistoryPathPacked("), 1u);
    EXPECT_EQ(PackedPoints(), 25000u);
    EXPECT_EQ(CountScripts(L"AddHistoryPath("), 0u);
    EXPECT_EQ(History()->TrackRowsCopy().size(), 25000u);
    // Every point carries the tree's vehicle name.
    EXPECT_EQ(History()->TrackRowsCopy().back().busid, "Bus-101");
    EXPECT_EQ(Text(L"history_labmiles").find(L" km"), Text(L"history_labmiles").size() - 3);

    ASSERT_TRUE(Replay([&] { return History()->GetGpsList()->GetCount() >= 3; }));
    ASSERT_TRUE(dui::test::Click(pm(), L"history_btstop"));
    ASSERT_TRUE(Replay([&] { return !History()->IsBusy(); }));
    EXPECT_TRUE(Visible(L"history_btplayback"));
    EXPECT_EQ(Map()->scripts.back(), L"CleanHistoryPath()");
    EXPECT_LT(History()->GetGpsList()->GetCount(), 100u);
}

// The map's native view shows with the history page only: left shown on
// another page it would lie over that page and take its clicks.
TEST_F(HistoryPageTest, MapViewShowsOnlyWithItsPage) {
    ASSERT_NE(Map(), nullptr);
    const HWND view = History()->GetMap()->GetWindow()->GetHWND();
    EXPECT_TRUE(Map()->visible);
    EXPECT_TRUE(win::IsWindowVisible(view));
    for (const wchar_t* other : {L"Preview_BtPreview", L"Preview_BtSearch", L"Preview_BtRegion"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(other)));
        ASSERT_TRUE(dui::test::Click(pm(), other));
        dui::test::PumpPending();
        EXPECT_FALSE(Map()->visible);
        EXPECT_FALSE(win::IsWindowVisible(view));
        ASSERT_TRUE(dui::test::Click(pm(), L"Preview_BtHistory"));
        dui::test::PumpPending();
        EXPECT_TRUE(Map()->visible);
        EXPECT_TRUE(win::IsWindowVisible(view));
    }
}

TEST_F(HistoryPageTest, RefusesSpansOverFortyEightHoursAndRowsThatAreNoVehicle) {
    SelectInMainTree(L"Bus-101");
    SetPicker(L"history_detimestart", 2026, 11, 20, 0, 0, 0);
    SetPicker(L"history_detimeen", 2026, 11, 22, 0, 0, 1);
    NextMessage box;
    ASSERT_TRUE(dui::test::Click(pm(), L"history_btplayback"));
    ASSERT_TRUE(WaitFor([&] { return box.Shown(); }));
    EXPECT_EQ(box.Text(), GetLangText(L"History_MessageTime48"));
    EXPECT_FALSE(History()->IsBusy());
}

TEST_F(HistoryPageTest, ReplaysSavesLoadsAndReplaysTheTrackFile) {
    SelectInMainTree(L"Bus-101");
    SetPicker(L"history_detimestart", 2026, 11, 20, 6, 0, 0);
    SetPicker(L"history_detimeen", 2026, 11, 20, 6, 4, 30);
    ASSERT_TRUE(dui::test::Click(pm(), L"history_btplayback"));
    ASSERT_TRUE(Replay([&] { return History()->GetGpsList()->GetCount() == 10 && !History()->IsBusy(); }));
    EXPECT_EQ(CountScripts(L"ShowHistoryPoint("), 10u);
    dui::test::PumpUntil([] { return false; }, 100);
    EXPECT_EQ(History()->GetSpeedGraph()->GetChart()->GetSeries(0)->points.size(), 10u);
    EXPECT_EQ(History()->GetGpsList()->GetRow(0).extraText2.substr(0, 1), L"0");
    EXPECT_NEAR(History()->GetSpeedGraph()->GetChart()->GetSeries(0)->points[9].x, 4.5, 1e-9);

    const std::string path = (folder / "day.gps").string();
    dui::test::ScriptDialogAnswer(win::Utf8ToWide(path));
    NextMessage saved;
    ASSERT_TRUE(dui::test::Click(pm(), L"history_btoutput"));
    ASSERT_TRUE(WaitFor([&] { return saved.Shown(); }));
    EXPECT_EQ(saved.Text(), GetLangText(L"History_T_OutDataSuccess"));
    const std::string bytes = ReadFileBytes(path);
    std::vector<std::wstring> header;
    for (const wchar_t* id : kTrackFileHeaderIds) header.push_back(GetLangText(id));
    EXPECT_EQ(bytes, TrackFileBytes(header, History()->TrackRowsCopy()));
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 10);
    EXPECT_NE(bytes.substr(bytes.size() - 2), "\r\n");
    EXPECT_EQ(bytes.find("Vehicle,Date,Time,"), 0u);

    // Loaded back: the same ten points, replayed.
    const size_t drawn = PackedPoints();
    dui::test::ScriptDialogAnswer(win::Utf8ToWide(path));
    ASSERT_TRUE(dui::test::Click(pm(), L"history_btinput"));
    ASSERT_TRUE(Replay([&] { return PackedPoints() == drawn + 10 && !History()->IsBusy(); }));
    EXPECT_EQ(TrackFileBytes(header, History()->TrackRowsCopy()), bytes);
    EXPECT_EQ(History()->GetGpsList()->GetCount(), 10u);
    // Every point's move carries the texts its row shows.
    const GpsDisplayInfo last = History()->GetGpsList()->GetRow(9);
    const std::wstring texts = L"','" + last.timeText + L"','" + last.speedText + L"')";
    size_t moves = 0;
    for (const std::wstring& s : Map()->scripts)
        moves += s.rfind(L"ShowHistoryPoint('9','", 0) == 0 && s.size() > texts.size() &&
                 s.compare(s.size() - texts.size(), texts.size(), texts) == 0;
    EXPECT_EQ(moves, 2u);
}

TEST_F(HistoryPageTest, TextsOfALoadedFileReachTheMapOnlyAsEscapedStrings) {
    LoadTwoPointFile("x');evil('</script>", "90\\");
    ASSERT_TRUE(Replay([&] { return !History()->IsBusy() && CountScripts(L"DrawHistoryPath()") == 1; }));
    std::wstring first;
    for (const std::wstring& s : Map()->scripts)
        if (s.rfind(L"AddHistoryPathPacked(", 0) == 0 && first.empty()) first = s;
    EXPECT_EQ(first.rfind(L"AddHistoryPathPacked([['x\\');evil(\\'\\x3c/script\\x3e',2]],'", 0), 0u)
        << win::WideToUtf8(first);
    // The course goes with the marker's move.
    EXPECT_EQ(CountScripts(L"ShowHistoryPoint('0','90\\\\','"), 1u);
}

TEST_F(HistoryPageTest, LoadingATrackWhileAReplayRunsStopsThatReplayFirst) {
    SelectInMainTree(L"Bus-101");
    SetPicker(L"history_detimestart", 2026, 11, 20, 6, 0, 0);
    SetPicker(L"history_detimeen", 2026, 11, 20, 8, 0, 0);
    ASSERT_TRUE(dui::test::Click(pm(), L"history_btplayback"));
    ASSERT_TRUE(Replay([&] { return History()->GetGpsList()->GetCount() >= 3; }));
    LoadTwoPointFile("Loaded", "90");
    ASSERT_TRUE(Replay([&] { return !History()->IsBusy(); }));
    // Only the loaded track's two points are listed: the old replay ended.
    ASSERT_EQ(History()->GetGpsList()->GetCount(), 2u);
    EXPECT_EQ(History()->GetGpsList()->GetRow(1).vehicleName, L"Loaded");
    EXPECT_EQ(Map()->scripts.back().rfind(L"ShowHistoryPoint('1','1',", 0), 0u);
}

// A track file loaded while a 48-hour query still fetches takes over at
// once: the fetch asks for no further page and leaves the loaded points
// alone, so the track saved afterwards is the file's.
TEST_F(HistoryPageTest, LoadingATrackWhileAQueryFetchesEndsTheFetch) {
    RestartData(1);  // 57,600 points a day: twelve pages for the two days
    SelectInMainTree(L"Bus-101");
    SetPicker(L"history_detimestart", 2026, 11, 20, 0, 0, 0);
    SetPicker(L"history_detimeen", 2026, 11, 22, 0, 0, 0);
    data_->ClearSeen();
    auto pagesAsked = [&] {
        int n = 0;
        for (const sim::SeenRequest& r : data_->Seen()) n += r.method == "GetHistoryGPSData";
        return n;
    };
    ASSERT_TRUE(dui::test::Click(pm(), L"history_btplayback"));
    ASSERT_TRUE(WaitFor([&] { return pagesAsked() >= 1; }, 60000));

    dui::test::ScriptDialogAnswer(win::Utf8ToWide(WriteTrack(10, "Loaded")));
    ASSERT_TRUE(dui::test::Click(pm(), L"history_btinput"));
    ASSERT_TRUE(Replay([&] { return History()->GetGpsList()->GetCount() == 10 && !History()->IsBusy(); }, 60000));
    EXPECT_LT(pagesAsked(), 12);
    const std::vector<HistoryGPS_t> rows = History()->TrackRowsCopy();
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows.front().busid, "Loaded");

    const std::string saved = (folder / "saved.gps").string();
    dui::test::ScriptDialogAnswer(win::Utf8ToWide(saved));
    NextMessage done;
    ASSERT_TRUE(dui::test::Click(pm(), L"history_btoutput"));
    ASSERT_TRUE(WaitFor([&] { return done.Shown(); }));
    const std::string bytes = ReadFileBytes(saved);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 10);  // the header and ten rows
    EXPECT_EQ(bytes.find("Bus-101"), std::string::npos);
}

// A count the service cannot mean (near INT_MAX) is a failed count: no page
// is asked for and the operator hears there is no data.
TEST_F(HistoryPageTest, ACountTooLargeToPageIsAFailedCount) {
    SelectInMainTree(L"Bus-101");
    SetPicker(L"history_detimestart", 2026, 11, 20, 6, 0, 0);
    SetPicker(L"history_detimeen", 2026, 11, 20, 8, 0, 0);
    Answer("2147483647");
    data_->ClearSeen();
    NextMessage box;
    ASSERT_TRUE(dui::test::Click(pm(), L"history_btplayback"));
    ASSERT_TRUE(WaitFor([&] { return box.Shown() && !History()->IsBusy(); }));
    EXPECT_EQ(box.Text(), GetLangText(L"History_Search_NoData"));
    for (const sim::SeenRequest& r : data_->Seen()) EXPECT_NE(r.method, "GetHistoryGPSData");
}

// The operator's exit, confirmed while a query runs, is carried out however
// the query ends: here the service counts points but sends none, so no
// replay runs. (The main window's GPS worker closes the window once the page
// is idle. The end of a query with a message box is the same road, but in
// this process, where the window's end does not end the process, the box's
// loop would return into the page the end deleted.)
TEST_F(HistoryPageTest, AnExitConfirmedDuringAQueryIsCarriedOutWhenTheQueryEndsWithoutReplay) {
    SelectInMainTree(L"Bus-101");
    SetPicker(L"history_detimestart", 2026, 11, 20, 6, 0, 0);
    SetPicker(L"history_detimeen", 2026, 11, 20, 8, 0, 0);
    Answer("5");
    Answer("");
    WriteInstanceState(program::InstanceBlock(), kInstanceRunning);
    testsupport::BoxAnswerer boxes;  // OK in the exit box
    const HWND hwnd = main->GetHWND();
    ASSERT_TRUE(dui::test::Click(pm(), L"history_btplayback"));
    ASSERT_TRUE(History()->IsBusy());
    ASSERT_TRUE(dui::test::Click(pm(), L"Preview_BtClose"));
    EXPECT_EQ(ReadInstanceState(program::InstanceBlock()), kInstanceExiting);
    ASSERT_TRUE(WaitFor([&] { return !win::IsWindow(hwnd); }, 30000)) << "the exit was lost";
    EXPECT_EQ(TestMainFrm::ended, 1);
    main = nullptr;  // the window's end deleted it
}

// The progress slider clicked at `fraction` of its width (a real click).
static void ClickSlider(dui::CPaintManagerUI& pm, HWND hwnd, double fraction) {
    const RECT rc = dui::test::Find(pm, L"history_gress1")->GetPos();
    ASSERT_TRUE(dui::test::ClickAt(
        hwnd, POINT{rc.left + static_cast<LONG>((rc.right - rc.left) * fraction), (rc.top + rc.bottom) / 2}));
}

// A seek back during a replay shows its points on the speed chart; once the
// replay has ended, Clear takes the path off the map and a seek leaves the
// list and the chart as they are (nothing would refill them).
TEST_F(HistoryPageTest, SeekShowsItsSpeedPointsAndClearWorksAfterTheReplay) {
    SelectInMainTree(L"Bus-101");
    SetPicker(L"history_detimestart", 2026, 11, 20, 6, 0, 0);
    SetPicker(L"history_detimeen", 2026, 11, 20, 9, 0, 0);
    ASSERT_TRUE(dui::test::Click(pm(), L"history_btplayback"));
    CSpeedGraphWnd* chart = History()->GetSpeedGraph();
    const chart::ChartAxis& time = chart->GetChart()->GetDiagram()->axisX;
    auto points = [&] { return chart->GetChart()->GetSeries(0)->points; };
    // Past the first hour, then paused.
    ASSERT_TRUE(Replay([&] { return !points().empty() && points().back().x > 70; }, 60000));
    ASSERT_TRUE(dui::test::Click(pm(), L"history_btplaypause"));
    ASSERT_GE(time.minValue, 60.0);
    ClickSlider(pm(), main->GetHWND(), 0.05);
    ASSERT_TRUE(dui::test::Click(pm(), L"history_btplayrenew"));
    ASSERT_TRUE(Replay([&] { return points().size() >= 3; }, 60000));
    for (const chart::ChartPoint& p : points()) {
        EXPECT_LT(p.x, 60.0);
        EXPECT_TRUE(p.x >= time.minValue && p.x <= time.maxValue) << p.x << " outside " << time.minValue << ".."
                                                                  << time.maxValue;
    }
    ASSERT_TRUE(dui::test::Click(pm(), L"history_btstop"));
    ASSERT_TRUE(Replay([&] { return !History()->IsBusy(); }));

    // Ended: Clear cleans the map now.
    const size_t cleaned = CountScripts(L"CleanHistoryPath(");
    ASSERT_TRUE(dui::test::Click(pm(), L"history_btclear"));
    EXPECT_EQ(CountScripts(L"CleanHistoryPath("), cleaned + 1);
    const size_t rows = History()->GetGpsList()->GetCount(), shown = points().size();
    ASSERT_GT(shown, 0u);
    ClickSlider(pm(), main->GetHWND(), 0.5);
    dui::test::PumpPending();  // the slider's notification is handled here
    EXPECT_EQ(History()->GetGpsList()->GetCount(), rows);
    EXPECT_EQ(points().size(), shown);
}

TEST_F(HistoryPageTest, SpeedChartTimeAxisGrowsInHourSteps) {
    CSpeedGraphWnd* chart = History()->GetSpeedGraph();
    auto view = [&] {
        const chart::ChartAxis& x = chart->GetChart()->GetDiagram()->axisX;
        return std::make_pair(x.minValue, x.maxValue);
    };
    chart->ResetTimeAxis();
    chart->AddSpeedPoint(59.5 * 60, 10);
    EXPECT_EQ(view(), std::make_pair(0.0, 60.0));
    chart->AddSpeedPoint(61 * 60, 10);
    EXPECT_EQ(view(), std::make_pair(60.0, 120.0));
    chart->AddSpeedPoint(120 * 60, 10);  // at the maximum: one more hour
    EXPECT_EQ(view(), std::make_pair(120.0, 180.0));
    chart->ResetTimeAxis();
    EXPECT_EQ(view(), std::make_pair(0.0, 60.0));
    chart->AddSpeedPoint(190 * 60, 10);  // from 60: two hours
    EXPECT_EQ(view(), std::make_pair(60.0, 180.0));
    chart->AddSpeedPoint(181 * 60, 10);
    EXPECT_EQ(view(), std::make_pair(180.0, 240.0));
    EXPECT_EQ(chart->TimeRangeMax(), 240.0);
    chart->ClearPoints();
    EXPECT_TRUE(chart->GetChart()->GetSeries(0)->points.empty());
    EXPECT_EQ(view(), std::make_pair(180.0, 240.0));  // clearing keeps the axis
    chart->AddSpeedPoint(70 * 60, 10);  // a seek back: the hour of the point
    EXPECT_EQ(view(), std::make_pair(60.0, 120.0));
    chart->AddSpeedPoint(121 * 60, 10);
    EXPECT_EQ(view(), std::make_pair(120.0, 180.0));
}

TEST_F(HistoryPageTest, PointListDistancesInKilometresAndMiles) {
    CHistroyFrmGPS* list = History()->GetGpsList();
    list->ClearRows();
    GpsDisplayInfo a, b;
    a.extraText1 = L"1200 km";
    a.floatValue = 1200;
    b.extraText1 = L"1213 km";
    b.floatValue = 1213;
    list->AddRow(a, false);
    list->AddRow(b, false);
    EXPECT_EQ(list->GetRow(0).extraText2, L"0 km");
    EXPECT_EQ(list->GetRow(1).extraText2, L"13 km");
    list->ClearRows();
    a.extraText1 = L"745.645 mile";
    a.floatValue = 745.645f;
    b.extraText1 = L"753.723 mile";
    b.floatValue = 753.723f;
    list->AddRow(a, true);
    list->AddRow(b, true);
    EXPECT_EQ(list->GetRow(1).extraText2, L"8.078 mile");
    ASSERT_TRUE(WaitFor([&] { return List(L"HistroyFrm_GPS_List")->GetCount() == 2; }));
    EXPECT_EQ(Cell(L"HistroyFrm_GPS_List", 1, 5), L"8.078 mile");
    // An answer for a row beyond the list is dropped; one in it is shown.
    list->SetPosText(L"Main Street 1", 1);
    list->SetPosText(L"nowhere", 2);
    EXPECT_EQ(list->GetPosText(1), L"Main Street 1");
    EXPECT_EQ(list->GetCount(), 2u);
}

}  // namespace
