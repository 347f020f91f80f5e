// The device fence texts: the worked texts of one fence for one vehicle,
// deletes, the list commands with their "$" items, the failure texts, and
// the commands taken by simulated devices through the control (one refused).
#include <gtest/gtest.h>

#include <string>

#include "DeviceSim.h"
#include "fences/EfCommands.h"
#include "shell/DeviceRecords.h"
#include "shell/SystemDep.h"
#include "shell/control/Dravlink.h"
#include "tests/support/SimFleet.h"
#include "win/CodePage.h"
#include "win/Clock.h"
#include "win/Path.h"

namespace {

// The kind set here matters to the list commands, which group by RegionType. EfFenceText takes its
// kind as a separate argument: the rectangle case below leaves the default "0" in the record,
// passes 1 and still expects "EF:1".
ef_info_t Fence(const char* id, const char* xys, const char* kind = "0") {
    ef_info_t ef;
    ef.RegionID = id;
    ef.XYS = xys;
    ef.RegionType = kind;
    return ef;
}

// The efcar_info_t carries the rule (flags, speed, times, length) that EfFenceText joins to a
// fence. BusID stays unset, so a test that sends these records to devices has only the name to
// find a vehicle by.
efcar_info_t Binding(const char* name, int attachBits, const char* speed, const char* start, const char* end,
                     const char* len) {
    efcar_info_t car;
    BusName(car) = name;
    // Bit k of attachBits becomes flag k. 0xC3 is binary 1100 0011, so flags 0, 1, 6 and 7 are set
    // and the command text shows their sum, 195.
    for (int k = 0; k < 8; ++k) Attach(car)[k] = (attachBits >> k) & 1;
    car.RegionSpeed = speed;
    car.StartTime = start;
    car.EndTime = end;
    car.TimeLen = len;
    return car;
}

// Puts the rule into the fence record itself, because the list commands take no vehicle binding
// and read flags, speed and times from each fence. The fence comes by value, so the caller's
// record is unchanged.
ef_info_t Rule(ef_info_t ef, int attachBits, const char* speed, const char* start, const char* end, const char* len) {
    for (int k = 0; k < 8; ++k) Attach(ef)[k] = (attachBits >> k) & 1;
    ef.RegionSpeed = speed;
    ef.StartTime = start;
    ef.EndTime = end;
    ef.TimeLen = len;
    return ef;
}

// The failure texts are looked up by language, and the expected words such as "Rectangle" hold for
// language index 2 with the resources folder in place. Folder and index are shared by the whole
// process, so each test sets them and puts them back.
class EfTextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        win::SetProgramFolder(win::Utf8ToWide(NORVANE_SOURCE_DIR "/resources/"));
        SetLangIniPath(L"");
        SetLangIndex(2);
    }
    // Puts back the shared index and folder, so that a test without this fixture does not run with
    // the values chosen here.
    void TearDown() override {
        SetLangIndex(0);
        win::SetProgramFolder(L"");
    }
};

TEST_F(EfTextsTest, SingleFenceTextsAsTheDevicesReadThem) {
    // The start is left unpadded on purpose: "8:5:0" has to come out as "08:05:00". The flags 0x0F
    // are printed as the decimal number 15.
    const efcar_info_t rule = Binding("Bus-101", 0x0F, "60", "8:5:0", "23:59:59", "10");
    // Traced for the rectangle "1,2,3,4,5,6,7,8": the corners are (1,2), (3,4), (5,6) and (7,8).
    // Corners 2 and 4 are scaled by a million, the other two are sent as 0,0. For the truncation
    // case, 113.9999999 gives 113999999.9, cut to 113999999, while the radius 300.9 is only cut to
    // 300.
    struct Case {
        const char* what;
        int kind;
        ef_info_t ef;
        efcar_info_t car;
        const wchar_t* text;
    } cases[] = {
        {"round", 0, Fence("17", "113.5,22.25,500"), rule,
         L"EF:0&17&15&60&2001-1-1^08:05:00&2001-1-1^23:59:59&10&113500000,22250000,500"},
        {"rectangle: corners 2 and 4, corners 1 and 3 as 0,0", 1, Fence("18", "1,2,3,4,5,6,7,8"), rule,
         L"EF:1&18&15&60&2001-1-1^08:05:00&2001-1-1^23:59:59&10&0,0,3000000,4000000,0,0,7000000,8000000"},
        {"truncated toward zero, radius unscaled", 0, Fence("19", "113.9999999,-22.5,300.9"), rule,
         L"EF:0&19&15&60&2001-1-1^08:05:00&2001-1-1^23:59:59&10&113999999,-22500000,300"},
        {"south and west with flags 6 and 7", 0, Fence("20", "-58.38,-34.6,200"),
         Binding("Bus-101", 0xC3, "80", "0:0:0", "6:0:0", "5"),
         L"EF:0&20&195&80&2001-1-1^00:00:00&2001-1-1^06:00:00&5&-58380000,-34600000,200"},
        {"round of two numbers: zeros, still sent", 0, Fence("21", "113.5,22.25"), rule,
         L"EF:0&21&15&60&2001-1-1^08:05:00&2001-1-1^23:59:59&10&0,0,0"},
        {"rectangle of seven numbers: zeros", 1, Fence("22", "1,2,3,4,5,6,7"), rule,
         L"EF:1&22&15&60&2001-1-1^08:05:00&2001-1-1^23:59:59&10&0,0,0,0,0,0,0,0"},
        {"empty start, fractional speed, id text as it is", 0, Fence("0012", "1,2,3"),
         Binding("Bus-101", 0, "12.7", "", "23:59:59", "x"),
         L"EF:0&0012&0&12&2001-1-1^00:00:00&2001-1-1^23:59:59&0&1000000,2000000,3"},
    };
    for (const Case& c : cases) EXPECT_EQ(EfFenceText(c.kind, c.ef, c.car), c.text) << c.what;
    // A delete writes the id as a number, so "0012" becomes 12 and an empty id 0, whereas the add
    // text above keeps "0012" as it stands.
    EXPECT_EQ(EfDeleteText("0012"), L"EF:0&12");
    EXPECT_EQ(EfDeleteText(""), L"EF:0&0");
}

TEST_F(EfTextsTest, ListCommandsGroupRoundsAndRectanglesWithDollarItems) {
    // Rounds 5 and 9 are kept apart by a rectangle and a polygon, so the grouping has to go by
    // kind and not by neighbours in the list.
    std::list<ef_info_t> efs = {
        Rule(Fence("5", "121.5,31.25,500", "0"), 0x0F, "60", "08:30:00", "23:59:59", "10"),
        Rule(Fence("7", "1,2,3,4,5,6,7,8", "1"), 0x03, "40", "", "", "0"),
        Fence("8", "121.1,31.1,121.2,31.2,121.3,31.1", "2"),
        Rule(Fence("9", "-0.5,0.5,100", "0"), 0x40, "", "1:2:3", "4:5:6", "7"),
    };
    // Filled alongside the texts: kinds[i] is the shape kind that command i carries, which lets a
    // refused command be traced back to its kind.
    std::vector<int> kinds;
    const std::vector<std::wstring> texts = EfListTexts(efs, kinds);
    ASSERT_EQ(texts.size(), 2u);
    // "EF:" stands once at the front, and each further item after a "$" repeats its own kind.
    // Fence 9 shows the defaults: flags 0x40 print as 64, and the empty speed becomes 0.
    EXPECT_EQ(texts[0],
              L"EF:0&5&15&60&2001-1-1^08:30:00&2001-1-1^23:59:59&10&121500000,31250000,500$"
              L"0&9&64&0&2001-1-1^01:02:03&2001-1-1^04:05:06&7&-500000,500000,100");
    EXPECT_EQ(texts[1], L"EF:1&7&3&40&2001-1-1^00:00:00&2001-1-1^00:00:00&0&0,0,3000000,4000000,0,0,7000000,8000000");
    EXPECT_EQ(kinds, (std::vector<int>{0, 1}));

    // Only polygons and routes: nothing to add; a delete sends "EF:" alone.
    std::list<ef_info_t> shapes = {Fence("3", "1,2,3,4", "2"), Fence("4", "1,2", "3")};
    kinds.clear();
    EXPECT_TRUE(EfListTexts(shapes, kinds).empty());
    std::vector<int> had;
    EXPECT_EQ(EfDeleteListTexts(shapes, had), std::vector<std::wstring>{L"EF:"});

    // Unlike adds, deletes put rounds and rectangles into one command, which is why each item
    // needs its own kind: fence 5 is "0&5", fence 7 is "1&7". The coordinates can stay empty, as
    // only kind and id are sent.
    struct Delete {
        std::list<ef_info_t> efs;
        const wchar_t* text;
    } deletes[] = {
        {{Fence("5", "", "0"), Fence("7", "", "1"), Fence("8", "", "1")}, L"EF:0&5$1&7$1&8"},
        {{Fence("7", "", "1")}, L"EF:1&7"},
        {{Fence("0012", "", "0"), Fence("6", "", "0")}, L"EF:0&12$0&6"},
    };
    for (const Delete& d : deletes) {
        had.clear();
        EXPECT_EQ(EfDeleteListTexts(d.efs, had), std::vector<std::wstring>{d.text});
    }
}

TEST_F(EfTextsTest, GroupsBeyond255FencesGoInFurtherCommands) {
    std::list<ef_info_t> efs;
    // The ids run from 1 to 300 in list order, so the id that opens the second command shows where
    // the split fell.
    for (int i = 1; i <= 300; ++i) efs.push_back(Fence(std::to_string(i).c_str(), "1,2,3", "0"));
    std::vector<int> kinds;
    const std::vector<std::wstring> texts = EfListTexts(efs, kinds);
    ASSERT_EQ(texts.size(), 2u);
    // A command of n fences has n - 1 separators: 255 fences give 254 in the first text, and the
    // remaining 45 give 44 in the second.
    EXPECT_EQ(std::count(texts[0].begin(), texts[0].end(), L'$'), 254);
    EXPECT_EQ(std::count(texts[1].begin(), texts[1].end(), L'$'), 44);
    // rfind with position 0 can match only at the start, so this is a prefix test: the second
    // command opens with fence 256.
    EXPECT_EQ(texts[1].rfind(L"EF:0&256&", 0), 0u);
    std::vector<int> had;
    EXPECT_EQ(EfDeleteListTexts(efs, had).size(), 2u);
}

TEST_F(EfTextsTest, FailureTextsNameTheRefusedShapeKinds) {
    const std::wstring failure = GetLangText(L"Region_MsgAddEfCarFailed");
    ASSERT_FALSE(failure.empty());
    // Starts with leftover text, so the empty result below also shows that an old message is not
    // carried over.
    std::wstring out = L"old";
    // A fresh result counts each kind as accepted, and only a kind set to 0 is named in the
    // failure text. That is why the record is replaced before the next case, or the rectangle
    // would be named again.
    EfKindResults r;
    EXPECT_EQ(FormatEfCarFailures(kEfListAdd, r, out), L"");
    r.ok[1] = 0;
    EXPECT_EQ(FormatEfCarFailures(kEfListAdd, r, out), L"Rectangle" + failure);
    r = EfKindResults{};
    r.ok[0] = r.ok[3] = 0;
    // Each refused kind gets its own name and failure text, joined by a comma with none at the
    // end.
    EXPECT_EQ(FormatEfCarFailures(kEfListAdd, r, out), L"Round" + failure + L",Route" + failure);
    // Position 5 is the length of "Round": the delete message follows directly on the first
    // shape's name.
    EXPECT_EQ(FormatEfCarFailures(kEfListDelete, r, out).find(GetLangText(L"Region_MsgDelEfCarFailed")), 5u);
    // Kinds 0 and 3 are still marked as refused here, so the empty text comes from the operation
    // code 3 alone.
    EXPECT_EQ(FormatEfCarFailures(3, r, out), L"");
}

// The builders against simulated devices through a logged-in control.
class EfDevicesTest : public EfTextsTest {
protected:
    // The order matters: the refusal has to be in the scenario before the simulator starts with
    // it, and the login needs the port, which is asked for after the start.
    void SetUp() override {
        EfTextsTest::SetUp();
        sim::device::Scenario fleet = DefaultFleet();
        fleet.faults.refuseParam.emplace("10005", "CAREFADDBYCAR");  // Bus-105 refuses added fences
        ASSERT_TRUE(sim.Start(fleet));
        ASSERT_TRUE(control.LoginServer(L"127.0.0.1", sim.Port(), L"admin", L"admin123"));
        // The login completes on the control's own thread.
        for (int i = 0; i < 200 && control.GetDeviceCount() <= 0; ++i) win::Sleep(20);
        // The wait above gives up after 200 rounds of 20 ms, about four seconds. Without this
        // check a login that never completed would show up later as puzzling device results.
        ASSERT_GT(control.GetDeviceCount(), 0);
    }
    // Undoes SetUp in reverse: the control logs out while the simulator is still there to answer,
    // and the language settings go last.
    void TearDown() override {
        control.LogoutServer();
        sim.Stop();
        EfTextsTest::TearDown();
    }
    // Declared before the control, so it is destroyed after it.
    sim::device::DeviceSim sim;
    CDravlink control;
};

TEST_F(EfDevicesTest, EachVehicleGetsItsTextAndARefusalIsReportedPerVehicle) {
    // The refusing vehicle stands in the middle, so that the third one shows whether the loop goes
    // on. Its name is converted to code page 936, the encoding in which the records hold names.
    std::list<efcar_info_t> cars = {Binding("Bus-101", 0x0F, "60", "08:00:00", "18:00:00", "10"),
                                    Binding("Bus-105", 0x03, "40", "", "", "0"),
                                    Binding(win::Utf8ToCp936("沪A-1002").c_str(), 0x30, "", "", "", "")};
    const ef_info_t round = Fence("41", "121.4737,31.2304,500");
    BuildEfAddCommand(cars, &control, 0, round);
    // The builder reports through the list it was given: each record's DeviceResult becomes 1 for
    // accepted and 0 for not accepted.
    std::vector<int> results;
    for (const efcar_info_t& c : cars) results.push_back(DeviceResult(c));
    EXPECT_EQ(results, (std::vector<int>{1, 0, 1}));  // the refusal did not stop the vehicle after it
    ASSERT_EQ(sim.Fences("10001").count(41), 1u);
    // The simulated device keeps the item without "EF:", under the numeric id. The coordinates are
    // scaled as in the texts above: 31.2304 becomes 31230400.
    EXPECT_EQ(sim.Fences("10001").at(41),
              "0&41&15&60&2001-1-1^08:00:00&2001-1-1^18:00:00&10&121473700,31230400,500");
    EXPECT_TRUE(sim.Fences("10005").empty());
    EXPECT_EQ(sim.Fences("10002").count(41), 1u);

    // A polygon has no device form: nothing sent, every vehicle not accepted.
    BuildEfModifyCommand(cars, &control, 2, Fence("42", "1,2,3,4,5,6"));
    // Two of the records still held 1 from the add, so the zeros show that the call resets the
    // results even when it sends nothing.
    for (const efcar_info_t& c : cars) EXPECT_EQ(DeviceResult(c), 0);
    EXPECT_EQ(sim.Fences("10001").count(42), 0u);

    // Modify and delete reach the devices that hold it (Bus-105 takes them: only adds are refused).
    BuildEfModifyCommand(cars, &control, 0, Fence("41", "121.4737,31.2304,800"));
    EXPECT_NE(sim.Fences("10001").at(41).find(",800"), std::string::npos);
    BuildEfDelCommand(cars, 1, &control, "41");
    results.clear();
    for (const efcar_info_t& c : cars) results.push_back(DeviceResult(c));
    EXPECT_EQ(results, (std::vector<int>{1, 1, 1}));
    EXPECT_TRUE(sim.Fences("10001").empty());

    // List commands: the refused add marks the kinds it carried.
    std::list<ef_info_t> efs = {Fence("5", "121.5,31.25,500", "0"), Fence("7", "1,2,3,4,5,6,7,8", "1")};
    EfKindResults ok = BuildEfAddListCommand(&control, cars.front(), efs);
    // The polygon and route entries read 1 although no such fence was in the list: 0 means
    // refused, not "nothing sent".
    EXPECT_EQ(std::vector<int>(ok.ok, ok.ok + 4), (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(sim.Fences("10001").size(), 2u);
    EfKindResults refused = BuildEfAddListCommand(&control, *std::next(cars.begin()), efs);
    // Rounds and rectangles travel in separate add commands and Bus-105 refuses both, so entries 0
    // and 1 turn 0 while 2 and 3 keep their 1.
    EXPECT_EQ(std::vector<int>(refused.ok, refused.ok + 4), (std::vector<int>{0, 0, 1, 1}));
    BuildEfDelListCommand(&control, cars.front(), efs);
    EXPECT_TRUE(sim.Fences("10001").empty());
}

}  // namespace
