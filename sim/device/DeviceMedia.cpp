// The device service's media requests (sim/PROTOCOL.md): live streams of a
// device's channels, voice talk with a device and remote pictures of its
// channels. The streams and talks run in LiveHub and TalkHub; the pictures of
// a capture are drawn and compressed outside the simulator's lock.
#include "DeviceSim.h"

#include <algorithm>

#include "DeviceSimInternal.h"
#include "LiveHub.h"
#include "PlaybackHub.h"
#include "LivePicture.h"
#include "TalkHub.h"
#include "media/JpegWriter.h"

namespace sim::device {

using dravlink::proto::Field;
using dravlink::proto::Frame;
using dravlink::proto::Kind;
namespace proto = dravlink::proto;

namespace {

constexpr int kCaptureQuality = 85;

// The pictures of a capture, one per channel of the mask, in channel order.
Frame CaptureAnswer(Frame answer, const std::vector<LiveSpec>& specs, std::uint32_t utc) {
    // The count comes first, then a channel number and a JPEG for each picture, so a client steps
    // through the rest in pairs.
    answer.fields = {Field::Of(static_cast<std::int32_t>(specs.size()))};
    std::vector<std::uint8_t> yuv;
    for (const LiveSpec& s : specs) {
        LivePicture picture(s.deviceId, s.name, s.channel, s.width, s.height);
        std::string jpeg;
        // One buffer holds three planes: full-size luma, then two chroma planes of a quarter each.
        // At 352x288 luma takes 101376 bytes, so cb starts there and cr at 126720.
        const std::size_t luma = static_cast<std::size_t>(picture.Width()) * picture.Height();
        media::Yuv420 p{nullptr, nullptr, nullptr, picture.Width(), picture.Height()};
        if (picture.Draw(0, utc, yuv)) {
            p.y = yuv.data();
            p.cb = yuv.data() + luma;
            p.cr = yuv.data() + luma + luma / 4;
        }
        // One picture that cannot be compressed fails the whole capture: the fields are replaced,
        // which drops the pictures already made.
        if (!media::EncodeJpeg420(kCaptureQuality, p, jpeg)) {
            answer.code = proto::kFailed;
            answer.fields = {Field::Of(kCaptureFailed)};
            return answer;
        }
        answer.fields.push_back(Field::Of(static_cast<std::int32_t>(s.channel)));
        answer.fields.push_back(Field::Of(std::move(jpeg)));
    }
    return answer;
}

}  // namespace

// v may be null for a close or a stop; the open, talk start and capture cases use it unchecked, so
// the caller must have found the device first.
void DeviceSim::HandleMedia(const std::shared_ptr<Connection>& c, const Frame& req, VehicleState* v, Outbox& out) {
    Frame r;
    r.kind = Kind::Response;
    r.id = req.id;
    r.code = proto::kOk;
    // Queues the failure itself, so a case leaves with return fail(...) and never reaches the push
    // at the end.
    auto fail = [&](std::int32_t code) {
        r.code = proto::kFailed;
        r.fields = {Field::Of(code)};
        out.push_back({c, r});
    };
    // A channel's stream as the scenario makes the fleet's cameras.
    auto spec = [&](int channel, LiveSpec& s) {
        static const int kSizes[][2] = {{352, 288}, {704, 288}, {704, 576}, {176, 144},
                                        {960, 576}, {1280, 720}, {1920, 1080}, {960, 1080}};
        s.deviceId = v->def.id;
        s.name = v->def.name;
        s.channel = channel;
        // The clamp keeps the index inside the table: a setting of 9 becomes 7, which is 960x1080.
        const int size = std::clamp(scenario_.liveResolution, 0, 7);
        s.width = kSizes[size][0];
        s.height = kSizes[size][1];
        s.fps = scenario_.liveFps;
        s.audio = v->def.audio;
        // s is filled in even for a channel that does not exist, so callers must test this result
        // before using it. Channels count from 0.
        return channel >= 0 && channel < v->def.channels;
    };
    switch (req.code) {
    case proto::kOpLiveOpen: {
        LiveSpec s;
        if (!spec(req.Int(1), s)) return fail(kNoSuchChannel);
        if (!live_->Watch(c, s)) return fail(kTooManyStreams);
        r.fields = {Field::Of(s.width), Field::Of(s.height), Field::Of(s.fps), Field::Of(s.audio ? kDeviceVoiceCodec : 0)};
        break;
    }
    case proto::kOpLiveClose:
        // Without a vehicle the device id comes from the request, so the close still reaches
        // live_.
        live_->Unwatch(c.get(), v ? v->def.id : req.Text(0), req.Int(1));
        break;
    case proto::kOpTalkStart: {
        // Called before the stall check, so talk_ also hears of a request that gets no answer.
        talk_->Asked(v->def.id);
        auto stall = scenario_.faults.stallDuring.find(v->def.id);
        if (stall != scenario_.faults.stallDuring.end() && stall->second == "talk") return;  // never answered
        // Start gives 0 for success; another value goes to the client as the failure code.
        if (const int code = talk_->Start(c, v->def.id); code != 0) return fail(code);
        r.fields = {Field::Of(kDeviceVoiceCodec)};
        break;
    }
    case proto::kOpTalkStop:
        if (v) talk_->Stop(c.get(), v->def.id);
        break;
    case proto::kOpCapture: {
        // The mask names channels by bit from channel 1; -1 (every bit) all of them.
        const auto mask = static_cast<std::uint32_t>(req.Int(1));
        std::vector<LiveSpec> specs;
        // The limit of 32 keeps the shift within the mask's width. A mask of 5 picks channels 0
        // and 2, if the device has them.
        for (int ch = 0; ch < v->def.channels && ch < 32; ++ch) {
            LiveSpec s;
            if ((mask >> ch) & 1u && spec(ch, s)) specs.push_back(std::move(s));
        }
        if (specs.empty()) return fail(kNoSuchChannel);
        out.push_back({c, r});
        // make holds copies of the answer and the specs, so it needs neither v nor the scenario
        // when it runs later. The time is taken here, once, so all pictures are drawn for the same
        // moment.
        out.back().make = [r, specs = std::move(specs), utc = UtcNow()] { return CaptureAnswer(r, specs, utc); };
        return;
    }
    default:
        r.code = proto::kUnknownMethod;
        break;
    }
    out.push_back({c, r});
}

LiveStreamStats DeviceSim::LiveStats(const std::string& deviceId, int channel) {
    return live_->StreamStats(deviceId, channel);
}

int DeviceSim::RunningLiveStreams() { return live_->RunningStreams(); }

int DeviceSim::RunningPlaybacks() { return playback_->Running(); }

TalkStats DeviceSim::Talk(const std::string& deviceId) { return talk_->Stats(deviceId); }

void DeviceSim::SetLiveSourceFactory(LiveSourceFactory factory) { live_->SetSourceFactory(std::move(factory)); }

}  // namespace sim::device
