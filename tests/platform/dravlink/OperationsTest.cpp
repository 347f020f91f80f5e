// Operations with progress events, searches, event-file downloads and calls
// from worker threads.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "Recordings.h"
#include "SimHarness.h"
#include "dravlink/Control.h"
#include "dravlink/DispatchTable.h"
#include "dravlink/Net.h"
#include "dravlink/Protocol.h"
#include "tests/support/ScriptedPlatform.h"
#include "win/CodePage.h"

using namespace dravlink;
namespace fs = std::filesystem;

namespace {

// Drives a logged-in Control through its dispatch calls and checks both what a call returns at
// once and the events that follow. A test starts an operation with Call, then waits either with
// sink.WaitFor for a single event or with the fixture's WaitUntil for a whole series, and reads
// the numbered arguments of what was recorded. Files go to a folder of the test's own, which
// starts empty, so several tests can tell from its contents whether a transfer left anything
// behind.
class OperationsTest : public dravtest::LoggedIn {
protected:
    void SetUp() override {
        LoggedIn::SetUp();
        // Process id and test name together keep the folders of tests running side by side apart;
        // a shared one would upset the checks that count its entries.
        dir = fs::temp_directory_path() / ("dravlink-ops-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    // The base class tears down first, so the folder still exists while that runs.
    void TearDown() override {
        LoggedIn::TearDown();
        fs::remove_all(dir);
    }
    std::vector<dravtest::Received> Of(int id) {
        std::vector<dravtest::Received> out;
        for (auto& r : sink.All())
            if (r.id == id) out.push_back(r);
        return out;
    }
    // Waits until `done` holds for the events with `id` (a few seconds at most).
    std::vector<dravtest::Received> WaitUntil(int id, const std::function<bool(const dravtest::Received&)>& done) {
        // 500 rounds of 10 ms make about 5 seconds. The predicate sees only the newest event with
        // this id, so it has to describe the end of a series: a match that another event follows
        // between two looks is missed. A timeout is not reported; the events so far are returned,
        // possibly none, and the caller has to check them.
        for (int i = 0; i < 500; ++i) {
            auto events = Of(id);
            if (!events.empty() && done(events.back())) return events;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return Of(id);
    }
    // The slash at the end matters: the download test expects the reported path to be exactly this
    // text followed by the file name.
    std::wstring Folder() { return win::Utf8ToWide(dir.string()) + L"/"; }

    fs::path dir;
};

}  // namespace

TEST_F(OperationsTest, DiskFormatReportsProgressToTheCallerOnly) {
    // A second control with its own sink logs in too, so progress sent to every client instead of
    // the caller alone would show up in otherSink.
    Control other;
    dravtest::RecordingSink otherSink;
    other.SetHost(&otherSink, &ui);
    Call(disp::LoginServer, {Value::Text(L""), Value::Long(0), Value::Text(L""), Value::Text(L"")});
    other.Invoke(disp::LoginServer, InvokeKind::Method, {Value::Text(L""), Value::Long(0), Value::Text(L""), Value::Text(L"")});
    // Here 1 means accepted and 0 refused, the reverse of calls such as RebootDevice and
    // RemoteUpdateDevice.
    EXPECT_EQ(Call(disp::FormatDisk, {Value::Text(L"D001"), Value::Short(0)}).i, 1);
    // A nonzero args[1] also ends the wait, so a failed format shows at once instead of after the
    // full timeout.
    auto events = WaitUntil(ev::FormatResult, [](auto& r) { return r.args[2].i >= 100 || r.args[1].i != 0; });
    ASSERT_EQ(events.size(), 5u);
    // Starting from 0 with a strict comparison rules out a first event at 0 percent as well as
    // repeated or falling values.
    int last = 0;
    for (auto& r : events) {
        EXPECT_EQ(r.args[0].i, 0);
        EXPECT_EQ(r.args[1].i, 0);
        EXPECT_GT(r.args[2].i, last);
        last = r.args[2].i;
        // Events have to arrive on the UI thread given to SetHost, whichever thread received the
        // progress.
        EXPECT_EQ(r.thread, ui.Id());
    }
    EXPECT_EQ(last, 100);
    for (auto& r : otherSink.All()) EXPECT_NE(r.id, ev::FormatResult);
    EXPECT_EQ(Call(disp::FormatDisk, {Value::Text(L"D001"), Value::Short(7)}).i, 0);  // no such disk
}

TEST_F(OperationsTest, RebootTakesTheDeviceOfflineAndBack) {
    EXPECT_EQ(Call(disp::RebootDevice, {Value::Text(L"D001")}).i, 0);
    EXPECT_EQ(sink.WaitFor(ev::DeviceInfo, L"DEVICEID:D001").args[0].s.find(L" STATE:0 ") != std::wstring::npos, true);
    // The spaces on both sides make the search match the whole STATE field with the value 1. The
    // count of two below then stands for one notice of going offline and one of coming back.
    auto events = WaitUntil(ev::DeviceInfo, [](auto& r) { return r.args[0].s.find(L" STATE:1 ") != std::wstring::npos; });
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(Call(disp::RestoreFactory, {Value::Text(L"D001")}).i, 0);
    EXPECT_EQ(Call(disp::GSensorCalibrate, {Value::Text(L"D001")}).i, 0);
    EXPECT_NE(Call(disp::RebootDevice, {Value::Text(L"D004")}).i, 0);  // offline
}

TEST_F(OperationsTest, RemoteUpdateReportsTransferThenUpgrade) {
    const fs::path fw = dir / "fw.bin";
    std::ofstream(fw) << "firmware image";
    EXPECT_EQ(Call(disp::RemoteUpdateDevice, {Value::Text(L"D001"), Value::Text(win::Utf8ToWide(fw.string())),
                                              Value::Short(0)}).i, 0);
    // The percentage in args[3] reaches 100 twice, at index 4 when the transfer ends and at index
    // 9 when the upgrade ends. Asking for stage 2 in args[1] as well keeps the wait from stopping
    // after the first five events.
    auto events = WaitUntil(ev::RemoteUpdate, [](auto& r) { return r.args[1].i == 2 && r.args[3].i == 100; });
    ASSERT_EQ(events.size(), 10u);
    EXPECT_EQ(events.front().args[1].i, 1);
    EXPECT_EQ(events[4].args[3].i, 100);
    EXPECT_EQ(events.back().args[0].s, L"D001");
    EXPECT_NE(Call(disp::RemoteUpdateDevice, {Value::Text(L"D001"), Value::Text(L"/no/such/file.bin"),
                                              Value::Short(0)}).i, 0);
}

TEST_F(OperationsTest, FirmwareUploadAndUpdateTasks) {
    const fs::path fw = dir / "NV-M4_2.2.0.bin";
    std::ofstream(fw) << "firmware image";
    EXPECT_EQ(Call(disp::StartUpgrade, {Value::Text(win::Utf8ToWide(fw.string())), Value::Short(1)}).i, 0);
    // The upload goes on after StartUpgrade has returned. It has to finish first, because the
    // update task names the file without its folder and a name the platform does not know is
    // refused.
    auto uploads = WaitUntil(ev::UploadProgress, [](auto& r) { return r.args[0].i >= 100; });
    ASSERT_FALSE(uploads.empty());
    EXPECT_EQ(uploads.back().args[0].i, 100);
    EXPECT_EQ(Call(disp::SetUpdateTask, {Value::Short(0), Value::Text(L"NV-M4_2.2.0.bin"), Value::Short(2),
                                         Value::Text(L"D001,D002")}).i, 0);
    // The task lists device ids, but its events carry names such as BUS-002. Waiting for BUS-002
    // relies on the second device of the list finishing last.
    auto states = WaitUntil(ev::UpgradeState, [](auto& r) { return r.args[1].i == 1 && r.args[0].s == L"BUS-002"; });
    int finished = 0;
    // The comparison adds 1 for each event with state 1 at 100 percent, so two devices give 2.
    for (auto& r : states) finished += r.args[1].i == 1 && r.args[2].i == 100;
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(states.front().args[1].i, 0);
    EXPECT_EQ(Call(disp::SetUpdateTask, {Value::Short(99), Value::Text(L"NV-M4_2.2.0.bin"), Value::Short(1),
                                         Value::Text(L"BUS-001")}).i, 0);
    EXPECT_NE(Call(disp::SetUpdateTask, {Value::Short(0), Value::Text(L"unknown.bin"), Value::Short(1),
                                         Value::Text(L"D001")}).i, 0);
    EXPECT_NE(Call(disp::SetUpdateTask, {Value::Short(0), Value::Text(L"NV-M4_2.2.0.bin"), Value::Short(3),
                                         Value::Text(L"D001")}).i, 0);  // count does not match the list
}

TEST_F(OperationsTest, EventFileDownloadEndsWithTheFileAndEvents35Then36) {
    const std::int32_t t = 1700000000;
    sim.AddDeviceEvent("D001", 2, t);
    Call(disp::EndEventSession, {Value::Text(L"D001")});
    const int count = Call(disp::SearchEvents, {Value::Text(L"D001"), Value::Short(2), Value::Long(t - 60),
                                                Value::Long(t + 60)}).i;
    ASSERT_EQ(count, 1);
    EXPECT_EQ(Call(disp::GetNextEvent, {Value::Text(L"D001")}).s, L"DEVICEID:D001 EVENTTYPE:2 EVENTTIME:1700000000");
    // An empty text marks the end of the results; the search found one event, so the second read
    // already gives it.
    EXPECT_EQ(Call(disp::GetNextEvent, {Value::Text(L"D001")}).s, L"");
    Call(disp::EndEventSession, {Value::Text(L"D001")});
    // The range runs from t - 5 to t + 10, which is 15 seconds, and its start, 1699999995, appears
    // in the name reported below.
    ASSERT_EQ(Call(disp::DownloadEventFile, {Value::Text(L"D001"), Value::Short(1), Value::Long(t - 5),
                                             Value::Long(t + 10), Value::Text(Folder())}).i, 0);
    auto done = sink.WaitFor(ev::EventDownloadState);
    ASSERT_EQ(done.id, ev::EventDownloadState);
    EXPECT_EQ(done.args[0].s, L"D001");
    EXPECT_EQ(done.args[2].s, Folder() + L"D001_1699999995_ch1.wav");
    // The file on disk has a fixed name, different from the one that the end notice reports.
    const fs::path file = dir / "event_audio_temp.wav";
    ASSERT_TRUE(fs::exists(file));
    // A 44-byte WAV header and 15 seconds of 8000 two-byte samples: 44 + 240000 = 240044 bytes.
    EXPECT_EQ(fs::file_size(file), 44u + 15u * 8000u * 2u);
    std::ifstream in(file, std::ios::binary);
    char head[4];
    in.read(head, 4);
    EXPECT_EQ(std::string(head, 4), "RIFF");
    // Progress first, growing to the total, then the end notice.
    std::vector<int> order;
    for (auto& r : sink.All())
        if (r.id == ev::EventDownloadProgress || r.id == ev::EventDownloadState) order.push_back(r.id);
    // At least two entries mean at least one progress event before the end notice, which also
    // makes progress.back() below valid.
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order.back(), ev::EventDownloadState);
    for (std::size_t i = 0; i + 1 < order.size(); ++i) EXPECT_EQ(order[i], ev::EventDownloadProgress);
    auto progress = Of(ev::EventDownloadProgress);
    // args[2] is the error code, 0 for success; in the last event the amount done in args[5] has
    // to equal the total in args[6].
    EXPECT_EQ(progress.back().args[2].i, 0);
    EXPECT_EQ(progress.back().args[5].i, progress.back().args[6].i);
}

TEST_F(OperationsTest, EventFileNeverWritesThroughALinkOfItsName) {
    // Someone placed a link where the finished file goes.
    const fs::path victim = dir / "victim.txt";
    std::ofstream(victim) << "keep me";
    fs::create_symlink(victim, dir / "event_audio_temp.wav");
    ASSERT_EQ(Call(disp::DownloadEventFile, {Value::Text(L"D001"), Value::Short(1), Value::Long(1700000000),
                                             Value::Long(1700000005), Value::Text(Folder())}).i, 0);
    ASSERT_EQ(sink.WaitFor(ev::EventDownloadState).id, ev::EventDownloadState);
    std::ifstream in(victim);
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, "keep me");
    // The link itself must have been replaced by a regular file. Its size is that of 5 seconds of
    // sound, 44 + 80000 = 80044 bytes.
    EXPECT_FALSE(fs::is_symlink(dir / "event_audio_temp.wav"));
    EXPECT_EQ(fs::file_size(dir / "event_audio_temp.wav"), 44u + 5u * 16000u);
    // Nothing else is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

TEST(EventFileFromAHostilePlatform, ChunksOutsideTheAnnouncedSizeFailTheTransfer) {
    // Each row breaks one rule. The first chunk would end at 900 + 200 = 1100 of 1000 bytes. In
    // the last row the chunk itself fits, but only 999 of 1000 bytes have come when the end notice
    // arrives, so the shortage can be noticed only then.
    struct Case {
        const char* what;
        std::int32_t announced, offset;
        int bytes;
    } cases[] = {
        {"past the end", 1000, 900, 200},
        {"negative offset", 1000, -100, 50},
        {"far offset", 1000, 0x7FFF0000, 10},
        {"size beyond the limit", 0x7FFFFFFF, 0, 10},
        {"short of the end", 1000, 0, 999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ScriptedPlatform::Script script;
        // Handles the download request alone; for other codes it returns false and sends nothing
        // itself.
        script.onRequest = [&c](net::Socket& s, const proto::Frame& req) {
            if (req.code != disp::DownloadEventFile) return false;
            using proto::Field;
            // The request's id doubles as the transfer id, by which the chunk and the end notice
            // refer to this download.
            const auto id = static_cast<std::int32_t>(req.id);
            s.SendFrame(testsupport::ScriptedPlatform::Answer(req.id, {Field::Of(0), Field::Of(c.announced)}));
            s.SendFrame(testsupport::ScriptedPlatform::Event(
                proto::kEvFileChunk, {Field::Of("D1"), Field::Of(id), Field::Of(c.offset),
                                      Field::Of(std::string(static_cast<std::size_t>(c.bytes), 'x'))}));
            // The name points outside the target folder and the notice claims success, yet the
            // control must neither save a file nor pass the notice on to the host.
            s.SendFrame(testsupport::ScriptedPlatform::Event(
                ev::EventDownloadState, {Field::Of("D1"), Field::Of(id), Field::Of("../../evil.wav")}));
            return true;
        };
        testsupport::ScriptedPlatform server(script);
        const fs::path dir = fs::temp_directory_path() / ("dravlink-hostile-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        dravtest::UiThread ui;
        dravtest::RecordingSink sink;
        Control control;
        control.SetHost(&sink, &ui);
        dravtest::Call(control, disp::LoginServer, {Value::Text(L"127.0.0.1"), Value::Long(server.Port()),
                                                    Value::Text(L"u"), Value::Text(L"p")});
        ASSERT_EQ(sink.WaitFor(ev::ServerState).args[0].s, L"STATE:4 ERRCODE:0");
        // The call still returns 0 in every case, as the request itself was accepted; the failure
        // arrives later as a progress event with a nonzero args[2].
        ASSERT_EQ(dravtest::Call(control, disp::DownloadEventFile,
                                 {Value::Text(L"D1"), Value::Short(0), Value::Long(1), Value::Long(2),
                                  Value::Text(win::Utf8ToWide(dir.string()) + L"/")}).i, 0);
        const auto failed = sink.WaitFor(ev::EventDownloadProgress);
        ASSERT_EQ(failed.id, ev::EventDownloadProgress);
        EXPECT_NE(failed.args[2].i, 0);
        // An id of -1 means that nothing came. The wait is kept to 100 ms because a passing case
        // uses all of it.
        EXPECT_EQ(sink.WaitFor(ev::EventDownloadState, L"", 100).id, -1);
        EXPECT_TRUE(fs::is_empty(dir));  // no file, no partial file
        dravtest::Call(control, disp::LogoutServer);
        fs::remove_all(dir);
    }
}

TEST_F(OperationsTest, DeviceGoingOfflineDuringADownloadFailsIt) {
    // The test does nothing to take D003 down; the simulator does that while this download runs.
    ASSERT_EQ(Call(disp::DownloadEventFile, {Value::Text(L"D003"), Value::Short(0), Value::Long(1700000000),
                                             Value::Long(1700000015), Value::Text(Folder())}).i, 0);
    auto failed = WaitUntil(ev::EventDownloadProgress, [](auto& r) { return r.args[2].i != 0; });
    ASSERT_FALSE(failed.empty());
    EXPECT_NE(failed.back().args[2].i, 0);
    EXPECT_EQ(sink.WaitFor(ev::DeviceInfo, L"DEVICEID:D003").id, ev::DeviceInfo);
    EXPECT_TRUE(Of(ev::EventDownloadState).empty());
    EXPECT_TRUE(fs::is_empty(dir));  // no file, no partial file
    // A device that is already offline is refused by the call itself, without waiting for a
    // failure event.
    EXPECT_NE(Call(disp::DownloadEventFile, {Value::Text(L"D004"), Value::Short(0), Value::Long(1),
                                             Value::Long(16), Value::Text(Folder())}).i, 0);
}

TEST_F(OperationsTest, SearchesAnswerInTheTextFormsThePagesRead) {
    const std::int32_t day = 1700006400;  // a UTC midnight
    const int logs = Call(disp::SearchDeviceLog, {Value::Text(L"D001"), Value::Long(0), Value::Long(4),
                                                  Value::Long(day), Value::Long(day + 86399)}).i;
    ASSERT_EQ(logs, 12);
    const std::wstring log = Call(disp::GetNextDeviceLog, {Value::Text(L"D001")}).s;
    // rfind with position 0 looks only at the start of the text, so this is a test for a prefix.
    EXPECT_EQ(log.rfind(L"DEVICEID:D001 TYPE:", 0), 0u) << log;
    EXPECT_NE(log.find(L" MSG:"), std::wstring::npos);
    EXPECT_EQ(Call(disp::SearchDeviceLog2, {Value::Text(L"D001"), Value::Long(day), Value::Long(day + 3600 * 4)}).i, 2);
    EXPECT_FALSE(Call(disp::GetNextDeviceLog2, {Value::Text(L"D001")}).s.empty());

    const int files = Call(disp::SearchRecordFiles, {Value::Text(L"D001"), Value::Long(255), Value::Long(16),
                                                     Value::Long(day), Value::Long(day + 7200)}).i;
    // The expected number comes from the simulator's own search over the same range and masks; the
    // check for more than 0 keeps two empty results from passing as a match.
    ASSERT_EQ(files, static_cast<int>(sim::device::FindRecordings("D001", 4, 255, 16, day, day + 7200, 5000).size()));
    ASSERT_GT(files, 0);
    const std::wstring rec = Call(disp::GetNextRecordFile, {Value::Text(L"D001")}).s;
    EXPECT_EQ(rec.rfind(L"DEVICEID:D001 CH:1 TYPE:", 0), 0u);
    EXPECT_NE(rec.find(L"STREAMFLAG:0 \t\t\t\t\t\t\t\t\t\t\t\t\t\t\t  FILESIZE:"), std::wstring::npos);
    // Ending the session drops the results, so the next read answers with an empty text.
    Call(disp::EndFileSession, {Value::Text(L"D001")});
    EXPECT_EQ(Call(disp::GetNextRecordFile, {Value::Text(L"D001")}).s, L"");
    const int pictures = Call(disp::SearchRecordFiles, {Value::Text(L"D001"), Value::Long(1), Value::Long(0x8000),
                                                        Value::Long(day), Value::Long(day + 3600)}).i;
    EXPECT_EQ(pictures,
              static_cast<int>(sim::device::FindRecordings("D001", 4, 1, 0x8000, day, day + 3600, 5000).size()));
    EXPECT_NE(Call(disp::GetNextRecordFile, {Value::Text(L"D001")}).s.find(L".jpg"), std::wstring::npos);
    // A search on the offline device gives a count of 0, not an error code.
    EXPECT_EQ(Call(disp::SearchRecordFiles, {Value::Text(L"D004"), Value::Long(255), Value::Long(16),
                                             Value::Long(day), Value::Long(day + 7200)}).i, 0);
    EXPECT_EQ(Call(disp::GetWebServiceAddr).s, L"WEBSERVICE IP:127.0.0.1 PORT:8089");
}

TEST_F(OperationsTest, WorkerThreadCallsRunWhileTheUiThreadCalls) {
    std::atomic<int> workerOk{0};
    // The worker invokes the control directly from its own thread while the UI thread makes its
    // own calls; a mix-up of answers would show as a wrong text on either side.
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            int error = 0;
            const Value v = control.Invoke(disp::GetDeviceParam, InvokeKind::Method,
                                           {Value::Text(L"D003"), Value::Text(L"ALARMOVERSPEED")}, &error);
            workerOk += v.s == L"ENABLE:1 DISPLAY:1 BUZZER:0 VOICE:1 SPEED:80 ";
        }
    });
    int uiOk = 0;
    // RunSync returns only after the lambda has finished, so uiOk can be a plain int, while
    // workerOk is atomic.
    ui.RunSync([&] {
        for (int i = 0; i < 50; ++i) {
            if (Call(disp::GetGroupCount).i != 4) continue;
            bool all = true;
            // &= does not short-circuit, so all four groups are read even after an empty one and
            // the next round starts from the same position.
            for (int g = 0; g < 4; ++g) all &= !Call(disp::GetNextGroupInfo).s.empty();
            uiOk += all;
        }
    });
    // The worker uses this function's locals by reference, so it has to be joined before they are
    // read or go out of scope.
    worker.join();
    EXPECT_EQ(workerOk.load(), 100);
    EXPECT_EQ(uiOk, 50);
}
