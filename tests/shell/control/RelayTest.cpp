// The preview host against the simulator: login through CDravlink, the lists of
// the default fleet, and every relayed event arriving at a test main window as
// its private message with its payload, on the UI thread.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "DeviceSim.h"
#include "tests/support/SimFleet.h"
#include "control/AxControl.h"
#include "dravlink/DispatchTable.h"
#include "shell/SystemDep.h"
#include "win/Clock.h"
#include "win/CodePage.h"
#include "win/Path.h"
#include "win/Window.h"

namespace fs = std::filesystem;

namespace {

// What the main window saw of one message, copied while it was handled.
struct Seen {
    UINT msg = 0;
    std::thread::id thread;
    // Holds the first string of the payload and is what Find searches; it stays empty for messages
    // that carry only numbers.
    std::wstring text;
    std::vector<long> numbers;
    std::wstring text2;
    // Filled for WM_ZONE_ALARM alone, in the field order listed in MainProc: index 0 is the device
    // id, 3 the zone id, 4 the water value and 11 the time.
    std::vector<std::wstring> zone;
};

// Entries stand in order of arrival, which the tests rely on when they compare sequences. There is
// no lock, so messages must be handled on the thread that runs the test. RelayTest::SetUp empties
// the log before each of its tests.
std::vector<Seen> g_seen;

// Window procedure of the test main window. Numbers in WM_USER + 200 to WM_USER + 242 are logged
// and answered with 0; others get default handling. Most payloads come as raw pointers in wp or
// lp, so strings and numbers are copied into a Seen at once and the entry does not depend on the
// sender's buffers afterwards.
LRESULT MainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg < WM_USER + 200 || msg > WM_USER + 242) return win::DefWindowProc(hwnd, msg, wp, lp);
    Seen s;
    s.msg = msg;
    s.thread = std::this_thread::get_id();
    switch (msg) {
    case WM_DEVICE_INFO: case WM_GPS_NOTIFY: case WM_ALARM_TEXT: case WM_ALARM_TEXT2:
    case WM_SERVER_STATE: case WM_DEVICE_STATUS:
        s.text = reinterpret_cast<const wchar_t*>(wp);
        break;
    case WM_VIDEO_WND_EVENT: case WM_VIDEO_WND_RBUTTON:
        s.numbers = {static_cast<long>(wp), static_cast<long>(lp)};
        break;
    case WM_REMOTE_UPDATE_EVENT: {
        auto* r = reinterpret_cast<RemoteUpdateRecord*>(wp);
        s.text = r->deviceId;
        s.numbers = {r->stage, r->error, r->current, r->total};
        break;
    }
    case WM_FORMAT_RESULT: {
        // This message hands over ownership: the record was allocated on the heap for a posted
        // message, and the unique_ptr deletes it when the case ends. The other cases only read
        // through their pointers and must not delete them.
        std::unique_ptr<FormatResultRecord> r(reinterpret_cast<FormatResultRecord*>(wp));
        s.numbers = {r->disk, r->error, r->percent};
        break;
    }
    case WM_CONTROL_EVENT29:
        // wp is a pointer to the short here, not the value itself, so it has to be dereferenced
        // while the message is being handled.
        s.numbers = {*reinterpret_cast<const short*>(wp)};
        s.text = reinterpret_cast<const wchar_t*>(lp);
        break;
    case WM_CONTROL_EVENT26: {
        auto* r = reinterpret_cast<Event26Record*>(wp);
        s.text = r->text;
        s.numbers = {r->value16, r->value32};
        s.text2 = r->text2;
        break;
    }
    case WM_RECORD_STATE:
        s.numbers = {*reinterpret_cast<const short*>(wp)};
        break;
    case WM_EVENT_DOWNLOAD_PROGRESS: {
        auto* r = reinterpret_cast<EventDownloadProgressRecord*>(wp);
        s.text = r->deviceId;
        // The position in this list matters to the download test, which reads index 1 as the error
        // and compares index 4 (done) with index 5 (total).
        s.numbers = {r->low, r->error, r->countFirst, r->countSecond, r->done, r->total};
        break;
    }
    case WM_EVENT_DOWNLOAD_STATE: {
        auto* r = reinterpret_cast<EventDownloadStateRecord*>(wp);
        s.text = r->text;
        s.numbers = {r->low};
        s.text2 = r->path;
        break;
    }
    case WM_ZONE_ALARM: {
        auto* r = reinterpret_cast<dashship_alarm_notice_t*>(wp);
        for (const wchar_t* f : {r->DEVICEID, r->OPT, r->zoneType, r->zoneID, r->waterVal, r->speed, r->course,
                                 r->latitude, r->n_s_indicator, r->longitude, r->e_w_indicator, r->utctime})
            s.zone.emplace_back(f);
        break;
    }
    default:
        // A message in the range without a case of its own is still logged, with its number and
        // thread only, so an unexpected one shows up when a test compares the order.
        break;
    }
    g_seen.push_back(std::move(s));
    return 0;
}

// Runs the UI thread's message loop until `done` holds or a few seconds pass.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 8000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        MSG m;
        while (win::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) win::DispatchMessage(&m);
        // The condition is tested after the queue has been drained, so several messages may have
        // been logged since the last test. It runs once per round and may have side effects, as in
        // the worker test.
        if (done()) return true;
        // The wait is kept short so that a condition changed by another thread, with no message to
        // wake this one, is still noticed soon.
        win::WaitForMessages(win::GetClock().NowMs() + 10, 10);
    }
    // Asks once more after the timeout, so a condition that became true during the last wait still
    // counts.
    return done();
}

// Returns the first logged message with this number whose text contains the needle; the empty
// default matches any text. Callers end a device id with a space, so that "DEVICEID:10001 " cannot
// match a longer id such as 100012. The result points into g_seen and is invalid once another
// message is logged, so do not pump while holding it.
const Seen* Find(UINT msg, const std::wstring& needle = L"") {
    for (const Seen& s : g_seen)
        if (s.msg == msg && s.text.find(needle) != std::wstring::npos) return &s;
    return nullptr;
}

// Gives each test its own simulator and its own dialog hosting the control, while the main window
// and the language folder are shared by the whole suite. A test starts the simulator itself, calls
// Login, and then pumps messages through NextState or PumpUntil, since nothing is logged from the
// network side until the queue is dispatched.
class RelayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The reconnect must fit well within PumpUntil's timeout, because one test restarts the
        // simulator and waits for the control to log in again unaided.
        dravlink::SetReconnectInterval(50);
        win::EnsureClass(L"RelayTestMain", MainProc);
        // One main window for the process: the server-state relay keeps the
        // parent it found first for the life of the process.
        main = win::CreateWindowEx(0, L"RelayTestMain", L"main", WS_POPUP, 100, 50, 800, 600, nullptr, nullptr,
                                   nullptr, nullptr);
        // The process id keeps test processes running at the same time from sharing, or deleting,
        // each other's folder.
        folder = fs::temp_directory_path() / ("relay-" + std::to_string(::getpid()));
        fs::create_directories(folder / "Language");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the language path is set below. Index 8 is left out on purpose for the
        // test of missing texts.
        std::ofstream(folder / "Language/SvrLanguage.ini")
            << "[Lang0]\nLanguge_index6=Six\nLanguge_index7=Seven\nLanguge_index14=Fourteen\n"
               "Languge_index15=Fifteen\nLanguge_index16=Sixteen\n";
        // The path has no trailing separator of its own, so one is added. The program folder is
        // set before the language path so that the file just written can be found.
        win::SetProgramFolder(win::Utf8ToWide(folder.string()) + L"/");
        SetLangIniPath(L"");
    }
    static void TearDownTestSuite() {
        win::DestroyWindow(main);
        win::SetProgramFolder(L"");
        fs::remove_all(folder);
    }
    void SetUp() override {
        g_seen.clear();
        ax = std::make_unique<CAxControl>(CAxControl::IDD, main);
        ASSERT_TRUE(ax->Create(CAxControl::IDD, main));
    }
    // The order matters: logging out first keeps the simulator's stop from being seen as a lost
    // connection, and the dialog is gone before the server it talked to.
    void TearDown() override {
        ax->GetControl().LogoutServer();
        ax.reset();
        sim.Stop();
    }
    // A true result from LoginServer only means that the attempt was started; even a wrong
    // password gets that far. The outcome comes later as a server state, to be read with
    // NextState. Port 0 selects the running simulator's port, and a test passes a port explicitly
    // when the simulator has been stopped.
    void Login(const std::wstring& password = L"admin123", int port = 0) {
        ASSERT_TRUE(ax->GetControl().LoginServer(L"127.0.0.1", port ? port : sim.Port(), L"admin", password));
    }
    // Pumps until one more server state is logged than at the time of the call and returns the
    // first new one, or "(none)" on timeout. With two states logged before, it returns the entry
    // at index 2. A state that is already in the log is skipped, so do not pump between the action
    // and this call.
    std::wstring NextState() {
        const std::size_t before = States().size();
        PumpUntil([&] { return States().size() > before; });
        auto all = States();
        return all.size() > before ? all[before] : L"(none)";
    }
    std::vector<std::wstring> States() {
        std::vector<std::wstring> out;
        for (const Seen& s : g_seen)
            if (s.msg == WM_SERVER_STATE) out.push_back(s.text);
        return out;
    }

    static inline HWND main = nullptr;
    static inline fs::path folder;
    // Declared before the dialog so that it is destroyed after it, even if TearDown's explicit
    // order is changed.
    sim::device::DeviceSim sim;
    std::unique_ptr<CAxControl> ax;
};

}  // namespace

TEST_F(RelayTest, InterfaceTextsComeFromTheLanguageFileExceptFifteen) {
    const dravlink::Control& c = ax->GetControl().GetControl();
    EXPECT_EQ(c.UIText(0), L"");
    EXPECT_EQ(c.UIText(6), L"Six");
    EXPECT_EQ(c.UIText(7), L"Seven");
    EXPECT_EQ(c.UIText(8), L"");  // missing from the language file
    EXPECT_EQ(c.UIText(14), L"Fourteen");
    // The language file does define text 15, as "Fifteen", so the empty result shows that this
    // index is withheld and not merely missing.
    EXPECT_EQ(c.UIText(15), L"");
    EXPECT_EQ(c.UIText(16), L"Sixteen");
}

TEST_F(RelayTest, DefaultFleetLoginListsAndLiveEventsReachTheMainWindow) {
    ASSERT_TRUE(sim.Start(DefaultFleet()));
    Login();
    // The lists below are read from a logged-in control, so the test stops here if the login did
    // not succeed.
    ASSERT_EQ(NextState(), L"STATE:4 ERRCODE:0");
    CDravlink& c = ax->GetControl();
    // These five methods share one signature, which lets a single list of member pointers hold
    // them.
    for (auto enable : {&CDravlink::EnableOption26, &CDravlink::EnableOption28, &CDravlink::EnableOption29,
                        &CDravlink::EnableOption71, &CDravlink::EnableOption27})
        (c.*enable)(1);
    c.EnableOption69(1);
    c.SetFullScreenFlag(0);
    c.SetSelColor(0xFFFF00);

    const long groups = c.GetGroupCount();
    EXPECT_GE(groups, 5);
    // The items come from a cursor that moves on with each call, so there is one call per counted
    // group. Searching backwards from position 0 can only match at the start, which makes this a
    // test for the prefix.
    for (long i = 0; i < groups; ++i) EXPECT_EQ(c.GetNextGroupInfo().rfind(L"GROUPNAME:", 0), 0u);
    const long devices = c.GetDeviceCount();
    EXPECT_GE(devices, 50);
    int boats = 0, offline = 0;
    for (long i = 0; i < devices; ++i) {
        const std::wstring d = c.GetNextDeviceInfo();
        ASSERT_EQ(d.rfind(L"DEVICEID:", 0), 0u) << d;
        ASSERT_NE(d.find(L" RECSTATE:"), std::wstring::npos) << d;
        // A comparison adds 1 or 0, so this counts the ids that begin with 2, such as 20001.
        boats += d.find(L"DEVICEID:2") == 0;
        // The leading space matters: without it "RECSTATE:0 " would match too and count devices
        // that are online.
        offline += d.find(L" STATE:0 ") != std::wstring::npos;
    }
    EXPECT_GT(boats, 0);
    EXPECT_GT(offline, 0);
    EXPECT_EQ(c.GetWebServiceAddr(), L"WEBSERVICE IP:127.0.0.1 PORT:8089");

    // Each event uses a different device, so its message can be found by id among whatever else
    // the fleet sends.
    sim.SendGps("10001");
    sim::device::AlarmSpec a;
    a.type = 13; a.state = 1; a.id = 5; a.time = 1700000000;
    sim.RaiseAlarm("10002", a);
    sim.SendStatus("10003");
    sim.SetOnline("10004", false);
    sim.SendZoneAlarm("20001", 1, 2, 31, 4.5);
    // Waits for the five messages together, since their order of arrival is not part of what is
    // tested.
    ASSERT_TRUE(PumpUntil([] {
        return Find(WM_GPS_NOTIFY, L"DEVICEID:10001 ") && Find(WM_ALARM_TEXT, L"DEVICEID:10002 ") &&
               Find(WM_DEVICE_STATUS, L"DEVICEID:10003 ") && Find(WM_DEVICE_INFO, L"DEVICEID:10004 ") &&
               Find(WM_ZONE_ALARM);
    }));
    // The text is compared whole, so it also fixes the order of the fields: type 13, state 1, id 5
    // and the time set above.
    EXPECT_EQ(Find(WM_ALARM_TEXT, L"DEVICEID:10002 ")->text,
              L"DEVICEID:10002 ALARM:TYPE:13 STATE:1 ID:5 TIME:1700000000");
    EXPECT_NE(Find(WM_DEVICE_INFO, L"DEVICEID:10004 ")->text.find(L" STATE:0 "), std::wstring::npos);
    EXPECT_NE(Find(WM_DEVICE_STATUS, L"DEVICEID:10003 ")->text.find(L"VIDEOLOST:"), std::wstring::npos);
    const Seen* zone = Find(WM_ZONE_ALARM);
    ASSERT_EQ(zone->zone.size(), 12u);
    EXPECT_EQ(zone->zone[0], L"20001");
    // The arguments 31 and 4.5 given to SendZoneAlarm come out as text at index 3 (zone id) and
    // index 4 (water value).
    EXPECT_EQ(zone->zone[3], L"31");
    EXPECT_EQ(zone->zone[4], L"4.5");
    // The time is not among the arguments given to the simulator, so only its presence is checked.
    EXPECT_FALSE(zone->zone[11].empty());
    for (const Seen& s : g_seen) EXPECT_EQ(s.thread, std::this_thread::get_id());
}

TEST_F(RelayTest, LoginOutcomesArriveAsServerStates) {
    ASSERT_TRUE(sim.Start(DefaultFleet()));
    // Remembered because the restarted simulator has to listen on the port that the control keeps
    // trying.
    const int port = sim.Port();
    Login(L"wrong");
    EXPECT_EQ(NextState(), L"STATE:4 ERRCODE:1");
    ax->GetControl().SetOfflineFlag(0);
    ax->GetControl().LogoutServer();
    Login();
    EXPECT_EQ(NextState(), L"STATE:4 ERRCODE:0");
    // Cutting the server off during a session is reported as STATE:5, unlike a refused login,
    // which is STATE:4 with an error code.
    sim.Stop();
    EXPECT_EQ(NextState(), L"STATE:5 ERRCODE:1");
    ASSERT_TRUE(sim.Start(DefaultFleet(), "127.0.0.1", port));
    // There is no Login call before this: the control has logged in again by itself, and the
    // device list is filled once more.
    EXPECT_EQ(NextState(), L"STATE:4 ERRCODE:0");
    EXPECT_GE(ax->GetControl().GetDeviceCount(), 50);
    sim.Stop();
    EXPECT_EQ(NextState(), L"STATE:5 ERRCODE:1");
    ax->GetControl().LogoutServer();
    ax->GetControl().SetOfflineFlag(1);
    Login(L"admin123", port);  // nothing listens there now
    EXPECT_EQ(NextState(), L"STATE:2 ERRCODE:1");
}

TEST_F(RelayTest, FormatResultsArePostedWithHeapRecords) {
    ASSERT_TRUE(sim.Start(DefaultFleet()));
    Login();
    ASSERT_EQ(NextState(), L"STATE:4 ERRCODE:0");
    ax->GetControl().FormatDisk(L"10001", 0);
    // Index 2 is the percentage, as stored by MainProc. The error is checked afterwards, message
    // by message.
    auto percentDone = [] {
        for (const Seen& s : g_seen)
            if (s.msg == WM_FORMAT_RESULT && s.numbers[2] == 100) return true;
        return false;
    };
    ASSERT_TRUE(PumpUntil(percentDone));
    long last = -1;
    for (const Seen& s : g_seen) {
        if (s.msg != WM_FORMAT_RESULT) continue;
        EXPECT_EQ(s.numbers[0], 0);
        EXPECT_EQ(s.numbers[1], 0);
        // Percentages must rise strictly, so a repeated notice fails. Starting from -1 lets the
        // first one be 0.
        EXPECT_GT(s.numbers[2], last);
        last = s.numbers[2];
    }
}

TEST_F(RelayTest, EventFileDownloadEndsWithTheFileAndProgressThenState) {
    ASSERT_TRUE(sim.Start(DefaultFleet()));
    Login();
    ASSERT_EQ(NextState(), L"STATE:4 ERRCODE:0");
    CDravlink& c = ax->GetControl();
    const long t = 1700000000;
    c.EndEventSession(L"10001");
    ASSERT_GT(c.SearchEvents(L"10001", 0, t - 86400, t), 0);
    int read = 0;
    while (!c.GetNextEvent(L"10001").empty()) ++read;
    EXPECT_GT(read, 0);
    const fs::path target = folder / "rec" / "10001";
    fs::create_directories(target);
    c.EndEventSession(L"10001");
    // Mixes the real folder with Windows separators, as a caller would pass it. It names the same
    // directory as target, and the end notice must return it with the backslashes unchanged.
    const std::wstring windowsFolder = win::Utf8ToWide((folder / "rec").string()) + L"\\10001\\";
    // The range runs from 1699999995 to 1700000010, which is 15 seconds. Its start appears in the
    // reported file name, and its length decides the size checked below.
    ASSERT_EQ(c.DownloadEventFile(L"10001", 0, t - 5, t + 10, windowsFolder), 0);
    ASSERT_TRUE(PumpUntil([] { return Find(WM_EVENT_DOWNLOAD_STATE) != nullptr; }));
    const Seen* state = Find(WM_EVENT_DOWNLOAD_STATE);
    EXPECT_EQ(state->text, L"10001");
    EXPECT_EQ(state->text2, windowsFolder + L"10001_1699999995_ch0.wav");
    // 44 bytes of header and 16000 bytes for each of the 15 seconds, 240044 in total.
    EXPECT_EQ(fs::file_size(target / "event_audio_temp.wav"), 44u + 15u * 16000u);
    bool sawState = false;
    int progress = 0;
    for (const Seen& s : g_seen) {
        if (s.msg == WM_EVENT_DOWNLOAD_STATE) sawState = true;
        if (s.msg == WM_EVENT_DOWNLOAD_PROGRESS) {
            EXPECT_FALSE(sawState);  // every progress notice comes before the end notice
            EXPECT_EQ(s.numbers[1], 0);
            EXPECT_LE(s.numbers[4], s.numbers[5]);
            ++progress;
        }
    }
    EXPECT_GT(progress, 0);
}

TEST_F(RelayTest, WorkerCallsRunWhileTheUiThreadCallsAndPumps) {
    ASSERT_TRUE(sim.Start(DefaultFleet()));
    Login();
    ASSERT_EQ(NextState(), L"STATE:4 ERRCODE:0");
    CDravlink& c = ax->GetControl();
    std::atomic<int> ok{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        // Each correct answer adds 1, so the count reaches 60 only if no call failed or returned
        // another device's text while the UI thread was busy.
        for (int i = 0; i < 60; ++i) ok += c.GetDeviceParam(L"10005", L"GPSINNERTIME2") == L"TIME:30";
        done = true;
    });
    int uiOk = 0;
    // The condition doubles as the UI thread's share of the work: each round calls the control,
    // makes the simulator send a position, and then looks at the worker's flag.
    PumpUntil([&] {
        uiOk += c.GetDeviceCount() >= 50;
        sim.SendGps("10006");
        return done.load();
    }, 20000);
    // Must come before the locals captured by reference go out of scope, and before ok is
    // compared. It also runs after a timeout, since destroying a joinable thread ends the process.
    worker.join();
    EXPECT_EQ(ok.load(), 60);
    EXPECT_GT(uiOk, 0);
    EXPECT_TRUE(Find(WM_GPS_NOTIFY, L"DEVICEID:10006 "));
}

TEST_F(RelayTest, PaneAndOtherEventsAreRelayedAsTheyCome) {
    using namespace dravlink;
    // Events are handed straight to the host, with no simulator. The log is read below without
    // pumping, so these messages have to be handled during the call itself, unlike the posted
    // format results.
    ax->OnControlEvent(ev::VideoWndEvent, {Value::Long(3), Value::Long(9)});
    ax->OnControlEvent(ev::VideoWndRButton, {Value::Long(10), Value::Long(20)});
    ax->OnControlEvent(ev::Event21, {});
    ax->OnControlEvent(ev::Event27, {Value::Short(1)});
    ax->OnControlEvent(ev::Event29, {Value::Short(7), Value::Text(L"x")});
    ax->OnControlEvent(ev::Event26, {Value::Text(L"a"), Value::Short(2), Value::Long(3), Value::Text(L"b")});
    ax->OnControlEvent(ev::RecordState, {Value::Short(1)});
    ax->OnControlEvent(ev::RemoteUpdate, {Value::Text(L"D1"), Value::Short(2), Value::Long(0), Value::Long(40),
                                          Value::Long(100)});
    ax->OnControlEvent(ev::UploadProgress, {Value::Long(50), Value::Long(0)});  // not sunk by this host
    std::vector<UINT> order;
    for (const Seen& s : g_seen) order.push_back(s.msg);
    // Nine events give six messages: Event21, Event27 and UploadProgress leave no trace, and the
    // others keep their order.
    EXPECT_EQ(order, (std::vector<UINT>{WM_VIDEO_WND_EVENT, WM_VIDEO_WND_RBUTTON, WM_CONTROL_EVENT29,
                                        WM_CONTROL_EVENT26, WM_RECORD_STATE, WM_REMOTE_UPDATE_EVENT}));
    EXPECT_EQ(g_seen[0].numbers, (std::vector<long>{3, 9}));
    // The click arrives in the dialog's client coordinates and is relayed in screen coordinates.
    // If the dialog's client area began at (100, 50), the point (10, 20) would arrive as (110,
    // 70).
    POINT origin{0, 0};
    win::ClientToScreen(ax->GetSafeHwnd(), &origin);
    EXPECT_EQ(g_seen[1].numbers, (std::vector<long>{10 + origin.x, 20 + origin.y}));
    EXPECT_EQ(g_seen[2].numbers[0], 7);
    EXPECT_EQ(g_seen[2].text, L"x");
    EXPECT_EQ(g_seen[3].text2, L"b");
    EXPECT_EQ(g_seen[5].numbers, (std::vector<long>{2, 0, 40, 100}));
}

TEST(ZoneAlarm, ItemsOf64CharactersOrMoreEndTheReading) {
    const std::wstring head = L"DEVICEID:B7 OPT:1 zoneType:2 zoneID:";
    const std::wstring tail = L" waterVal:3.5 speed:1 course:2 latitude:3 n_s_indicator:N longitude:4 "
                              L"e_w_indicator:E utctime:5";
    // The record is reused for the three readings without being cleared here, so the empty fields
    // expected later also prove that ParseZoneAlarm resets what the previous reading left.
    dashship_alarm_notice_t n;
    // 63 characters is the longest item accepted, and the reading goes on to the last field.
    ParseZoneAlarm(head + std::wstring(63, L'9') + tail, n);
    EXPECT_EQ(std::wstring(n.zoneID), std::wstring(63, L'9'));
    EXPECT_EQ(std::wstring(n.utctime), L"5");
    // One character more ends the reading at zoneID: the fields before it keep their values, while
    // it and those after it stay empty.
    ParseZoneAlarm(head + std::wstring(64, L'9') + tail, n);
    EXPECT_EQ(std::wstring(n.OPT), L"1");
    EXPECT_EQ(std::wstring(n.zoneType), L"2");
    EXPECT_EQ(std::wstring(n.zoneID), L"");
    EXPECT_EQ(std::wstring(n.waterVal), L"");
    // Two tabs in a row still separate items, and a word that is no known item leaves the rest
    // empty.
    ParseZoneAlarm(L"DEVICEID:B7\t\tOPT:1 garbage", n);
    EXPECT_EQ(std::wstring(n.OPT), L"1");
    EXPECT_EQ(std::wstring(n.zoneType), L"");
}

TEST(AxControlWithoutParent, SendsNothingAndAllocatesNothing) {
    // The log is shared with RelayTest, whose last test leaves its entries behind.
    g_seen.clear();
    CAxControl ax(CAxControl::IDD, nullptr);
    ASSERT_TRUE(ax.Create(CAxControl::IDD, nullptr));
    ax.OnControlEvent(dravlink::ev::FormatResult, {dravlink::Value::Short(0), dravlink::Value::Long(0),
                                                   dravlink::Value::Long(10)});
    ax.OnControlEvent(dravlink::ev::DeviceInfo, {dravlink::Value::Text(L"DEVICEID:x")});
    EXPECT_TRUE(g_seen.empty());
}

// The pages reach the current control through the wrapper's library alone.
TEST(CurrentControl, IsKeptWithTheWrapper) {
    CAxControl ax(CAxControl::IDD, nullptr);
    SetCurrentControl(&ax.GetControl());
    EXPECT_EQ(GetCurrentControl(), &ax.GetControl());
    // The control is a local of this test, so the pointer must be withdrawn before it is
    // destroyed.
    SetCurrentControl(nullptr);
    EXPECT_EQ(GetCurrentControl(), nullptr);
}

TEST_F(RelayTest, TheControlCoversTheResizedDialog) {
    HWND control = ax->GetControl().GetSafeHwnd();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(win::GetParent(control), ax->GetSafeHwnd());
    win::MoveWindow(ax->GetSafeHwnd(), 0, 0, 640, 400, TRUE);
    // The condition holds at once, so this only drains the queue one time, letting messages caused
    // by the resize be handled before measuring.
    PumpUntil([] { return true; }, 50);
    RECT r{};
    win::GetWindowRect(control, &r);
    EXPECT_EQ(r.right - r.left, 640);
    EXPECT_EQ(r.bottom - r.top, 400);
}
