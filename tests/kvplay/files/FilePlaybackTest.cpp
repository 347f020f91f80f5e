// File playback through the exported interface, on a manual clock: the
// workers' sleeps wait until the test moves the clock on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <future>
#include <mutex>
#include <thread>

#include "AviTestWriter.h"
#include "FixtureMedia.h"
#include "IfvTestSupport.h"
#include "PacketDumpTestWriter.h"
#include "TempDir.h"
#include "kvplay/FilePlayback.h"
#include "kvplay/KvPlay.h"
#include "kvplay/PlayPort.h"
#include "media/SoundOut.h"
#include "win/Clock.h"

using namespace kvtest;

namespace {

// Filled by the decode callback on the workers' threads and read by the test, so every access to
// the lists and counters takes the mutex.
struct Seen {
    std::mutex mutex;
    std::vector<std::int32_t> videoStamps;
    int audioFrames = 0;
    int width = 0;
    int height = 0;
};

struct EndMessage {
    KvWindow window;
    std::uint32_t message;
    KvPort port;
};
std::mutex g_endMutex;
// Global because the end sink is a plain function without a user value; SetUp empties it so that
// tests do not see each other's messages.
std::vector<EndMessage> g_ends;

void RecordEnd(KvWindow window, std::uint32_t message, KvPort port) {
    std::lock_guard<std::mutex> lock(g_endMutex);
    g_ends.push_back({window, message, port});
}

void KVPLAY_CALL OnDecoded(KvPort, const char*, int32_t, const KvFrameInfo* info, KvUserValue user) {
    auto* seen = reinterpret_cast<Seen*>(user);
    std::lock_guard<std::mutex> lock(seen->mutex);
    // Type 11 is counted as video and everything else as voice. Only video stamps are kept, in the
    // order in which the frames were decoded.
    if (info->frameType == 11) {
        seen->videoStamps.push_back(info->timeStamp);
        seen->width = info->width;
        seen->height = info->height;
    } else {
        ++seen->audioFrames;
    }
}

// 100 QCIF frames (4 s, a key frame every second) and voice every 30 ms.
const IfvSpec& FourSeconds() {
    static const IfvSpec spec = [] {
        IfvSpec s;
        s.startTime = 1700000000;
        const auto video = EncodeH264(176, 144, 100, 25);
        int a = 0;
        for (std::size_t v = 0; v < video.size(); ++v) {
            const auto vs = static_cast<std::uint32_t>(v * 40);
            // Puts in all voice frames that are strictly earlier than the video frame. The last
            // video stamp is 3960, so voice runs to 3930 ms, 132 frames.
            for (; a * 30 < static_cast<int>(vs); ++a)
                s.frames.push_back({false, G711Frame(a), static_cast<std::uint32_t>(a * 30), 0});
            s.frames.push_back({true, video[v].data, vs, static_cast<std::uint8_t>(video[v].key ? 3 : 1)});
        }
        return s;
    }();
    return spec;
}

// A minute of video: the frames of FourSeconds() over and over, a key frame
// every second.
const IfvSpec& SixtySeconds() {
    static const IfvSpec spec = [] {
        IfvSpec s;
        s.startTime = 1700000000;
        std::vector<IfvFrame> video;
        for (const auto& f : FourSeconds().frames)
            if (f.video) video.push_back(f);
        for (std::uint32_t i = 0; i < 1500; ++i) {
            // Takes the 100 encoded frames in turn and gives each a new stamp. As 100 is a
            // multiple of the key distance of 25, the key frames stay one second apart across the
            // joins. The last stamp is 1499 x 40 = 59960 ms.
            IfvFrame f = video[i % video.size()];
            f.stamp = i * 40;
            s.frames.push_back(f);
        }
        return s;
    }();
    return spec;
}

// Gives each test a port in file mode whose time, sound output and end messages are under the
// test's control. A test moves the clock through RunUntil, WhileAdvancing or Settle, because
// nothing else wakes the workers. It must not hold the mutex of seen_ while it does so, or the
// decode callback blocks and no frame gets through.
class FilePlayback : public ::testing::Test {
protected:
    void SetUp() override {
        // Clock, end sink and sound sink are put in place before the port is made, so that nothing
        // the port starts uses the real ones.
        win::SetClock(&clock_);
        kvplay::SetFileEndSink(RecordEnd);
        {
            std::lock_guard<std::mutex> lock(g_endMutex);
            g_ends.clear();
        }
        capture_ = std::make_shared<media::SoundCapture>();
        // A member cannot be captured by value, so a local copy is. The factory and its sinks then
        // share ownership of the capture with the test.
        auto c = capture_;
        media::SetSoundSinkFactory([c] { return std::make_unique<media::CaptureSoundSink>(c); });
        ASSERT_EQ(KvPlay_GetPort(&port_), 1);
        ASSERT_EQ(KvPlay_SetPlayMode(port_, KV_MODE_FILE), 1);
        ifv_ = dir_.Path("rec.ifv");
        ASSERT_TRUE(WriteIfv(ifv_, FourSeconds()));
    }
    // The port is freed on a second thread while this one moves the clock; freeing it here
    // directly would wait for workers that nobody wakes.
    void TearDown() override {
        // Stopping waits for the workers, which sleep on the manual clock.
        auto done = std::async(std::launch::async, [this] { KvPlay_FreePort(port_); });
        while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) clock_.Advance(20);
        // The real sound, end message and clock return only once the port and its threads are
        // gone.
        media::SetSoundSinkFactory(nullptr);
        kvplay::SetFileEndSink(nullptr);
        win::SetClock(nullptr);
    }

    // Threads that wait on the clock when all is quiet: the live scheduler and
    // every file worker whose body still runs.
    int QuietSleepers() {
        // Between 1 and 3: the scheduler alone when no file is open, plus one for each of the
        // video and audio workers that is busy.
        int n = 1;
        kvplay::FilePlayback* file = Port().file.get();
        if (file != nullptr) n += file->videoBusy.load() + file->audioBusy.load();
        return n;
    }
    // Moves the clock on whenever every thread waits on it, until `done` holds.
    template <class F>
    bool RunUntil(F done, std::uint32_t stepMs = 10) {
        // The limit is 20 seconds of real time, so a test whose condition never comes true fails
        // instead of hanging, however far the manual clock has moved.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (done()) return true;
            // Time moves only when all of these threads are asleep. A step taken while a worker
            // still decodes would make its frame look late and upset the measured durations.
            if (clock_.Sleepers() >= QuietSleepers()) {
                clock_.Advance(stepMs);
                // Lets the threads the step woke leave their sleeps.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        }
        // One last look, in case the condition came true just as the time ran out.
        return done();
    }
    // Runs a control on a thread of its own while the clock moves on: one
    // that sleeps on the clock (`sleeps`) counts as a further sleeper, one
    // that waits for the workers (stop) does not.
    template <class F>
    auto WhileAdvancing(F call, bool sleeps = false) {
        auto result = std::async(std::launch::async, call);
        while (result.wait_for(std::chrono::microseconds(100)) != std::future_status::ready) {
            // The count must match what the call does. Left out for a call that sleeps, the clock
            // could run before that call has gone to sleep; added for a stop, the number would
            // never be reached and the clock would stand still.
            if (clock_.Sleepers() >= QuietSleepers() + (sleeps ? 1 : 0)) {
                clock_.Advance(10);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return result.get();
    }
    std::size_t Ends() {
        std::lock_guard<std::mutex> lock(g_endMutex);
        return g_ends.size();
    }
    std::size_t VideoSeen() {
        std::lock_guard<std::mutex> lock(seen_.mutex);
        return seen_.videoStamps.size();
    }
    // The handle is the address of the port object, which lets the tests look at state the
    // exported functions do not give.
    kvplay::PlayPort& Port() { return *reinterpret_cast<kvplay::PlayPort*>(port_); }
    double Speed() { return Port().fileSpeed; }
    void Play() {
        // Set before playing so that the very first frame is recorded. Window 0 means that nothing
        // is shown.
        ASSERT_EQ(KvPlay_SetDecCallBack(port_, OnDecoded, reinterpret_cast<KvUserValue>(&seen_)), 1);
        ASSERT_EQ(KvPlay_Play(port_, 0), 1);
    }
    // Lets 200 ms pass on the clock, so that a worker that was told to pause
    // has finished its frame.
    void Settle() {
        // Counted from the clock's present value, in steps of 10 ms, so about 20 steps pass.
        const std::uint64_t until = clock_.NowMs() + 200;
        RunUntil([&] { return clock_.NowMs() >= until; });
    }
    void PauseAfterFirstFrame() {
        // Pausing only after a frame was seen makes sure the worker is really playing by then.
        ASSERT_TRUE(RunUntil([&] { return VideoSeen() >= 1; }));
        ASSERT_EQ(KvPlay_Pause(port_, 1), 1);
        Settle();
    }

    win::ManualClock clock_;
    std::shared_ptr<media::SoundCapture> capture_;
    TempDir dir_;
    std::string ifv_;
    KvPort port_ = nullptr;
    Seen seen_;
};

}  // namespace

TEST_F(FilePlayback, IfvPlaysEveryFrameInTimeAndEndsOnce) {
    ASSERT_EQ(KvPlay_OpenFile(port_, ifv_.c_str()), 1);
    // The length is the stamp of the last video frame, 99 x 40.
    EXPECT_EQ(KvPlay_GetFileTime(port_), 3960);
    EXPECT_EQ(KvPlay_GetFileTotalFrames(port_), 100);
    EXPECT_EQ(KvPlay_GetFileStartTime(port_), 1700000000);
    int32_t w = 0, h = 0;
    EXPECT_EQ(KvPlay_GetPictureSize(port_, &w, &h), 1);
    EXPECT_EQ(w, 176);
    EXPECT_EQ(h, 144);
    ASSERT_EQ(KvPlay_SetFileEndMsg(port_, 77, 0x500), 1);
    ASSERT_EQ(KvPlay_PlaySound(port_, 16, 8000), 1);
    const std::uint64_t start = clock_.NowMs();
    Play();
    ASSERT_TRUE(RunUntil([&] { return Ends() == 1; }));
    const std::uint64_t took = clock_.NowMs() - start;
    // The last frame is due 3960 ms after the first. The range leaves a little room below and more
    // above for starting and for the way to the end message.
    EXPECT_GE(took, 3900u);
    EXPECT_LE(took, 4800u);
    {
        std::lock_guard<std::mutex> lock(seen_.mutex);
        ASSERT_EQ(seen_.videoStamps.size(), 100u);
        for (std::size_t i = 0; i < 100; ++i) EXPECT_EQ(seen_.videoStamps[i], static_cast<int>(i * 40));
        EXPECT_EQ(seen_.width, 176);
        EXPECT_GT(seen_.audioFrames, 100);
    }
    {
        std::lock_guard<std::mutex> lock(capture_->mutex);
        EXPECT_GT(capture_->blocks.size(), 100u) << "the sound port is heard";
    }
    EXPECT_EQ(g_ends[0].window, 77u);
    EXPECT_EQ(g_ends[0].message, 0x500u);
    EXPECT_EQ(g_ends[0].port, port_);
    EXPECT_EQ(KvPlay_GetPlayedFrames(port_), 100);
    EXPECT_EQ(KvPlay_GetFileTime(port_), 0) << "the length reads 0 after the end";
    EXPECT_EQ(KvPlay_GetPlayPos(port_), 0.0f);
    EXPECT_EQ(KvPlay_GetLastError(port_), KV_ERR_POSITION);
    EXPECT_EQ(KvPlay_SetPlayPos(port_, 0.5f), 0);
    EXPECT_EQ(KvPlay_GetLastError(port_), KV_ERR_POSITION);
    // A further second on the clock gives a repeated message the chance to show up.
    clock_.Advance(1000);
    EXPECT_EQ(Ends(), 1u) << "once";
    KvPlay_StopSound();
}

TEST_F(FilePlayback, SpeedStepsStopAtTheLimits) {
    ASSERT_EQ(KvPlay_OpenFile(port_, ifv_.c_str()), 1);
    Play();
    ASSERT_TRUE(RunUntil([&] { return VideoSeen() >= 1; }));
    // Speed doubles with each call: 2, 4, 8, 16. The fifth call still returns 1 but leaves it at
    // 16, and the sleeps shrink by the inverse factor.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(KvPlay_Fast(port_), 1);
    EXPECT_EQ(Speed(), 16.0);
    EXPECT_DOUBLE_EQ(Port().sleepFactor, 1.0 / 16);
    EXPECT_EQ(KvPlay_Play(port_, 0), 1) << "playing again sets speed 1";
    EXPECT_EQ(Speed(), 1.0);
    // Halves each time down to a sixteenth, where the fifth call changes nothing.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(KvPlay_Slow(port_), 1);
    EXPECT_EQ(Speed(), 1.0 / 16);
    KvPlay_Play(port_, 0);
    PauseAfterFirstFrame();
    EXPECT_EQ(KvPlay_Fast(port_), 1);
    EXPECT_EQ(Speed(), 1.0) << "no change while paused";
}

TEST_F(FilePlayback, FastPlaybackTakesASixteenthOfTheTime) {
    ASSERT_EQ(KvPlay_OpenFile(port_, ifv_.c_str()), 1);
    ASSERT_EQ(KvPlay_SetFileEndMsg(port_, 5, 1), 1);
    Play();
    // Steps of 1 ms are needed: at speed 16 the frames are only 40 / 16 = 2.5 ms apart, and 10 ms
    // steps would hide the gain.
    ASSERT_TRUE(RunUntil([&] { return VideoSeen() >= 1; }, 1));
    for (int i = 0; i < 4; ++i) KvPlay_Fast(port_);
    const std::uint64_t start = clock_.NowMs();
    ASSERT_TRUE(RunUntil([&] { return Ends() == 1; }, 1));
    const std::uint64_t took = clock_.NowMs() - start;
    // Four seconds at speed 16 are 250 ms, and 150 ms are allowed on top.
    EXPECT_LE(took, 4000u / 16 + 150);
    EXPECT_EQ(VideoSeen(), 100u);
    std::lock_guard<std::mutex> lock(capture_->mutex);
    EXPECT_TRUE(capture_->blocks.empty()) << "no port is heard";
}

TEST_F(FilePlayback, PositionHalfwayContinuesAtAKeyFrameAndStaysPaused) {
    const std::string minute = dir_.Path("minute.ifv");
    ASSERT_TRUE(WriteIfv(minute, SixtySeconds()));
    ASSERT_EQ(KvPlay_OpenFile(port_, minute.c_str()), 1);
    ASSERT_EQ(KvPlay_GetFileTime(port_), 59960);
    Play();
    PauseAfterFirstFrame();
    // Marks where the stamps of the new place begin, so that the search below ignores what was
    // shown before the move.
    const std::size_t before = VideoSeen();
    // This call sleeps on the clock itself, hence the true: it counts as one more sleeper.
    EXPECT_EQ(WhileAdvancing([&] { return KvPlay_SetPlayPos(port_, 0.5f); }, true), 1);
    // Playing resumes for a moment around the move; then the new place shows.
    Settle();
    ASSERT_EQ(kvplay::FilePlayState(Port()), 2);
    {
        std::lock_guard<std::mutex> lock(seen_.mutex);
        const auto& stamps = seen_.videoStamps;
        // 29,980 ms moves to second 29, which shows the first key frame at
        // most 1.6 s before it.
        EXPECT_NE(std::find(stamps.begin() + static_cast<long>(before), stamps.end(), 28000), stamps.end())
            << "the key frame before the target";
        // Second 29 less 1600 ms is 27400, and the first key frame from there on is 28000. Below
        // 28200 at most five frames, up to 28160, may have been shown before the pause took hold
        // again.
        EXPECT_GE(stamps.back(), 28000);
        EXPECT_LT(stamps.back(), 28200) << "paused again";
    }
    EXPECT_GE(KvPlay_GetPlayPos(port_), 28000.0f / 59960);

    // Each single step shows one more frame.
    const std::size_t paused = VideoSeen();
    for (int i = 1; i <= 3; ++i) {
        ASSERT_EQ(KvPlay_OneByOne(port_), 1);
        // Waits for both the new frame and the return to the paused state; a step sent before that
        // would meet a port that is still playing.
        ASSERT_TRUE(RunUntil([&] { return VideoSeen() == paused + i && kvplay::FilePlayState(Port()) == 2; }));
        // Shows that the step was a single one: 200 ms would be enough for five frames at normal
        // speed.
        clock_.Advance(200);
        EXPECT_EQ(VideoSeen(), paused + i);
    }
    EXPECT_EQ(WhileAdvancing([&] { return KvPlay_SetPlayPos(port_, 0.0f); }, true), 1);
    Settle();
    std::lock_guard<std::mutex> lock(seen_.mutex);
    const auto& stamps = seen_.videoStamps;
    // The search starts behind the three single steps, so the 0 found is not the one from the
    // beginning of the test.
    EXPECT_NE(std::find(stamps.begin() + static_cast<long>(paused + 3), stamps.end(), 0), stamps.end())
        << "position 0 is the very start";
}

TEST_F(FilePlayback, StopPostsTheEndMessageToo) {
    ASSERT_EQ(KvPlay_OpenFile(port_, ifv_.c_str()), 1);
    ASSERT_EQ(KvPlay_SetFileEndMsg(port_, 9, 2), 1);
    Play();
    ASSERT_TRUE(RunUntil([&] { return VideoSeen() >= 3; }));
    // Stopping waits for the workers without sleeping on the clock, so it is not counted as a
    // sleeper.
    WhileAdvancing([&] { return KvPlay_Stop(port_); });
    EXPECT_EQ(Ends(), 1u);
    EXPECT_LT(VideoSeen(), 100u);
}

TEST_F(FilePlayback, OffsetFormStartsAtTheGivenSecond) {
    // The start is given as an absolute second: 1700000003 less the file's start time is 3, hence
    // the 3000 ms below.
    ASSERT_EQ(KvPlay_OpenFileEx(port_, ifv_.c_str(), 0, 1700000003), 1);
    EXPECT_EQ(Port().videoSeek, 3000);
    EXPECT_EQ(Port().audioSeek, 3000);
    char path[520] = {};
    int32_t offset = -1;
    EXPECT_EQ(KvPlay_GetPlayInfo(port_, path, &offset), 1);
    EXPECT_EQ(std::string(path), ifv_);
    EXPECT_EQ(offset, 0);
    Play();
    ASSERT_TRUE(RunUntil([&] { return VideoSeen() >= 1; }));
    {
        std::lock_guard<std::mutex> lock(seen_.mutex);
        // 3000 less 1600 is 1400, and with a key frame each second the first one from there is
        // 2000.
        EXPECT_EQ(seen_.videoStamps[0], 2000) << "the key frame at most 1.6 s before";
    }
    WhileAdvancing([&] { return KvPlay_Stop(port_); });
    // The port can be used for another file once it has stopped. A second before the recording's
    // start gives position 0.
    ASSERT_EQ(KvPlay_OpenFileEx(port_, ifv_.c_str(), 0, 1600000000), 1);
    EXPECT_EQ(Port().videoSeek, 0) << "before the start";
}

TEST_F(FilePlayback, AviAndPacketDumpsPlayEveryFrame) {
    const auto video = EncodeH264(176, 144, 30, 10);
    AviSpec avi;
    for (const auto& f : video) avi.frames.push_back({f.data, f.key});
    avi.audio.push_back(G711Frame(0));
    const std::string aviPath = dir_.Path("rec.avi");
    WriteFile(aviPath, BuildAvi(avi));

    PacketDumpWriter w;
    for (std::size_t i = 0; i < video.size(); ++i) {
        // Stamps are absolute milliseconds, 40 apart, with each voice frame 5 ms behind its
        // picture.
        w.Add(w.VideoPackets(video[i].data, video[i].key, 1700000000000ull + 40 * i));
        w.Add(w.AudioPackets(G726VoiceFrame(static_cast<int>(i)), 1700000000000ull + 40 * i + 5));
    }
    const std::string dumpPath = dir_.Path("rec.264");
    WriteFile(dumpPath, w.Bytes());

    int endsBefore = 0;
    // The AVI file has to come first: the count of voice frames is not reset between rounds, and
    // it must still be 0 there.
    for (const std::string& path : {aviPath, dumpPath}) {
        SCOPED_TRACE(path);
        {
            std::lock_guard<std::mutex> lock(seen_.mutex);
            seen_.videoStamps.clear();
        }
        ASSERT_EQ(KvPlay_OpenFile(port_, path.c_str()), 1);
        EXPECT_EQ(KvPlay_GetFileTotalFrames(port_), 30);
        ASSERT_EQ(KvPlay_SetFileEndMsg(port_, 3, 3), 1);
        ASSERT_EQ(KvPlay_PlaySound(port_, 16, 8000), 1);
        Play();
        // End messages add up over both files. The stop at the end of a round must not add
        // another, or this wait would be over before the next file has played.
        ASSERT_TRUE(RunUntil([&] { return static_cast<int>(Ends()) == endsBefore + 1; }));
        ++endsBefore;
        EXPECT_EQ(VideoSeen(), 30u);
        const bool isAvi = path == aviPath;
        EXPECT_EQ(Port().file->audioWorker == nullptr, isAvi) << "AVI files play without sound";
        {
            std::lock_guard<std::mutex> lock(seen_.mutex);
            if (isAvi) EXPECT_EQ(seen_.audioFrames, 0);
            else EXPECT_GT(seen_.audioFrames, 20) << "the dump's voice frames, 16 bits at 8000 Hz";
        }
        WhileAdvancing([&] { return KvPlay_Stop(port_); });
        KvPlay_StopSound();
    }
}

TEST_F(FilePlayback, ErrorsForAWrongModeOrFile) {
    EXPECT_EQ(KvPlay_OpenFile(port_, dir_.Path("none.ifv").c_str()), 0);
    EXPECT_EQ(KvPlay_GetLastError(port_), KV_ERR_OPEN_FILE);
    // The extension in capitals is recognised too: the error is about the missing video, not about
    // opening the file.
    IfvSpec audioOnly;
    audioOnly.frames.push_back({false, G711Frame(0), 0, 0});
    ASSERT_TRUE(WriteIfv(dir_.Path("voice.IFV"), audioOnly));
    EXPECT_EQ(KvPlay_OpenFile(port_, dir_.Path("voice.IFV").c_str()), 0);
    EXPECT_EQ(KvPlay_GetLastError(port_), KV_ERR_NO_VIDEO);
    EXPECT_EQ(KvPlay_OpenFile(port_, dir_.Path("none.264").c_str()), 0);
    EXPECT_EQ(KvPlay_GetLastError(port_), KV_ERR_OPEN_FILE);

    ASSERT_EQ(KvPlay_OpenFile(port_, ifv_.c_str()), 1);
    // An opened file has no position to set until it plays.
    EXPECT_EQ(KvPlay_SetPlayPos(port_, 0.5f), 0);
    EXPECT_EQ(KvPlay_GetLastError(port_), KV_ERR_NOT_PLAYING);
    Play();
    EXPECT_EQ(KvPlay_SetPlayPos(port_, 1.5f), 0);
    EXPECT_EQ(KvPlay_GetLastError(port_), KV_ERR_PARAMETER);
    // NaN compares false with everything, so a check that only looks for values below 0 or above 1
    // would let it through.
    EXPECT_EQ(KvPlay_SetPlayPos(port_, std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(KvPlay_GetLastError(port_), KV_ERR_PARAMETER);
    WhileAdvancing([&] { return KvPlay_Stop(port_); });

    // This port never gets the file mode, so it refuses the file with the mode error and reports a
    // length of 0.
    KvPort live = nullptr;
    ASSERT_EQ(KvPlay_GetPort(&live), 1);
    EXPECT_EQ(KvPlay_OpenFile(live, ifv_.c_str()), 0);
    EXPECT_EQ(KvPlay_GetLastError(live), KV_ERR_MODE);
    EXPECT_EQ(KvPlay_GetFileTime(live), 0);
    KvPlay_FreePort(live);

    KvMediaInfo info;
    // Filling the structure first shows which fields the call writes: the reserved byte must still
    // be 0xCD afterwards.
    std::memset(&info, 0xCD, sizeof info);
    ASSERT_EQ(KvPlay_GetMediaInfo(ifv_.c_str(), 0, &info), 1);
    EXPECT_EQ(info.width, 176u);
    EXPECT_EQ(info.videoFrames, 100u);
    EXPECT_EQ(info.reserved[0], 0xCD);
    EXPECT_EQ(KvPlay_GetMediaInfo(nullptr, 0, &info), 0);
}
