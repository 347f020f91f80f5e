// The statistics pages' rules as tables: the mileage query's span, its
// distance texts and the chart's top, and the flow query's body.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "search/StatisticsFlow.h"
#include "search/StatisticsMileage.h"
#include "shell/net/FlowMessages.h"

namespace {

// The month cases ignore the picked day and run from the 1st to the last day. February covers the
// Gregorian century rule: 1900 divides by 100 but not by 400 and ends on the 28th, while 2000 ends
// on the 29th.
TEST(StatisticsTables, MileageQuerySpans) {
    struct Case {
        int y, m, d, period;
        const char* start;
        const char* end;
    };
    const Case cases[] = {
        {2024, 2, 10, CStatisticsMileage::kMonth, "2024-02-01 00:00:00", "2024-02-29 23:59:59"},
        {1900, 2, 10, CStatisticsMileage::kMonth, "1900-02-01 00:00:00", "1900-02-28 23:59:59"},
        {2000, 2, 1, CStatisticsMileage::kMonth, "2000-02-01 00:00:00", "2000-02-29 23:59:59"},
        {2026, 12, 31, CStatisticsMileage::kMonth, "2026-12-01 00:00:00", "2026-12-31 23:59:59"},
        {2017, 9, 19, CStatisticsMileage::kDay, "2017-09-19 00:00:00", "2017-09-19 23:59:59"},
    };
    for (const Case& c : cases) {
        std::string start, end;
        CStatisticsMileage::QueryTimes(c.y, c.m, c.d, c.period, start, end);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
    }
}

TEST(StatisticsTables, MileageTextsInKilometresAndMiles) {
    struct Case {
        const char* km;
        bool miles;
        const char* shown;
        // The same number as shown, without its unit.
        const char* charted;
    };
    // Kilometres keep one decimal and miles three: 16.09344 / 1.609344 gives 10.000. A value that
    // rounds to zero loses its decimals, so 0.04 km reads "0 km". In miles, zero or unreadable
    // text gives "0 mile", but a tiny non-zero distance gives "0 miles".
    const Case cases[] = {
        {"0", false, "0 km", "0"},           {"0", true, "0 mile", "0"},
        {"16.09344", false, "16.1 km", "16.1"}, {"16.09344", true, "10.000 miles", "10.000"},
        {"12.96", false, "13.0 km", "13.0"},  {"0.04", false, "0 km", "0"},
        {"0.0001", true, "0 miles", "0"},     {"", false, "0 km", "0"},
        {"abc", true, "0 mile", "0"},
    };
    for (const Case& c : cases) {
        std::string shown, charted;
        CStatisticsMileage::FormatDistance(c.km, c.miles, shown, charted);
        EXPECT_EQ(shown, c.shown) << c.km;
        EXPECT_EQ(charted, c.charted) << c.km;
    }
    // The chart's top: the largest integer part, a tenth of it and one more.
    std::vector<StatisticsData_t> rows(3);
    // The largest value sits in the middle, so taking the first or last row would fail; the
    // unreadable "x" must not disturb the maximum.
    rows[0].km = "12.9";
    rows[1].km = "105.5";
    rows[2].km = "x";
    EXPECT_EQ(CStatisticsMileage::ChartDistanceMax(rows), 105 + 10 + 1);
    // No rows still give 0 + 0 + 1, so the axis keeps a height.
    EXPECT_EQ(CStatisticsMileage::ChartDistanceMax({}), 1);
}

TEST(StatisticsTables, TimeZoneHoursAreStandardTimeEastPositive) {
    // POSIX TZ offsets count west as positive, hence CST-8 is 8 hours east. EST5EDT stays at -5
    // even in summer, and the half hour of IST-5:30 is dropped.
    const std::pair<const char*, int> zones[] = {{"CST-8", 8}, {"EST5EDT", -5}, {"UTC", 0}, {"IST-5:30", 5}};
    for (const auto& [tz, hours] : zones) {
        setenv("TZ", tz, 1);
        tzset();
        EXPECT_EQ(CStatisticsMileage::TimeZoneHours(), hours) << tz;
    }
    // The zone is process-wide, so later tests would otherwise inherit the last case.
    setenv("TZ", "UTC", 1);
    tzset();
}

TEST(StatisticsTables, FlowQueryBodyRefusesAnIdThatDoesNotFit) {
    std::uint8_t body[FlowQueryBody::kSize];
    ASSERT_TRUE(CStatisticsFlow::FillQueryBody("10001", 2024, 2, body));
    const FlowQueryBody q = FlowQueryBody::Decode(body);
    EXPECT_EQ(q.deviceId, "10001");
    EXPECT_EQ(q.firstDay, "2024-02-01");
    EXPECT_EQ(q.lastDay, "2024-02-29");
    // 31 characters and the terminating zero exactly fill the 32-byte field.
    EXPECT_TRUE(CStatisticsFlow::FillQueryBody(std::string(31, '7'), 2023, 2, body));
    EXPECT_EQ(FlowQueryBody::Decode(body).lastDay, "2023-02-28");
    // 32 bytes leave no room for the terminating zero: never sent cut.
    EXPECT_FALSE(CStatisticsFlow::FillQueryBody(std::string(32, '7'), 2024, 2, body));
}

}  // namespace
