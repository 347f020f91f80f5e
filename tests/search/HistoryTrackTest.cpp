// The history track's parts as tables: display rows, coordinates, the query
// times and the 48-hour bounds, the path call's escaping, the track file's
// bytes and reader rules, the replay engine on a manual clock, the point
// list's distances and the speed chart's time axis.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <thread>

#include "search/HistoryTrack.h"
#include "search/HistroyFrmGPS.h"
#include "search/SpeedGraphWnd.h"
#include "search/TrackReplay.h"
#include "shell/SystemDep.h"
#include "tests/support/TestTimes.h"
#include "win/Clock.h"

namespace {

// Texts go in as the track service gives them, and km comes before course in the argument list
// although the track file writes the course first. Fields not passed here (autoid, Status, addr)
// stay empty.
HistoryGPS_t Point(const char* busid, const char* date, const char* utc, const char* lat, const char* ns,
                   const char* lon, const char* ew, const char* knots, const char* km, const char* course = "90") {
    HistoryGPS_t r;
    r.busid = busid;
    r.date = date;
    r.utc_position = utc;
    r.latitude = lat;
    r.n_s_indicator = ns;
    r.longitude = lon;
    r.e_w_indicator = ew;
    r.speed_over_ground = knots;
    r.course_over_ground = course;
    r.km = km;
    return r;
}

// Sets the process's time zone for one scope and puts the old one back, so a zone chosen by one
// test or table row does not leak into the next. A TZ that was unset before is unset again rather
// than left as an empty text.
class ScopedTz {
public:
    explicit ScopedTz(const char* tz) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        // Copied before setenv runs, because the pointer from getenv may no longer be valid once
        // the variable is changed.
        if (old) old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTz() {
        if (had_) setenv("TZ", old_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};

using testsupport::At;

TEST(HistoryTrackTest, DisplayRowInKilometresAndMiles) {
    ScopedTz tz("UTC");
    GpsDisplayInfo row;
    // The direction fields hold character codes: "78" shows as N and "69" as E. A coordinate is
    // degrees and minutes run together, so 3114.5000 is 31 + 14.5/60 = 31.241667. The date reads
    // day, month, year, and 10 knots times 1.852 gives 18.520 km/h.
    FillDisplayRow(Point("Bus-101", "171126", "083015", "3114.5000", "78", "12128.2500", "69", "10", "1234"), false,
                   row);
    EXPECT_EQ(row.vehicleName, L"Bus-101");
    EXPECT_EQ(row.speedText, L"18.520 km/h");
    EXPECT_NEAR(row.chartValue, 18.52, 1e-4);
    EXPECT_EQ(row.latitudeText, L"31.241667 N");
    EXPECT_EQ(row.longitudeText, L"121.470833 E");
    EXPECT_EQ(row.timeText, L"2026-11-17 08:30:15");
    // Seconds since 1970 for the time shown above, which holds because the zone is set to UTC at
    // the top of the test.
    EXPECT_EQ(row.timeSeconds, 1794904215);
    EXPECT_EQ(row.extraText1, L"1234 km");
    EXPECT_FLOAT_EQ(row.floatValue, 1234.0f);

    GpsDisplayInfo mi;
    // Miles this time: 100 km times 0.62137 is 62.137. The date "10100" is read as "010100", the
    // first of January 2000, and the code "87" gives W.
    FillDisplayRow(Point("b", "10100", "000000", "", "83", "3000.0000", "87", "0", "100"), true, mi);
    EXPECT_EQ(mi.speedText, L"0 MPH");
    EXPECT_EQ(mi.latitudeText, L"");  // nothing appended to an empty text
    EXPECT_EQ(mi.longitudeText, L"30.000000 W");
    EXPECT_EQ(mi.timeText, L"2000-01-01 00:00:00");  // a five-digit date gets its "0"
    EXPECT_EQ(mi.extraText1, L"62.137 mile");
    EXPECT_FLOAT_EQ(mi.floatValue, 62.137f);

    GpsDisplayInfo none;
    // A date of "0" means no time at all: the text stays empty and the seconds stay 0, instead of
    // some day near 1970.
    FillDisplayRow(Point("b", "0", "000000", "1", "78", "1", "69", "1", "0"), false, none);
    EXPECT_EQ(none.timeText, L"");
    EXPECT_EQ(none.timeSeconds, 0);
}

TEST(HistoryTrackTest, CoordinatesOutsideTheGridStayUncorrected) {
    std::string lat = "3114.5000", lon = "15000.0000";
    // A negative result still rewrites both texts from degrees and minutes to decimal degrees:
    // 15000.0000 becomes 150.000000. The caller therefore has usable coordinates after -2 as well
    // as after -1, which is what passing false returns.
    EXPECT_EQ(ConvertCoordinates(lat, lon, true), -2);
    EXPECT_EQ(lat, "31.241667");
    EXPECT_EQ(lon, "150.000000");
    std::string lat2 = "3114.5000", lon2 = "12128.2500";
    EXPECT_EQ(ConvertCoordinates(lat2, lon2, false), -1);
    EXPECT_EQ(lon2, "121.470833");
}

TEST(HistoryTrackTest, RangeOfAtMostFortyEightHours) {
    const SYSTEMTIME a = At(2026, 11, 20, 0, 0, 0);
    EXPECT_TRUE(TrackRangeValid(a, a));
    // Exactly 48 hours is still allowed and one second more is not. An empty range is valid, but a
    // start later than the end is refused, even by one second.
    EXPECT_TRUE(TrackRangeValid(a, At(2026, 11, 22, 0, 0, 0)));
    EXPECT_FALSE(TrackRangeValid(a, At(2026, 11, 22, 0, 0, 1)));
    EXPECT_FALSE(TrackRangeValid(At(2026, 11, 20, 0, 0, 1), a));
    // Pages are rounded up: 25000 rows fill two pages of 10000 and start a third, while 20000 fit
    // two exactly. Zero or negative counts give no pages.
    EXPECT_EQ(TrackPageCount(25000), 3);
    EXPECT_EQ(TrackPageCount(20000), 2);
    EXPECT_EQ(TrackPageCount(0), 0);
    EXPECT_EQ(TrackPageCount(-1), 0);
    // A count the pages cannot hold is a failed count, not a wrapped one.
    EXPECT_EQ(TrackPageCount(std::numeric_limits<int>::max()), 0);
    // The largest count that can still be rounded up without overflow: adding kTrackPageRows - 1
    // to it gives exactly the maximum int. One row more would no longer fit.
    EXPECT_EQ(TrackPageCount(std::numeric_limits<int>::max() - kTrackPageRows + 1), 214748);
}

// TZ texts count hours west of Greenwich, so "CST-8" lies 8 hours east and shifts by +8 hours. The
// query time is the local time minus the shift: 08:00 becomes 00:00 there and 13:00 for "EST5EDT".
// Half hours are cut towards zero, so 3:30 west shifts by 3 hours and not by 4.
TEST(HistoryTrackTest, QueryTimesShiftByTheWholeHoursOfTheStandardZone) {
    struct Case {
        const char* tz;
        long long shift;
        const char* start;
    } cases[] = {
        {"UTC", 0, "2026-11-20 08:00:00"},
        {"CST-8", 8 * 3600, "2026-11-20 00:00:00"},
        {"IST-5:30", 5 * 3600, "2026-11-20 03:00:00"},  // bias -330: 5 hours
        {"EST5EDT", -5 * 3600, "2026-11-20 13:00:00"},  // summer time not applied
        {"NST3:30", -3 * 3600, "2026-11-20 11:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tz);
        // Made anew for each row, so the zone is restored before the next row sets its own.
        ScopedTz tz(c.tz);
        EXPECT_EQ(TrackZoneShiftSeconds(), c.shift);
        EXPECT_EQ(TrackQueryTime(At(2026, 11, 20, 8, 0, 0), TrackZoneShiftSeconds()), c.start);
    }
}

TEST(HistoryTrackTest, DistanceLabel) {
    // The label is the second mileage minus the first, 113 - 100 = 13. Whole kilometres show no
    // decimals, while miles keep three.
    EXPECT_EQ(TrackMileageText("100", "113", false), L"13 km");
    EXPECT_EQ(TrackMileageText("100", "100", false), L"0 km");
    EXPECT_EQ(TrackMileageText("0", "100", true), L"62.137 miles");
}

// Each text lands inside a single-quoted JavaScript string. An unescaped quote or a trailing
// backslash would break the string, and a literal closing script tag would end the script block,
// so quotes and backslashes get a backslash and angle brackets become \x3c and \x3e.
TEST(HistoryTrackTest, PathCallEscapesEveryText) {
    const std::wstring s = AddHistoryPathScript(L"Bus'); alert(1); ('", L"31.2", L"-121.4", L"90\\",
                                                L"2026-11-20 08:00:00", L"10 km/h", L"</script>1 km/2 km");
    EXPECT_EQ(s, L"AddHistoryPath('Bus\\'); alert(1); (\\'','31.2','-121.4','90\\\\','2026-11-20 08:00:00',"
                 L"'10 km/h','\\x3c/script\\x3e1 km/2 km','')");
}

// Neighbouring points of one vehicle share an entry of name and count, so the name is sent once
// per run. Points without a place still count: each vehicle has 2 although one of its two points
// has no position, which keeps the counts in step with the packed positions.
TEST(HistoryTrackTest, WholeTrackCallPacksPositionsAndEscapesTheVehicles) {
    TrackPathPacker path;
    path.Add(L"Bus'1", L"31.2304", L"-121.4737");
    path.Add(L"Bus'1", L"bad", L"121");  // no number: no place
    path.Add(L"Bus-2", L"91", L"0");     // beyond a pole: no place
    // Limits that must still be accepted: the smallest step west or south the packing keeps, one
    // millionth of a degree, and a longitude of exactly 180.
    path.Add(L"Bus-2", L"-0.000001", L"180");
    EXPECT_EQ(path.Count(), 4u);
    // Positions: 31230400, -121473700; none twice; -1, 180000000.
    EXPECT_EQ(path.Script(), L"AddHistoryPathPacked([['Bus\\'1',2],['Bus-2',2]],"
                             L"'wIncAVx1wvgAAACAAAAAgAAAAIAAAACA/////wCVugo=')");
}

// The track's call signs positions west and south as the display rows do
// (a "-" before the text: one negative already is no place); the texts of a
// point reach the page with the marker's move, escaped.
TEST(HistoryTrackTest, TrackCallSignsAsTheRowsAndTheMarkerCarriesThePointsTexts) {
    auto record = [](const char* ew, const char* lon, const char* ns, const char* lat) {
        HistoryGPS_t r;
        r.busid = "Bus'1";
        r.e_w_indicator = ew;
        r.longitude = lon;
        r.n_s_indicator = ns;
        r.latitude = lat;
        r.date = "201126";
        r.utc_position = "060000";
        r.speed_over_ground = "10";
        r.course_over_ground = "90'</script>";
        r.km = "12";
        return r;
    };
    // Codes "87" and "83" put a minus before west and south. The third record's longitude is
    // negative already, so its text becomes "--121.470833", which is no number and leaves the
    // point without a place.
    const std::vector<HistoryGPS_t> track = {record("87", "12128.2500", "83", "3114.5000"),
                                             record("69", "12128.2500", "78", "3114.5000"),
                                             record("87", "-12128.2500", "78", "3114.5000")};
    // 31.241667 and 121.470833 degrees: both signed; neither; no place.
    TrackPathPacker expected;
    expected.Add(L"Bus'1", -31.241667, -121.470833);
    expected.Add(L"Bus'1", 31.241667, 121.470833);
    // A coordinate that is not a number stands for the missing place; the point is still added, so
    // later points keep their index.
    expected.Add(L"Bus'1", 31.241667, std::nan(""));
    EXPECT_EQ(TrackPathScript(track, false), expected.Script());
    GpsDisplayInfo signedTwice;
    TrackPointRow(track[2], false, false, signedTwice);
    EXPECT_EQ(signedTwice.longitudeValue, L"--121.470833");
    GpsDisplayInfo row;
    TrackPointRow(track[0], false, false, row);
    EXPECT_EQ(row.latitudeValue, L"-31.241667");
    EXPECT_EQ(row.longitudeValue, L"-121.470833");
    // The course comes straight from the record, while time and speed come from the display row.
    // That is why the row has to be filled by TrackPointRow before the script is built.
    EXPECT_EQ(ShowHistoryPointScript(7, track[0], row),
              L"ShowHistoryPoint('7','90\\'\\x3c/script\\x3e','" + row.timeText + L"','18.520 km/h')");
}

// ---- track files ----

std::vector<std::wstring> Header() {
    // The first title is not ASCII on purpose: the file is written in code page 936, where these
    // two characters take four bytes.
    return {L"车辆", L"Date", L"Time", L"E/W", L"Lon", L"N/S", L"Lat", L"Course", L"Speed", L"Mile"};
}

TEST(TrackFileTest, BytesOfTheFileAndBackByteForByte) {
    std::vector<HistoryGPS_t> rows = {
        Point("\xc9\xbd\x41-1", "201126", "060000", "3114.5000", "78", "12128.2500", "69", "10.5", "12.00", "1.5"),
        Point("Bus \"2\"", "201126", "060030", "3114.6000", "78", "12128.3500", "69", "0", "12.10", "359")};
    const std::string bytes = TrackFileBytes(Header(), rows);
    // The vehicle's bytes are already in the file's code page and are copied unchanged, and quotes
    // are not doubled or wrapped. Rows are separated by CR LF with none after the last, since a
    // trailing break would read back as an extra row.
    EXPECT_EQ(bytes,
              "\xb3\xb5\xc1\xbe,Date,Time,E/W,Lon,N/S,Lat,Course,Speed,Mile\r\n"
              "\xc9\xbd\x41-1,201126,060000,69,12128.2500,78,3114.5000,1.5,10.5,12.00\r\n"
              "Bus \"2\",201126,060030,69,12128.3500,78,3114.6000,359,0,12.10");
    const std::vector<HistoryGPS_t> back = ParseTrackFile(bytes);
    ASSERT_EQ(back.size(), 2u);
    // The reader drops the title line, so the same header is supplied again for the comparison.
    EXPECT_EQ(TrackFileBytes(Header(), back), bytes);
    // These three have no column in the file and come back empty.
    EXPECT_TRUE(back[0].autoid.empty() && back[0].Status.empty() && back[0].addr.empty());
}

TEST(TrackFileTest, ReaderRules) {
    // The reader skips the first line whatever it says, so these titles need not match the real
    // ones.
    const std::string head = "a,b,c,d,e,f,g,h,i,j\r\n";
    const std::string line = "V,201126,060000,69,12128.2500,78,3114.5000,1,2,3";
    // A last line break starts one more, empty row.
    auto rows = ParseTrackFile(head + line + "\r\n");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].busid, "");
    EXPECT_EQ(rows[1].km, "");
    // A comma in the vehicle shifts the fields; the last token keeps the rest.
    rows = ParseTrackFile(head + "V,x," + line.substr(2));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].busid, "V");
    EXPECT_EQ(rows[0].date, "x");
    EXPECT_EQ(rows[0].speed_over_ground, "1");
    EXPECT_EQ(rows[0].km, "2,3");
    // A header alone, or nothing at all, has no rows; a line cut short is one.
    EXPECT_TRUE(ParseTrackFile("a,b,c").empty());
    EXPECT_TRUE(ParseTrackFile("").empty());
    rows = ParseTrackFile(head + "V,201126");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].date, "201126");
    EXPECT_EQ(rows[0].utc_position, "");
    // Lone carriage returns stay in the fields.
    rows = ParseTrackFile(head + "V\r,1,2,3,4,5,6,7,8,9");
    // Rows end at the CR LF pair, so a single CR neither starts a row nor is trimmed.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].busid, "V\r");
}

// ---- the replay engine ----

class ReplayTest : public ::testing::Test {
protected:
    // `clear`: the path is to be cleared from the first step on (a request
    // made before the worker runs; Begin forgets earlier ones).
    void Start(int count, bool clear = false) {
        // Enough processors for the full pace; with 4 the engine lengthens the fastest interval
        // and thins the scripts, which would upset the counts expected here.
        replay.SetProcessorCount(8);
        replay.Begin();
        if (clear) replay.Clear = 1;
        worker = std::thread([this, count] {
            CTrackReplay::Steps steps;
            // The callbacks run on the worker thread, so the lists they fill are guarded by m
            // while the test reads them from its own thread.
            steps.script = [this](const std::wstring& s) {
                std::lock_guard<std::mutex> l(m);
                scripts.push_back(s);
            };
            steps.point = [this](int i) {
                std::lock_guard<std::mutex> l(m);
                points.push_back(i);
            };
            steps.progress = [this](int v) { progress = v; };
            replay.Run(count, steps);
            done = true;
        });
    }
    // Advances the clock until `cond` holds.
    bool Until(const std::function<bool()>& cond) {
        // A limit in real time, apart from the manual clock, so a replay that hangs fails the test
        // instead of blocking it.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            {
                std::lock_guard<std::mutex> l(m);
                // The condition runs with m already held. It may read the lists freely but must
                // not lock m itself, as the mutex is not recursive.
                if (cond()) return true;
            }
            // One step of the clock at a time, once the worker waits on it.
            if (clock.Sleepers() > 0) clock.Advance(10);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return false;
    }
    // Stopping alone is not enough: a worker asleep on the manual clock wakes when the clock
    // moves, so time is advanced until Run has returned. The thread must be joined before the
    // fixture's members are destroyed.
    void TearDown() override {
        replay.Stop = 1;
        if (worker.joinable()) {
            while (!done) clock.Advance(10);
            worker.join();
        }
    }
    // Declared before the replay, which is built with its address.
    win::ManualClock clock;
    CTrackReplay replay{&clock};
    std::thread worker;
    std::mutex m;
    std::vector<std::wstring> scripts;
    std::vector<int> points;
    std::atomic<int> progress{-1};
    std::atomic<bool> done{false};
};

TEST_F(ReplayTest, PausesSeeksAndStops) {
    Start(100);
    ASSERT_TRUE(Until([&] { return points.size() == 5; }));
    replay.Pause = 1;
    clock.Advance(200);
    {
        std::lock_guard<std::mutex> l(m);
        // At most the step under way finished.
        EXPECT_LE(points.size(), 6u);
    }
    size_t held = 0;
    {
        std::lock_guard<std::mutex> l(m);
        held = points.size();
    }
    for (int i = 0; i < 50; ++i) clock.Advance(10);
    {
        std::lock_guard<std::mutex> l(m);
        EXPECT_EQ(points.size(), held);  // paused: the same point
    }
    // The target is stored before the flag that announces it, and the pause is lifted last. The
    // worker then resumes with the seek complete, and its next point is 60 rather than the one
    // after the pause.
    replay.SeekIndex = 60;
    replay.Seek = 1;
    replay.Pause = 0;
    // The point and its script are two steps: wait for both.
    ASSERT_TRUE(Until([&] {
        return !points.empty() && points.back() >= 62 && !scripts.empty() &&
               scripts.back() == L"ShowHistoryPoint('" + std::to_wstring(points.back()) + L"')";
    }));
    {
        std::lock_guard<std::mutex> l(m);
        EXPECT_EQ(points[held], 60);
        EXPECT_EQ(scripts.back(), L"ShowHistoryPoint('62')");
    }
    replay.Stop = 1;
    ASSERT_TRUE(Until([&] { return done.load(); }));
    worker.join();
    // Stopping clears the path as its last script. The lists can be read without the lock from
    // here on because the worker has been joined.
    EXPECT_EQ(scripts.back(), L"CleanHistoryPath()");
    EXPECT_LT(points.back(), 99);
}

TEST_F(ReplayTest, RunsToTheEndWithProgressNAndClearsThePathOnRequest) {
    replay.IntervalMs = 20;
    Start(3, true);
    ASSERT_TRUE(Until([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(points, (std::vector<int>{0, 1, 2}));
    // Progress finishes at the number of points, 3, not at the last index, 2, so the bar reaches
    // its end.
    EXPECT_EQ(progress.load(), 3);
    EXPECT_EQ(scripts.front(), L"CleanHistoryPath()");
    EXPECT_EQ(scripts.back(), L"ShowHistoryPoint('2')");
}

TEST_F(ReplayTest, FewProcessorsThinTheFastestSteps) {
    replay.IntervalMs = 20;
    // The worker is built by hand here because Start would set the count to 8 again. Its callbacks
    // need no lock, since the lists are read after the join.
    replay.SetProcessorCount(4);
    replay.Begin();
    worker = std::thread([this] {
        CTrackReplay::Steps steps;
        steps.script = [this](const std::wstring& s) { scripts.push_back(s); };
        steps.point = [this](int i) { points.push_back(i); };
        steps.progress = [](int) {};
        replay.Run(10, steps);
        done = true;
    });
    while (!done) clock.Advance(10);
    worker.join();
    // With 4 processors the 20 ms interval is raised to 60. All ten points still reach the list,
    // but the page gets a script for every fourth one, indexes 3 and 7, and for the last, 9, so
    // the marker ends at the final position.
    EXPECT_EQ(replay.IntervalMs.load(), 60);
    EXPECT_EQ(points.size(), 10u);
    EXPECT_EQ(scripts, (std::vector<std::wstring>{L"ShowHistoryPoint('3')", L"ShowHistoryPoint('7')",
                                                  L"ShowHistoryPoint('9')"}));
}

TEST_F(ReplayTest, ANewerReplayEndsTheRunningOneAndKeepsItsFlags) {
    Start(1000);
    ASSERT_TRUE(Until([&] { return points.size() == 2; }));
    // Begin hands out a new number, and the running replay ends once it is no longer the latest.
    // Reset takes that number too: the old replay's attempt is refused and Busy stays 1, so a late
    // finisher cannot release the flags of its successor.
    const int newer = replay.Begin();
    ASSERT_TRUE(Until([&] { return done.load(); }));
    worker.join();
    EXPECT_FALSE(replay.Reset(newer - 1));
    EXPECT_EQ(replay.Busy.load(), 1);
    EXPECT_TRUE(replay.Reset(newer));
    EXPECT_EQ(replay.Busy.load(), 0);
}

// Each step halves the interval, with 160 ms in the middle: step 0 is eight times as long and step
// 6 an eighth of it. A step beyond the table falls back to the fastest, 20 ms.
TEST(ReplayStepsTest, SpeedTable) {
    const int intervals[] = {1280, 640, 320, 160, 80, 40, 20};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(CTrackReplay::IntervalOfStep(i), intervals[i]);
    EXPECT_STREQ(CTrackReplay::TooltipOfStep(0), L"History_STHalfSpeed8");
    EXPECT_STREQ(CTrackReplay::TooltipOfStep(6), L"History_STSpeed8");
    EXPECT_EQ(CTrackReplay::IntervalOfStep(99), 20);
}

}  // namespace
