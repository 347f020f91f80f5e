// The GPS rows and filters as tables: times in another zone, compass
// borders, the export thinning and its estimate, the alarm-type counts of the
// pie, and the bar charts of the statistics windows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "dui/test/DuiTest.h"
#include "search/GpsRows.h"
#include "search/SearchChart.h"
#include "search/SearchFilter.h"
#include "shell/SystemDep.h"
#include "win/CodePage.h"
#include "win/Path.h"
#include "win/Window.h"

namespace {

// Feeds literal values to the functions that turn GPS records into row texts, thin rows for export
// and count alarms, then checks two chart windows without the main window. Times depend on the
// process's time zone, so tests that format dates hold a ZoneScope while they run. Tests that
// compare language texts or load a skin call PrepareTexts first. For thinning, Vehicle builds a
// table of rows from a list of times and Kept reduces the result to the times that survived.
class ZoneScope {
public:
    explicit ZoneScope(const char* tz) {
        setenv("TZ", tz, 1);
        // The C library takes up a changed TZ variable for certain only after tzset.
        tzset();
    }
    // Sets UTC and not the zone that was there before, so scopes must not be nested.
    ~ZoneScope() {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

void PrepareTexts() {
    win::SetProgramFolder(win::Utf8ToWide(NORVANE_SOURCE_DIR "/resources/"));
    SetLangIndex(2);
}

// The date is day, month and two-digit year, the time is hhmmss; the other fields keep their
// defaults.
HistoryGPS_t Record(const char* date, const char* utc) {
    HistoryGPS_t r;
    r.date = date;
    r.utc_position = utc;
    return r;
}

TEST(GpsRows, DatesAreUtcShownInLocalTime) {
    // In a POSIX zone text the offset is what local time needs to reach UTC, so minus eight lies
    // east.
    ZoneScope zone("CST-8");  // eight hours east of UTC, no daylight saving
    // A day below ten may come without its leading zero: "10100" is 1 January 2000.
    EXPECT_EQ(FormatGpsTime(Record("10100", "123456")), L"2000-01-01 20:34:56");
    EXPECT_EQ(FormatGpsTime(Record("311299", "200000")), L"2100-01-01 04:00:00");  // 2099 + 8 h: next year
    EXPECT_EQ(FormatGpsTime(Record("290200", "000000")), L"2000-02-29 08:00:00");
    // In order: month 13, 30 February, 29 February of a common year, month 0, day 0, no text and
    // no number. Each gives an empty text, not a date rolled over into the next month.
    for (const char* bad : {"311399", "300299", "290201", "10099", "000100", "", "abc"})
        EXPECT_EQ(FormatGpsTime(Record(bad, "000000")), L"") << bad;
}

// Each direction covers 45 degrees around its centre, so north ends at 22.5: 22 is still N and 23
// is NE. The circle closes between 337 and 338, and an empty or negative course counts as north.
TEST(GpsRows, CompassBordersAndUnits) {
    DirectionTexts d{L"N", L"NE", L"E", L"SE", L"S", L"SW", L"W", L"NW"};
    const std::pair<const char*, const wchar_t*> courses[] = {
        {"0", L"N"},   {"22", L"N"},   {"23", L"NE"},  {"67", L"NE"}, {"68", L"E"},    {"180", L"S"},
        {"337", L"NW"}, {"338", L"N"}, {"360", L"N"},  {"359.9", L"N"}, {"", L"N"}, {"-30", L"N"}};
    for (const auto& [course, text] : courses) EXPECT_EQ(CourseText(course, d), text) << course;
    // Speeds arrive in knots: 10 times 1.852 is 18.520 km/h. Zero is written without decimals.
    EXPECT_EQ(SpeedText("10", false), L"18.520 km/h");
    EXPECT_EQ(SpeedText("10", true), L"11.508 MPH");
    EXPECT_EQ(SpeedText("0", true), L"0 MPH");
    EXPECT_EQ(MileageText("1234.56", false), L"1234.6 km");
    // Kilometres have one decimal and miles three: 1234.56 times 0.621371 is 767.120. Zero takes
    // the singular "mile".
    EXPECT_EQ(MileageText("1234.56", true), L"767.120 miles");
    EXPECT_EQ(MileageText("0", true), L"0 mile");
    EXPECT_FLOAT_EQ(SpeedValueOf(L"80.000 km/h"), 80.0f);
    // South turns into a minus sign and east just loses its letter; a text without a letter passes
    // unchanged.
    EXPECT_EQ(GeoCoordinate(L"22.559463 S"), L"-22.559463");
    EXPECT_EQ(GeoCoordinate(L"121.500000 E"), L"121.500000");
    EXPECT_EQ(GeoCoordinate(L"22.559463"), L"22.559463");
}

// Rows of one vehicle at the given times, in record-id order.
GpsRowsByVehicle Vehicle(const std::vector<const wchar_t*>& times, const char* name = "bus") {
    GpsRowsByVehicle rows;
    // Ids count up from 1 and are the inner map's keys, so the rows are walked in the order of the
    // given times, even when those go backwards.
    int id = 1;
    for (const wchar_t* t : times) {
        GpsSearchRow r;
        r.recordId = id;
        r.index = id - 1;
        r.gpsTime = t;
        rows[name][id++] = r;
    }
    return rows;
}

std::vector<std::wstring> Kept(const GpsRowsByVehicle& rows, int step) {
    std::vector<std::wstring> out;
    // The thinned result holds pointers, so the times are copied out and stay valid without the
    // table.
    for (const GpsSearchRow* r : ThinRows(rows, step)) out.push_back(r->gpsTime);
    return out;
}

TEST(GpsRows, ExportThinningKeepsRowsAtLeastTheStepApart) {
    const auto five = Vehicle({L"2026-11-20 10:00:00", L"2026-11-20 10:00:10", L"2026-11-20 10:00:20",
                               L"2026-11-20 10:00:40", L"2026-11-20 10:00:30"});
    // With a step of 15 s, 10 s is too soon, 20 s is kept and so is 40 s. The last row, at 30 s,
    // lies before the last kept one and is dropped.
    EXPECT_EQ(Kept(five, 15), (std::vector<std::wstring>{L"2026-11-20 10:00:00", L"2026-11-20 10:00:20",
                                                         L"2026-11-20 10:00:40"}));
    // A step of 0 keeps everything, the row that goes back in time included.
    EXPECT_EQ(Kept(five, 0).size(), 5u);
    const auto every30 = Vehicle({L"2026-11-20 10:00:00", L"2026-11-20 10:00:30", L"2026-11-20 10:01:00"});
    // A gap of exactly the step is enough.
    EXPECT_EQ(Kept(every30, 30).size(), 3u);
    const auto every29 = Vehicle({L"2026-11-20 10:00:00", L"2026-11-20 10:00:29", L"2026-11-20 10:00:58",
                                  L"2026-11-20 10:01:27"});
    // The gap is measured from the last kept row, not from the row before: 29 is dropped, 58 is
    // kept, and 87 is again 29 s after 58.
    EXPECT_EQ(Kept(every29, 30), (std::vector<std::wstring>{L"2026-11-20 10:00:00", L"2026-11-20 10:00:58"}));
    // An unreadable time is kept only as its vehicle's first row; vehicles are thinned apart.
    auto mixed = Vehicle({L"", L"2026-11-20 10:00:00", L"", L"2026-11-20 10:10:00"}, "a");
    // Vehicle files its rows under "bus" by default, so they are taken from there and put under
    // "b".
    mixed["b"] = Vehicle({L"2026-11-20 10:00:05"})["bus"];
    // 10:00:05 is five seconds after a row of "a" but the first of "b", so it stays.
    EXPECT_EQ(Kept(mixed, 600), (std::vector<std::wstring>{L"", L"2026-11-20 10:00:00", L"2026-11-20 10:10:00",
                                                          L"2026-11-20 10:00:05"}));
}

// Record ids of a large fleet or of many days pass 2^31: read at their full
// width they keep time order, and the thinned export keeps every row it should.
TEST(GpsRows, RecordIdsAboveTwoToTheThirtyOneKeepTheirOrder) {
    ZoneScope zone("UTC0");
    const DirectionTexts d{L"N", L"NE", L"E", L"SE", L"S", L"SW", L"W", L"NW"};
    // Chosen at the limits of narrower types: 2^31 would turn negative in 32 bits, 2^32 would
    // become 0, and 2^53 + 1 has no exact double.
    const std::pair<const char*, const char*> records[] = {
        {"2147483647", "100000"}, {"2147483648", "100030"}, {"4294967296", "100100"}, {"9007199254740993", "100130"}};
    GpsRowsByVehicle rows;
    int index = 0;
    for (const auto& [id, utc] : records) {
        HistoryGPS_t r = Record("201126", utc);
        r.autoid = id;
        const GpsSearchRow row = BuildGpsRow(r, index++, L"bus", d, false, false);
        rows["bus"][row.recordId] = row;
    }
    // The last key is the largest id; a detour through a double would end in 992.
    EXPECT_EQ(rows["bus"].rbegin()->first, 9007199254740993LL);
    EXPECT_EQ(Kept(rows, 30), (std::vector<std::wstring>{L"2026-11-20 10:00:00", L"2026-11-20 10:00:30",
                                                         L"2026-11-20 10:01:00", L"2026-11-20 10:01:30"}));
}

TEST(GpsRows, EstimateTextsAndAlarmTypeCounts) {
    PrepareTexts();
    // The minutes are whole and do not go below 1 here, even with nothing to look up.
    EXPECT_EQ(ExportEstimateText(7500), L"7500addresses to look up, minutes:2.");
    EXPECT_EQ(ExportEstimateText(100), L"100addresses to look up, minutes:1.");
    EXPECT_EQ(ExportEstimateText(0), L"No address to look up, minutes:1.");

    auto row = [](const char* type, const char* state) {
        AlarmData_t r;
        r.ALARMTYPENAME = type;
        r.StateID = state;
        return r;
    };
    // Type 17 is not in the list asked for below, so its row adds no entry.
    const std::vector<AlarmData_t> rows = {row("5", "1"), row("5", "2"), row("5", "11"), row("10", "1"),
                                           row("2", "1"), row("17", "1")};
    const auto all = CountAlarmTypes("0,1,2,3,4,5,6,9,10,11,13,14,15,16,19,20,22", rows);
    ASSERT_EQ(all.size(), 17u);
    EXPECT_EQ(all[2], std::make_pair(std::string("10"), 1));  // text order: 0, 1, 10, 11, ...
    EXPECT_EQ(all[9], std::make_pair(std::string("2"), 1));
    EXPECT_EQ(all[14], std::make_pair(std::string("5"), 1));  // "2" and "11" are not raised
    // A type without any row is still listed, with a count of 0.
    EXPECT_EQ(CountAlarmTypes("5", {}), (std::vector<std::pair<std::string, int>>{{"5", 0}}));
}

// The statistics bar windows built headless from their skin.
TEST(ChartWindows, MileageBarsAndFlowAxis) {
    PrepareTexts();
    // The skin is read while the window is created, so the path has to be set before.
    dui::CPaintManagerUI::SetResourcePath(win::Utf8ToWide(NORVANE_SOURCE_DIR "/resources/skin/").c_str());
    dui::CPaintManagerUI::SetResourceZip(L"");
    auto* wnd = new CMileageWnd;
    ASSERT_NE(wnd->Create(nullptr, L"MileageWnd", UI_WNDSTYLE_DIALOG, 0), nullptr);
    ASSERT_NE(wnd->GetChart(), nullptr);
    std::vector<StatisticsData_t> rows(3);
    rows[0].km = "12.9";
    rows[0].startTime = "2026-11-20 08:30:00";
    rows[1].km = "3";
    rows[1].startTime = "2026-11";  // too short to read: left out
    rows[2].km = "40";
    rows[2].startTime = "2026-11-20 23:00:00";
    // The fifth argument selects the x value: 0 takes the hour of the start time, 1 the day of the
    // month.
    wnd->SetChartData(24, 500, L"Hour", L"km", 0, rows);
    const chart::ChartSeries* s = wnd->GetChart()->GetSeries(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, chart::SeriesKind::Bar);
    ASSERT_EQ(s->points.size(), 2u);
    // Half past eight is 8.5 on the hour axis.
    EXPECT_DOUBLE_EQ(s->points[0].x, 8.5);
    // The fraction is cut, not rounded: 12.9 gives 12.
    EXPECT_DOUBLE_EQ(s->points[0].y, 12);
    const chart::ChartDiagram* d = wnd->GetChart()->GetDiagram();
    EXPECT_EQ(d->axisX.maxValue, 24);
    EXPECT_EQ(d->axisY.maxValue, 500);
    // The range stays at the limits passed in and does not shrink to the two bars.
    EXPECT_FALSE(d->axisX.autoRange);
    EXPECT_EQ(d->axisY.title, L"km");
    EXPECT_TRUE(d->axisY.titleVisible);
    wnd->SetChartData(31, 500, L"Day", L"km", 1, rows);
    EXPECT_DOUBLE_EQ(wnd->GetChart()->GetSeries(0)->points[0].x, 20);  // the day of the month
    win::DestroyWindow(*wnd);  // deletes the window object
    // Runs the messages that the destruction left behind before the next window is made.
    dui::test::PumpPending();

    auto* flow = new CFlowWnd;
    ASSERT_NE(flow->Create(nullptr, L"MileageWnd", UI_WNDSTYLE_DIALOG, 0), nullptr);
    flow->InitChart(L"Day", L"MB", 1024);
    // No x limit is passed here; it comes out as 31 with "Day", while 1024 is the limit of the y
    // axis.
    EXPECT_EQ(flow->GetChart()->GetDiagram()->axisX.maxValue, 31);
    EXPECT_EQ(flow->GetChart()->GetDiagram()->axisY.maxValue, 1024);
    win::DestroyWindow(*flow);
    dui::test::PumpPending();
}

}  // namespace
