// Every web method of CQuillet against the simulated data service: what the
// server saw (SOAPAction, method element, parameters in order) and what the
// caller got back.
#include "SimFixture.h"

#include <cctype>
#include <functional>
#include <list>
#include <vector>

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kBus = "10001";
constexpr const char* kBoat = "20001";
constexpr const char* kT0 = "2026-11-20 00:00:00";
constexpr const char* kT1 = "2026-11-22 23:59:59";

// One row of the table behind the parameterised test: a call on the client, and the request the
// server must have seen for it.
struct MethodCase {
    const char* label;
    // Compared exactly with the SOAPAction and the method element, so the trailing blank of the
    // two zone alarm names belongs to the value and must stay.
    const char* webMethod;
    // Names and values in the order in which they must arrive; a different order fails the
    // comparison.
    Params params;
    // Calls the method; checks its records; answers its result.
    std::function<int(CQuillet&)> call;
    bool count;  // a count: any value >= 0; otherwise 0 expected
};

// Builds the whole table anew on each call. The suite's range, the test body and the test names
// all use an index into it, so a case added here joins the suite by itself. Its label must stay
// distinct after CaseName has reduced it, because GoogleTest refuses duplicate test names.
std::vector<MethodCase> Cases() {
    const Params span{{"v_BusNo", kBus}, {"v_DBTimeStart", kT0}, {"v_DBTimeEnd", kT1}};
    // Takes the first list by value, so span itself stays unchanged, and puts the extra parameters
    // at the end. Cases with a parameter between the vehicle and the times, such as v_AlarmID for
    // alarms, spell out their list instead.
    auto with = [](Params p, Params more) {
        p.insert(p.end(), more.begin(), more.end());
        return p;
    };
    const Params page{{"v_pagenum", "1"}, {"v_count", "50"}};
    return {
        {"GPS count", "GetHistoryGPSDataCount", span,
         [](CQuillet& q) { return q.GetHistoryGPSDataCount(kBus, kT0, kT1); }, true},
        {"GPS rows", "GetHistoryGPSData", with(span, page),
         [](CQuillet& q) {
             std::vector<HistoryGPS_t> rows;
             // Page and count come before the times in this call, although they are sent after
             // them. GetIOData and others take the times first, and since all are plain strings
             // the compiler would not notice a swap.
             int r = q.GetHistoryGPSData(kBus, "1", "50", kT0, kT1, rows);
             EXPECT_EQ(50u, rows.size());
             EXPECT_EQ("10001", rows.at(0).busid);
             EXPECT_EQ("78", rows.at(0).n_s_indicator);
             EXPECT_EQ("060000", rows.at(0).utc_position);
             return r;
         },
         false},
        {"alarm count", "GetAlarmDataCount",
         {{"v_BusNo", kBus}, {"v_AlarmID", "0,14,19"}, {"v_DBTimeStart", kT0}, {"v_DBTimeEnd", kT1}},
         [](CQuillet& q) { return q.GetAlarmDataCount(kBus, "0,14,19", kT0, kT1); }, true},
        {"alarm rows", "GetAlarmData",
         {{"v_BusNo", kBus}, {"v_AlarmID", ""}, {"v_DBTimeStart", kT0}, {"v_DBTimeEnd", kT1},
          {"v_pagenum", "1"}, {"v_count", "50"}},
         [](CQuillet& q) {
             std::vector<AlarmData_t> rows;
             int r = q.GetAlarmData(kBus, "", "1", "50", kT0, kT1, rows);
             EXPECT_FALSE(rows.empty());
             for (const auto& a : rows) EXPECT_EQ("10001", a.BusID);
             return r;
         },
         false},
        {"mileage count", "GetDistinceByTimeCount", with(span, {{"v_Switch", "0"}}),
         [](CQuillet& q) { return q.GetDistinceByTimeCount(kBus, kT0, kT1, 0); }, true},
        {"mileage rows", "GetDistinceByTime", with(span, {{"v_Switch", "1"}, {"v_Timezone", "-5"}}),
         [](CQuillet& q) {
             std::vector<StatisticsData_t> rows;
             // The switch 1 and the time zone -5 come from the fourth and the last argument and
             // are sent as text, with the time zone last. The count method sends no time zone.
             int r = q.GetDistinceByTime(kBus, kT0, kT1, 1, rows, -5);
             // The service writes BusId, StartTime, EndTime, KM: matched without case.
             // A month query answers one row per day of its span.
             EXPECT_EQ(3u, rows.size());
             // The span from 20 to 22 November gives three rows, and the first covers just its own
             // day, from midnight to 23:59:59.
             EXPECT_EQ("10001", rows.at(0).busId);
             EXPECT_EQ("2026-11-20 00:00:00", rows.at(0).startTime);
             EXPECT_EQ("2026-11-20 23:59:59", rows.at(0).endTime);
             EXPECT_FALSE(rows.at(0).km.empty());
             return r;
         },
         false},
        {"IO count", "GetIODataCount", span, [](CQuillet& q) { return q.GetIODataCount(kBus, kT0, kT1); }, true},
        {"IO rows", "GetIOData", with(span, page),
         [](CQuillet& q) {
             std::vector<io_state_info> rows;
             int r = q.GetIOData(kBus, kT0, kT1, "1", "50", rows);
             EXPECT_FALSE(rows.empty());
             // The vehicle number of an IO row stays empty, so callers must take it from their own
             // query.
             EXPECT_TRUE(rows.at(0).busid.empty());
             EXPECT_FALSE(rows.at(0).time.empty());
             return r;
         },
         false},
        {"update log count", "GetUpdateLogCount", {}, [](CQuillet& q) { return q.GetUpdateLogCount(); }, true},
        {"update log rows", "GetUpdateLogData", page,
         [](CQuillet& q) {
             std::vector<update_log> rows;
             // The update lists belong to no vehicle or time span, so page number and page size
             // are the whole request.
             int r = q.GetUpdateLogData("1", "50", rows);
             EXPECT_FALSE(rows.empty());
             EXPECT_FALSE(rows.at(0).deviceid.empty());
             return r;
         },
         false},
        {"update task count", "GetUpdateConfigCount", {}, [](CQuillet& q) { return q.GetUpdateConfigCount(); }, true},
        {"update task rows", "GetUpdateConfigData", page,
         [](CQuillet& q) {
             std::vector<update_config> rows;
             int r = q.GetUpdateConfigData("1", "50", rows);
             EXPECT_FALSE(rows.empty());
             EXPECT_FALSE(rows.at(0).updatafilelenght.empty());
             return r;
         },
         false},
        {"alarm detail count", "GetAlarmDetailDataCount",
         {{"v_BusNo", kBus}, {"v_Type", "18"}, {"v_DBTimeStart", kT0}, {"v_DBTimeEnd", kT1}},
         [](CQuillet& q) { return q.GetAlarmDetailDataCount(kBus, "18", kT0, kT1); }, true},
        {"alarm detail rows", "GetAlarmDetailData",
         {{"v_BusNo", kBus}, {"v_Type", ""}, {"v_DBTimeStart", kT0}, {"v_DBTimeEnd", kT1}, {"v_pagenum", "1"},
          {"v_count", "50"}},
         [](CQuillet& q) {
             std::list<AlarmDetailInfo_t> rows;
             int r = q.GetAlarmDetailData(kBus, "", kT0, kT1, "1", "50", rows);
             EXPECT_FALSE(rows.empty());
             for (const auto& d : rows) {
                 // One record combines the alarm with a GPS and an OBD2 part, and has_data tells
                 // whether the part was delivered.
                 EXPECT_FALSE(d.ALARMINFO.Timestamp.empty());
                 EXPECT_EQ(1, d.GPS.has_data);
                 EXPECT_EQ(1, d.OBD2.has_data);  // a bus reports OBD2
             }
             return r;
         },
         false},
        {"OBD2 count", "GetOBD2DataCount", span, [](CQuillet& q) { return q.GetOBD2DataCount(kBus, kT0, kT1); }, true},
        {"OBD2 rows", "GetOBD2Data", with(span, page),
         [](CQuillet& q) {
             std::list<OBD2_info_t> rows;
             int r = q.GetOBD2Data(kBus, kT0, kT1, "1", "50", rows);
             EXPECT_FALSE(rows.empty());
             EXPECT_EQ("10001", rows.front().BusId);
             return r;
         },
         false},
        {"tyre count", "GetTaiYaDataCount", span, [](CQuillet& q) { return q.GetTireDataCount(kBus, kT0, kT1); }, true},
        {"tyre rows", "GetTaiYaData", with(span, page),
         [](CQuillet& q) {
             // The client's name for this call differs from the web method's: GetTireData requests
             // GetTaiYaData.
             std::list<Tire_info_t> rows;
             int r = q.GetTireData(kBus, kT0, kT1, "1", "50", rows);
             EXPECT_FALSE(rows.empty());
             EXPECT_FALSE(rows.front().DBTime.empty());
             return r;
         },
         false},
        {"fence alarm count", "GetRegionAlarmDataCount", with(span, {{"v_mark", "7"}}),
         [](CQuillet& q) { return q.GetEfAlarmDataCount(kBus, kT0, kT1, "7"); }, true},
        {"fence alarm rows", "GetRegionAlarmData", with(span, {{"v_mark", "7"}, {"v_pagenum", "1"}, {"v_count", "50"}}),
         [](CQuillet& q) {
             std::list<Efalarm_info_t> rows;
             // Here too the names differ: GetEfAlarmData requests GetRegionAlarmData. The mark is
             // sent between the times and the paging.
             int r = q.GetEfAlarmData(kBus, kT0, kT1, "7", "1", "50", rows);
             EXPECT_FALSE(rows.empty());
             EXPECT_EQ("7", rows.front().mark);
             return r;
         },
         false},
        {"zone alarm count", "GetRegionShipDashAlarmDataCount ",
         {{"v_BusNo", kBoat}, {"v_DBTimeStart", kT0}, {"v_DBTimeEnd", kT1}},
         [](CQuillet& q) { return q.GetRegionShipDashDataCount(kBoat, kT0, kT1); }, true},
        {"zone alarm rows", "GetRegionShipDashAlarmData ",
         {{"v_BusNo", kBoat}, {"v_DBTimeStart", kT0}, {"v_DBTimeEnd", kT1}, {"v_pagenum", "1"}, {"v_count", "50"}},
         [](CQuillet& q) {
             std::vector<region_dashship_data> rows;
             int r = q.GetRegionShipDashData(kBoat, kT0, kT1, "1", "50", rows);
             EXPECT_FALSE(rows.empty());
             EXPECT_EQ("20001", rows.at(0).BusId);
             EXPECT_FALSE(rows.at(0).waterVal.empty());
             return r;
         },
         false},
        {"picture count", "GetBusImageCount",
         {{"v_BusNo", kBus}, {"v_Chn", "-1"}, {"v_DBTimeStart", kT0}, {"v_DBTimeEnd", kT1}, {"v_type", ""}},
         [](CQuillet& q) { return q.GetBusImageCount(kBus, -1, kT0, kT1, ""); }, true},
        {"picture rows", "GetBusImageList",
         {{"v_BusNo", kBus}, {"v_Chn", "2"}, {"v_DBTimeStart", kT0}, {"v_DBTimeEnd", kT1}, {"v_pagenum", "1"},
          {"v_count", "50"}, {"v_type", "-1"}},
         [](CQuillet& q) {
             std::vector<Snapshot_t> rows;
             // The channel is passed as a number and sent as text. The type follows the output
             // vector in the call and is the last parameter sent, after the paging.
             int r = q.GetBusImageList(kBus, 2, kT0, kT1, "1", "50", rows, "-1");
             EXPECT_FALSE(rows.empty());
             // Shows that the channel in the request really limits the rows.
             for (const auto& s : rows) EXPECT_EQ("2", s.chn);
             return r;
         },
         false},
        {"picture", "GetImagesById", {{"autoid", "1"}},
         [](CQuillet& q) {
             // The buffer starts as 0xEE, so the two bytes checked below, the JPEG start marker FF
             // D8, must come from the reply. Success answers 0 and not the number of bytes.
             std::vector<unsigned char> buf(64 * 1024, 0xEE);
             int r = q.GetImagesById(1, buf.data(), static_cast<int>(buf.size()));
             EXPECT_EQ(0xFF, buf[0]);  // a JPEG
             EXPECT_EQ(0xD8, buf[1]);
             return r;
         },
         false},
        {"thermometer count", "GetThermometerDataCount", with(span, {{"v_AlarmID", "1000"}}),
         [](CQuillet& q) { return q.GetTempDataCount(kBus, kT0, kT1); }, true},
        {"thermometer rows", "GetThermometerData", with(span, {{"v_AlarmID", "1000"}, {"v_pagenum", "1"}, {"v_count", "50"}}),
         [](CQuillet& q) {
             std::list<tempinfo_t> rows;
             // The caller passes no alarm id: the client adds v_AlarmID with the value 1000
             // itself, for the count as well as for the rows.
             int r = q.GetTempData(kBus, kT0, kT1, "1", "50", rows);
             EXPECT_FALSE(rows.empty());
             return r;
         },
         false},
        {"text result count", "GetTextResultDataCount", span,
         [](CQuillet& q) { return q.GetTextBackCount(kBus, kT0, kT1); }, true},
        {"text result rows", "GetTextResultData", with(span, page),
         [](CQuillet& q) {
             std::list<textback_t> rows;
             int r = q.GetTextBackData(kBus, kT0, kT1, "1", "50", rows);
             EXPECT_FALSE(rows.empty());
             EXPECT_FALSE(rows.front().title.empty());
             return r;
         },
         false},
        {"G-sensor count", "GetGsensorDataCount", span,
         [](CQuillet& q) { return q.GetGsensorDataCount(kBus, kT0, kT1); }, true},
        {"G-sensor rows", "GetGsensorData", with(span, page),
         [](CQuillet& q) {
             std::vector<Gsensor_XYZ_info> rows;
             int r = q.GetGsensorData(kBus, kT0, kT1, "1", "50", rows);
             EXPECT_FALSE(rows.empty());
             EXPECT_FALSE(rows.at(0).gsensor_z.empty());
             return r;
         },
         false},
        {"fences of a company", "Map_GetMonitorRegionByCompany", {{"v_company", "1"}},
         [](CQuillet& q) {
             std::list<ef_info_t> efs;
             int r = q.GetEf(efs, "1");
             // The number of fences and the last title come from the data the simulated service
             // holds, so a change to that data must be matched here.
             EXPECT_EQ(2u, efs.size());
             EXPECT_EQ("Line 3 corridor", efs.back().Title);
             EXPECT_TRUE(efs.back().BuildDate.empty());  // never filled by this method
             return r;
         },
         false},
        {"fences of a vehicle", "GetRegionByBusId", {{"v_busId", kBus}, {"v_UserGroup", "1"}},
         [](CQuillet& q) {
             std::list<ef_info_t> efs;
             int r = q.GetEfByCar(efs, kBus, "1");
             EXPECT_EQ(1u, efs.size());
             // Times come back as a bare time of day, without a date.
             EXPECT_EQ("08:00:00", efs.front().StartTime);
             EXPECT_EQ("18:30:00", efs.front().EndTime);
             // The flags arrive spread over the array, one entry each: 0 and 2 are set and 1 is
             // not.
             EXPECT_EQ(1, efs.front().RegionAttch[0]);
             EXPECT_EQ(0, efs.front().RegionAttch[1]);
             EXPECT_EQ(1, efs.front().RegionAttch[2]);
             EXPECT_FALSE(efs.front().BuildDate.empty());
             return r;
         },
         false},
        {"vehicles of a fence", "Map_GetMonitorRegionBusList", {{"v_RegionID", "1"}, {"v_UserGroup", "1"}},
         [](CQuillet& q) {
             std::list<efcar_info_t> cars;
             int r = q.GetEfCar("1", cars, "1");
             EXPECT_EQ(2u, cars.size());
             EXPECT_EQ("10001", cars.front().BusID);
             EXPECT_EQ("60", cars.front().RegionSpeed);
             return r;
         },
         false},
        {"delete unknown fence", "DeleteRegion", {{"v_RegionID", "999"}},
         [](CQuillet& q) { return q.DelEf("999") == -1 ? 0 : 1; }, false},
    };
}

// The parameter is an index into Cases(), from which the test picks its row.
class QuilletMethods : public SimFixture, public ::testing::WithParamInterface<size_t> {};

TEST_P(QuilletMethods, SendsItsParametersAndReadsTheAnswer) {
    const MethodCase c = Cases().at(GetParam());
    // Adds the label to every failure reported in this scope, including those raised inside the
    // case's own lambda.
    SCOPED_TRACE(c.label);
    const int result = c.call(q_);
    // A failed call is negative, so a count of 0 passes. Deleting an unknown fence must answer -1,
    // which its lambda turns into 0 so that it fits the second branch.
    if (c.count) EXPECT_GE(result, 0);
    else EXPECT_EQ(0, result);
    // Read straight after the call, before another request can take its place as the last one.
    const sim::SeenRequest seen = Last();
    EXPECT_EQ(Ns() + c.webMethod, seen.soapAction);
    EXPECT_EQ(c.webMethod, seen.method);
    EXPECT_EQ(Ns(), seen.ns);
    // Compares number, order, names and values of the parameters at once, so a surplus parameter
    // fails as well.
    EXPECT_EQ(c.params, seen.params);
}

// Turns a label into a name GoogleTest accepts: letters and digits stay, a blank becomes an
// underscore and the rest is dropped, so "G-sensor count" becomes "Gsensor_count".
std::string CaseName(const ::testing::TestParamInfo<size_t>& info) {
    std::string name;
    // The temporary table is gone once the loop starts, but the label points to a string literal,
    // which lives as long as the program.
    for (const char* c = Cases().at(info.param).label; *c; ++c) {
        // isalnum is undefined for negative values, which a plain char can have, hence the cast.
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
        else if (*c == ' ') name += '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(All, QuilletMethods, ::testing::Range<size_t>(0, Cases().size()), CaseName);

TEST_F(SimFixture, CountsMatchTheRowsOfOnePage) {
    const char* dayEnd = "2026-11-20 23:59:59";
    const int n = q_.GetHistoryGPSDataCount(kBus, kT0, dayEnd);
    // More than 1000 rows are needed so that page 2 of the paging check below is not empty.
    ASSERT_GT(n, 1000);
    std::vector<HistoryGPS_t> rows;
    // A page as large as the count must return all rows, which ties the count method to the row
    // method.
    ASSERT_EQ(0, q_.GetHistoryGPSData(kBus, "1", std::to_string(n).c_str(), kT0, dayEnd, rows));
    EXPECT_EQ(static_cast<size_t>(n), rows.size());
    // Page 2 continues page 1.
    std::vector<HistoryGPS_t> paged;
    // Both pages go into the same vector, since the method appends. Two pages of 1000 hold at most
    // 2000 rows, so the size check also needs the day to have no more than that.
    ASSERT_EQ(0, q_.GetHistoryGPSData(kBus, "1", "1000", kT0, dayEnd, paged));
    ASSERT_EQ(0, q_.GetHistoryGPSData(kBus, "2", "1000", kT0, dayEnd, paged));
    ASSERT_EQ(rows.size(), paged.size());
    EXPECT_EQ(rows.back().autoid, paged.back().autoid);

    const int alarms = q_.GetAlarmDataCount(kBus, "", kT0, kT1);
    std::vector<AlarmData_t> alarmRows;
    ASSERT_EQ(0, q_.GetAlarmData(kBus, "", "1", std::to_string(alarms).c_str(), kT0, kT1, alarmRows));
    EXPECT_EQ(static_cast<size_t>(alarms), alarmRows.size());
}

TEST_F(SimFixture, PageNumbersBeyondAnyRowAnswerNoRowsWithoutOverflow) {
    const char* dayEnd = "2026-11-20 23:59:59";
    const int n = q_.GetHistoryGPSDataCount(kBus, kT0, dayEnd);
    // The largest signed 64-bit number. Multiplied by the page size 4611686018427387904, which is
    // 2 to the power of 62, it is far beyond 64 bits, so a plain product for the row offset would
    // wrap round and might land on real rows.
    const char* huge = "9223372036854775807";
    std::vector<HistoryGPS_t> rows;
    ASSERT_EQ(0, q_.GetHistoryGPSData(kBus, huge, "4611686018427387904", kT0, dayEnd, rows));
    EXPECT_TRUE(rows.empty());
    // The previous call left the vector empty, so its size afterwards is the result of this call
    // alone.
    ASSERT_EQ(0, q_.GetHistoryGPSData(kBus, "1", huge, kT0, dayEnd, rows));
    EXPECT_EQ(static_cast<size_t>(n), rows.size()) << "the first page of any size holds every row";
    // These lists answer -3 for a table without rows.
    std::vector<update_log> logs;
    EXPECT_EQ(-3, q_.GetUpdateLogData(huge, huge, logs));
    std::vector<update_config> tasks;
    // Here the page number is small and the size huge: skipping two such pages already exceeds a
    // signed 64-bit number.
    EXPECT_EQ(-3, q_.GetUpdateConfigData("3", huge, tasks));
    EXPECT_TRUE(logs.empty() && tasks.empty());
}

TEST_F(SimFixture, TrailingBlankStaysInActionAndMethodElement) {
    EXPECT_GE(q_.GetRegionShipDashDataCount(kBoat, kT0, kT1), 0);
    const sim::SeenRequest seen = Last();
    EXPECT_EQ(' ', seen.soapAction.back());
    // The closing tag is checked as raw text, because the blank is lost in the parsed element name
    // compared next.
    EXPECT_EQ("</GetRegionShipDashAlarmDataCount >", seen.closingTag);
    EXPECT_EQ("GetRegionShipDashAlarmDataCount", seen.element);  // XML drops the blank of a tag
}

TEST_F(SimFixture, UnknownVehicleGivesZeroCountAndNoRows) {
    // For a count, an unknown vehicle is no failure: the answer is 0 and not a negative number.
    EXPECT_EQ(0, q_.GetIODataCount("nobody", kT0, kT1));
    std::vector<io_state_info> io;
    // -3 tells an empty result from a failed call, which answers -1, so callers should not treat
    // all negative values alike.
    EXPECT_EQ(-3, q_.GetIOData("nobody", kT0, kT1, "1", "10", io));
    std::vector<HistoryGPS_t> gps;
    EXPECT_EQ(0, q_.GetHistoryGPSData("nobody", "1", "10", kT0, kT1, gps));  // GPS answers 0 without rows
    EXPECT_TRUE(io.empty());
    EXPECT_TRUE(gps.empty());
}

TEST_F(SimFixture, PictureOfTheListComesWholeAndNeverPastTheBuffer) {
    std::vector<Snapshot_t> list;
    // One row is enough: its autoid and pic_length describe the picture fetched below.
    ASSERT_EQ(0, q_.GetBusImageList(kBus, -1, kT0, kT1, "1", "1", list, ""));
    ASSERT_EQ(1u, list.size());
    const int id = std::atoi(list[0].autoid.c_str());
    const size_t length = std::stoul(list[0].pic_length);
    // The 16 spare bytes belong to the test and are not announced to the method, so writing too
    // far shows up as a changed 0xEE.
    std::vector<unsigned char> buf(length + 16, 0xEE);
    ASSERT_EQ(0, q_.GetImagesById(id, buf.data(), static_cast<int>(length)));
    EXPECT_EQ(0xFF, buf[length - 2]);  // the JPEG's end marker
    EXPECT_EQ(0xD9, buf[length - 1]);
    EXPECT_EQ(0xEE, buf[length]);  // nothing written past the given size

    // With one byte too few the call must fail and leave the buffer untouched, not deliver a
    // truncated picture.
    std::vector<unsigned char> small(length - 1, 0xEE);
    EXPECT_EQ(-1, q_.GetImagesById(id, small.data(), static_cast<int>(small.size())));
    EXPECT_EQ(std::vector<unsigned char>(length - 1, 0xEE), small);
}

TEST_F(SimFixture, ChineseTextsTravelAsCodePage936BothWays) {
    // Callers hand over and receive code page 936, while requests carry UTF-8, so the client has
    // to convert in both directions.
    const std::string title = Cp936("测试围栏");
    ef_info_t ef;
    ef.Title = title;
    ef.Company = "1";
    ef.XYS = "121.47,31.23,300";
    ef.RegionType = "0";
    ef.UserName = Cp936("管理员");
    std::string id;
    ASSERT_EQ(0, q_.AddEf(ef, id));
    // Taken before GetEf below, whose own request would otherwise be the last one seen.
    const sim::SeenRequest seen = Last();
    EXPECT_EQ("测试围栏", seen.params.at(0).second);  // UTF-8 on the wire
    EXPECT_EQ("管理员", seen.params.at(6).second);
    std::list<ef_info_t> efs;
    ASSERT_EQ(0, q_.GetEf(efs, "1"));
    // The new fence is expected at the end of the company's list, behind those that were there
    // before.
    EXPECT_EQ(title, efs.back().Title);
    EXPECT_EQ(id, efs.back().RegionID);

    std::vector<update_config> tasks;
    ASSERT_EQ(0, q_.GetUpdateConfigData("1", "100", tasks));
    bool chinese = false;
    // One matching task among the rows is enough, wherever it stands in the list.
    for (const auto& t : tasks) chinese |= t.devicename == Cp936("沪A-1002");
    EXPECT_TRUE(chinese);
}

TEST_F(SimFixture, MarkupCharactersInParametersArriveUnchanged) {
    // The five characters that XML reserves. The client must escape them when sending, or the
    // request would be malformed or arrive altered.
    const char* text = "<&>'\"";
    EXPECT_EQ(0, q_.GetHistoryGPSDataCount(text, kT0, kT1));
    EXPECT_EQ(text, Last().params.at(0).second);
    // The greeting brings the same characters back, so this also checks that they are unescaped in
    // the reply.
    EXPECT_EQ("Hello <&>'\", x", q_.Hello(text, "x"));
}

}  // namespace
