// A recording that plays on a simulated recorder, through the control: its
// pictures decoded in the pane with the recording's own times, its sound,
// pause, seek and speed steps on the recording's clock (a ManualClock drives
// both the simulator and the control), snapshots of the picture, the normal
// end, and a stream that stalls or is cut ending with the pane's event.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "MediaTestSupport.h"
#include "Recordings.h"
#include "SimHarness.h"
#include "dravlink/Control.h"
#include "dravlink/DispatchTable.h"
#include "dravlink/FilePlayer.h"
#include "media/SoundOut.h"
#include "win/Clock.h"
#include "win/CodePage.h"

using namespace dravlink;
using dravtest::WaitUntil;
namespace fs = std::filesystem;

namespace {

// 2026-11-01 00:00:00 UTC, the scenario's first day.
constexpr std::int32_t kDay = 1793491200;
// Ten minutes of the first recording play.
constexpr std::int32_t kPlaySeconds = 600;

class DevicePlaybackTest : protected dravtest::WithManualClock, public dravtest::LoggedIn {
protected:
    void SetUp() override {
        capture = std::make_shared<media::SoundCapture>();
        media::SetSoundSinkFactory([c = capture] { return std::make_unique<media::CaptureSoundSink>(c); });
        LoggedIn::SetUp();
        dir = fs::temp_directory_path() / ("dravlink-play-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        auto all = sim::device::FindRecordings("D001", 4, 1, 16, kDay, kDay + 86399, 1);
        ASSERT_FALSE(all.empty());
        first = all.front();
        win::SetClock(&clock);
    }
    void TearDown() override {
        LoggedIn::TearDown();
        win::SetClock(nullptr);
        media::SetSoundSinkFactory({});
        fs::remove_all(dir);
    }
    std::size_t Heard() {
        std::lock_guard<std::mutex> lock(capture->mutex);
        return capture->blocks.size();
    }
    long Play(std::int32_t seconds = kPlaySeconds) {
        return Call(disp::PlayRemoteFile, {Value::Text(L"D001"), Value::Short(0), Value::Long(16),
                                           Value::Long(static_cast<std::int32_t>(first.start)),
                                           Value::Long(static_cast<std::int32_t>(first.start) + seconds)}).i;
    }
    // Waits for a decoded picture of the recording at `ms` from the start of what plays.
    bool PictureAt(std::uint32_t ms) {
        return WaitUntil([&] {
            const auto s = control.PaneStats(0);
            return s.decoded > 0 && s.stamp == ms;
        });
    }
    // A request the simulator answers after every one sent before it.
    void RoundTrip() {
        Call(disp::SearchRecordFiles, {Value::Text(L"D001"), Value::Long(1), Value::Long(16), Value::Long(kDay),
                                       Value::Long(kDay + 3600)});
    }
    float Position() { return Call(disp::GetRemotePlayPos).f; }
    std::wstring Path(const char* name) { return win::Utf8ToWide((dir / name).string()); }

    fs::path dir;
    std::shared_ptr<media::SoundCapture> capture;
    sim::device::RecordingFile first;
};

TEST_F(DevicePlaybackTest, PicturesFollowTheRecordingsClockThroughPauseSeekAndSpeed) {
    ASSERT_EQ(Play(), 0);
    EXPECT_EQ(Call(disp::GetWndInfo, {Value::Long(0)}).s.rfind(L"PLAYSOURCE:3&DEVICEID:D001&", 0), 0u);
    ASSERT_TRUE(PictureAt(0));
    EXPECT_EQ(control.PaneStats(0).width, 352);
    EXPECT_EQ(sim.RunningPlaybacks(), 1);

    // Ten seconds on the clock are ten seconds of the recording (in two
    // steps: a jump of the whole stall time-out would be a stalled stream).
    clock.Advance(5000);
    ASSERT_TRUE(PictureAt(5000));
    clock.Advance(5000);
    ASSERT_TRUE(PictureAt(10000));
    EXPECT_NEAR(Position(), 10.0f / kPlaySeconds, 1e-4f);
    // Its sound is heard, unless playback is muted.
    EXPECT_TRUE(WaitUntil([&] { return control.PaneStats(0).voiceFrames > 0 && Heard() > 0; }));
    Call(disp::SetPlaybackMute, {Value::Short(1)});
    const std::size_t muted = Heard();
    clock.Advance(1000);
    ASSERT_TRUE(PictureAt(11000));
    Call(disp::SetPlaybackMute, {Value::Short(0)});
    EXPECT_LE(Heard(), muted + 1);  // a block already under way at most
    clock.Advance(1000);
    ASSERT_TRUE(PictureAt(12000));
    EXPECT_TRUE(WaitUntil([&] { return Heard() > muted + 1; }));

    // Paused, the recording's time stands; resumed, it goes on from there.
    Call(disp::PauseRemotePlay, {Value::Short(1)});
    RoundTrip();
    clock.Advance(5000);
    EXPECT_NEAR(Position(), 12.0f / kPlaySeconds, 1e-4f);
    Call(disp::PauseRemotePlay, {Value::Short(0)});
    ASSERT_TRUE(PictureAt(12250));  // the next picture at the recorder's 4 a second

    // A seek jumps the picture's time, and the position goes there at once.
    Call(disp::SetRemotePlayPos, {Value::Float(0.5f)});
    EXPECT_NEAR(Position(), 0.5f, 1e-4f);
    ASSERT_TRUE(PictureAt(300000));

    // Speed steps (the control's steps act on whatever recording plays):
    // twice faster, one second of the clock is four of the recording.
    Call(disp::LocalPlayFaster);
    Call(disp::LocalPlayFaster);
    RoundTrip();
    clock.Advance(1000);
    ASSERT_TRUE(PictureAt(304000));
    Call(disp::LocalPlaySlower);
    Call(disp::LocalPlaySlower);
    Call(disp::LocalPlaySlower);  // half speed
    RoundTrip();
    clock.Advance(2000);
    ASSERT_TRUE(PictureAt(305000));
    EXPECT_NEAR(Position(), 305.0f / kPlaySeconds, 1e-4f);

    // Snapshots are the playback's picture: a JPEG with the camera's band, and a BMP.
    const std::wstring jpg = Path("shot.jpg"), bmp = Path("shot.bmp");
    ASSERT_EQ(Call(disp::Snapshot, {Value::Text(jpg)}).i, 0);
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgb;
    ASSERT_TRUE(dravtest::ReadJpeg((dir / "shot.jpg").string(), w, h, rgb));
    EXPECT_EQ(w, 352);
    const sim::device::Rgb band = dravtest::RgbAt(rgb, w, w / 2, sim::device::LiveMarkerRows(h) / 2);
    EXPECT_TRUE(dravtest::Near(band, sim::device::LiveMarkerColour("D001", 0))) << dravtest::Show(band);
    ASSERT_EQ(Call(disp::Snapshot, {Value::Text(bmp)}).i, 0);
    std::string head(2, '\0');
    std::ifstream(dir / "shot.bmp", std::ios::binary).read(head.data(), 2);
    EXPECT_EQ(head, "BM");

    Call(disp::StopRemotePlay);
    EXPECT_EQ(Call(disp::GetWndInfo, {Value::Long(0)}).s.rfind(L"PLAYSOURCE:0", 0), 0u);
    EXPECT_TRUE(WaitUntil([&] { return sim.RunningPlaybacks() == 0; }));
}

TEST_F(DevicePlaybackTest, TheEndKeepsTheLastPictureAndRefusedPlaysLeaveNothing) {
    ASSERT_EQ(Play(2), 0);
    ASSERT_TRUE(PictureAt(0));
    clock.Advance(2000);
    EXPECT_TRUE(WaitUntil([&] { return Position() == 1.0f; }));
    EXPECT_TRUE(WaitUntil([&] { return sim.RunningPlaybacks() == 0; }));
    // The end is no failure: the playback stays in its pane.
    EXPECT_EQ(Call(disp::GetWndInfo, {Value::Long(0)}).s.rfind(L"PLAYSOURCE:3&", 0), 0u);
    for (const auto& r : sink.All()) EXPECT_NE(r.id, ev::VideoWndEvent);
    Call(disp::StopRemotePlay);

    // A channel the recorder lacks, an empty range, an unknown device, an offline one.
    EXPECT_EQ(Call(disp::PlayRemoteFile, {Value::Text(L"D001"), Value::Short(7), Value::Long(16),
                                          Value::Long(kDay), Value::Long(kDay + 60)}).i, 8);
    EXPECT_EQ(Call(disp::PlayRemoteFile, {Value::Text(L"D001"), Value::Short(0), Value::Long(16),
                                          Value::Long(kDay + 60), Value::Long(kDay + 60)}).i, 8);
    EXPECT_NE(Call(disp::PlayRemoteFile, {Value::Text(L"NOPE"), Value::Short(0), Value::Long(16),
                                          Value::Long(kDay), Value::Long(kDay + 60)}).i, 0);
    EXPECT_EQ(Call(disp::PlayRemoteFile, {Value::Text(L"D004"), Value::Short(0), Value::Long(16),
                                          Value::Long(kDay), Value::Long(kDay + 60)}).i, 3);
    EXPECT_EQ(Call(disp::GetWndInfo, {Value::Long(0)}).s.rfind(L"PLAYSOURCE:0", 0), 0u);
    EXPECT_EQ(sim.RunningPlaybacks(), 0);
}

TEST_F(DevicePlaybackTest, StalledOrCutStreamEndsWithThePanesEvent) {
    sim::device::Faults stall;
    stall.stallDuring["D001"] = "playback";
    sim.SetFaults(stall);
    ASSERT_EQ(Play(), 0);
    ASSERT_TRUE(PictureAt(0));
    // The recorder falls silent while it plays: the control gives up.
    clock.Advance(FilePlayer::kStallMs + 1000);
    dravtest::Received ended = sink.WaitFor(ev::VideoWndEvent);
    ASSERT_EQ(ended.id, ev::VideoWndEvent);
    EXPECT_EQ(ended.args[0].i, 0);
    EXPECT_EQ(ended.args[1].i, 1);
    EXPECT_TRUE(WaitUntil([&] {
        return Call(disp::GetWndInfo, {Value::Long(0)}).s.rfind(L"PLAYSOURCE:0", 0) == 0;
    }));
    EXPECT_TRUE(WaitUntil([&] { return sim.RunningPlaybacks() == 0; }));

    // A paused playback is silent by right: no failure.
    sim.SetFaults({});
    sink.Clear();
    ASSERT_EQ(Play(), 0);
    ASSERT_TRUE(PictureAt(0));
    Call(disp::PauseRemotePlay, {Value::Short(1)});
    clock.Advance(FilePlayer::kStallMs * 3);
    RoundTrip();
    EXPECT_EQ(Call(disp::GetWndInfo, {Value::Long(0)}).s.rfind(L"PLAYSOURCE:3&", 0), 0u);

    // The connection is cut: the playback ends with the event too.
    sim.DropConnections();
    ended = sink.WaitFor(ev::VideoWndEvent);
    ASSERT_EQ(ended.id, ev::VideoWndEvent);
    EXPECT_TRUE(WaitUntil([&] {
        return Call(disp::GetWndInfo, {Value::Long(0)}).s.rfind(L"PLAYSOURCE:0", 0) == 0;
    }));
}

}  // namespace
