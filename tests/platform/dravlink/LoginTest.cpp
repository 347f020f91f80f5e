// The login as the control completes it: the lists read before the connected
// state (in pages for a large fleet, answered from memory afterwards), every
// wait bounded, the online states caught up after a regained connection, and
// keep-alives that hold an idle login open.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <thread>

#include "SimHarness.h"
#include "dravlink/Control.h"
#include "dravlink/DispatchTable.h"
#include "dravlink/LoginSteps.h"
#include "tests/support/ScriptedPlatform.h"

using namespace dravlink;
using dravtest::Call;
using dravtest::RecordingSink;
using dravtest::UiThread;
using testsupport::ScriptedPlatform;

namespace {

// The call's result of 1 only says that the login has begun; how it ended arrives later as a
// ServerState event, so each test waits on the sink after this. A failed assertion here leaves
// only this helper, and the test itself runs on.
void Login(Control& c, int port, const wchar_t* user = L"admin", const wchar_t* password = L"secret1") {
    ASSERT_EQ(Call(c, disp::LoginServer, {Value::Text(L"127.0.0.1"), Value::Long(port), Value::Text(user),
                                          Value::Text(password)}).i, 1);
}

// Puts the setting directly behind the section's header line, so the scenario passed in must
// contain that line: the position found is used unchecked.
std::string WithDevice(std::string scenario, const std::string& key, const std::string& value) {
    const std::string section = "[device]\n";
    scenario.insert(scenario.find(section) + section.size(), key + " = " + value + "\n");
    return scenario;
}

class LoginTest : public ::testing::Test {
protected:
    // The host is set before any test logs in, so that even the first ServerState event reaches
    // the sink.
    void SetUp() override {
        SetReconnectInterval(30);
        control.SetHost(&sink, &ui);
    }
    // The logout comes first, while the test's own timings still hold. The two setters are free
    // functions whose values outlast this fixture, so they are set back for the tests that follow
    // a 300 ms call timeout or a 100 ms keep-alive.
    void TearDown() override {
        Call(control, disp::LogoutServer);
        SetCallTimeout(15000);
        SetKeepAliveInterval(30000);
    }
    // Takes what the sink holds now, in order of arrival, without waiting; a caller that expects
    // silence has to sleep first. Reads the first argument unchecked, so it suits only events that
    // carry one.
    std::vector<std::wstring> Texts(int id) {
        std::vector<std::wstring> out;
        for (auto& r : sink.All())
            if (r.id == id) out.push_back(r.args[0].s);
        return out;
    }

    // Declared before the control, which is therefore destroyed first and never outlives the
    // thread and sink it was given.
    UiThread ui;
    RecordingSink sink;
    Control control;
};

}  // namespace

TEST_F(LoginTest, RegainedConnectionRaisesTheDeviceInfoOfEveryChangedDevice) {
    sim::device::DeviceSim before;
    ASSERT_TRUE(before.Start(dravtest::LoadScenario()));  // D004 offline
    // The second simulator must listen on this same port, because the control finds it by
    // reconnecting; the test does not log in again.
    const int port = before.Port();
    Login(control, port);
    ASSERT_EQ(sink.WaitFor(ev::ServerState).args[0].s, L"STATE:4 ERRCODE:0");
    before.Stop();
    ASSERT_EQ(sink.WaitFor(ev::ServerState, L"STATE:5").id, ev::ServerState);
    // Drops the first STATE:4 as well, so the next wait can only be met by the regained login.
    sink.Clear();

    // The platform comes back in another state: D004 is on, D002 is off.
    std::string text = dravtest::kScenario;
    // 14 is the length of "offline = D004".
    text.replace(text.find("offline = D004"), 14, "offline = D002");
    sim::device::DeviceSim after;
    ASSERT_TRUE(after.Start(dravtest::LoadScenario(text), "127.0.0.1", port));
    ASSERT_EQ(sink.WaitFor(ev::ServerState).args[0].s, L"STATE:4 ERRCODE:0");
    ASSERT_EQ(sink.WaitFor(ev::DeviceInfo, L"DEVICEID:D002").id, ev::DeviceInfo);
    ASSERT_EQ(sink.WaitFor(ev::DeviceInfo, L"DEVICEID:D004").id, ev::DeviceInfo);
    // Leaves time for a surplus event to arrive before the count below.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto infos = Texts(ev::DeviceInfo);
    ASSERT_EQ(infos.size(), 2u);  // nothing for the devices whose state stayed
    for (const std::wstring& t : infos) {
        // The space after the number keeps a longer id from matching, and the one before STATE
        // below keeps out names that merely end in it.
        const bool d2 = t.rfind(L"DEVICEID:D002 ", 0) == 0;
        EXPECT_NE(t.find(d2 ? L" STATE:0 " : L" STATE:1 "), std::wstring::npos) << t;
        // The event's own short form: it ends at STORETYPE.
        EXPECT_NE(t.find(L"\t\t\t\t\t\t\t MAXPLAYBACKNUM:"), std::wstring::npos) << t;
        EXPECT_EQ(t.find(L"SD1STATE"), std::wstring::npos) << t;
    }
    // The lists are the platform's new ones.
    ASSERT_EQ(Call(control, disp::GetDeviceCount).i, 4);
    // Each call moves on to the next device, so these two lines depend on their order.
    EXPECT_NE(Call(control, disp::GetNextDeviceInfo).s.find(L" STATE:1 "), std::wstring::npos);  // D001
    EXPECT_NE(Call(control, disp::GetNextDeviceInfo).s.find(L" STATE:0 "), std::wstring::npos);  // D002

    // A change seen live is not raised again after the next loss.
    after.SetOnline("D001", false);
    ASSERT_EQ(sink.WaitFor(ev::DeviceInfo, L"DEVICEID:D001").id, ev::DeviceInfo);
    sink.Clear();
    // The simulator keeps running with D001 still off, which the control already knows, so
    // catching up finds no difference.
    after.DropConnections();
    ASSERT_EQ(sink.WaitFor(ev::ServerState, L"STATE:4").id, ev::ServerState);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(Texts(ev::DeviceInfo).empty());
    after.Stop();
}

TEST_F(LoginTest, PlatformThatStallsEndsTheLoginAsUnreachable) {
    // Must precede the login, whose waits it shortens.
    SetCallTimeout(300);
    for (auto stall : {ScriptedPlatform::Stall::Login, ScriptedPlatform::Stall::Lists}) {
        ScriptedPlatform::Script script;
        script.stall = stall;
        script.groups = {"GROUPNAME:G PARENTGROUP:"};
        ScriptedPlatform server(script);
        sink.Clear();
        const auto started = std::chrono::steady_clock::now();
        Login(control, server.Port());
        // The list calls answer at once while the login waits.
        EXPECT_EQ(Call(control, disp::GetDeviceCount).i, 0);
        EXPECT_EQ(sink.WaitFor(ev::ServerState).args[0].s, L"STATE:2 ERRCODE:3");
        // Far above the 300 ms timeout but below the usual 15 seconds, so it fails if either
        // stalled step ignores the setting.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
        EXPECT_EQ(Call(control, disp::GetGroupCount).i, 0);
        Call(control, disp::LogoutServer);
    }
}

TEST_F(LoginTest, ListsOfALargeFleetArriveInPagesAndStayAfterTheLogin) {
    // Far more device texts than one frame may carry.
    std::string text = dravtest::kScenario;
    text += "[fleet]\nregions = 4\ndepots = 5\nvehicles = 60000\nfirst_id = 500000\n";
    sim::device::DeviceSim sim;
    ASSERT_TRUE(sim.Start(dravtest::LoadScenario(text)));
    Login(control, sim.Port());
    ASSERT_EQ(sink.WaitFor(ev::ServerState, L"", 30000).args[0].s, L"STATE:4 ERRCODE:0");
    sim.Stop();  // what the hosts read now comes from the login
    // The scenario's own 4 groups, 4 regions and 4 * 5 = 20 depots make 28.
    ASSERT_EQ(Call(control, disp::GetGroupCount).i, 4 + 4 + 4 * 5);
    ASSERT_EQ(Call(control, disp::GetDeviceCount).i, 60004);
    std::set<std::wstring> ids;
    std::size_t bytes = 0;
    for (int i = 0; i < 60004; ++i) {
        const std::wstring t = Call(control, disp::GetNextDeviceInfo).s;
        bytes += t.size();
        // The key is the text up to the first space, the device id. A set swallows repeats, so its
        // full size shows that no page was delivered twice; the last id is 500000 + 60000 - 1 =
        // 559999.
        ids.insert(t.substr(0, t.find(L' ')));
    }
    EXPECT_GT(bytes, proto::kMaxPayload);
    EXPECT_EQ(ids.size(), 60004u);
    EXPECT_TRUE(ids.count(L"DEVICEID:559999"));
    // Past the last device the answer is an empty text, not the first device again.
    EXPECT_EQ(Call(control, disp::GetNextDeviceInfo).s, L"");
}

TEST_F(LoginTest, KeepAlivesHoldAnIdleLoginOpen) {
    // A quarter of the 400 ms idle limit set below, so several keep-alives fall within it.
    SetKeepAliveInterval(100);
    sim::device::DeviceSim sim;
    ASSERT_TRUE(sim.Start(dravtest::LoadScenario(WithDevice(dravtest::kScenario, "idle_timeout_ms", "400"))));
    Login(control, sim.Port());
    ASSERT_EQ(sink.WaitFor(ev::ServerState).args[0].s, L"STATE:4 ERRCODE:0");
    // Quiet first, then with events flowing to the client all the time.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // 50 rounds of 20 ms last at least a second, over twice the idle limit: received events must
    // not take the place of the client's own keep-alives.
    for (int i = 0; i < 50; ++i) {
        sim.SendGps("D001");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // With a wait of 0 this looks only at what has been recorded; id -1 means no such event.
    EXPECT_EQ(sink.WaitFor(ev::ServerState, L"STATE:5", 0).id, -1);
    EXPECT_EQ(sim.ConnectionCount(), 1);
    Call(control, disp::LogoutServer);
    sim.Stop();
}

// An empty chunk exactly at the end counts as inside. In the last case offset plus size exceeds
// the 64-bit range, so a plain sum could not be relied on to refuse it.
TEST(LoginSteps, ChunksMustLieInsideTheAnnouncedFile) {
    struct Case {
        std::int64_t total, offset;
        std::size_t size;
        bool inside;
    } cases[] = {
        {1000, 0, 1000, true},        {1000, 999, 1, true},   {1000, 1000, 0, true},
        {1000, 1000, 1, false},       {1000, 0, 1001, false}, {1000, -1, 1, false},
        {-1, 0, 0, false},            {kMaxEventFileBytes + 1, 0, 1, false},
        {1000, INT64_MAX - 10, 20, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChunkInside(c.total, c.offset, c.size), c.inside) << c.total << " " << c.offset << " " << c.size;
}

TEST(LoginSteps, ListPagesEndWhenTheTotalIsReachedAndBreakWhenTheyStall) {
    using proto::Field;
    auto page = [](std::int32_t total, std::vector<std::string> texts) {
        proto::Frame f;
        f.kind = proto::Kind::Response;
        f.fields = {Field::Of(total)};
        for (auto& t : texts) f.fields.push_back(Field::Of(std::move(t)));
        return f;
    };
    TextList list;
    // Runs on across pages and counts accepted texts only: "a", "b" and "c" give 3, the refused
    // "d" nothing.
    std::size_t bytes = 0;
    EXPECT_EQ(ReadListPage(page(3, {"a", "b"}), list, bytes), ListPage::More);
    EXPECT_EQ(ReadListPage(page(3, {"c", "d"}), list, bytes), ListPage::Done);  // beyond the total is not taken
    ASSERT_EQ(list.Size(), 3u);
    EXPECT_EQ(list.At(2), "c");
    EXPECT_EQ(bytes, 3u);
    TextList other;
    EXPECT_EQ(ReadListPage(page(3, {}), other, bytes), ListPage::Broken);   // no progress
    EXPECT_EQ(ReadListPage(page(-1, {}), other, bytes), ListPage::Broken);
    EXPECT_EQ(ReadListPage(page(static_cast<std::int32_t>(kMaxListTexts) + 1, {"x"}), other, bytes), ListPage::Broken);
    proto::Frame failed = page(1, {"x"});
    // Total and text would otherwise complete a list of one, so the code alone makes this page
    // broken.
    failed.code = proto::kFailed;
    EXPECT_EQ(ReadListPage(failed, other, bytes), ListPage::Broken);
    EXPECT_EQ(ReadListPage(page(0, {}), other, bytes), ListPage::Done);  // an empty fleet
}
