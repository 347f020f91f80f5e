// Media of the platform as the login hands it on: live video and sound of a
// device channel, and the device's voice in a talk. Internal to the control.
//
// Threads: a sink is fed on the login's reader thread; its calls must not
// block (they queue for a worker of the sink's own).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace dravlink {

struct MediaFrame {
    std::uint32_t kind = 0;  // proto::MediaKind
    int channel = 0;
    std::uint32_t stamp = 0;  // ms into the stream
    std::int32_t extra = 0;   // video: flags; voice: its codec
    std::shared_ptr<const std::string> bytes;
};

// What a live stream's open answered.
struct LiveFormat {
    int width = 0;
    int height = 0;
    int fps = 0;
    int audioCodec = 0;  // 0: the stream has no sound
};

// The largest video access unit a stream of `format` can need: its picture
// uncompressed (4:2:0) and a little more, 1920 x 1080 for a stream that
// named no usable size. A larger one is damaged (or hostile) and dropped
// before it is queued.
inline std::size_t MaxVideoFrameBytes(const LiveFormat& format) {
    constexpr int kMaxSide = 8192;
    constexpr std::size_t kSlack = 64u << 10;
    const bool named = format.width > 0 && format.height > 0 && format.width <= kMaxSide && format.height <= kMaxSide;
    const std::size_t width = named ? static_cast<std::size_t>(format.width) : 1920;
    const std::size_t height = named ? static_cast<std::size_t>(format.height) : 1080;
    return width * height * 3 / 2 + kSlack;
}

class MediaSink {
public:
    virtual ~MediaSink() = default;
    virtual void OnMedia(const MediaFrame& frame) = 0;
    // The platform ended the stream or talk (`reason` as its event says).
    virtual void OnEnded(int reason) = 0;
};

}  // namespace dravlink
