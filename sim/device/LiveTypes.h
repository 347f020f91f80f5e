// What the simulator's live media offer to its users and tests: the shape of
// a device channel's stream, the source that makes its pictures (replaceable,
// so that benchmarks send a ready-made clip), and the counts tests read.
// Thread-safety: plain data and interfaces.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "media/H264Encoder.h"

namespace sim::device {

struct LiveSpec {
    std::string deviceId;
    std::string name;
    int channel = 0;
    int width = 352;
    int height = 288;
    int fps = 10;
    bool audio = true;  // the camera's sound comes with the pictures
};

// What a stream sends; the default draws LivePicture and encodes it with
// libx264. Made and used on the stream's worker.
class LiveSource {
public:
    virtual ~LiveSource() = default;
    // The access unit at `elapsedMs` into the stream; `key` asks for a key
    // frame. False ends the stream.
    virtual bool Next(std::uint64_t elapsedMs, std::uint32_t utc, bool key, media::EncodedUnit& out) = 0;
};
using LiveSourceFactory = std::function<std::unique_ptr<LiveSource>(const LiveSpec&)>;

struct LiveStreamStats {
    bool running = false;
    int watchers = 0;
    std::uint64_t encoded = 0;  // video frames made for the stream so far, over all its runs
};

struct TalkStats {
    bool active = false;
    std::uint64_t startRequests = 0;   // talk requests the device received, answered or not
    std::uint64_t downlinkFrames = 0;  // voice frames the device sent, over all its talks
    std::uint64_t uplinkFrames = 0;    // frames it took and decoded
    std::uint64_t uplinkBad = 0;       // frames it could not decode
    double uplinkRms = 0;              // loudness of what it decoded
};

}  // namespace sim::device
