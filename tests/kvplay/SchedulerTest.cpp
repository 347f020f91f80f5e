// The live scheduler on an injected clock: the real thread runs, the test
// moves the time and waits until the thread has gone round and sleeps again.
#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "KvTestStream.h"
#include "kvplay/KvPlay.h"
#include "kvplay/PlayPort.h"
#include "media/SoundOut.h"
#include "win/Clock.h"

namespace {

struct Played {
    std::mutex mutex;
    std::vector<std::int32_t> stamps;
    std::vector<std::int32_t> types;
};

void OnScheduled(KvPort, const char*, int32_t, const KvFrameInfo* info, KvUserValue user) {
    auto* p = reinterpret_cast<Played*>(user);
    std::lock_guard<std::mutex> lock(p->mutex);
    p->stamps.push_back(info->timeStamp);
    p->types.push_back(info->frameType);
}

class Scheduler : public ::testing::Test {
protected:
    void SetUp() override {
        win::SetClock(&clock);
        ASSERT_EQ(KvPlay_GetPort(&port), 1);
        ASSERT_EQ(KvPlay_SetPlayMode(port, 1), 1);
        ASSERT_EQ(KvPlay_OpenStream(port, 4 << 20), 1);
        ASSERT_EQ(KvPlay_SetDecCallBack(port, OnScheduled, reinterpret_cast<KvUserValue>(&played)), 1);
        ASSERT_EQ(KvPlay_Play(port, 0), 1);
        stream = kvtest::MakeVideo(176, 144, 60, 30);
        Advance(1);
    }
    void TearDown() override {
        EXPECT_EQ(KvPlay_FreePort(port), 1);
        win::SetClock(nullptr);
    }
    // Moves the clock and waits until the scheduler has finished a round after
    // that and sleeps again (the round count is read before the clock moves).
    void Advance(std::uint64_t ms) {
        auto r = kvplay::SchedulerRounds();
        clock.Advance(ms);
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!(kvplay::SchedulerRounds() > r && clock.Sleepers() >= 1)) {
            ASSERT_LT(std::chrono::steady_clock::now(), until) << "scheduler did not settle";
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
    void Push(int i) { ASSERT_EQ(Input(stream.frames[i]), 1) << KvPlay_GetLastError(port); }
    int32_t Input(const std::vector<std::uint8_t>& f) {
        return KvPlay_InputVideoData(port, f.data(), int32_t(f.size()));
    }
    std::vector<std::int32_t> Stamps() {
        std::lock_guard<std::mutex> lock(played.mutex);
        return played.stamps;
    }
    std::size_t Count() { return Stamps().size(); }

    win::ManualClock clock;
    KvPort port = nullptr;
    Played played;
    kvtest::VideoStream stream;
    std::shared_ptr<media::SoundCapture> capture;
};

TEST_F(Scheduler, StartsAfterFourFramesThenPacesByTheStamps) {
    for (int i = 0; i < 3; ++i) Push(i);
    Advance(1);
    EXPECT_EQ(Count(), 0u);  // three frames are not enough
    Push(3);
    Advance(1);
    EXPECT_EQ(Stamps(), (std::vector<std::int32_t>{1000}));
    Advance(39);  // 39 ms after the first frame
    EXPECT_EQ(Count(), 1u);
    Advance(1);
    EXPECT_EQ(Count(), 2u);
    Advance(40);
    Advance(40);
    EXPECT_EQ(Stamps(), (std::vector<std::int32_t>{1000, 1040, 1080, 1120}));
    Advance(100);
    EXPECT_EQ(Count(), 4u);  // queue empty: nothing more
}

TEST_F(Scheduler, PreBufferDelayWaitsForTheSpan) {
    ASSERT_EQ(KvPlay_SetDelayTime(port, 2), 1);
    for (int i = 0; i < 50; ++i) Push(i);  // spans 1960 ms
    Advance(1);
    EXPECT_EQ(Count(), 0u);
    Push(50);  // 2000 ms from the first
    Advance(1);
    EXPECT_EQ(Count(), 1u);
    auto* p = reinterpret_cast<kvplay::PlayPort*>(port);
    EXPECT_EQ(p->initialDepth, 51);
}

TEST_F(Scheduler, JumpAheadRestartsTheTimeline) {
    for (int i = 0; i < 4; ++i) Push(i);
    Advance(1);
    Advance(40);
    Advance(40);
    Advance(40);
    ASSERT_EQ(Count(), 4u);
    // Stamp 5 s ahead: the timeline restarts and the frame plays at once.
    auto far = stream.frames[4];
    reinterpret_cast<KvStreamFrameHeader*>(far.data())->timeStamp = 6160;
    ASSERT_EQ(Input(far), 1);
    Advance(1);
    ASSERT_EQ(Count(), 5u);
    EXPECT_EQ(Stamps().back(), 6160);
    // The next frame is paced from the new base.
    auto next = stream.frames[5];
    reinterpret_cast<KvStreamFrameHeader*>(next.data())->timeStamp = 6200;
    ASSERT_EQ(Input(next), 1);
    Advance(38);
    EXPECT_EQ(Count(), 5u);
    Advance(2);
    EXPECT_EQ(Count(), 6u);
}

TEST_F(Scheduler, PauseOneStepAndResumeWithoutPlayingTheBacklogFast) {
    for (int i = 0; i < 10; ++i) Push(i);
    Advance(1);
    ASSERT_EQ(Count(), 1u);
    ASSERT_EQ(KvPlay_Pause(port, 1), 1);
    Advance(200);
    EXPECT_EQ(Count(), 1u);
    // One step: the front frame is long due, passes once, the port stays paused.
    ASSERT_EQ(KvPlay_OneByOne(port), 1);
    Advance(1);
    EXPECT_EQ(Count(), 2u);
    Advance(200);
    EXPECT_EQ(Count(), 2u);
    Advance(5000);
    ASSERT_EQ(KvPlay_Pause(port, 0), 1);
    Advance(1);
    EXPECT_EQ(Count(), 3u);  // restart: one frame now, the rest paced again
    Advance(20);
    EXPECT_EQ(Count(), 3u);
    Advance(20);
    EXPECT_EQ(Count(), 4u);
}

TEST_F(Scheduler, OneStepKeepsAFrameThatIsNotDue) {
    for (int i = 0; i < 6; ++i) Push(i);
    Advance(1);
    ASSERT_EQ(Count(), 1u);
    ASSERT_EQ(KvPlay_Pause(port, 1), 1);
    ASSERT_EQ(KvPlay_OneByOne(port), 1);
    Advance(1);  // frame 1 is due only at +40
    EXPECT_EQ(Count(), 1u);
    Advance(100);
    EXPECT_EQ(Count(), 1u);  // paused again
}

TEST_F(Scheduler, SpeedHalvesStampsAndDropsAudio) {
    capture = std::make_shared<media::SoundCapture>();
    auto c = capture;
    media::SetSoundSinkFactory([c] { return std::make_unique<media::CaptureSoundSink>(c); });
    for (int i = 0; i < 4; ++i) Push(i);
    Advance(1);
    ASSERT_EQ(Count(), 1u);
    ASSERT_EQ(KvPlay_Fast(port), 1);
    EXPECT_DOUBLE_EQ(reinterpret_cast<kvplay::PlayPort*>(port)->liveSpeed, 2.0);
    Advance(20);  // frame 1 at stamp offset 40 / 2
    EXPECT_EQ(Count(), 2u);
    std::vector<std::uint8_t> pcm(640, 0x10);
    auto audio = kvtest::Frame(0, pcm, 0, 1100);
    EXPECT_EQ(KvPlay_InputAudioData(port, audio.data(), int32_t(audio.size())), 1);
    // Audio given to the video input is queued; away from speed 1 it is dropped.
    auto queuedAudio = kvtest::Frame(0, std::vector<std::uint8_t>(500, 0x10), 0, 1080);
    EXPECT_EQ(Input(queuedAudio), 1);
    Advance(5);
    Advance(40);
    {
        std::lock_guard<std::mutex> lock(played.mutex);
        for (auto t : played.types) EXPECT_EQ(t, 11);  // no audio decoded
    }
    ASSERT_EQ(KvPlay_Fast(port), 1);
    EXPECT_DOUBLE_EQ(reinterpret_cast<kvplay::PlayPort*>(port)->liveSpeed, 4.0);
    ASSERT_EQ(KvPlay_Play(port, 0), 1);  // playing again: speed back to 1
    EXPECT_DOUBLE_EQ(reinterpret_cast<kvplay::PlayPort*>(port)->liveSpeed, 1.0);
    // At speed 1 queued audio plays: 8-bit PCM with flipped top bits.
    EXPECT_EQ(Input(kvtest::Frame(0, std::vector<std::uint8_t>(500, 0x10), 0, 1200)), 1);
    for (int i = 0; i < 4; ++i) Advance(40);
    {
        std::lock_guard<std::mutex> lock(played.mutex);
        EXPECT_NE(std::find(played.types.begin(), played.types.end(), 1), played.types.end());
    }
    media::SetSoundSinkFactory(nullptr);
}

TEST_F(Scheduler, DropsRepeatsAndFramesBeforeTheFirstKeyFrame) {
    // Frames 1..3 are not key frames: dropped until frame 30 (a key frame).
    for (int i = 1; i < 5; ++i) Push(i);
    Advance(1);
    for (int i = 0; i < 5; ++i) Advance(40);
    EXPECT_EQ(Count(), 0u);
    Advance(2000);  // far enough that the next frame restarts the timeline
    ASSERT_TRUE(stream.key[30]);
    Push(30);
    Push(31);
    Push(31);  // repeated sequence
    Push(32);
    Advance(1);
    EXPECT_EQ(Count(), 1u);
    Advance(40);
    EXPECT_EQ(Count(), 2u);
    Advance(40);
    auto stamps = Stamps();
    EXPECT_EQ(stamps, (std::vector<std::int32_t>{2200, 2240, 2280}));
}

TEST_F(Scheduler, FullBufferRefusesUntilTheSchedulerGivesSpaceBack) {
    ASSERT_EQ(KvPlay_OpenStream(port, 66560), 1);
    ASSERT_EQ(KvPlay_Play(port, 0), 1);
    int accepted = 0;
    for (int i = 0; i < 60; ++i) {
        auto f = kvtest::Frame(98, std::vector<std::uint8_t>(5000, 7), i + 1, 1000 + 40 * i, 3);
        if (Input(f) != 1) break;
        ++accepted;
    }
    EXPECT_EQ(accepted, 13);  // 66,560 bytes hold 13 frames of 5,000
    EXPECT_EQ(KvPlay_GetLastError(port), 15);
    // The failed payload marked the buffer full; only the header block that
    // was given back again counts as free.
    int32_t full = KvPlay_GetSourceBufferRemain(port);
    EXPECT_EQ(full, 48);
    Advance(1);  // the first frame plays and its blocks go back
    EXPECT_GE(KvPlay_GetSourceBufferRemain(port), full + 5048);
    EXPECT_EQ(KvPlay_ResetSourceBuffer(port), 1);
    EXPECT_EQ(KvPlay_GetSourceBufferRemain(port), 66544);
}

}  // namespace
