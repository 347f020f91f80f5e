// Media of the platform as the login hands it on: live video and sound of a
// device channel, and the device's voice in a talk. Internal to the control.
//
// Threads: a sink is fed on the login's reader thread; its calls must not
// block (they queue for a worker of the sink's own).
#pragma once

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

class MediaSink {
public:
    virtual ~MediaSink() = default;
    virtual void OnMedia(const MediaFrame& frame) = 0;
    // The platform ended the stream or talk (`reason` as its event says).
    virtual void OnEnded(int reason) = 0;
};

}  // namespace dravlink
