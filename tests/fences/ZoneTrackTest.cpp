// The zone alarms' pure parts: a service record as a displayed row, the
// replayed point's texts, the path call with hostile texts, and the
// ".gps_dash_ship" track file written byte for byte and read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fences/ZoneTrack.h"
#include "win/CodePage.h"

namespace {

namespace fs = std::filesystem;

// Every field of the raw record is text. Latitude and longitude are whole millionths of a degree,
// so "31235678" stands for 31.235678. Only the bus id and opt vary between cases; the other values
// are repeated in the expected rows, script call and file bytes below, so a change here has to be
// carried through to those.
region_dashship_data Record(const std::string& bus, const std::string& opt) {
    region_dashship_data r;
    r.autoid = "7";
    r.BusId = bus;
    r.sign = "1";
    r.status = "2";
    r.latitude = "31235678";
    r.longitude = "-121500001";
    r.height = "3";
    r.speed = "12.5";
    r.course = "90";
    r.utc_position = "1795500000";
    r.reservedid = "0";
    r.opt = opt;
    r.zoneType = "2";
    r.zoneID = "14";
    r.dbtime = "2026-11-26 08:00:03";
    r.waterVal = "3.75";
    return r;
}

// Binary mode keeps each "\r\n" as two bytes on every platform. A file that can't be opened gives
// an empty string, which shows up as a mismatch in the comparison.
std::string ReadBytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

TEST(ZoneTrack, ARecordBecomesSixteenTextsWithDecimalDegrees) {
    const ZoneAlarmRow row = MakeZoneAlarmRow(Record(win::WideToCp936(L"江渡01号"), "1"));
    EXPECT_EQ(row[kZoneBusId], L"江渡01号");
    EXPECT_EQ(row[kZoneLatitude], L"31.235678");
    EXPECT_EQ(row[kZoneLongitude], L"-121.500001");
    EXPECT_EQ(row[kZoneUtcPosition], L"1795500000");
    EXPECT_EQ(row[kZoneReservedId], L"0");
    EXPECT_EQ(row[kZoneWaterVal], L"3.75");
}

TEST(ZoneTrack, SpeedTextsInKilometresAndMiles) {
    EXPECT_EQ(ZoneSpeedText(L"0", false), L"0 km/h");
    EXPECT_EQ(ZoneSpeedText(L"0", true), L"0 MPH");
    // The stored number is shown as it is with km/h; miles convert from knots.
    EXPECT_EQ(ZoneSpeedText(L"12.5", false), L"12.500 km/h");
    // One knot is about 1.15078 miles per hour, so 10 becomes 11.508 after rounding to three
    // decimals. A plain "0" above gets no decimals in either unit.
    EXPECT_EQ(ZoneSpeedText(L"10", true), L"11.508 MPH");
}

TEST(ZoneTrack, PointOutsideTheGridKeepsItsCoordinatesAndTheWaterValueIsCharted) {
    ZoneAlarmRow row = MakeZoneAlarmRow(Record("20001", "0"));
    GpsDisplayInfo point;
    FillPointInfo(row, false, point);
    EXPECT_EQ(point.latitudeValue, L"31.235678");
    EXPECT_EQ(point.longitudeValue, L"-121.500001");
    EXPECT_EQ(point.longitudeText, L"-121.500001 W");
    EXPECT_EQ(point.latitudeText, L"31.235678 N");
    EXPECT_EQ(point.timeSeconds, 1795500000);
    EXPECT_DOUBLE_EQ(point.chartValue, 3.75);
    EXPECT_EQ(AddHistoryPathDashshipScript(point, row),
              L"AddHistoryPath_dashship('20001','31.235678','-121.500001','90','2026-11-26 08:00:03','12.500 km/h',"
              L"'3','','')");
    std::wstring lat = L"40", lon = L"200.5";
    // Both texts are passed in and out. Longitude 200.5 lies past 180 degrees, so the call returns
    // -2, yet it still rewrites both with six decimals.
    EXPECT_EQ(Mars2WgsText(lat, lon), -2);
    EXPECT_EQ(lat, L"40.000000");
    EXPECT_EQ(lon, L"200.500000");
}

TEST(ZoneTrack, HostileTextsReachThePathCallOnlyAsEscapedStrings) {
    // The bus id tries to close the script string with a quote and the surrounding element with a
    // closing tag.
    region_dashship_data r = Record("x');evil('</script>", "1");
    r.course = "9\\";
    r.dbtime = "a\nb";
    const ZoneAlarmRow row = MakeZoneAlarmRow(r);
    GpsDisplayInfo point;
    FillPointInfo(row, false, point);
    const std::wstring script = AddHistoryPathDashshipScript(point, row);
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    EXPECT_EQ(script.rfind(L"AddHistoryPath_dashship('x\\');evil(\\'\\x3c/script\\x3e','", 0), 0u)
        << win::WideToUtf8(script);
    // The course is a 9 and one backslash. It must be doubled in the script, or it would escape
    // the closing quote and run into the next argument.
    EXPECT_NE(script.find(L",'9\\\\',"), std::wstring::npos);
    // A raw line break inside a quoted script string is a syntax error, so the one in dbtime must
    // not come through.
    EXPECT_EQ(script.find(L'\n'), std::wstring::npos);
}

TEST(ZoneTrack, TrackFileIsWrittenByteForByteAndReadsBack) {
    std::vector<ZoneAlarmRow> rows = {MakeZoneAlarmRow(Record(win::WideToCp936(L"江渡01号"), "1")),
                                      MakeZoneAlarmRow(Record("20002", "0"))};
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("zonetrack_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path path = dir / "day.gps_dash_ship";
    ASSERT_EQ(WriteZoneTrackFile(win::Utf8ToWide(path.string()), rows), 0);
    const std::string boat = win::WideToCp936(L"江渡01号");
    const std::string tail = ",1,2,31.235678,-121.500001,3,12.5,90,";
    // The file has its own column order: opt follows course, and utc_position and reservedid come
    // last. No line break follows the last row, because the parser would read one as a further,
    // empty row.
    EXPECT_EQ(ReadBytes(path),
              "autoid,busid,sign,status,latitude,longitude,height,speed,course,opt,zonetype,zoneid,dbtime,waterva,"
              "utc_position,reservedid\r\n7," + boat + tail + "1,2,14,2026-11-26 08:00:03,3.75,1795500000,0\r\n"
              "7,20002" + tail + "0,2,14,2026-11-26 08:00:03,3.75,1795500000,0");
    std::vector<ZoneAlarmRow> back;
    ASSERT_EQ(ReadZoneTrackFile(win::Utf8ToWide(path.string()), back), 0);
    // This check is fatal because the next lines index both rows.
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].text, rows[0].text);
    EXPECT_EQ(back[1].text, rows[1].text);
    // Written again, the rows give the same bytes.
    EXPECT_EQ(ZoneTrackFileBytes(back), ReadBytes(path));

    // The list starts with one row, so the check below proves that a failed read empties it.
    std::vector<ZoneAlarmRow> none{rows[0]};
    EXPECT_EQ(ReadZoneTrackFile(win::Utf8ToWide((dir / "missing").string()), none), -1);
    EXPECT_TRUE(none.empty());
    fs::remove_all(dir);
}

TEST(ZoneTrack, ParsingTakesLinesAsTheyComeAndCutsFieldsAtANul) {
    const std::string header = "h1,h2,h3,h4,h5,h6,h7,h8,h9,h10,h11,h12,h13,h14,h15,h16";
    std::string line = "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16";
    // Only the header: no rows.
    EXPECT_TRUE(ParseZoneTrackFile(header).empty());
    // A line break after the last line: one more row, all empty.
    std::vector<ZoneAlarmRow> rows = ParseZoneTrackFile(header + "\r\n" + line + "\r\n");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][kZoneReservedId], L"16");
    for (const std::wstring& t : rows[1].text) EXPECT_TRUE(t.empty());
    // A text with a "," shifts the line's later fields.
    rows = ParseZoneTrackFile(header + "\r\n1,a,b,3,4,5,6,7,8,9,10,11,12,13,14,15,16");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][kZoneBusId], L"a");
    EXPECT_EQ(rows[0][kZoneSign], L"b");
    // The line has 17 texts for 16 columns. The last column takes the rest of the line unsplit, so
    // nothing is dropped.
    EXPECT_EQ(rows[0][kZoneReservedId], L"15,16");
    // A NUL ends a field's text.
    line[2] = '\0';
    // The second field is now a NUL followed by "x". Its text ends before the "x", while the comma
    // after it still separates, so the third field stays "3".
    line.insert(3, "x");
    rows = ParseZoneTrackFile(header + "\r\n" + line);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][kZoneBusId], L"");
    EXPECT_EQ(rows[0][kZoneSign], L"3");
    // A damaged file (bytes that are no code-page-936 text, stray CRs, no
    // header line) reads as rows of whatever it holds.
    const std::string damaged("\xff\xfe\x81,\r\r\n\x80\xff,\x00\x00,,\r\n\xa1", 17);
    rows = ParseZoneTrackFile(damaged);
    // The two "\r\n" pairs make three lines, and the first is skipped as the header, which leaves
    // two rows at most.
    EXPECT_LE(rows.size(), 2u);
}

}  // namespace
