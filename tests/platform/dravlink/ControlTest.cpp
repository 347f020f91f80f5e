// The control against the in-process simulator: login outcomes, lists, events
// on the host's UI thread, device parameters, operations and their events.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "SimHarness.h"
#include "dravlink/Control.h"
#include "dravlink/DispatchTable.h"
#include "dravlink/Net.h"
#include "dravlink/Protocol.h"
#include "tests/support/ScriptedPlatform.h"
#include "win/Clock.h"

using namespace dravlink;
using dravtest::Call;
using dravtest::RecordingSink;
using dravtest::UiThread;

namespace {

Value T(const wchar_t* s) { return Value::Text(s); }

// Each test gets its own simulator, UI thread, sink and control, not yet logged in. Login only
// starts an attempt. Its outcome arrives later as a ServerState event, so a test waits on the sink
// before it relies on the connection.
class ControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A short retry interval, in milliseconds, keeps the tests that wait for a reconnect fast.
        SetReconnectInterval(50);
        ASSERT_TRUE(sim.Start(dravtest::LoadScenario()));
        // The host is set before any login, so that the first ServerState event already has a sink
        // and a thread to go to.
        control.SetHost(&sink, &ui);
    }
    void TearDown() override {
        // Logging out comes first. With the simulator stopped under a live login, the control
        // would report a lost connection and start to retry.
        Call(control, disp::LogoutServer);
        sim.Stop();
    }
    // Port 0 stands for the simulator's current port. A test that has stopped the simulator passes
    // the port it saved.
    void Login(const wchar_t* user = L"admin", const wchar_t* password = L"secret1", int port = 0) {
        // The 1 means that the attempt was accepted, not that the login succeeded: a wrong
        // password gets 1 here as well and is refused in the event.
        ASSERT_EQ(Call(control, disp::LoginServer,
                       {T(L"127.0.0.1"), Value::Long(port ? port : sim.Port()), T(user), T(password)}).i, 1);
    }

    sim::device::DeviceSim sim;
    UiThread ui;
    RecordingSink sink;
    // Declared last and so destroyed first, while the sink and UI thread it points to still exist.
    Control control;
};

}  // namespace

TEST_F(ControlTest, GoodLoginReportsConnectedOnTheUiThread) {
    Login();
    auto r = sink.WaitFor(ev::ServerState);
    ASSERT_EQ(r.id, ev::ServerState);
    EXPECT_EQ(r.args[0].s, L"STATE:4 ERRCODE:0");
    // The network work happens elsewhere, but the host must be called on its own UI thread.
    EXPECT_EQ(r.thread, ui.Id());
    EXPECT_EQ(Call(control, disp::GetUserGroup).i, 1);
}

TEST_F(ControlTest, WrongPasswordAndUnknownUserAreRefused) {
    Login(L"admin", L"wrong");
    EXPECT_EQ(sink.WaitFor(ev::ServerState).args[0].s, L"STATE:4 ERRCODE:1");
    Call(control, disp::LogoutServer);
    // Both refusals have the same text, so the first one must be gone before the second is
    // awaited.
    sink.Clear();
    Login(L"nobody", L"secret1");
    EXPECT_EQ(sink.WaitFor(ev::ServerState).args[0].s, L"STATE:4 ERRCODE:1");
    // Nothing is served without a login.
    EXPECT_EQ(Call(control, disp::GetDeviceCount).i, 0);
}

TEST_F(ControlTest, NothingListeningIsServerRefused) {
    // The port is saved before the stop, so the login aims at an address where a listener has just
    // gone.
    const int port = sim.Port();
    sim.Stop();
    Login(L"admin", L"secret1", port);
    EXPECT_EQ(sink.WaitFor(ev::ServerState).args[0].s, L"STATE:2 ERRCODE:1");
}

TEST_F(ControlTest, BadLoginArgumentsAreNotAccepted) {
    EXPECT_EQ(Call(control, disp::LoginServer, {T(L""), Value::Long(5), T(L"a"), T(L"b")}).i, 0);
    // 70000 is above 65535, the highest TCP port. Such values fail in the call itself and return
    // 0.
    EXPECT_EQ(Call(control, disp::LoginServer, {T(L"127.0.0.1"), Value::Long(70000), T(L"a"), T(L"b")}).i, 0);
    int error = 0;
    // One argument instead of four is a dispatch error, reported through the error value and not
    // through the result.
    control.Invoke(disp::LoginServer, InvokeKind::Method, {T(L"x")}, &error);
    EXPECT_EQ(error, kBadArgs);
    control.Invoke(999, InvokeKind::Method, {}, &error);
    EXPECT_EQ(error, kUnknownDispId);
}

TEST_F(ControlTest, LostConnectionIsReportedAndRegained) {
    Login();
    ASSERT_EQ(sink.WaitFor(ev::ServerState).args[0].s, L"STATE:4 ERRCODE:0");
    // The restarted simulator must listen on this same port, because the control retries the
    // address it logged in to.
    const int port = sim.Port();
    // Cleared before the stop, not after it, or the report of the loss could be wiped out with the
    // old events.
    sink.Clear();
    sim.Stop();
    EXPECT_EQ(sink.WaitFor(ev::ServerState).args[0].s, L"STATE:5 ERRCODE:1");
    // Between loss and reconnect a parameter query returns empty text; the same query gives a
    // value again after the new login.
    EXPECT_EQ(Call(control, disp::GetDeviceParam, {T(L"D001"), T(L"BUSINFO")}).s, L"");
    sink.Clear();
    ASSERT_TRUE(sim.Start(dravtest::LoadScenario(), "127.0.0.1", port));
    EXPECT_EQ(sink.WaitFor(ev::ServerState).args[0].s, L"STATE:4 ERRCODE:0");
    EXPECT_NE(Call(control, disp::GetDeviceParam, {T(L"D001"), T(L"BUSINFO")}).s, L"");
}

TEST_F(ControlTest, GroupsAndDevicesAreReadCountFirst) {
    Login();
    ASSERT_EQ(sink.WaitFor(ev::ServerState).args[0].s, L"STATE:4 ERRCODE:0");
    // The count is asked for first, then each GetNextGroupInfo call returns the following entry.
    // The parent group Fleet comes before its child City_Buses.
    ASSERT_EQ(Call(control, disp::GetGroupCount).i, 4);
    EXPECT_EQ(Call(control, disp::GetNextGroupInfo).s, L"GROUPNAME:Fleet PARENTGROUP:");
    EXPECT_EQ(Call(control, disp::GetNextGroupInfo).s, L"GROUPNAME:City_Buses PARENTGROUP:Fleet");
    ASSERT_EQ(Call(control, disp::GetDeviceCount).i, 4);
    const std::wstring first = Call(control, disp::GetNextDeviceInfo).s;
    // rfind with position 0 matches only at the start of the text, so this checks a prefix. The
    // rest of the line is checked in pieces below.
    EXPECT_EQ(first.rfind(L"DEVICEID:D001 DEVICENAME:BUS-001 DEVICEGROUP:City_Buses MAXCHNNUM:4 ", 0), 0u) << first;
    EXPECT_NE(first.find(L"MAXSUBSTREAMNUM:4 \t\t\t\t\t\t\tMAXPLAYBACKNUM:4"), std::wstring::npos);
    EXPECT_NE(first.find(L" STATE:1 DEVMODEL:NV-M4 DEVVER:2.1.0 BUILD:"), std::wstring::npos);
    // Two results are passed over, D002 and D003, so that the next call reaches the fourth and
    // last device.
    Call(control, disp::GetNextDeviceInfo);
    Call(control, disp::GetNextDeviceInfo);
    EXPECT_NE(Call(control, disp::GetNextDeviceInfo).s.find(L"DEVICEID:D004 "), std::wstring::npos);
    EXPECT_EQ(Call(control, disp::GetNextDeviceInfo).s, L"");  // past the count
}

TEST_F(ControlTest, PlatformEventsReachTheSinkOnTheUiThreadInOrder) {
    Login();
    ASSERT_EQ(sink.WaitFor(ev::ServerState).args[0].s, L"STATE:4 ERRCODE:0");
    sim.SendGps("D001");
    sim::device::AlarmSpec a;
    a.type = 24; a.state = 1; a.id = 0; a.time = 1700000000;
    // The tail is carried unchanged to the end of the alarm text, after the TIME item.
    a.tail = "TIRE:ID:T1 TIME:1700000000 PRES:230 TEMP:40 VOLT:150 POS:0";
    sim.RaiseAlarm("D001", a);
    sim.SendStatus("D003");
    sim.SetOnline("D004", true);
    sim.SendZoneAlarm("D003", 1, 2, 77, 3.5);

    auto gps = sink.WaitFor(ev::Gps);
    ASSERT_EQ(gps.id, ev::Gps);
    EXPECT_EQ(gps.args[0].s.rfind(L"DEVICEID:D001 GPS:", 0), 0u);
    // The dash separates values in the GPS text, so a missing or extra value would change the
    // count of nine.
    EXPECT_EQ(std::count(gps.args[0].s.begin(), gps.args[0].s.end(), L'-'), 9);
    auto alarm = sink.WaitFor(ev::AlarmText);
    EXPECT_EQ(alarm.args[0].s, L"DEVICEID:D001 ALARM:TYPE:24 STATE:1 ID:0 TIME:1700000000 "
                               L"TIRE:ID:T1 TIME:1700000000 PRES:230 TEMP:40 VOLT:150 POS:0");
    auto status = sink.WaitFor(ev::DeviceStatus);
    EXPECT_NE(status.args[0].s.find(L"CHN:0 RECSTATE:1 VIDEOLOST:0 CHN:1 "), std::wstring::npos);
    EXPECT_NE(status.args[0].s.find(L"SD1:1 SD2:1 OUTSTORE:255 HDD:255 "), std::wstring::npos);
    // The second argument narrows the wait to an event whose text names this device.
    auto info = sink.WaitFor(ev::DeviceInfo, L"DEVICEID:D004");
    EXPECT_NE(info.args[0].s.find(L" STATE:1 "), std::wstring::npos);
    EXPECT_NE(info.args[0].s.find(L"MAXSUBSTREAMNUM:4 \t\t\t\t\t\t\t MAXPLAYBACKNUM:4"), std::wstring::npos);
    EXPECT_EQ(info.args[0].s.find(L"SD1STATE"), std::wstring::npos);  // the short form ends at STORETYPE
    auto zone = sink.WaitFor(ev::ZoneAlarm);
    EXPECT_EQ(zone.args[0].s.rfind(L"DEVICEID:D003 OPT:1 zoneType:2 zoneID:77 waterVal:3.5 speed:", 0), 0u);
    for (const auto& r : sink.All()) EXPECT_EQ(r.thread, ui.Id()) << r.id;
    // Order of arrival is the order of sending.
    std::vector<int> order;
    // ServerState is left out because it belongs to the login, not to the five messages sent
    // above.
    for (const auto& r : sink.All())
        if (r.id != ev::ServerState) order.push_back(r.id);
    EXPECT_EQ(order, (std::vector<int>{ev::Gps, ev::AlarmText, ev::DeviceStatus, ev::DeviceInfo, ev::ZoneAlarm}));
}

TEST_F(ControlTest, SecondaryInstanceWorksOnTheFirstLogin) {
    Login();
    ASSERT_EQ(sink.WaitFor(ev::ServerState).args[0].s, L"STATE:4 ERRCODE:0");
    Control update;
    RecordingSink updateSink;
    update.SetHost(&updateSink, &ui);
    // No address, port or user is given: the second control joins the login that the first one
    // holds, and it can then read the same four devices.
    EXPECT_EQ(Call(update, disp::LoginServer, {T(L""), Value::Long(0), T(L""), T(L"")}).i, 1);
    Call(update, disp::EnableOption26, {Value::Short(1)});
    EXPECT_EQ(Call(update, disp::GetDeviceCount).i, 4);
    sim.SetOnline("D002", false);
    // The event arrives in the second control's own sink, which shows that each control on a
    // shared login is served separately.
    EXPECT_EQ(updateSink.WaitFor(ev::DeviceInfo, L"DEVICEID:D002").id, ev::DeviceInfo);
    // Logging the secondary out leaves the login in place.
    Call(update, disp::LogoutServer);
    // The first control can still list its devices, so a secondary logout must not close the
    // shared connection.
    EXPECT_EQ(Call(control, disp::GetDeviceCount).i, 4);
}

// There is no Login call here. Properties must keep their values, and video calls must return at
// once, with no connection at all.
TEST_F(ControlTest, PropertiesAndVideoCallsAnswerWithoutThePlatform) {
    int error = 0;
    control.Invoke(disp::WndNum, InvokeKind::PropertyPut, {Value::Short(9)}, &error);
    EXPECT_EQ(control.Invoke(disp::WndNum, InvokeKind::PropertyGet, {}, &error).i, 9);
    control.Invoke(disp::SelColor, InvokeKind::PropertyGet, {}, &error);
    EXPECT_EQ(error, kUnknownDispId);  // put only
    // Video calls use 0 for success, the reverse of LoginServer, so without a login the result has
    // to be nonzero.
    EXPECT_NE(Call(control, disp::OpenVideo, {T(L"D001"), Value::Short(0)}).i, 0);
    EXPECT_EQ(Call(control, disp::SetOpenOption, {Value::Short(-1)}).i, 0);
    // A position of 0 means the text starts with this item; source 0 is a pane where nothing
    // plays.
    EXPECT_EQ(Call(control, disp::GetWndInfo, {Value::Long(0)}).s.find(L"PLAYSOURCE:0&"), 0u);
    EXPECT_NE(Call(control, disp::CaptureToFolder, {T(L"D001"), T(L"/tmp"), Value::Short(-1)}).i, 0);
}

TEST(ScriptedScenario, ActionsRunAtTheirTimesAndADroppedConnectionComesBack) {
    SetReconnectInterval(20);
    std::string text = dravtest::kScenario;
    // Scenario times run ten times faster in the test scenario.
    text += R"(
[device_script]
2000 = alarm D001 18 1 0
2500 = online D004 1
3000 = status D001 2 0 1
3500 = event D002 3 1700000000
4000 = drop_connection
)";
    // At ten times speed the script's 2000 runs after about 200 ms and the drop at 4000 after
    // about 400 ms.
    sim::device::DeviceSim sim;
    ASSERT_TRUE(sim.Start(dravtest::LoadScenario(text)));
    UiThread ui;
    RecordingSink sink;
    Control control;
    control.SetHost(&sink, &ui);
    Call(control, disp::LoginServer, {T(L"127.0.0.1"), Value::Long(sim.Port()), T(L"admin"), T(L"secret1")});
    ASSERT_EQ(sink.WaitFor(ev::ServerState).args[0].s, L"STATE:4 ERRCODE:0");
    // Waiting for the loss first means that everything sent before the drop has arrived, so the
    // order can be read below without further waits.
    EXPECT_EQ(sink.WaitFor(ev::ServerState, L"STATE:5").args[0].s, L"STATE:5 ERRCODE:1");
    // The actions before the drop reached the client, in their order.
    std::vector<int> order;
    for (const auto& r : sink.All())
        if (r.id != ev::ServerState) order.push_back(r.id);
    // Four actions precede the drop but only three events are expected. The one scripted for D002
    // raises none and is found by the search at the end.
    EXPECT_EQ(order, (std::vector<int>{ev::AlarmText, ev::DeviceInfo, ev::DeviceStatus}));
    const std::wstring alarm = sink.WaitFor(ev::AlarmText).args[0].s;
    EXPECT_NE(alarm.find(L"ALARM:TYPE:18 STATE:1 ID:0 TIME:"), std::wstring::npos);
    EXPECT_NE(alarm.find(L" GSensor:TYPE:"), std::wstring::npos);
    // The script line "status D001 2 0 1" turns into channel 2, recording 0 and video lost 1.
    EXPECT_NE(sink.WaitFor(ev::DeviceStatus).args[0].s.find(L"CHN:2 RECSTATE:0 VIDEOLOST:1 "), std::wstring::npos);
    // The client logs in again by itself.
    auto states = [&] {
        // Successful logins are counted because the sink still holds the first one, which a plain
        // wait would find again.
        int n = 0;
        for (const auto& r : sink.All()) n += r.id == ev::ServerState && r.args[0].s == L"STATE:4 ERRCODE:0";
        return n;
    };
    // Looks every 10 ms, at most 300 times, so a reconnect that never comes fails after about
    // three seconds.
    for (int i = 0; i < 300 && states() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(states(), 2);
    // The range reaches one second to either side of the scripted event time, 1700000000.
    EXPECT_EQ(Call(control, disp::SearchEvents, {T(L"D002"), Value::Short(3), Value::Long(1699999999),
                                                 Value::Long(1700000001)}).i, 1);
    Call(control, disp::LogoutServer);
}

TEST(SimulatorClock, GeneratedTrafficFollowsTheInjectedClock) {
    win::ManualClock clock;
    // Installed before the simulator starts, so that its intervals are measured on this clock from
    // the beginning. The clock moves only when the test advances it.
    win::SetClock(&clock);
    std::string text = dravtest::kScenario;
    // The 11 is the length of "traffic = 0" and must change with it. Alarms and status get 600000
    // ms, far beyond the 5000 ms advanced below, so only GPS traffic is generated.
    text.replace(text.find("traffic = 0"), 11, "traffic = 1\ngps_interval_ms = 5000\nalarm_interval_ms = 600000\n"
                                                "status_interval_ms = 600000");
    // With a scale of 1, advancing the clock by 5000 ms is exactly one GPS interval.
    text.replace(text.find("time_scale = 10"), 15, "time_scale = 1");
    {
        sim::device::DeviceSim sim;
        ASSERT_TRUE(sim.Start(dravtest::LoadScenario(text)));
        UiThread ui;
        RecordingSink sink;
        Control control;
        control.SetHost(&sink, &ui);
        Call(control, disp::LoginServer, {T(L"127.0.0.1"), Value::Long(sim.Port()), T(L"admin"), T(L"secret1")});
        ASSERT_EQ(sink.WaitFor(ev::ServerState).args[0].s, L"STATE:4 ERRCODE:0");
        const std::wstring before = Call(control, disp::GetDeviceParam, {T(L"D001"), T(L"LASTGPS")}).s;
        // Real time passes here while the manual clock stands still. A simulator that used real
        // time could send something now.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(sink.WaitFor(ev::Gps, L"", 0).id, -1);  // no fix before the interval has passed
        clock.Advance(5000);
        // Every online vehicle reports once: D001, D002 and D003 (D004 is off).
        for (const wchar_t* id : {L"DEVICEID:D001 ", L"DEVICEID:D002 ", L"DEVICEID:D003 "})
            EXPECT_EQ(sink.WaitFor(ev::Gps, id).id, ev::Gps) << id;
        // This wait is expected to run out, so it is kept to 50 ms.
        EXPECT_EQ(sink.WaitFor(ev::Gps, L"DEVICEID:D004 ", 50).id, -1);
        // The vehicle moved along its route between the fixes.
        EXPECT_NE(Call(control, disp::GetDeviceParam, {T(L"D001"), T(L"LASTGPS")}).s, before);
        Call(control, disp::LogoutServer);
        sim.Stop();
    }
    // The inner block has ended, so simulator and control are gone before the clock they read is
    // removed.
    win::SetClock(nullptr);
}

TEST(BrokenServer, GarbageAfterTheLoginIsALostConnection) {
    SetReconnectInterval(20);
    // The login and its lists are answered, then bytes that are no frame
    // follow; later attempts get no answer at all.
    testsupport::ScriptedPlatform::Script script;
    // Only the first connection is answered. Retries stay without a login, so the loss is not
    // followed by a recovery.
    script.answeredConnections = 1;
    script.afterLogin = [](int, net::Socket& peer) { peer.SendAll("this is not a frame at all"); };
    testsupport::ScriptedPlatform server(script);
    UiThread ui;
    RecordingSink sink;
    Control control;
    control.SetHost(&sink, &ui);
    Call(control, disp::LoginServer, {T(L"127.0.0.1"), Value::Long(server.Port()), T(L"admin"), T(L"x")});
    // The login must be reported as good first; the bad bytes arrive only after it and turn it
    // into a loss.
    EXPECT_EQ(sink.WaitFor(ev::ServerState).args[0].s, L"STATE:4 ERRCODE:0");
    EXPECT_EQ(sink.WaitFor(ev::ServerState, L"STATE:5").args[0].s, L"STATE:5 ERRCODE:1");
    // Ends the retries while the scripted server still exists.
    Call(control, disp::LogoutServer);
}
