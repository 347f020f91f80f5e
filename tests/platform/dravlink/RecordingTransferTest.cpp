// Recordings and pictures on the simulated recorders through the control:
// searches with gaps, transfers with progress, a transfer that stalls and is
// resumed from its partial file, pictures as JPEG, refused and damaged files,
// and the local playback of a downloaded recording.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "Recordings.h"
#include "SimHarness.h"
#include "dravlink/Control.h"
#include "dravlink/DispatchTable.h"
#include "media/SoundOut.h"
#include "media/files/AviWriter.h"
#include "media/ifv/custommp4.h"
#include "win/Clock.h"
#include "win/CodePage.h"

using namespace dravlink;
namespace fs = std::filesystem;

namespace {

// 2026-11-01 00:00:00 UTC, the scenario's first day.
constexpr std::int32_t kFirstDay = 1793491200;

// A file that can't be opened reads as an empty string, so the callers' size checks catch a
// missing file.
std::string Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The manual clock is there in each test but has no effect until the test installs it with
// win::SetClock.
class RecordingTransferTest : protected dravtest::WithManualClock, public dravtest::LoggedIn {
protected:
    void SetUp() override {
        // The recordings carry sound: a capture sink in place of the speaker.
        media::SetSoundSinkFactory([c = capture] { return std::make_unique<media::CaptureSoundSink>(c); });
        // A fatal failure in here returns only from LoggedIn::SetUp; the folder below is still
        // made, and TearDown still runs.
        LoggedIn::SetUp();
        // The process id and the test's name keep test runs side by side out of each other's
        // files.
        dir = fs::temp_directory_path() / ("dravlink-rec-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override {
        LoggedIn::TearDown();
        // Needed here too: a failed ASSERT leaves the test body before it puts the clock back, and
        // this clock dies with the fixture.
        win::SetClock(nullptr);
        media::SetSoundSinkFactory({});
        fs::remove_all(dir);
    }
    std::wstring Path(const char* name) { return win::Utf8ToWide((dir / name).string()); }
    // The sink factory holds its own reference, so the capture lives as long as either of them
    // needs it.
    std::shared_ptr<media::SoundCapture> capture = std::make_shared<media::SoundCapture>();
    // The first continuous recording of channel 1 on D001's first day.
    sim::device::RecordingFile FirstRecording() {
        auto all = sim::device::FindRecordings("D001", 4, 1, 16, kFirstDay, kFirstDay + 86399, 100);
        // ASSERT can't be used in a function that returns a value, so an empty answer is reported
        // here and a blank recording handed back.
        EXPECT_FALSE(all.empty());
        return all.empty() ? sim::device::RecordingFile{} : all.front();
    }
    // The last progress event (event 1) for `path`, waited for until `done` holds.
    dravtest::Received WaitProgress(const std::wstring& path, const std::function<bool(const dravtest::Received&)>& done,
                                    int ms = 30000) {
        // Stays at id -1 with no arguments if no event for the path comes in time.
        dravtest::Received last{-1, {}, {}};
        for (int i = 0; i < ms / 10; ++i) {
            // Scans the whole list each round; events are kept in order of arrival, so the last
            // match is the newest. Events from an earlier transfer to the same path count too,
            // unless the sink was cleared.
            for (auto& r : sink.All())
                if (r.id == ev::PlaybackEvent1 && r.args[1].s == path) last = r;
            if (last.id != -1 && done(last)) return last;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // After a time-out this is the newest event although `done` never held, so callers check
        // its values themselves.
        return last;
    }
    // `from` and `to` are seconds from the recording's start, `resume` is a byte offset into the
    // local file. A 0 means the transfer was accepted; its outcome comes later through progress
    // events.
    long Download(const sim::device::RecordingFile& f, int from, int to, long resume, const std::wstring& path) {
        return Call(disp::DownloadRecordFile, {Value::Text(L"D001"), Value::Text(win::Utf8ToWide(f.name)),
                                               Value::Long(0), Value::Long(from), Value::Long(to),
                                               Value::Long(resume), Value::Text(path)}).i;
    }
    fs::path dir;
};

// Argument 2 is the error, 3 the bytes so far and 4 the total. 500 of 500 is an end, 300 of 500 is
// not, and 0 of 0 is not either, as the total isn't known yet. A failure also counts as an end, so
// callers check argument 2 afterwards.
bool Ended(const dravtest::Received& r) { return r.args[2].i != 0 || (r.args[4].i > 0 && r.args[3].i == r.args[4].i); }

}  // namespace

TEST_F(RecordingTransferTest, SearchAnswersTheRecordersDaysWithGapsAndAlarmRecordings) {
    const int n = Call(disp::SearchRecordFiles, {Value::Text(L"D001"), Value::Long(1), Value::Long(16),
                                                 Value::Long(kFirstDay), Value::Long(kFirstDay + 2 * 86400 - 1)}).i;
    // The same search made directly on the simulator's recordings gives the expected count and the
    // times for the gaps.
    const auto expected = sim::device::FindRecordings("D001", 4, 1, 16, kFirstDay, kFirstDay + 2 * 86400 - 1, 5000);
    ASSERT_EQ(n, static_cast<int>(expected.size()));
    ASSERT_GT(n, 40);
    int alarms = 0, gaps = 0;
    // Marks that there is no earlier recording, so the first one can't count as a gap.
    std::int64_t lastEnd = -1;
    for (int i = 0; i < n; ++i) {
        // Each call hands out the next result of the last search, so the loop must run right after
        // it.
        const std::wstring text = Call(disp::GetNextRecordFile, {Value::Text(L"D001")}).s;
        ASSERT_EQ(text.rfind(L"DEVICEID:D001 CH:1 TYPE:", 0), 0u) << text;
        if (text.find(L"TYPE:4 ") != std::wstring::npos) ++alarms;
        // A recording that starts where the one before ended leaves no gap: an end of 1000
        // followed by a start of 1000 is none, by a start of 1300 is one.
        if (lastEnd >= 0 && expected[i].start != lastEnd) ++gaps;
        lastEnd = expected[i].end;
    }
    EXPECT_GT(alarms, 0);
    EXPECT_GT(gaps, 0);
    // Only alarm recordings when asked for them; none from an offline recorder.
    EXPECT_EQ(Call(disp::SearchRecordFiles, {Value::Text(L"D001"), Value::Long(1), Value::Long(4), Value::Long(kFirstDay),
                                             Value::Long(kFirstDay + 2 * 86400 - 1)}).i, alarms);
    // D004 is set offline in the harness's scenario.
    EXPECT_EQ(Call(disp::SearchRecordFiles, {Value::Text(L"D004"), Value::Long(255), Value::Long(16),
                                             Value::Long(kFirstDay), Value::Long(kFirstDay + 86399)}).i, 0);
}

TEST_F(RecordingTransferTest, StalledTransferResumedFromItsPartialFileEndsByteIdentical) {
    const sim::device::RecordingFile f = FirstRecording();
    const std::wstring whole = Path("whole.ifv"), resumed = Path("resumed.ifv");
    // The undisturbed transfer of seconds 60 to 120 is the yardstick for the resumed one.
    ASSERT_EQ(Download(f, 60, 120, 0, whole), 0);
    const dravtest::Received done = WaitProgress(whole, Ended);
    ASSERT_EQ(done.args[2].i, 0);
    ASSERT_GT(done.args[4].i, 0);
    EXPECT_EQ(done.args[3].i, done.args[4].i);
    const std::string wholeBytes = Bytes(dir / "whole.ifv");
    // The announced total is the size of the finished file on disk, not just of its pictures.
    EXPECT_EQ(static_cast<std::int64_t>(wholeBytes.size()), done.args[4].i);
    const std::wstring info = Call(disp::GetLocalFileInfo, {Value::Text(whole), Value::Long(0)}).s;
    // The file's start time is that of the chosen range, 60 seconds into the recording, not that
    // of the recording.
    EXPECT_EQ(info.rfind(L"STARTTIME:" + std::to_wstring(f.start + 60) + L"&FRAMERATE:4&TOTALTIMEMILLSEC:", 0), 0u)
        << info;
    EXPECT_NE(info.find(L"&HASAUDIO:1"), std::wstring::npos);  // the channel's sound

    // The recorder stalls halfway: progress stops, no end comes.
    sim::device::Faults stall;
    stall.stallDuring["D001"] = "download";
    sim.SetFaults(stall);
    ASSERT_EQ(Download(f, 60, 120, 0, resumed), 0);
    // Holds from half the total on, such as 600 of 1200 bytes.
    const dravtest::Received half = WaitProgress(resumed, [&](const dravtest::Received& r) { return r.args[3].i * 2 >= r.args[4].i; });
    // An event of 0 of 0 bytes would also meet the condition above.
    ASSERT_GT(half.args[3].i, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The condition is met by any event, so this answers the newest one at once; an unchanged
    // count after 300 ms shows the stall.
    EXPECT_EQ(WaitProgress(resumed, [](const dravtest::Received&) { return true; }).args[3].i, half.args[3].i);
    // The operator gives up on it; what came stays on disk.
    Call(disp::EndFileSession, {Value::Text(L"D001")});
    // Measured after the session has ended, since this size is the offset to resume from.
    const auto partial = static_cast<long>(fs::file_size(dir / "resumed.ifv"));
    ASSERT_GT(partial, 0);
    ASSERT_LT(partial, static_cast<long>(wholeBytes.size()));

    sim.SetFaults({});
    // The stalled run reported under the same path; its events must not be taken for those of the
    // resumed one.
    sink.Clear();
    // The range must be the same as before, or the offset would point into a different file.
    ASSERT_EQ(Download(f, 60, 120, partial, resumed), 0);
    const dravtest::Received end = WaitProgress(resumed, Ended);
    ASSERT_EQ(end.args[2].i, 0);
    // Comparing the contents also finds bytes doubled or lost at the seam, which a matching
    // progress count could hide.
    EXPECT_EQ(Bytes(dir / "resumed.ifv"), wholeBytes);
}

TEST_F(RecordingTransferTest, PicturesAreListedAndDownloadedAsJpeg) {
    const int n = Call(disp::SearchRecordFiles, {Value::Text(L"D001"), Value::Long(255), Value::Long(0x8000),
                                                 Value::Long(kFirstDay), Value::Long(kFirstDay + 7200)}).i;
    ASSERT_GT(n, 0);
    const std::wstring text = Call(disp::GetNextRecordFile, {Value::Text(L"D001")}).s;
    const auto at = text.find(L"FILENAME:");
    ASSERT_NE(at, std::wstring::npos);
    // Skips the 9 characters of "FILENAME:" and takes all the rest, which relies on the name being
    // the last field.
    const std::wstring name = text.substr(at + 9);
    ASSERT_EQ(name.rfind(L"/pic/ch", 0), 0u);
    const std::wstring local = Path("a.jpg");
    ASSERT_EQ(Call(disp::DownloadPicture, {Value::Text(L"D001"), Value::Text(name), Value::Long(0),
                                           Value::Long(24000), Value::Text(local)}).i, 0);
    const dravtest::Received end = WaitProgress(local, Ended);
    ASSERT_EQ(end.args[2].i, 0);
    const std::string jpeg = Bytes(dir / "a.jpg");
    // Must stop the test on failure, because the next lines index into the data.
    ASSERT_GT(jpeg.size(), 100u);
    // FF D8 opens a JPEG file. Without the cast a signed char would hold -1 and not equal 0xFF.
    EXPECT_EQ(static_cast<unsigned char>(jpeg[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(jpeg[1]), 0xD8);
}

TEST_F(RecordingTransferTest, RefusedTransfersAndDamagedFilesFailCleanly) {
    const sim::device::RecordingFile f = FirstRecording();
    // Names the recorder never gave out, ranges beyond the recording, an offline recorder.
    const std::wstring bad = Path("bad.ifv");
    for (const wchar_t* name : {L"../../etc/passwd", L"ch09_1_2.ifv", L"ch01_1793491200_1793491201.ifv"})
        EXPECT_NE(Call(disp::DownloadRecordFile, {Value::Text(L"D001"), Value::Text(name), Value::Long(0),
                                                  Value::Long(0), Value::Long(10), Value::Long(0), Value::Text(bad)}).i,
                  0) << name;
    EXPECT_NE(Download(f, 100, 5000, 0, bad), 0);
    // A range that ends before it starts.
    EXPECT_NE(Download(f, 10, 5, 0, bad), 0);
    EXPECT_FALSE(fs::exists(dir / "bad.ifv"));  // a refused transfer leaves nothing
    // A resume offset beyond the partial file is refused before anything is asked.
    EXPECT_NE(Download(f, 0, 10, 1 << 20, bad), 0);

    // A damaged or foreign file does not play and has no information.
    std::ofstream(dir / "junk.ifv", std::ios::binary) << std::string(5000, '\x5a');
    // Every byte of the file is the same, so there is no valid header to find.
    EXPECT_NE(Call(disp::PlayLocalFile, {Value::Text(Path("junk.ifv"))}).i, 0);
    EXPECT_EQ(Call(disp::GetLocalFileInfo, {Value::Text(Path("junk.ifv")), Value::Long(0)}).s, L"");
    // The refused file must leave the pane without a source.
    EXPECT_EQ(Call(disp::GetWndInfo, {Value::Long(0)}).s.rfind(L"PLAYSOURCE:0", 0), 0u);
}

TEST_F(RecordingTransferTest, DownloadedRecordingPlaysLocallyWithPauseSpeedAndSeek) {
    const sim::device::RecordingFile f = FirstRecording();
    const std::wstring path = Path("play.ifv");
    // 40 seconds long, so each position below is the seconds played divided by 40.
    ASSERT_EQ(Download(f, 0, 40, 0, path), 0);
    ASSERT_EQ(WaitProgress(path, Ended).args[2].i, 0);
    // A damaged copy (its second half cut off) still opens or fails, never crashes.
    {
        const std::string bytes = Bytes(dir / "play.ifv");
        std::ofstream(dir / "cut.ifv", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
        const long r = Call(disp::PlayLocalFile, {Value::Text(Path("cut.ifv"))}).i;
        // Either answer is accepted; if the file opened, it is stopped so that the next one starts
        // on an idle pane.
        if (r == 0) Call(disp::StopLocalPlay);
    }

    // Installed after the download, because the simulator's threads wait on this clock too, and
    // before the play, so that the position moves only with Advance.
    win::SetClock(&clock);
    ASSERT_EQ(Call(disp::PlayLocalFile, {Value::Text(path)}).i, 0);
    EXPECT_EQ(Call(disp::GetWndInfo, {Value::Long(0)}).s.rfind(L"PLAYSOURCE:2&", 0), 0u);
    clock.Advance(10000);
    EXPECT_NEAR(Call(disp::GetLocalPlayPos).f, 0.25f, 0.01f);
    // The recording's sound goes to the pane with its pictures.
    for (int i = 0; i < 300 && control.PaneStats(0).voiceFrames == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(control.PaneStats(0).voiceFrames, 0u);
    Call(disp::LocalPlayFaster);
    Call(disp::LocalPlayFaster);  // 4 times
    // 2.5 seconds at 4 times are 10 of the recording: from 10 to 20 of 40, or 0.5.
    clock.Advance(2500);
    EXPECT_NEAR(Call(disp::GetLocalPlayPos).f, 0.5f, 0.01f);
    Call(disp::PauseLocalPlay, {Value::Short(1)});
    // Unpaused, 5 seconds at 4 times would have run from 20 to the end at 40.
    clock.Advance(5000);
    EXPECT_NEAR(Call(disp::GetLocalPlayPos).f, 0.5f, 0.01f);
    // The speed outlasts a pause, so it is reset before playing on; at 4 times the position below
    // would be 0.5, not 0.2.
    Call(disp::LocalPlayNormal);
    Call(disp::PauseLocalPlay, {Value::Short(0)});
    // 0.1 is second 4; 4 more seconds at normal speed reach 8 of 40, or 0.2.
    Call(disp::SetLocalPlayPos, {Value::Float(0.1f)});
    clock.Advance(4000);
    EXPECT_NEAR(Call(disp::GetLocalPlayPos).f, 0.2f, 0.01f);
    for (int i = 0; i < 300 && control.PaneStats(0).decoded == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(control.PaneStats(0).decoded, 0u);
    Call(disp::StopLocalPlay);
    EXPECT_EQ(Call(disp::GetWndInfo, {Value::Long(0)}).s.rfind(L"PLAYSOURCE:0", 0), 0u);

    // The same recording downloaded as .avi (the download list's AVI type)
    // plays too: its 40 seconds by the clock, seeking to a key frame, its
    // pictures decoded.
    ASSERT_TRUE(media::ConvertIfvToAvi((dir / "play.ifv").string(), (dir / "play.AVI").string()));
    // The pane has already decoded pictures of the first file, so only a count above this one
    // proves that the AVI's were.
    const std::uint64_t before = control.PaneStats(0).decoded;
    // The capital extension also checks that its case doesn't matter.
    ASSERT_EQ(Call(disp::PlayLocalFile, {Value::Text(Path("play.AVI"))}).i, 0);
    EXPECT_EQ(Call(disp::GetWndInfo, {Value::Long(0)}).s.rfind(L"PLAYSOURCE:2&", 0), 0u);
    clock.Advance(10000);
    EXPECT_NEAR(Call(disp::GetLocalPlayPos).f, 0.25f, 0.02f);
    // 0.75 is second 30; 2 more seconds give 32 of 40, or 0.8. The tolerance of 0.02 is 0.8
    // seconds.
    Call(disp::SetLocalPlayPos, {Value::Float(0.75f)});
    clock.Advance(2000);
    EXPECT_NEAR(Call(disp::GetLocalPlayPos).f, 0.8f, 0.02f);
    for (int i = 0; i < 300 && control.PaneStats(0).decoded == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(control.PaneStats(0).decoded, before);
    Call(disp::StopLocalPlay);
    // A file named .avi that is no AVI file is refused.
    std::ofstream(dir / "fake.avi", std::ios::binary) << "RIFF....not an avi";
    EXPECT_NE(Call(disp::PlayLocalFile, {Value::Text(Path("fake.avi"))}).i, 0);
    win::SetClock(nullptr);
}
