// The fence records' conversions: micro-degrees, hemisphere flags (south
// and west), point texts, alarm-type codes, time ranges, the shape check
// that refuses incomplete coordinates, name and id look-ups, and the room
// checks against the simulator's data service.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "core/Scenario.h"
#include "data/DataService.h"
#include "fences/EfRecords.h"
#include "fences/RegionGlobals.h"
#include "quillet/Quillet.h"
#include "shell/DeviceRecords.h"
#include "shell/SystemDep.h"
#include "win/CodePage.h"
#include "win/Path.h"

namespace {

TEST(EfRecords, CoordinatesBecomeMicroDegreesTruncatedTowardZero) {
    // The number at the start of a text counts and the rest is ignored, so "12abc" is 12 degrees,
    // and a text without one gives 0. For "5000" the product does not fit 32 bits: 5,000,000,000
    // less 4,294,967,296 leaves 705,032,704.
    struct Case {
        const char* text;
        std::int32_t micro;
    } cases[] = {
        {"113.5", 113500000},    {"22.25", 22250000},     {"113.9999999", 113999999}, {"-22.5", -22500000},
        {"-0.0000009", 0},       {"0", 0},                {"", 0},                    {"abc", 0},
        {"12abc", 12000000},     {"-180", -180000000},    {"179.999999", 179999999},
        {"5000", 705032704},     // 5,000,000,000: its low 32 bits
        {"1e400", 0},            // not a finite number
    };
    for (const Case& c : cases) EXPECT_EQ(CoordTextToMicro(c.text), c.micro) << c.text;
}

TEST(EfRecords, HemisphereFlagsOfEachShapeKind) {
    // lat6 and lon7 are the flags that end up as bits 6 and 7 of the attach word. For rounds and
    // rectangles a value of zero or below sets the flag, and a wrong count of numbers reads as
    // zeros, hence 1 and 1. For polygons and routes only an exact zero in the first point sets it,
    // and an odd count leaves both at 0.
    struct Case {
        const char* what;
        int kind;
        const char* xys;
        int lat6, lon7;
    } cases[] = {
        {"north-east round", 0, "121.47,31.23,500", 0, 0},
        {"south round", 0, "151.2,-33.86,500", 1, 0},
        {"west round", 0, "-73.98,40.75,100", 0, 1},
        {"south-west round", 0, "-58.38,-34.6,200", 1, 1},
        {"round on the equator", 0, "10,0,50", 1, 0},
        {"round of two numbers", 0, "10,20", 1, 1},
        {"rectangle: corner 2 decides", 1, "-10,5,-9,5,-9,4,-10,4", 0, 1},
        {"south rectangle", 1, "20,-5,21,-5,21,-6,20,-6", 1, 0},
        {"rectangle of seven numbers", 1, "1,2,3,4,5,6,7", 1, 1},
        {"polygon: a negative latitude is no zero", 2, "-1,-1.5,2,2", 0, 0},
        {"polygon on the equator", 2, "0.5,0,1,1", 1, 0},
        {"polygon of an odd count", 2, "1,2,3", 0, 0},
        {"route on the meridian", 3, "0,10,1,11", 0, 1},
        {"unknown kind", 9, "0,0,0", 0, 0},
    };
    for (const Case& c : cases) {
        // Starts from 7, a value that is neither flag state, so an output the function failed to
        // write would show.
        int lat = 7, lon = 7;
        GetEfHemisphereFlags(c.kind, c.xys, lat, lon);
        EXPECT_EQ(lat, c.lat6) << c.what;
        EXPECT_EQ(lon, c.lon7) << c.what;
    }
    int lat = 7, lon = 7;
    GetEfHemisphereFlags(0, nullptr, lat, lon);
    EXPECT_EQ(lat + lon, 14);  // nothing written for no text
}

TEST(EfRecords, PointTextsSplitOnlyAtTheirCounts) {
    // Empty pieces are kept, so the number of pieces is one more than the number of commas, and an
    // empty text gives one piece. The splitters below rely on that count.
    EXPECT_EQ(SplitXYS("1,,2,"), (std::vector<std::string>{"1", "", "2", ""}));
    EXPECT_EQ(SplitXYS(""), std::vector<std::string>{""});
    std::string a = "x", b = "x", c = "x", d = "x";
    SplitRectXYS("1,2,3,4,5,6,7,8", a, b, c, d);
    // The rectangle splitter hands out corners 2 and 4 only, the third, fourth, seventh and eighth
    // numbers: the same two corners that the device text carries.
    EXPECT_EQ(a + b + c + d, "3478");
    SplitCircleXYS("1,2", a, b, c);  // two pieces: refused, outputs kept
    // Still the first three results of the rectangle split, so a refused text must not be mistaken
    // for a fresh result by a caller that reuses its variables.
    EXPECT_EQ(a + b + c, "347");
    std::vector<EfPoint> polygon;
    ParsePolygonXYS("121.5,31.25,-1,-2", polygon);
    ASSERT_EQ(polygon.size(), 2u);
    // The text has longitude before latitude, so the first number of a pair, 121.5, lands in
    // longitude and the second, 31.25, in latitude.
    EXPECT_EQ(polygon[0].latitude, 31250000u);
    EXPECT_EQ(polygon[0].longitude, 121500000u);
    // The points are stored unsigned. A southern -2 degrees is kept as 4292967296, the 32-bit
    // pattern of -2000000, and has to be cast back before its sign is read.
    EXPECT_EQ(polygon[1].latitude, static_cast<std::uint32_t>(-2000000));
    ParsePolygonXYS("1,2,3", polygon);
    // Three numbers do not form pairs; the text is refused and the two points from the call before
    // stay in the vector.
    EXPECT_EQ(polygon.size(), 2u);
}

TEST(EfRecords, CompleteShapesOnly) {
    // Stricter than CoordTextToMicro, which would read "5e2" or "abc" as some number. Here a round
    // needs exactly three plain numbers and a rectangle eight, a polygon cannot have an odd count,
    // and kind 5 is refused even with three good numbers.
    struct Case {
        int kind;
        const char* xys;
        bool complete;
    } cases[] = {
        {0, "121.4737,31.2304,500", true},    {0, "-58.38,-34.6,200", true},
        {0, "121.4737,31.2304", false},       {0, "121.4737,31.2304,", false},
        {0, "121.47,abc,500", false},         {0, "121.47,31.2,5e2", false},
        {0, "121.47,31.2,500,1", false},      {1, "116.1,40.2,116.5,40.2,116.5,39.8,116.1,39.8", true},
        {1, "116.1,40.2,116.5,40.2,116.5,39.8,116.1", false}, {2, "1,2,3,4,5,6", true},
        {2, "1,2,3", false},                  {3, "", false},
        {0, "');alert(1);('", false},         {5, "1,2,3", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsEfShapeComplete(c.kind, c.xys), c.complete) << c.kind << " " << c.xys;
}

TEST(EfRecords, RulesAttachWordsAndChanges) {
    // Equal ends or a missing end make a range invalid, but a start later than the end is
    // accepted: 22:00 to 06:00 runs over midnight.
    EXPECT_FALSE(IsTimeRangeValid("08:00:00", "08:00:00"));
    EXPECT_FALSE(IsTimeRangeValid("", "08:00:00"));
    EXPECT_FALSE(IsTimeRangeValid("08:00:00", ""));
    EXPECT_TRUE(IsTimeRangeValid("22:00:00", "06:00:00"));

    // Flags 0, 1 and 6 are on, which is 0x43. The alarm type governs flags 2 to 5 only: type "2"
    // turns the four on (0x7F), "0" leaves 2 and 3 (0x4F), "1" leaves 4 and 5 (0x73). Flag 6, a
    // hemisphere flag, survives each call.
    int attach[8] = {1, 1, 0, 0, 0, 0, 1, 0};
    SetEfAlarmTypeFlags("2", attach);
    EXPECT_EQ(EfAttachWord(attach), 0x7F);
    SetEfAlarmTypeFlags("0", attach);
    EXPECT_EQ(EfAttachWord(attach), 0x4F);
    SetEfAlarmTypeFlags("1", attach);
    EXPECT_EQ(EfAttachWord(attach), 0x73);

    // The two records differ in BusID and DeviceResult, and neither counts as a change: one is a
    // look-up result, the other the outcome of a send. A differing attach flag does count.
    efcar_info_t a, b;
    BusName(a) = BusName(b) = "Bus-101";
    a.BusID = "10001";
    b.BusID = "ERROR";
    DeviceResult(b) = 1;
    EXPECT_FALSE(IsEfCarChanged(a, b));
    Attach(b)[7] = 1;
    EXPECT_TRUE(IsEfCarChanged(a, b));
}

TEST(EfRecords, AlarmTypeTextsToCodes) {
    // The alarm texts depend on the language, so index 2 must be set before they are compared. An
    // unknown text gets "0", the same code as the first type, so "0" does not prove that a text
    // was recognised.
    win::SetProgramFolder(win::Utf8ToWide(NORVANE_SOURCE_DIR "/resources/"));
    SetLangIniPath(L"");
    SetLangIndex(2);
    EXPECT_EQ(EfAlarmTypeToCode(GetLangText(L"Region_EfAlarmType1")), "0");
    EXPECT_EQ(EfAlarmTypeToCode(GetLangText(L"Region_EfAlarmType2")), "1");
    EXPECT_EQ(EfAlarmTypeToCode(GetLangText(L"Region_EfAlarmType3")), "2");
    EXPECT_EQ(EfAlarmTypeToCode(L"anything"), "0");
    EXPECT_EQ(EfTypeText(1), L"Rectangle");
    // Shape kinds run from 0 to 3; beyond them the name is empty.
    EXPECT_EQ(EfTypeText(4), L"");
    // There is no fixture here to restore the shared settings. The checks above are EXPECTs, which
    // do not leave the test, so this is reached after a mismatch too.
    SetLangIndex(0);
    win::SetProgramFolder(L"");
}

// Vehicles of the device list and a data service that answers scripted rows.
class EfRoomTest : public ::testing::Test {
protected:
    // Two devices share the name Bus-101 so that a look-up by name has to choose. The data service
    // is started before its address is put together, because the port is asked from the running
    // service. InitQuillet returns 0 on success.
    void SetUp() override {
        win::SetProgramFolder(win::Utf8ToWide(NORVANE_SOURCE_DIR "/resources/"));
        SetLangIniPath(L"");
        SetLangIndex(2);
        for (auto [id, name] : {std::pair{L"10001", L"Bus-101"}, std::pair{L"10002", L"沪A-1002"},
                                std::pair{L"10009", L"Bus-101"}}) {
            DeviceInfoRecord d;
            CopyText(d.deviceId, id);
            CopyText(d.deviceName, name);
            DeviceList.push_back(d);
        }
        std::string error;
        ASSERT_TRUE(sim::LoadScenario(std::string(NORVANE_SOURCE_DIR) + "/sim/scenarios/default.ini", scenario, error));
        data = std::make_unique<sim::DataService>(scenario);
        ASSERT_TRUE(data->Start(sim::ServiceOptions{}));
        const std::string hostPort = "127.0.0.1:" + std::to_string(data->Port());
        ASSERT_EQ(q.InitQuillet(("http://" + hostPort + "//DataService//DataService.asmx").c_str(), hostPort.c_str(),
                                "DataService"),
                  0);
        SetUserGroupText(1);
    }
    // DeviceList and CurrentEfShape are globals that these tests change; left as they are, they
    // would leak vehicles and a shape kind into the next test.
    void TearDown() override {
        DeviceList.clear();
        data->Stop();
        CurrentEfShape = 0;
        SetLangIndex(0);
        win::SetProgramFolder(L"");
    }
    // The next GetRegionByBusId answers `count` fences of `kind`.
    void AnswerFences(int count, int kind) {
        // Each row has just an id, counted from 1, and a kind. AnswerFences(60, 1) thus answers
        // with rectangles 1 to 60.
        std::string rows;
        for (int i = 0; i < count; ++i)
            rows += "<RegionData><RegionID>" + std::to_string(i + 1) + "</RegionID><RegionType>" +
                    std::to_string(kind) + "</RegionType></RegionData>";
        // Queues one answer. Scripted answers are used up in order, so a test that asks for two
        // vehicles has to queue two.
        data->Script({sim::Fault::Document,
                      "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                      "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><R xmlns=\"urn:x\"><X>" +
                          rows + "</X></R></soap:Body></soap:Envelope>"});
    }
    sim::Scenario scenario;
    std::unique_ptr<sim::DataService> data;
    CQuillet q;
};

TEST_F(EfRoomTest, NamesAndIdsResolveThroughTheDeviceList) {
    EXPECT_EQ(CarNameToId("Bus-101"), "10001");  // the first of two with that name
    EXPECT_EQ(CarNameToId(win::Utf8ToCp936("沪A-1002")), "10002");
    EXPECT_EQ(CarNameToId("bus-101"), "ERROR");   // case counts
    EXPECT_EQ(CarIdToName("10009"), "Bus-101");
    EXPECT_EQ(CarIdToName("99999"), "ERROR");
    std::list<efcar_info_t> cars(2);
    BusName(cars.front()) = "Bus-101";
    // A name that the device list lacks: its record stays in the list and gets the id "ERROR", so
    // callers must check for that word before they use an id.
    BusName(cars.back()) = "Nobody";
    ResolveCarIds(cars);
    EXPECT_EQ(cars.front().BusID, "10001");
    EXPECT_EQ(cars.back().BusID, "ERROR");
    // Id and name now disagree on purpose. ResolveCarNames goes by the id, so the name Bus-101 is
    // overwritten with that of 10002, and "Nobody" with "ERROR".
    cars.front().BusID = "10002";
    ResolveCarNames(cars);
    EXPECT_EQ(BusName(cars.front()), win::Utf8ToCp936("沪A-1002"));
    EXPECT_EQ(BusName(cars.back()), "ERROR");
}

TEST_F(EfRoomTest, A1249thFenceOfAKindFillsTheVehicleForThatKindOnly) {
    // The answers queued below go to 10001 and 10002 in this order. The "ERROR" entry takes none,
    // as no request is sent for it, and it counts as having room.
    std::vector<CarRoomItem> cars = {{"10001"}, {"10002"}, {"ERROR"}};
    CurrentEfShape = 0;
    AnswerFences(1249, 0);             // 10001 is full of round fences
    data->Script({sim::Fault::Http500, {}});  // 10002's query fails: it counts as having room
    // One full vehicle is enough for false; HasRoom then tells which one it was.
    EXPECT_FALSE(CheckCarsEfRoom(cars, &q));
    EXPECT_EQ(cars[0].HasRoom, 0);
    EXPECT_EQ(cars[1].HasRoom, 1);
    EXPECT_EQ(cars[2].HasRoom, 1);
    EXPECT_EQ(JoinFullCarNames(cars), "Bus-101");
    for (const sim::SeenRequest& r : data->Seen())
        for (const auto& [name, value] : r.params) EXPECT_NE(value, "ERROR") << "an unknown vehicle was asked for";

    // The same 1249 rounds do not count once the chosen shape is the rectangle. HasRoom of 10001
    // was 0 from the call before, so the empty name list also shows that the check sets it anew.
    CurrentEfShape = 1;
    AnswerFences(1249, 0);
    cars.resize(1);
    EXPECT_TRUE(CheckCarsEfRoom(cars, &q));
    EXPECT_EQ(JoinFullCarNames(cars), "");

    // 1250 new fences of one kind fail without asking the server.
    data->ClearSeen();
    std::list<ef_info_t> efs(1250);
    for (ef_info_t& ef : efs) ef.RegionType = "1";
    std::wstring message;
    EXPECT_FALSE(CheckCarEfRoom(&q, "10001", efs, message));
    EXPECT_TRUE(data->Seen().empty());
    // Here a comma follows each full kind, the last one included, unlike the text of
    // FormatEfCarFailures.
    EXPECT_EQ(message, L"Rectangle" + GetLangText(L"Region_SizeFull") + L",");
    // 1200 new ones on top of 60 bound ones of the same kind: full after asking.
    efs.resize(1200);
    // 1200 new rectangles alone are under the limit, so the server has to be asked: with the 60
    // bound ones they make 1260, which is over it. Exactly one request is expected.
    AnswerFences(60, 1);
    message.clear();
    EXPECT_FALSE(CheckCarEfRoom(&q, "10001", efs, message));
    EXPECT_EQ(data->Seen().size(), 1u);
}

}  // namespace
