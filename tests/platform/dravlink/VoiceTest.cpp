// Sound of the panes and voice talk against the simulated platform, with a
// capture sink in place of the speaker and a tone in place of the
// microphone: the selected pane's sound plays while asked, talk carries
// voice both ways, switching vehicles ends the first talk.
#include <gtest/gtest.h>

#include <memory>

#include "MediaTestSupport.h"
#include "SimHarness.h"
#include "media/SoundIn.h"
#include "media/SoundOut.h"

using namespace dravlink;
using dravtest::LoggedIn;
using dravtest::T;
using dravtest::WaitUntil;

namespace {

class VoiceTest : public LoggedIn {
protected:
    void SetUp() override {
        capture = std::make_shared<media::SoundCapture>();
        media::SetSoundSinkFactory([c = capture] { return std::make_unique<media::CaptureSoundSink>(c); });
        media::SetSoundSourceFactory([] { return std::make_unique<media::ToneSoundSource>(1000); });
        LoggedIn::SetUp();
    }
    void TearDown() override {
        LoggedIn::TearDown();
        media::SetSoundSinkFactory({});
        media::SetSoundSourceFactory({});
    }
    std::size_t Blocks() {
        std::lock_guard<std::mutex> lock(capture->mutex);
        return capture->blocks.size();
    }
    std::shared_ptr<media::SoundCapture> capture;
};

TEST_F(VoiceTest, SelectedPanesSoundPlaysUntilClosed) {
    EXPECT_EQ(Call(disp::OpenSound).i, -1);  // an empty pane has no sound
    control.Invoke(disp::CurWnd, InvokeKind::PropertyPut, {Value::Short(1)});
    ASSERT_EQ(Call(disp::OpenVideo, {T(L"D001"), Value::Short(0)}).i, 0);
    ASSERT_EQ(Call(disp::OpenSound).i, 0);
    ASSERT_TRUE(WaitUntil([&] { return Blocks() >= 10; }));
    {
        std::lock_guard<std::mutex> lock(capture->mutex);
        EXPECT_EQ(capture->bits, 16);
        EXPECT_EQ(capture->rate, 8000);
        EXPECT_EQ(capture->blocks[0].size(), 640u);  // 40 ms of 16-bit samples
        // The device's sound, not silence.
        int loud = 0;
        for (const auto& b : capture->blocks)
            for (std::size_t i = 0; i + 1 < b.size(); i += 2)
                loud += std::abs(static_cast<std::int16_t>(b[i] | b[i + 1] << 8)) > 500;
        EXPECT_GT(loud, 200);
    }
    Call(disp::CloseSound);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const std::size_t after = Blocks();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(Blocks(), after);
    EXPECT_GT(control.PaneStats(1).voiceFrames, 10u);
}

TEST_F(VoiceTest, TalkCarriesVoiceBothWaysAndMovesToAnotherVehicle) {
    ASSERT_EQ(Call(disp::StartTalk, {T(L"D001")}).i, 0);
    // The device hears the operator's tone and the operator the device.
    ASSERT_TRUE(WaitUntil([&] { return sim.Talk("D001").uplinkFrames >= 15; }));
    EXPECT_EQ(sim.Talk("D001").uplinkBad, 0u);
    EXPECT_GT(sim.Talk("D001").uplinkRms, 2000.0);
    // The control counts a frame sent after the device may already have it.
    ASSERT_TRUE(WaitUntil([&] { return control.Talk().received >= 15 && Blocks() >= 15; }));
    EXPECT_TRUE(WaitUntil([&] { return control.Talk().sent >= 15u; })) << control.Talk().sent;

    // Talk with another vehicle ends the first one.
    ASSERT_EQ(Call(disp::StartTalk, {T(L"D002")}).i, 0);
    EXPECT_TRUE(WaitUntil([&] { return !sim.Talk("D001").active; }));
    EXPECT_TRUE(sim.Talk("D002").active);
    ASSERT_TRUE(WaitUntil([&] { return sim.Talk("D002").uplinkFrames >= 5; }));
    Call(disp::StopTalk, {T(L"D001")});  // not the talking vehicle: nothing changes
    EXPECT_TRUE(sim.Talk("D002").active);
    Call(disp::StopTalk, {T(L"D002")});
    EXPECT_TRUE(WaitUntil([&] { return !sim.Talk("D002").active; }));
    EXPECT_FALSE(control.Talk().active);

    EXPECT_EQ(Call(disp::StartTalk, {T(L"D004")}).i, 3);  // offline
    EXPECT_EQ(Call(disp::StartTalk, {T(L"D999")}).i, 2);
}

TEST_F(VoiceTest, DeviceGoingOfflineEndsTheTalk) {
    ASSERT_EQ(Call(disp::StartTalk, {T(L"D003")}).i, 0);
    ASSERT_TRUE(WaitUntil([&] { return control.Talk().received >= 3; }));
    sim.SetOnline("D003", false);
    EXPECT_TRUE(WaitUntil([&] { return !control.Talk().active; }));
}

}  // namespace
