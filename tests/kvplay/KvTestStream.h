// Frames for the player's tests: H.264 access units from libx264 behind the
// 40-byte frame header, and voice frames.
#pragma once

#include <cstring>
#include <vector>

#include "kvplay/KvPlay.h"
#include "media/H264Encoder.h"

namespace kvtest {

inline std::vector<std::uint8_t> Frame(std::uint8_t type, const std::vector<std::uint8_t>& payload,
                                       std::uint32_t sequence, std::uint32_t stamp,
                                       std::uint32_t key = 0, std::uint16_t audioKind = 0) {
    KvStreamFrameHeader h{};
    h.payloadType = type;
    h.payloadLength = static_cast<std::uint32_t>(payload.size());
    h.frameRate = 25;
    h.sequence = sequence;
    h.timeStamp = stamp;
    h.keyFrame = key;
    h.audioKind = audioKind;
    std::vector<std::uint8_t> out(sizeof h + payload.size());
    std::memcpy(out.data(), &h, sizeof h);
    if (!payload.empty()) std::memcpy(out.data() + sizeof h, payload.data(), payload.size());
    return out;
}

// A stream of `count` video frames: key frames every `gop`, marked 3 (they
// start with their SPS), stamps 40 ms apart from `firstStamp`.
struct VideoStream {
    std::vector<std::vector<std::uint8_t>> frames;
    std::vector<bool> key;
};

inline VideoStream MakeVideo(int width, int height, int count, int gop = 25,
                             std::uint32_t firstSequence = 1, std::uint32_t firstStamp = 1000) {
    VideoStream s;
    media::H264Encoder enc(width, height, 25, gop);
    for (int i = 0; i < count; ++i) {
        media::EncodedUnit unit;
        if (!enc.EncodePattern(i, unit)) break;
        s.frames.push_back(Frame(98, unit.data, firstSequence + i, firstStamp + 40 * i, unit.key ? 3 : 0));
        s.key.push_back(unit.key);
    }
    return s;
}

}  // namespace kvtest
