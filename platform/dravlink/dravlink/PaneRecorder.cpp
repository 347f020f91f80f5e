#include "dravlink/PaneRecorder.h"

#include <ctime>

#include "dravlink/Protocol.h"
#include "media/VoiceCodec.h"
#include "media/ifv/custommp4.h"

namespace dravlink {
namespace {

// Frame types of the record stream: key frames 3, the others 1.
constexpr std::uint8_t kKeyType = 3;
constexpr std::uint8_t kOtherType = 1;
// The devices' voice frames: 40 ms of 8 kHz samples.
constexpr int kVoiceSamples = 320;
constexpr std::uint32_t kVoiceMs = 40;

}  // namespace

bool PaneRecorder::Open(const std::string& path, const LiveFormat& format) {
    Close();
    custommp4_t* w = custommp4_open(path.c_str(), CUSTOMMP4_CREATE, 0);
    if (!w) return false;
    bool ok = custommp4_set_start_time(w, static_cast<std::uint32_t>(std::time(nullptr))) &&
              custommp4_set_video(w, static_cast<std::uint16_t>(format.width), static_cast<std::uint16_t>(format.height),
                                  static_cast<float>(format.fps));
    // KvPlay plays the devices' G.726 voice frames as they come, header and all.
    voiceBytes_ = format.audioCodec == media::kG726_32
                      ? static_cast<std::uint32_t>(media::VoiceFrameBytes(format.audioCodec, kVoiceSamples))
                      : 0;
    if (ok && voiceBytes_)
        ok = custommp4_set_audio(w, custommp4_fourcc("G726"), 16, 8000, voiceBytes_, kVoiceMs);
    if (!ok) {
        custommp4_close(w);
        return false;
    }
    file_ = w;
    started_ = false;
    return true;
}

bool PaneRecorder::Write(const MediaFrame& f) {
    if (!file_ || !f.bytes) return false;
    const bool video = f.kind == proto::kMediaVideo;
    const bool key = video && (f.extra & proto::kMediaKeyFrame);
    if (!started_) {
        if (!key) return true;
        started_ = true;
        origin_ = f.stamp;
    }
    const std::uint32_t stamp = f.stamp - origin_;
    const auto size = static_cast<std::uint32_t>(f.bytes->size());
    if (video) return custommp4_write_video_frame(file_, f.bytes->data(), size, stamp, key ? kKeyType : kOtherType) != 0;
    // Voice frames of another length than the stream's do not fit its index: passed over.
    if (f.kind != proto::kMediaAudio || !voiceBytes_ || size != voiceBytes_ || f.stamp < origin_) return true;
    return custommp4_write_audio_frame(file_, f.bytes->data(), size, stamp) != 0;
}

void PaneRecorder::Close() {
    if (!file_) return;
    custommp4_close(file_);
    file_ = nullptr;
}

}  // namespace dravlink
