// Live video in the control's panes against the simulated platform: a channel
// opens in the selected pane (or a given one) and its pictures decode there
// showing that vehicle's camera, the pane state texts follow, one encoder
// serves every watcher and stops with the last one, a device that goes
// offline closes its panes; a damaged stream or a flood costs frames, not the
// pane, and a client that stops reading costs frames, not its connection.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "MediaTestSupport.h"
#include "dravlink/LivePane.h"
#include "RawClient.h"
#include "SimHarness.h"
#include "media/H264Encoder.h"
#include "tests/support/ScriptedPlatform.h"

using namespace dravlink;
using dravtest::LoggedIn;
using dravtest::T;
using dravtest::WaitUntil;

namespace {

class LiveVideoTest : public LoggedIn {
protected:
    void SetCurWnd(int pane) { control.Invoke(disp::CurWnd, InvokeKind::PropertyPut, {Value::Short(static_cast<std::int16_t>(pane))}); }
    int Open(const std::wstring& device, int channel) {
        return Call(disp::OpenVideo, {T(device), Value::Short(static_cast<std::int16_t>(channel))}).i;
    }
    std::wstring Info(int pane) { return Call(disp::GetWndInfo, {Value::Long(pane)}).s; }
    bool Decoded(int pane, std::uint64_t n) {
        return WaitUntil([&] { return control.PaneStats(pane).decoded >= n; });
    }
    // The colour in the middle of the picture's top band.
    sim::device::Rgb Marker(int pane) {
        std::vector<std::uint8_t> yuv;
        int w = 0, h = 0;
        EXPECT_TRUE(control.PanePicture(pane, yuv, w, h));
        if (w == 0) return {};
        return dravtest::ColourAt(yuv, w, h, w / 2, sim::device::LiveMarkerRows(h) / 2);
    }
};

TEST_F(LiveVideoTest, ChannelDecodesInTheSelectedPaneWithItsVehiclesPicture) {
    SetCurWnd(2);
    ASSERT_EQ(Open(L"D001", 1), 0);
    EXPECT_EQ(Info(2), L"PLAYSOURCE:1&DEVICEID:D001&CHN:1&RECSTATE:0&HAVEAUDIO:1&");
    ASSERT_TRUE(Decoded(2, 5));
    const Control::PaneCounts counts = control.PaneStats(2);
    EXPECT_EQ(counts.width, 352);  // the channel's CIF
    EXPECT_EQ(counts.height, 288);
    EXPECT_EQ(counts.dropped, 0u);
    EXPECT_TRUE(dravtest::Near(Marker(2), sim::device::LiveMarkerColour("D001", 1)))
        << dravtest::Show(Marker(2)) << " vs " << dravtest::Show(sim::device::LiveMarkerColour("D001", 1));
    // The other panes stay empty; a given pane opens without changing the selection.
    EXPECT_EQ(Info(0), L"PLAYSOURCE:0&DEVICEID:&CHN:0&RECSTATE:0&HAVEAUDIO:0&");
    ASSERT_EQ(Call(disp::OpenVideoInWnd, {T(L"D003"), Value::Short(0), Value::Short(5)}).i, 0);
    EXPECT_EQ(control.Invoke(disp::CurWnd, InvokeKind::PropertyGet, {}).i, 2);
    ASSERT_TRUE(Decoded(5, 3));
    EXPECT_TRUE(dravtest::Near(Marker(5), sim::device::LiveMarkerColour("D003", 0)));
    EXPECT_FALSE(dravtest::Near(Marker(5), Marker(2)));

    Call(disp::CloseWnd, {Value::Short(2)});
    EXPECT_EQ(Info(2).rfind(L"PLAYSOURCE:0&", 0), 0u);
    EXPECT_FALSE(control.PaneStats(2).live);
    // Nobody watches the channel any more: the device stops encoding it.
    EXPECT_TRUE(WaitUntil([&] { return !sim.LiveStats("D001", 1).running; }));
    SetCurWnd(5);
    Call(disp::CloseVideo);
    EXPECT_TRUE(WaitUntil([&] { return sim.RunningLiveStreams() == 0; }));
}

TEST_F(LiveVideoTest, OpeningAnotherChannelReplacesThePanesVideo) {
    ASSERT_EQ(Open(L"D001", 0), 0);
    ASSERT_TRUE(Decoded(0, 2));
    ASSERT_EQ(Open(L"D002", 3), 0);
    EXPECT_EQ(Info(0).rfind(L"PLAYSOURCE:1&DEVICEID:D002&CHN:3&", 0), 0u);
    EXPECT_TRUE(WaitUntil([&] { return !sim.LiveStats("D001", 0).running; }));
    ASSERT_TRUE(WaitUntil([&] { return control.PaneStats(0).decoded >= 3; }));
    EXPECT_TRUE(dravtest::Near(Marker(0), sim::device::LiveMarkerColour("D002", 3)));
}

TEST_F(LiveVideoTest, RefusedOpensLeaveThePaneEmpty) {
    struct Case {
        const wchar_t* device;
        int channel;
        int result;
    } cases[] = {
        {L"D004", 0, 3},   // offline
        {L"D999", 0, 2},   // unknown
        {L"D001", 4, 4},   // a 4-channel device has no channel 5
        {L"D001", -1, -1}, // no such channel number
        {L"", 0, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Open(c.device, c.channel), c.result) << c.device << " " << c.channel;
        EXPECT_EQ(Info(0).rfind(L"PLAYSOURCE:0&", 0), 0u);
    }
    EXPECT_EQ(Call(disp::OpenVideoInWnd, {T(L"D001"), Value::Short(0), Value::Short(64)}).i, -1);
    EXPECT_EQ(sim.RunningLiveStreams(), 0);
}

TEST_F(LiveVideoTest, OneEncoderServesEveryWatcherWhileAnyoneWatches) {
    // Two panes of this client and a second client watch one channel.
    ASSERT_EQ(Open(L"D002", 0), 0);
    ASSERT_EQ(Call(disp::OpenVideoInWnd, {T(L"D002"), Value::Short(0), Value::Short(1)}).i, 0);
    dravtest::RawClient other(sim.Port());
    ASSERT_TRUE(other.Login("admin", "secret1"));
    auto r = other.Request(proto::kOpLiveOpen, {proto::Field::Of(std::string("D002")), proto::Field::Of(0)});
    ASSERT_TRUE(r && r->code == proto::kOk);
    EXPECT_EQ(r->Int(0), 352);
    EXPECT_EQ(r->Int(2), 10);
    EXPECT_EQ(sim.LiveStats("D002", 0).watchers, 2);  // connections, not panes

    const auto start = sim.LiveStats("D002", 0).encoded;
    int videoFrames = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until)
        if (auto f = other.Next(100); f && f->kind == proto::Kind::Media && f->code == proto::kMediaVideo)
            ++videoFrames;
    const auto encoded = sim.LiveStats("D002", 0).encoded - start;
    // 10 frames a second, made once for all three.
    EXPECT_GE(encoded, 12u);
    EXPECT_LE(encoded, 30u);
    EXPECT_NEAR(videoFrames, static_cast<int>(encoded), 3);
    EXPECT_TRUE(WaitUntil([&] { return control.PaneStats(1).decoded >= 10 && control.PaneStats(0).decoded >= 10; }));

    // The stream runs until its last watcher lets go.
    Call(disp::CloseWnd, {Value::Short(0)});
    Call(disp::CloseWnd, {Value::Short(1)});
    EXPECT_TRUE(WaitUntil([&] { return sim.LiveStats("D002", 0).watchers == 1; }));
    EXPECT_TRUE(sim.LiveStats("D002", 0).running);
    other.socket.Shutdown();
    EXPECT_TRUE(WaitUntil([&] { return sim.RunningLiveStreams() == 0; }));
    const auto stopped = sim.LiveStats("D002", 0).encoded;
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(sim.LiveStats("D002", 0).encoded, stopped);
}

TEST_F(LiveVideoTest, DeviceGoingOfflineClosesItsPanesAndTellsTheHost) {
    ASSERT_EQ(Open(L"D001", 0), 0);
    ASSERT_TRUE(Decoded(0, 2));
    sink.Clear();
    sim.SetOnline("D001", false);
    const dravtest::Received ended = sink.WaitFor(ev::VideoWndEvent);
    ASSERT_EQ(ended.id, ev::VideoWndEvent);
    EXPECT_EQ(ended.args[0].i, 0);
    EXPECT_EQ(ended.thread, ui.Id());
    EXPECT_EQ(Info(0).rfind(L"PLAYSOURCE:0&", 0), 0u);
    EXPECT_EQ(sim.RunningLiveStreams(), 0);
}

TEST_F(LiveVideoTest, LogoutEndsEveryPane) {
    ASSERT_EQ(Open(L"D001", 0), 0);
    ASSERT_EQ(Call(disp::OpenVideoInWnd, {T(L"D003"), Value::Short(1), Value::Short(3)}).i, 0);
    Call(disp::LogoutServer);
    EXPECT_TRUE(WaitUntil([&] { return !control.PaneStats(0).live && !control.PaneStats(3).live; }));
    EXPECT_TRUE(WaitUntil([&] { return sim.RunningLiveStreams() == 0; }));
}

// Units of a given size, a key frame every tenth, made without an encoder;
// each unit's bytes hold its number (modulo 256).
class BulkSource final : public sim::device::LiveSource {
public:
    explicit BulkSource(std::size_t bytes) : bytes_(bytes) {}
    bool Next(std::uint64_t, std::uint32_t, bool, media::EncodedUnit& out) override {
        out.key = n_++ % 10 == 0;
        out.data.assign(bytes_, static_cast<std::uint8_t>(n_));
        return true;
    }

private:
    std::size_t bytes_;
    int n_ = 0;
};

// A client that stops reading its stream for a while loses frames (the
// simulator's media queue is small here), not its connection, and when it
// reads again the video goes on from a key frame.
TEST(SimLive, AClientThatStopsReadingLosesFramesNotItsConnection) {
    std::string text = dravtest::kScenario;
    text.insert(text.find("[device]\n") + 9, "media_queue_bytes = 65536\nlive_fps = 25\n");
    sim::device::DeviceSim sim;
    // 512 KB at 25 a second: faster than any socket buffer holds for long.
    sim.SetLiveSourceFactory([](const sim::device::LiveSpec&) { return std::make_unique<BulkSource>(512 * 1024); });
    ASSERT_TRUE(sim.Start(dravtest::LoadScenario(text)));
    dravtest::RawClient slow(sim.Port(), 4096);
    ASSERT_TRUE(slow.Login("admin", "secret1"));
    auto open = slow.Request(proto::kOpLiveOpen, {proto::Field::Of(std::string("D002")), proto::Field::Of(0)});
    ASSERT_TRUE(open && open->code == proto::kOk);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(sim.ConnectionCount(), 1);
    EXPECT_TRUE(sim.LiveStats("D002", 0).running);

    std::vector<proto::Frame> video;
    for (auto& f : slow.media)
        if (f.code == proto::kMediaVideo) video.push_back(f);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until)
        if (auto f = slow.Next(100); f && f->kind == proto::Kind::Media && f->code == proto::kMediaVideo)
            video.push_back(std::move(*f));
    ASSERT_FALSE(slow.closed);
    ASSERT_GT(video.size(), 5u);
    EXPECT_EQ(video[0].Int(3) & proto::kMediaKeyFrame, proto::kMediaKeyFrame);
    // The units count up in their bytes: a jump is a loss.
    int gaps = 0;
    for (std::size_t i = 1; i < video.size(); ++i) {
        const auto step = static_cast<std::uint8_t>(video[i].Text(4)[0] - video[i - 1].Text(4)[0]);
        if (step == 1) continue;
        ++gaps;
        // What comes after a loss starts with a key frame.
        EXPECT_EQ(video[i].Int(3) & proto::kMediaKeyFrame, proto::kMediaKeyFrame) << i;
    }
    EXPECT_GE(gaps, 1) << video.size() << " frames";
}

// A client may not make the platform run streams and talks without bound.
TEST(SimLive, StreamsAndTalksOfOneClientAreBounded) {
    std::string text =
        "[scenario]\nseed = 1\nstart = 2026-11-01\n[groups]\n1 = Top | 0\n[users]\nadmin = pw | 1\n"
        "[routes]\n1 = 121.4,31.2 121.5,31.3\n[vehicles]\n";
    for (int v = 0; v < 33; ++v)
        text += "V" + std::to_string(v) + " = BUS-" + std::to_string(v) + " | 1 | 4 | NV-M4 | 2.1.0 | bus | 1 | 1\n";
    text += "[device]\ntraffic = 0\n";
    sim::device::DeviceSim sim;
    sim.SetLiveSourceFactory([](const sim::device::LiveSpec&) { return std::make_unique<BulkSource>(64); });
    ASSERT_TRUE(sim.Start(dravtest::LoadScenario(text)));
    dravtest::RawClient greedy(sim.Port());
    ASSERT_TRUE(greedy.Login("admin", "pw"));
    auto open = [&](int n) {
        auto r = greedy.Request(proto::kOpLiveOpen, {proto::Field::Of("V" + std::to_string(n / 4)), proto::Field::Of(n % 4)});
        return r ? (r->code == proto::kOk ? 0 : r->Int(0)) : -1;
    };
    for (int n = 0; n < 128; ++n) ASSERT_EQ(open(n), 0) << n;
    EXPECT_EQ(open(128), 7);
    EXPECT_EQ(open(5), 0);  // one it watches already
    EXPECT_EQ(sim.RunningLiveStreams(), 128);
    auto talk = [&](int v) {
        auto r = greedy.Request(proto::kOpTalkStart, {proto::Field::Of("V" + std::to_string(v))});
        return r ? (r->code == proto::kOk ? 0 : r->Int(0)) : -1;
    };
    for (int v = 0; v < 4; ++v) EXPECT_EQ(talk(v), 0) << v;
    EXPECT_EQ(talk(4), 7);
    greedy.socket.Shutdown();
    EXPECT_TRUE(WaitUntil([&] { return sim.RunningLiveStreams() == 0; }));
}

// A video frame of device D001's channel 0 as a platform sends it.
proto::Frame VideoFrame(std::int32_t stamp, std::int32_t flags, std::string bytes) {
    proto::Frame f;
    f.kind = proto::Kind::Media;
    f.code = proto::kMediaVideo;
    f.fields = {proto::Field::Of(std::string("D001")), proto::Field::Of(0), proto::Field::Of(stamp),
                proto::Field::Of(flags), proto::Field::Of(std::move(bytes))};
    return f;
}

std::pair<std::string, std::int32_t> Unit(media::H264Encoder& e, int i) {
    media::EncodedUnit u;
    e.EncodePattern(i, u);
    return std::make_pair(std::string(u.data.begin(), u.data.end()), u.key ? proto::kMediaKeyFrame : 0);
}

// A scripted platform with one CIF stream of D001, sent by `send` when the
// control opens it; a control logged in to it on a UI thread of its own.
class ScriptedStream : public ::testing::Test {
protected:
    using ScriptedPlatform = testsupport::ScriptedPlatform;
    void Start(std::function<void(net::Socket&)> send) {
        ScriptedPlatform::Script script;
        script.groups = {"GROUPNAME:Fleet PARENTGROUP:"};
        script.devices = {"DEVICEID:D001 DEVICENAME:BUS-001 GROUPNAME:Fleet CHANNELS:4 STATE:1"};
        script.onRequest = [send](net::Socket& s, const proto::Frame& req) {
            if (req.code != proto::kOpLiveOpen) return false;
            s.SendFrame(ScriptedPlatform::Answer(req.id, {proto::Field::Of(352), proto::Field::Of(288),
                                                          proto::Field::Of(25), proto::Field::Of(0)}));
            send(s);
            return true;
        };
        platform = std::make_unique<ScriptedPlatform>(script);
        control.SetHost(&sink, &ui);
        dravtest::Call(control, disp::LoginServer,
                       {T(L"127.0.0.1"), Value::Long(platform->Port()), T(L"admin"), T(L"x")});
        ASSERT_EQ(sink.WaitFor(ev::ServerState).args[0].s, L"STATE:4 ERRCODE:0");
        ASSERT_EQ(dravtest::Call(control, disp::OpenVideo, {T(L"D001"), Value::Short(0)}).i, 0);
    }
    void TearDown() override {
        dravtest::Call(control, disp::LogoutServer);
        if (platform) platform->Stop();
    }

    std::unique_ptr<ScriptedPlatform> platform;
    dravtest::UiThread ui;
    dravtest::RecordingSink sink;
    Control control;
};

// A platform that sends a damaged stream: garbage, a cut key frame, pictures
// of another size than it announced, frames missing their fields, then good
// frames again.
TEST_F(ScriptedStream, DamagedStreamCostsFramesNotThePane) {
    media::H264Encoder good(352, 288, 25, 10), small(176, 144, 25, 10);
    ASSERT_TRUE(good.Ok() && small.Ok());
    std::vector<proto::Frame> frames;
    std::int32_t stamp = 0;
    for (int i = 0; i < 10; ++i) {  // a good start
        auto [b, k] = Unit(good, i);
        frames.push_back(VideoFrame(stamp += 40, k, b));
    }
    frames.push_back(VideoFrame(stamp += 40, proto::kMediaKeyFrame, std::string(3000, '\x5a')));
    auto [key, k0] = Unit(good, 10);
    frames.push_back(VideoFrame(stamp += 40, proto::kMediaKeyFrame, key.substr(0, key.size() / 3)));
    for (int i = 0; i < 10; ++i) {  // another picture size than announced
        auto [b, k] = Unit(small, i);
        frames.push_back(VideoFrame(stamp += 40, k, b));
    }
    proto::Frame bare = VideoFrame(stamp, 0, "x");
    bare.fields.resize(3);
    frames.push_back(bare);
    frames.push_back(VideoFrame(stamp, 0, ""));
    for (int i = 11; i < 40; ++i) {  // good again from the next key frame
        auto [b, k] = Unit(good, i);
        frames.push_back(VideoFrame(stamp += 40, k, b));
    }
    Start([frames](net::Socket& s) {
        // At a pace a pane keeps up with (a flood is another test).
        for (const proto::Frame& f : frames) {
            s.SendFrame(f);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // Every frame with its fields reaches the pane (the two without do not).
    ASSERT_TRUE(WaitUntil([&] {
        const auto c = control.PaneStats(0);
        return c.decoded + c.dropped >= frames.size() - 2;
    }));
    const Control::PaneCounts s = control.PaneStats(0);
    // The good start, and the good frames from the key frame at 20 on.
    EXPECT_GE(s.decoded, 10u + 20u);
    EXPECT_GE(s.dropped, 11u);
    EXPECT_EQ(s.width, 352);
    EXPECT_EQ(dravtest::Call(control, disp::GetWndInfo, {Value::Long(0)}).s.rfind(L"PLAYSOURCE:1&", 0), 0u);
}

// A platform that sends far more than the pane can decode: what waits too
// long is dropped and the pane goes on from a later key frame.
TEST_F(ScriptedStream, FloodIsDroppedAndThePaneGoesOn) {
    media::H264Encoder good(352, 288, 25, 25);
    ASSERT_TRUE(good.Ok());
    std::vector<std::pair<std::string, std::int32_t>> gop;
    for (int i = 0; i < 25; ++i) gop.push_back(Unit(good, i));
    Start([gop](net::Socket& s) {
        // 3000 frames at once: two minutes of video.
        for (int i = 0; i < 3000; ++i) {
            const auto& [b, k] = gop[static_cast<std::size_t>(i) % gop.size()];
            if (!s.SendFrame(VideoFrame(i * 40, k, b))) return;
        }
    });
    ASSERT_TRUE(WaitUntil([&] {
        const auto c = control.PaneStats(0);
        return c.decoded + c.dropped >= 3000;
    }, 60000));
    const Control::PaneCounts c = control.PaneStats(0);
    EXPECT_GT(c.decoded, 25u);
    EXPECT_EQ(c.width, 352);
}

// A platform that sends an access unit of 15 MiB on each of sixteen D1
// channels, then floods them with frames just under what a D1 picture can
// need: the large ones are dropped as damaged before they are queued, and
// each pane queues and keeps no more than its bound, which keeps 64 panes
// well under 1 GB.
TEST(HostileStream, OversizedFramesAreDroppedAndPaneQueuesStayBounded) {
    constexpr int kPanes = 16, kLarge = 1, kNearBound = 6;
    using ScriptedPlatform = testsupport::ScriptedPlatform;
    const LiveFormat d1{704, 576, 25, 0};
    const std::size_t bound = PaneQueueBytes(d1);
    // A pane holds its queue, the batch its worker took from it and what it keeps.
    EXPECT_LT(64 * 3 * bound, std::size_t{1} << 30);
    ScriptedPlatform::Script script;
    script.groups = {"GROUPNAME:Fleet PARENTGROUP:"};
    script.devices = {"DEVICEID:D001 DEVICENAME:BUS-001 GROUPNAME:Fleet CHANNELS:16 STATE:1"};
    std::atomic<int> opened{0};
    std::atomic<bool> flooded{false};
    script.onRequest = [&](net::Socket& s, const proto::Frame& req) {
        if (req.code != proto::kOpLiveOpen) return false;
        s.SendFrame(ScriptedPlatform::Answer(req.id, {proto::Field::Of(d1.width), proto::Field::Of(d1.height),
                                                      proto::Field::Of(d1.fps), proto::Field::Of(0)}));
        if (++opened < kPanes) return true;
        const std::string large(15u << 20, '\x5a'), nearBound(MaxVideoFrameBytes(d1) - 1024, '\x5a');
        std::int32_t stamp = 0;
        for (int round = 0; round < kLarge + kNearBound; ++round) {
            stamp += 40;
            for (int channel = 0; channel < kPanes; ++channel) {
                proto::Frame f = VideoFrame(stamp, proto::kMediaKeyFrame, round < kLarge ? large : nearBound);
                f.fields[1] = proto::Field::Of(channel);
                if (!s.SendFrame(f)) return true;
            }
        }
        flooded = true;
        return true;
    };
    ScriptedPlatform platform(script);
    dravtest::UiThread ui;
    dravtest::RecordingSink sink;
    Control control;
    control.SetHost(&sink, &ui);
    dravtest::Call(control, disp::LoginServer, {T(L"127.0.0.1"), Value::Long(platform.Port()), T(L"admin"), T(L"x")});
    ASSERT_EQ(sink.WaitFor(ev::ServerState).args[0].s, L"STATE:4 ERRCODE:0");
    control.Invoke(disp::WndNum, InvokeKind::PropertyPut, {Value::Short(kPanes)});
    for (int pane = 0; pane < kPanes; ++pane) {
        control.Invoke(disp::CurWnd, InvokeKind::PropertyPut, {Value::Short(static_cast<std::int16_t>(pane))});
        ASSERT_EQ(dravtest::Call(control, disp::OpenVideo, {T(L"D001"), Value::Short(static_cast<std::int16_t>(pane))}).i,
                  0);
    }
    ASSERT_TRUE(WaitUntil([&] { return flooded.load(); }, 120000));
    // Every pane has seen the whole flood: nothing decodes, everything is
    // dropped (the large frames at once, the others when they fail).
    ASSERT_TRUE(WaitUntil([&] {
        for (int pane = 0; pane < kPanes; ++pane)
            if (control.PaneStats(pane).dropped < kLarge + kNearBound) return false;
        return true;
    }, 120000));
    for (int pane = 0; pane < kPanes; ++pane) {
        const Control::PaneCounts c = control.PaneStats(pane);
        EXPECT_EQ(c.decoded, 0u) << pane;
        EXPECT_LE(c.peakQueuedBytes, bound) << pane;
        EXPECT_LE(c.peakKeptBytes, bound) << pane;
        EXPECT_GT(c.peakQueuedBytes, 0u) << pane;
    }
    dravtest::Call(control, disp::LogoutServer);
    platform.Stop();
}

}  // namespace
