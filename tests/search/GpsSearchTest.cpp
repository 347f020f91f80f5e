// The GPS search page in the main window against the simulated platform:
// 2,500 rows of its history in three pages, sorting, the row texts in km/h
// and mph with compass borders, dates and hemispheres, the speed filter, and
// the export with addresses through the geocoding pool.
#include "SearchPagesFixture.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "preview/KvPreview.h"
#include "preview/PreviewGeo.h"
#include "web/GeoRequests.h"
#include "search/SearchFilter.h"
#include "tests/platform/office/XlrdDump.h"
#include "win/CodePage.h"

namespace {

// Runs the GPS search page end to end, from the pickers to the exported file, with fake web views
// in place of the map pages. Rows come from the simulated platform's own history or from scripted
// answers, which must be queued before the search is clicked: first the row count, then the rows.
// An export opens a file dialog and a rows dialog, then its worker sends address requests to a
// pool of views. PoolRequests collects these scripts and AnswerRequest plays the page's reply, so
// each test decides when, and whether, the worker gets on.
class GpsSearchTest : public SearchPagesTest {
protected:
    // `rows` is the number shown on the page, not the size of the result: a search that finds
    // 2,500 rows waits for 1000. The enabled button is part of the condition because the list may
    // be filled before the search has ended.
    void SearchGps(int rows) {
        ASSERT_TRUE(dui::test::Click(pm(), L"SearchGPS_btn_search"));
        ASSERT_TRUE(WaitFor([&] {
            return List(L"Search_GPS_List")->GetCount() == rows &&
                   dui::test::Find(pm(), L"SearchGPS_btn_search")->IsEnabled();
        }));
        dui::test::PumpUntil([] { return false; }, 50);
    }
    void ShowGpsTab() {
        ASSERT_TRUE(dui::test::Click(pm(), L"Search_BtGPS"));
        dui::test::PumpPending();
    }
    // Latitude and longitude are degrees and minutes in one number: 2233.5678 is 22 + 33.5678 / 60
    // = 22.559463. The hemisphere arrives as a character code, 78 for N, 83 for S, 69 for E and 87
    // for W.
    static std::string GpsRow(const char* id, const char* date, const char* utc, const char* lat, const char* ns,
                              const char* lon, const char* ew, const char* knots, const char* course, const char* km) {
        return Row("HistoryGPSData", {{"autoid", id}, {"busid", "ignored"}, {"utc_position", utc}, {"latitude", lat},
                                      {"n_s_indicator", ns}, {"longitude", lon}, {"e_w_indicator", ew},
                                      {"speed_over_ground", knots}, {"course_over_ground", course}, {"date", date},
                                      {"km", km}, {"addr", ""}});
    }
    // Six rows, each with its own edge: a five-digit date, the southern and western hemispheres,
    // an unknown hemisphere code with month 13, 30 February, the last second of a day, and a row
    // without a position. Every call queues both answers again, since each search uses up a pair.
    void ScriptTexts() {
        Answer("6");
        Answer(GpsRow("1", "10100", "123456", "2233.5678", "78", "12130.0000", "69", "10", "22", "1234.56") +
               GpsRow("2", "290200", "000000", "2233.5678", "83", "12130.0000", "87", "0", "23", "0") +
               GpsRow("3", "311399", "000000", "2233.5678", "70", "12130.0000", "69", "10.8", "337", "0") +
               GpsRow("4", "300299", "000000", "2233.5678", "78", "12130.0000", "69", "11", "338", "0") +
               GpsRow("5", "171126", "235959", "2233.5678", "78", "12130.0000", "69", "10", "360", "0") +
               GpsRow("6", "171126", "000001", "", "78", "", "69", "10", "45", "0"));
    }
    // The scripts the pool's views were given, in order.
    std::vector<std::wstring> PoolRequests() {
        // Requests are never removed from the views, so a second export in the same test has to
        // compare with the number seen before it.
        std::vector<std::wstring> out;
        for (wke::FakeWebView* v : views_->views) {
            // The empty check must come first, as a view that has loaded nothing has no first
            // entry.
            if (v->loads.empty() || v->loads[0] != L"map\\getgeo.html") continue;
            for (const std::wstring& s : v->scripts)
                if (s.find(L",1,0)") != std::wstring::npos) out.push_back(s);
        }
        return out;
    }
    // The page answers a pool request: "bdGEO(lon,lat,requester,key,entry,1,0)".
    void AnswerRequest(const std::wstring& script, const std::wstring& address) {
        // Splits at every comma up to the first closing bracket, which is enough because the
        // arguments are plain numbers without quotes or brackets.
        const size_t open = script.find(L'(');
        std::vector<std::wstring> a;
        std::wstring cur;
        for (size_t i = open + 1; i < script.size() && script[i] != L')'; ++i) {
            if (script[i] == L',') {
                a.push_back(cur);
                cur.clear();
            } else {
                cur.push_back(script[i]);
            }
        }
        // No comma follows the last argument, so it is added after the loop.
        a.push_back(cur);
        ASSERT_EQ(a.size(), 7u);
        // The coordinates are dropped; requester, key and entry go back unchanged, so the reply
        // finds the row and the view it belongs to.
        ASSERT_TRUE(wke::CallBound("getgeo", {address, a[2], a[3], a[4], a[5]}));
    }
    // Starts an export of every row to `path`.
    void StartExport(const std::string& path) {
        // Queued before the click, because the export asks for its file name as soon as it starts.
        dui::test::ScriptDialogAnswer(win::Utf8ToWide(path));
        rowsDialog_ = std::make_unique<WhenWindow>(L"SearchFilterDlg", [](HWND h) {
            auto* dlg = WindowObject<dui::WindowImplBase>(h);
            // Ticks "all" before OK, so the export covers the whole result and not just the page
            // shown.
            dui::test::Click(dlg->m_PaintManager, L"searchfilterdlg_chk_all");
            dui::test::Click(dlg->m_PaintManager, L"SearchFilter_btn_ok");
        });
        ASSERT_TRUE(dui::test::Click(pm(), L"SearchGPS_btn_outData"));
        // Returning after the rows dialog is answered lets callers wait for address requests
        // straight away.
        ASSERT_TRUE(WaitFor([&] { return rowsDialog_->Done(); }));
    }
    // A member, so the watcher outlives StartExport; the next export replaces it.
    std::unique_ptr<WhenWindow> rowsDialog_;
};

// The program's geocoder, with word of each time the export's worker took a
// free view of the pool.
class WatchedGeocoder : public kvweb::IGeoRequests {
public:
    // The wrapped geocoder is not owned and must outlive this object.
    explicit WatchedGeocoder(kvweb::IGeoRequests* real) : real_(real) {}
    void RequestPoint(const std::wstring& lat, const std::wstring& lon, std::uint64_t requester, int row) override {
        real_->RequestPoint(lat, lon, requester, row);
    }
    void RequestByLine(const std::wstring& lat, const std::wstring& lon, std::uint64_t requester, int key) override {
        real_->RequestByLine(lat, lon, requester, key);
    }
    void Release(std::uint64_t entry) override { real_->Release(entry); }
    kvweb::IGeoRequests* Real() const { return real_; }
    bool GetPushBack() override {
        // The real call is made outside the lock, so a thread asking for the count never waits for
        // the pool.
        const bool free = real_->GetPushBack();
        std::lock_guard<std::mutex> lock(mutex_);
        // Counts every call, also one that finds no free view.
        ++taken_;
        changed_.notify_all();
        return free;
    }
    int Taken() {
        std::lock_guard<std::mutex> lock(mutex_);
        return taken_;
    }
    // Waits, without pumping, until the worker takes a view after `seen`.
    bool WaitTakenAfter(int seen) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The condition is checked under the lock before sleeping, so a call made just before the
        // wait is not missed. After ten seconds without one the result is false.
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return taken_ > seen; });
    }

private:
    kvweb::IGeoRequests* real_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Written by the export's worker and read by the test, always under mutex_.
    int taken_ = 0;
};

TEST_F(GpsSearchTest, TwoThousandFiveHundredRowsInThreePagesSortedBothWays) {
    ShowGpsTab();
    Tick(L"Bus-101");
    EXPECT_EQ(Text(L"SearchGPS_text_showCarNo"), L"Bus-101");
    // 06:00 to 22:00 every 30 s is 1921 points; the next morning adds 579.
    SetPicker(L"SearchGPS_dpt_startTime", 2026, 11, 20, 0, 0, 0);
    // 06:00 to 10:49 at 30 s steps is 289 x 2 + 1 = 579 points, which brings the total to exactly
    // 2500.
    SetPicker(L"SearchGPS_dpt_endTime", 2026, 11, 21, 10, 49, 0);
    SearchGps(1000);
    // The first request the platform saw is the count; its second parameter carries the start
    // picker's time as text.
    const sim::SeenRequest count = data_->Seen().at(0);
    EXPECT_EQ(count.params[1], std::make_pair(std::string("v_DBTimeStart"), std::string("2026-11-20 00:00:00")));
    EXPECT_EQ(Text(L"SearchGPS_text_rowCount"), L"Rows:2500");
    EXPECT_EQ(Text(L"SearchGPS_total_page"), L"Pages:3, current:1.");
    EXPECT_EQ(Cell(L"Search_GPS_List", 0, 1), L"2026-11-20 06:00:00");
    EXPECT_EQ(Cell(L"Search_GPS_List", 0, 0), L"Bus-101");

    // The button named last_page goes to the previous page, not to the final one.
    ASSERT_TRUE(dui::test::Click(pm(), L"SearchGPS_last_page"));  // on page 1: nothing
    EXPECT_EQ(Gps()->CurrentPage(), 0);
    ASSERT_TRUE(dui::test::Click(pm(), L"SearchGPS_next_page"));
    ASSERT_TRUE(dui::test::Click(pm(), L"SearchGPS_next_page"));
    // Two full pages of 1000 leave 500 for the third.
    ASSERT_TRUE(WaitFor([&] { return List(L"Search_GPS_List")->GetCount() == 500; }));
    dui::test::PumpUntil([] { return false; }, 50);
    EXPECT_EQ(Text(L"SearchGPS_total_page"), L"Pages:3, current:3.");
    // Row 2001 is the 80th point of the second day: 79 steps of 30 s after 06:00.
    EXPECT_EQ(Cell(L"Search_GPS_List", 0, 1), L"2026-11-21 06:39:30");  // row 2001
    EXPECT_EQ(Cell(L"Search_GPS_List", 499, 1), L"2026-11-21 10:49:00");
    ASSERT_TRUE(dui::test::Click(pm(), L"SearchGPS_next_page"));  // on the last page: nothing
    EXPECT_EQ(Gps()->CurrentPage(), 2);

    ASSERT_TRUE(dui::test::Click(pm(), L"SearchGPS_HeaderItem_GpsTime"));  // ascending: as it was
    // A sort does not change the count, so the wait can pass at once; the pump below leaves time
    // for the new order.
    ASSERT_TRUE(WaitFor([&] { return List(L"Search_GPS_List")->GetCount() == 500; }));
    dui::test::PumpUntil([] { return false; }, 50);
    EXPECT_EQ(Cell(L"Search_GPS_List", 0, 1), L"2026-11-21 06:39:30");
    ASSERT_TRUE(dui::test::Click(pm(), L"SearchGPS_HeaderItem_GpsTime"));  // descending
    ASSERT_TRUE(WaitFor([&] { return List(L"Search_GPS_List")->GetCount() == 500; }));
    dui::test::PumpUntil([] { return false; }, 50);
    // The sort stays within the page: the first row is the latest of these 500, and the last is
    // still 06:39:30 and not the start of the whole result.
    EXPECT_EQ(Cell(L"Search_GPS_List", 0, 1), L"2026-11-21 10:49:00");
    EXPECT_EQ(Cell(L"Search_GPS_List", 499, 1), L"2026-11-21 06:39:30");

    // The previous page comes unsorted from the whole result.
    ASSERT_TRUE(dui::test::Click(pm(), L"SearchGPS_last_page"));
    ASSERT_TRUE(WaitFor([&] { return List(L"Search_GPS_List")->GetCount() == 1000; }));
    dui::test::PumpUntil([] { return false; }, 50);
    // A thousand steps of 30 s are 8 h 20 min after 06:00.
    EXPECT_EQ(Cell(L"Search_GPS_List", 0, 1), L"2026-11-20 14:20:00");  // row 1001
}

TEST_F(GpsSearchTest, RowTextsInKilometresAndMiles) {
    ShowGpsTab();
    Tick(L"Bus-101");
    ScriptTexts();
    SearchGps(6);
    // The fields stand in the order of list columns 1 to 6. A bad date empties the time alone, and
    // a missing position empties both coordinates while course and speed remain.
    struct Expect {
        const wchar_t* time;
        const wchar_t* lon;
        const wchar_t* lat;
        const wchar_t* course;
        const wchar_t* speed;
        const wchar_t* km;
    } rows[] = {
        {L"2000-01-01 12:34:56", L"121.500000 E", L"22.559463 N", L"North", L"18.520 km/h", L"1234.6 km"},
        {L"2000-02-29 00:00:00", L"121.500000 W", L"22.559463 S", L"Northeast", L"0 km/h", L"0 km"},
        {L"", L"121.500000 E", L"22.559463", L"Northwest", L"20.002 km/h", L"0 km"},
        {L"", L"121.500000 E", L"22.559463 N", L"North", L"20.372 km/h", L"0 km"},
        {L"2026-11-17 23:59:59", L"121.500000 E", L"22.559463 N", L"North", L"18.520 km/h", L"0 km"},
        {L"2026-11-17 00:00:01", L"", L"", L"Northeast", L"18.520 km/h", L"0 km"},
    };
    for (int r = 0; r < 6; ++r) {
        EXPECT_EQ(Cell(L"Search_GPS_List", r, 1), rows[r].time) << r;
        EXPECT_EQ(Cell(L"Search_GPS_List", r, 2), rows[r].lon) << r;
        EXPECT_EQ(Cell(L"Search_GPS_List", r, 3), rows[r].lat) << r;
        EXPECT_EQ(Cell(L"Search_GPS_List", r, 4), rows[r].course) << r;
        EXPECT_EQ(Cell(L"Search_GPS_List", r, 5), rows[r].speed) << r;
        EXPECT_EQ(Cell(L"Search_GPS_List", r, 6), rows[r].km) << r;
    }

    // The address column asks the live page's view, with the whole signed coordinate.
    wke::FakeWebView* point = nullptr;
    // Finds the fake behind the view that the live page uses, to read the scripts it was given.
    for (wke::FakeWebView* v : views_->views)
        if (v == main->GetPreview()->GetGeo()->PointView()) point = v;
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->loads.back(), L"map\\getgeo.html");
    Cell(L"Search_GPS_List", 1, 7);
    Cell(L"Search_GPS_List", 1, 7);  // asked once per shown row
    // Counts by prefix, because the arguments after the coordinates differ from row to row.
    auto asked = [&](const std::wstring& prefix) {
        return std::count_if(point->scripts.begin(), point->scripts.end(),
                             [&](const std::wstring& s) { return s.rfind(prefix, 0) == 0; });
    };
    EXPECT_EQ(asked(L"bdGEO_En(-121.500000,-22.559463,"), 1);  // south and west
    // Rows 1, 3, 4 and 5 share this position.
    EXPECT_EQ(asked(L"bdGEO_En(121.500000,22.559463,"), 4);    // no letter: as it stands
    EXPECT_EQ(asked(L"bdGEO_En(,"), 0);                        // no position: nothing asked

    // Miles per hour and miles.
    program::SpeedInMiles = true;
    ScriptTexts();
    SearchGps(6);
    EXPECT_EQ(Cell(L"Search_GPS_List", 0, 5), L"11.508 MPH");
    EXPECT_EQ(Cell(L"Search_GPS_List", 1, 5), L"0 MPH");
    EXPECT_EQ(Cell(L"Search_GPS_List", 0, 6), L"767.120 miles");
    EXPECT_EQ(Cell(L"Search_GPS_List", 1, 6), L"0 mile");
}

TEST_F(GpsSearchTest, SpeedFilterKeepsTheRowsOfTheWholeResultAboveTheValue) {
    ShowGpsTab();
    Tick(L"Bus-101");
    ScriptTexts();
    SearchGps(6);
    // The menu's item opens the filter, which runs modally inside the click.
    WhenWindow filter(L"SearchFilter", [](HWND h) {
        auto* dlg = WindowObject<dui::WindowImplBase>(h);
        auto* value = static_cast<dui::CComboUI*>(dlg->m_PaintManager.FindControl(L"SearchFilter_cmb_value"));
        value->SelectItem(0);  // "20", with the condition ">" the dialog starts with
        dui::test::Click(dlg->m_PaintManager, L"SearchFilter_btn_ok");
    });
    WhenWindow menu(L"MenuWnd", [](HWND h) {
        auto* popup = WindowObject<kvui::CPopupWnd>(h);
        ASSERT_NE(popup, nullptr);
        EXPECT_TRUE(dui::test::Click(popup->m_pm, L"Search_Menu_Filter"));
    });
    ASSERT_TRUE(dui::test::Click(pm(), L"SearchGPS_HeaderItem_Speed"));
    // Of the six speeds, 20.002 and 20.372 km/h are above 20; the 18.520 rows and the standing one
    // drop out.
    ASSERT_TRUE(WaitFor([&] { return menu.Done() && filter.Done() && List(L"Search_GPS_List")->GetCount() == 2; }));
    dui::test::PumpUntil([] { return false; }, 50);
    EXPECT_EQ(Cell(L"Search_GPS_List", 0, 5), L"20.002 km/h");
    EXPECT_EQ(Cell(L"Search_GPS_List", 1, 5), L"20.372 km/h");
    // Row and page totals are worked out again from the filtered rows.
    EXPECT_EQ(Text(L"SearchGPS_text_rowCount"), L"Rows:2");
    EXPECT_EQ(Text(L"SearchGPS_total_page"), L"Pages:1, current:1.");
}

TEST_F(GpsSearchTest, ExportGeocodesEveryRowWithProgressThenWritesTheText) {
    ShowGpsTab();
    Tick(L"Bus-101");
    SetPicker(L"SearchGPS_dpt_startTime", 2026, 11, 20, 6, 0, 0);
    // 90 seconds at 30 s steps, both ends included, give four rows.
    SetPicker(L"SearchGPS_dpt_endTime", 2026, 11, 20, 6, 1, 30);
    SearchGps(4);
    const std::string csv = (folder / "track.csv").string();
    StartExport(csv);
    // While an export runs, its button turns into the stop button.
    EXPECT_EQ(Text(L"SearchGPS_btn_outData"), GetLangText(L"SearchGPS_btn_stop"));
    // All four requests are out before any is answered, so the worker does not wait for one
    // address before asking for the next.
    ASSERT_TRUE(WaitFor([&] { return PoolRequests().size() == 4; }));
    const std::vector<std::wstring> requests = PoolRequests();
    auto* bar = static_cast<dui::CProgressUI*>(dui::test::Find(pm(), L"SearchGPS_Progress")->GetInterface(L"Progress"));
    const wchar_t* labels[] = {L"25%", L"50%", L"75%", L"100%"};
    // The label reaches 100% with the last address, but the bar holds at 99 until the file is
    // written.
    const int values[] = {25, 50, 75, 99};
    // Made before the answers, since the last of them lets the export finish and show its box.
    NextMessage done;
    for (int i = 0; i < 4; ++i) {
        AnswerRequest(requests[static_cast<size_t>(i)], L"Road " + std::to_wstring(i + 1) + L", Town");
        EXPECT_EQ(Text(L"SearchGPS_LabelProgress"), labels[i]);
        EXPECT_EQ(bar->GetValue(), values[i]);
    }
    ASSERT_TRUE(WaitFor([&] { return done.Shown(); }));
    EXPECT_EQ(done.Text(), GetLangText(L"SearchGPS_T_OutDataSuccess"));
    EXPECT_EQ(bar->GetValue(), 100);
    EXPECT_EQ(Text(L"SearchGPS_LabelProgress"), L"100%");
    const std::string text = ReadFileBytes(csv);
    EXPECT_EQ(text.substr(0, text.find("\r\n")), "Vehicle,GPS time,Longitude,Latitude,Course,Speed,Mileage,Address");
    // An address with a comma is quoted: the columns stay where they are.
    EXPECT_NE(text.find(",\"Road 1, Town\"\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Bus-101,2026-11-20 06:01:30,"), std::string::npos);
    // The header and four rows, each ending in one line break.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
    // The list shows the addresses the export found.
    EXPECT_EQ(Cell(L"Search_GPS_List", 0, 7), L"Road 1, Town");
}

// The system's close (Alt+F4) during the address lookup of a 2,000-row export:
// the message loop ends, then the program stops the workers as its start-up
// code does after the loop; the export's worker, about to ask the UI thread
// for the next address, must not keep that stop waiting.
TEST_F(GpsSearchTest, SystemCloseDuringTheAddressLookupOfALargeExportEndsTheProgram) {
    ShowGpsTab();
    Tick(L"Bus-101");
    std::string rows;
    // One row per second from 06:00:00, so the last of the 2,000 is at 06:33:19.
    for (int i = 0; i < 2000; ++i) {
        char utc[16];
        std::snprintf(utc, sizeof utc, "%02d%02d%02d", 6 + i / 3600, i / 60 % 60, i % 60);
        rows += GpsRow(std::to_string(i + 1).c_str(), "201126", utc, "3114.5000", "78", "12128.2500", "69", "10",
                       "90", "12");
    }
    Answer("2000");
    Answer(rows);
    SearchGps(1000);
    WatchedGeocoder geocoder(kvweb::GetGeoRequests());
    // Must be in place before the export starts, so that its worker goes through the counting
    // wrapper.
    kvweb::SetGeoRequests(&geocoder);
    StartExport((folder / "large.csv").string());
    // Nobody answers these requests, so the export is certain to be in the middle of its lookup
    // when the close arrives.
    ASSERT_TRUE(WaitFor([&] { return PoolRequests().size() >= 2; }));

    // Posted, not sent, so that the message loop itself handles the close and then returns.
    ASSERT_TRUE(win::PostMessage(main->GetHWND(), WM_SYSCOMMAND, SC_CLOSE, 0));
    dui::CPaintManagerUI::MessageLoop();
    // Nothing pumps from here on, as in the program after its loop: the
    // worker's next request finds the UI thread gone.
    ASSERT_TRUE(geocoder.WaitTakenAfter(geocoder.Taken()));
    std::mutex m;
    std::condition_variable cv;
    bool stopped = false;
    // If the stop hangs, this thread hangs with it and no expectation could report it; a second
    // thread has to end the run.
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(m);
        if (!cv.wait_for(lock, std::chrono::seconds(30), [&] { return stopped; })) {
            std::fprintf(stderr, "the workers' stop hangs after the system close\n");
            // Leaves without destructors or exit handlers, which might themselves wait for the
            // stuck worker.
            std::_Exit(1);
        }
    });
    main->ReleaseHandOverBlock();
    // Runs on the thread that ran the message loop, so a worker that needed an answer from it
    // would never get one during this call.
    main->StopWorkers();
    {
        // The inner block gives the lock back before the notice, so the watchdog can wake and read
        // the flag.
        std::lock_guard<std::mutex> lock(m);
        stopped = true;
    }
    cv.notify_all();
    // The thread refers to the lock, the condition and the flag on this stack, so it must end
    // before they do.
    watchdog.join();
    // The wrapper is a local; the real geocoder goes back once the workers are stopped and before
    // the wrapper is gone.
    kvweb::SetGeoRequests(geocoder.Real());
}

TEST_F(GpsSearchTest, StopDuringTheGeocodingLeavesAnEmptyTextOrAHeaderOnlySheet) {
    ShowGpsTab();
    Tick(L"Bus-101");
    SetPicker(L"SearchGPS_dpt_startTime", 2026, 11, 20, 6, 0, 0);
    SetPicker(L"SearchGPS_dpt_endTime", 2026, 11, 20, 6, 1, 30);
    SearchGps(4);
    for (const char* name : {"stopped.txt", "stopped.xls"}) {
        const std::string path = (folder / name).string();
        // The second round still sees the first one's requests, so it waits for the number to
        // grow.
        const size_t asked = PoolRequests().size();
        StartExport(path);
        ASSERT_TRUE(WaitFor([&] { return PoolRequests().size() > asked; }));
        WhenWindow noBox(L"UIMessageDialog", [](HWND) {});
        ASSERT_TRUE(dui::test::Click(pm(), L"SearchGPS_btn_outData"));  // the stop button
        // Waits for the old label as well as the search button: together they show that the stop
        // has been carried through.
        ASSERT_TRUE(WaitFor([&] { return Text(L"SearchGPS_btn_outData") == GetLangText(L"SearchGPS_btn_outData") &&
                                         dui::test::Find(pm(), L"SearchGPS_btn_search")->IsEnabled(); }));
        // Gives a late message box time to appear; checking at once would prove nothing.
        dui::test::PumpUntil([] { return false; }, 300);
        EXPECT_FALSE(noBox.Done()) << name;  // a stopped export says nothing
        if (std::string(name).find(".txt") != std::string::npos) {
            EXPECT_TRUE(std::filesystem::exists(path));
            // The text file is created but holds not even the header, unlike the sheet below.
            EXPECT_EQ(ReadFileBytes(path), "");
        } else {
            const testing_xlrd::XBook book = testing_xlrd::ReadWithXlrd(path);
            ASSERT_TRUE(book.ok) << book.error;
            ASSERT_EQ(book.sheets.size(), 1u);
            EXPECT_EQ(book.sheets[0].name, "GPSLog");
            // One cell for each of the eight columns; any data row would raise the number.
            EXPECT_EQ(book.sheets[0].cells.size(), 8u);  // the header row only
            // Row and column count from 0, so this is the last heading.
            EXPECT_EQ(book.sheets[0].cells.at({0, 7}).value, "Address");
        }
    }
}

}  // namespace
