// How answers become results and records: counts, rows matched by name,
// conversions of the fence rows, alarm-detail rules, pictures. The service is
// scripted to answer each call with a given document.
#include "SimFixture.h"
#include "tests/support/TestProcess.h"

#include <list>
#include <string>
#include <vector>

namespace {

// The range only fills the calls' arguments. The scripted answer comes back whatever dates are
// sent, so no result in these tests depends on this day.
constexpr const char* kReplyFrom = "2026-11-20 00:00:00";
constexpr const char* kReplyTo = "2026-11-20 23:59:59";

using Replies = SimFixture;

TEST_F(Replies, CountTextsReadAsAtoi) {
    // Leading blanks are skipped and reading stops at the first character that is no digit, so "
    // 7abc" gives 7. A negative count becomes 0 rather than -5, and a number too large for an int
    // stops at 2147483647.
    const std::pair<const char*, int> cases[] = {
        {"12", 12}, {"  7abc", 7}, {"-5", 0}, {"", 0}, {"abc", 0}, {"+3", 3}, {"99999999999", 2147483647}};
    for (const auto& [text, expected] : cases) {
        // One scripted answer serves one request, so each call needs its own Answer before it.
        Answer(text);
        EXPECT_EQ(expected, q_.GetTireDataCount("x", kReplyFrom, kReplyTo)) << '"' << text << '"';
    }
}

TEST_F(Replies, RowsAreMatchedByExactNameAndEverySiblingIsARow) {
    // Four siblings, of which three become records. The self-closing element appends nothing,
    // while the one holding only text does.
    Answer("<t><HistoryGPSData><busid>1</busid><BusID>no</BusID><busid>2</busid><x>y</x></HistoryGPSData>"
           "<Other><km>5</km></Other>"
           "<HistoryGPSData/>"
           "<HistoryGPSData>only text</HistoryGPSData></t>");
    // One record is there before the call, so the new ones start at index 1. The expected size is
    // 1 + 3 = 4: the first row, the Other element and the text-only row.
    std::vector<HistoryGPS_t> rows(1);  // the library only appends
    ASSERT_EQ(0, q_.GetHistoryGPSData("x", "1", "10", kReplyFrom, kReplyTo, rows));
    ASSERT_EQ(4u, rows.size());
    EXPECT_EQ("2", rows[1].busid);  // the later child wins; "BusID" fills nothing
    EXPECT_EQ("5", rows[2].km);     // a sibling of another name is a row too
    EXPECT_TRUE(rows[3].busid.empty() && rows[3].km.empty());  // text only: a record, all empty
}

// A service that answers far more rows than a page asked for: the rows past
// the page never reach the records, nor the document tree.
TEST_F(Replies, RowsBeyondThePageAskedAreNotRead) {
    // The text is built from whole copies of one row, so dividing its size by the row's size gives
    // the exact number of rows sent. The loop may pass 48 MiB by less than one row.
    std::string inner;
    const std::string row =
        "<HistoryGPSData><autoid>1</autoid><busid>10001</busid><date>2026-11-20 08:00:00</date>"
        "<longitude>11352.1234</longitude><latitude>2232.5678</latitude><speed_over_ground>37.04</speed_over_ground>"
        "<course_over_ground>90</course_over_ground><km>12.5</km><addr>Somewhere &amp; else</addr></HistoryGPSData>\n";
    while (inner.size() < (48u << 20)) inner += row;
    const std::size_t sent = inner.size() / row.size();
    Answer(inner);
    // The test's own copy is dropped before the peak is reset, since clear() alone keeps the
    // capacity. The baseline then leaves out the building of the answer, and the growth measured
    // below belongs to the call.
    inner.clear();
    inner.shrink_to_fit();
    testsupport::ResetPeakMemory();
    const long before = testsupport::PeakMiB();
    std::vector<HistoryGPS_t> rows;
    ASSERT_EQ(0, q_.GetHistoryGPSData("10001", "1", "1921", kReplyFrom, kReplyTo, rows));
    EXPECT_EQ(rows.size(), 1921u) << "of " << sent;
    // The last record kept is checked for its decoded "&amp;", so the row at the edge of the page
    // is shown to be read whole and not cut short.
    EXPECT_EQ(rows.back().addr, "Somewhere & else");
    // The answer's text and a small tree, not a tree of every row sent.
    EXPECT_LT(testsupport::PeakMiB() - before, 200) << "for an answer of 48 MiB";

    // A page size that is no number reads no more than the library's bound.
    Answer(row + row + row);
    // The call appends, so the 1921 records of the large page must go before the next size is
    // checked.
    rows.clear();
    ASSERT_EQ(0, q_.GetHistoryGPSData("10001", "1", "2", kReplyFrom, kReplyTo, rows));
    EXPECT_EQ(rows.size(), 2u);
    Answer(row + row + row);
    rows.clear();
    ASSERT_EQ(0, q_.GetHistoryGPSData("10001", "1", "all", kReplyFrom, kReplyTo, rows));
    EXPECT_EQ(rows.size(), 3u);
}

// An answer without row elements is a success with no rows (0) for the GPS and alarm calls, but -3
// for the IO, temperature and fence calls. A caller cannot treat the two groups alike. In both
// cases the container stays empty.
TEST_F(Replies, NoRowElementGivesEachMethodItsResult) {
    std::vector<HistoryGPS_t> gps;
    std::vector<AlarmData_t> alarms;
    std::vector<io_state_info> io;
    std::list<tempinfo_t> temps;
    std::list<ef_info_t> efs;
    Answer("<NewDataSet/>");
    EXPECT_EQ(0, q_.GetHistoryGPSData("x", "1", "9", kReplyFrom, kReplyTo, gps));
    Answer("<NewDataSet/>");
    EXPECT_EQ(0, q_.GetAlarmData("x", "", "1", "9", kReplyFrom, kReplyTo, alarms));
    Answer("<NewDataSet/>");
    EXPECT_EQ(-3, q_.GetIOData("x", kReplyFrom, kReplyTo, "1", "9", io));
    Answer("<NewDataSet/>");
    EXPECT_EQ(-3, q_.GetTempData("x", kReplyFrom, kReplyTo, "1", "9", temps));
    Answer("<NewDataSet/>");
    EXPECT_EQ(-3, q_.GetEf(efs, "1"));
    EXPECT_TRUE(gps.empty() && alarms.empty() && io.empty() && temps.empty() && efs.empty());
}

TEST_F(Replies, MileageNamesIgnoreCaseAndIoNamesDoNot) {
    // STARTTIME and endtime both land in their fields although their case differs. Km and KM
    // therefore name the same field, and the later one wins, so km is "2" and not "1".
    Answer("<DistinceByTime><BUSID>a</BUSID><STARTTIME>b</STARTTIME><endtime>c</endtime><Km>1</Km><KM>2</KM>"
           "</DistinceByTime>");
    std::vector<StatisticsData_t> km;
    ASSERT_EQ(0, q_.GetDistinceByTime("x", kReplyFrom, kReplyTo, 0, km, 8));
    ASSERT_EQ(1u, km.size());
    EXPECT_EQ("a", km[0].busId);
    EXPECT_EQ("b", km[0].startTime);
    EXPECT_EQ("c", km[0].endTime);
    EXPECT_EQ("2", km[0].km);

    // Here busid and Time are spelled in a case the IO table does not know, so both fields stay
    // empty, while type matches exactly. The row still counts as a record.
    Answer("<IOData><busid>v</busid><Time>t</Time><type>1</type><state>0</state></IOData>");
    std::vector<io_state_info> io;
    ASSERT_EQ(0, q_.GetIOData("x", kReplyFrom, kReplyTo, "1", "9", io));
    ASSERT_EQ(1u, io.size());
    EXPECT_TRUE(io[0].busid.empty());
    EXPECT_TRUE(io[0].time.empty());
    EXPECT_EQ("1", io[0].type);
}

TEST_F(Replies, FenceRowsConvertAttachFlagsAndTimes) {
    // The three rows cover a value with low bits set, one whose only bit lies beyond the eight
    // flags, and a negative one. They also carry a start time with a date, an empty one and none.
    Answer("<RegionData><RegionID>1</RegionID><RegionAttch>5</RegionAttch><StartTime>2000-1-1 8:5:0</StartTime>"
           "<EndTime>8:05:00</EndTime></RegionData>"
           "<RegionData><RegionID>2</RegionID><RegionAttch>256</RegionAttch><StartTime></StartTime></RegionData>"
           "<RegionData><RegionID>3</RegionID><RegionAttch>-1</RegionAttch></RegionData>");
    std::list<ef_info_t> efs;
    ASSERT_EQ(0, q_.GetEfByCar(efs, "1", "1"));
    ASSERT_EQ(3u, efs.size());
    auto it = efs.begin();
    // Flag i is bit i of the number, lowest first. 5 is 101 in binary, so flags 0 and 2 are set.
    const int five[8] = {1, 0, 1, 0, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(five, five + 8, it->RegionAttch));
    // The date part is dropped and each part padded to two digits, so "2000-1-1 8:5:0" becomes
    // "08:05:00".
    EXPECT_EQ("08:05:00", it->StartTime);
    EXPECT_EQ("00:00:00", it->EndTime);  // no date part: nothing read
    ++it;
    // 256 has only bit 8 set, one past the last flag, so none of the eight is raised.
    for (int f : it->RegionAttch) EXPECT_EQ(0, f);
    // An element that is present but empty still converts, to midnight. The third row, which has
    // no such element, shows the difference.
    EXPECT_EQ("00:00:00", it->StartTime);
    ++it;
    // In -1 all the bits are set, so all eight flags are.
    for (int f : it->RegionAttch) EXPECT_EQ(1, f);
    EXPECT_TRUE(it->StartTime.empty());  // absent: untouched

    Answer("<MonitorRegion><RegionID>4</RegionID><BuildDate>x</BuildDate><StartTime>2000-1-1 8:0:0</StartTime>"
           "<RegionAttch>5</RegionAttch></MonitorRegion>");
    std::list<ef_info_t> plain;
    ASSERT_EQ(0, q_.GetEf(plain, nullptr));
    EXPECT_EQ("0", Last().params.at(0).second);  // a null company goes as "0"
    // GetEf leaves the build date, the start time and the attach flags alone even when the answer
    // holds them. The value 5 would set flag 0 if it were converted as in GetEfByCar.
    EXPECT_TRUE(plain.front().BuildDate.empty() && plain.front().StartTime.empty());
    EXPECT_EQ(0, plain.front().RegionAttch[0]);

    Answer("<MonitorRegionBusList><RegionID>9</RegionID><BusID>12</BusID><TimeLen>3</TimeLen></MonitorRegionBusList>");
    std::list<efcar_info_t> cars;
    ASSERT_EQ(0, q_.GetEfCar("9", cars, "1"));
    EXPECT_EQ("12", cars.front().BusID);
    EXPECT_EQ("3", cars.front().TimeLen);
}

TEST_F(Replies, NewFenceIdsAndDeleteAnswers) {
    // Both texts are set so that the request can be checked below: the parameters must go out
    // empty although the fields are filled.
    ef_info_t ef;
    ef.Remark = "not sent";
    ef.LayerName = "not sent";
    // Each row is the answer, the result and the new id. "-1" is returned as -1, another negative
    // number such as "-7" becomes -3, and text that is no number still counts as success. The id
    // takes the answer's text in every case, failures included.
    const std::tuple<const char*, int, const char*> cases[] = {
        {"123", 0, "123"}, {"-1", -1, "-1"}, {"-7", -3, "-7"}, {"abc", 0, "abc"}};
    for (const auto& [answer, result, id] : cases) {
        Answer(answer);
        // A starting value that no answer contains, so an id left unwritten would show.
        std::string newId = "old";
        EXPECT_EQ(result, q_.AddEf(ef, newId)) << answer;
        EXPECT_EQ(id, newId);
    }
    const sim::SeenRequest seen = Last();
    EXPECT_EQ((std::pair<std::string, std::string>("v_Remark", "")), seen.params.at(1));
    EXPECT_EQ((std::pair<std::string, std::string>("v_LayerName", "")), seen.params.at(4));
    // Unlike AddEf, DelEf hands the number back as it came: "-9" gives -9 and is not folded into
    // -3.
    for (const char* answer : {"0", "1", "-1", "-9"}) {
        Answer(answer);
        EXPECT_EQ(std::atoi(answer), q_.DelEf("5"));
    }
}

TEST_F(Replies, AlarmDetailKeepsRowsWithATimeStampOnly) {
    // Only the first row is kept. The second spells its time stamp's prefix in lower case and the
    // third has none, so both are dropped. The names are matched whole, with the dot as part of
    // the element's name and not as nesting.
    Answer("<AlarmDetailData><ALARMINFO.Timestamp>t</ALARMINFO.Timestamp><GPS.latitude>1</GPS.latitude>"
           "<GPS.time></GPS.time><OBD2.time>o</OBD2.time><fuel_pressure>3</fuel_pressure>"
           "<OBD2.fuel_pressure>9</OBD2.fuel_pressure></AlarmDetailData>"
           "<AlarmDetailData><alarminfo.Timestamp>t</alarminfo.Timestamp></AlarmDetailData>"
           "<AlarmDetailData><GPS><time>x</time></GPS></AlarmDetailData>");
    std::list<AlarmDetailInfo_t> rows;
    ASSERT_EQ(0, q_.GetAlarmDetailData("x", "1", kReplyFrom, kReplyTo, "1", "9", rows));
    ASSERT_EQ(1u, rows.size());
    const AlarmDetailInfo_t& d = rows.front();
    EXPECT_EQ("1", d.GPS.latitude);
    // A part counts as present by its own time, not by its other fields. GPS.time is empty, so the
    // flag is 0 although the latitude was read. OBD2.time holds "o", so that part's flag is 1.
    EXPECT_EQ(0, d.GPS.has_data);
    EXPECT_EQ(1, d.OBD2.has_data);
    // The plain name fills this field. The prefixed OBD2.fuel_pressure, with 9, is ignored
    // although it comes later in the row.
    EXPECT_EQ("3", d.OBD2.fuel_pressure);
    EXPECT_EQ(0, d.Gsensor.has_data);

    Answer("<AlarmDetailData><autoid>1</autoid></AlarmDetailData>");
    // Dropping the only row is not an error: the call returns 0 and the list keeps just the record
    // of the earlier call.
    EXPECT_EQ(0, q_.GetAlarmDetailData("x", "1", kReplyFrom, kReplyTo, "1", "9", rows));
    EXPECT_EQ(1u, rows.size());
}

TEST_F(Replies, PicturesDecodeIntoTheCallersBuffer) {
    struct Case {
        const char* text;
        std::vector<unsigned char> written;  // bytes from the buffer's start
    };
    // For a text of full length the bytes written follow the encoded length, not the decoded one.
    // "QUJDRA==" has 8 characters, so 8 / 4 * 3 = 6 bytes plus a closing zero make 7, of which 4
    // are picture.
    const Case cases[] = {
        {"QUJDREVGR0hJ", {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 0}},  // 12 chars: 10 bytes
        {"QUJDRA==", {'A', 'B', 'C', 'D', 0, 0, 0}},                          // 8 chars, "==": 7 bytes
        {"QUJDREU=", {'A', 'B', 'C', 'D', 'E', 0, 0}},
        {"", {0}},
        {"QUJD\nREVG", {'A', 'B', 'C', 0, 0, 0, 0}},  // a line break ends the picture
        {"QUJDRE", {'A', 'B', 'C', 'D', 0}},              // length not a multiple of four
    };
    for (const Case& c : cases) {
        Answer(c.text);
        // The buffer starts filled with 0xEE, and the expected bytes are padded with the same
        // value. A byte written too far, or a zero left out, then makes the two differ.
        std::vector<unsigned char> buf(32, 0xEE);
        ASSERT_EQ(0, q_.GetImagesById(7, buf.data(), static_cast<int>(buf.size())));
        std::vector<unsigned char> expected = c.written;
        expected.resize(32, 0xEE);
        EXPECT_EQ(expected, buf) << c.text;
    }
    EXPECT_EQ("7", Last().params.at(0).second);

    // Four picture bytes fit a buffer of four, however many zeros would follow.
    Answer("QUJDRA==");
    // The vector has five bytes but the call is told four, so the fifth shows whether anything is
    // written past the stated size. No closing zero is written when there is no room for it.
    std::vector<unsigned char> four(5, 0xEE);
    ASSERT_EQ(0, q_.GetImagesById(7, four.data(), 4));
    EXPECT_EQ((std::vector<unsigned char>{'A', 'B', 'C', 'D', 0xEE}), four);
    Answer("QUJDREU=");
    // Five picture bytes do not fit in four, so the call fails instead of cutting the picture. A
    // null buffer gives the same result.
    EXPECT_EQ(-1, q_.GetImagesById(7, four.data(), 4));
    EXPECT_EQ(-1, q_.GetImagesById(7, nullptr, 4));
}

TEST_F(Replies, HelloAnswersTheResultText) {
    Answer("hi <b>there</b>");
    // The text inside the nested element is joined to the text around it, so markup in the result
    // is lost but its words are not.
    EXPECT_EQ("hi there", q_.Hello("a", "b"));
    const sim::SeenRequest seen = Last();
    EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"strName", "a"}, {"str", "b"}}), seen.params);
}

}  // namespace
