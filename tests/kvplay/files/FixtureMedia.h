// Media for record file fixtures: H.264 access units from libx264 through
// libavcodec (media::H264Encoder), and G.711 voice frames from spandsp.
#pragma once

#include <cstdint>
#include <vector>

namespace kvtest {

struct EncodedFrame {
    std::vector<std::uint8_t> data;  // Annex B, parameter sets before key frames
    bool key = false;
};

// `count` frames of a moving pattern, a key frame every `gop` frames.
std::vector<EncodedFrame> EncodeH264(int width, int height, int count, int gop);

// One 30 ms G.711 mu-law frame (240 bytes) of a tone, frame `index` of a sequence.
std::vector<std::uint8_t> G711Frame(int index);

// One 40 ms G.726-32 frame (320 samples) of a tone behind the 4-byte voice
// header, as recorders send it in packet dumps.
std::vector<std::uint8_t> G726VoiceFrame(int index);

// Bytes that look like nothing in particular, for frames whose content does not matter.
std::vector<std::uint8_t> NoiseBytes(std::size_t size, std::uint32_t seed);

}  // namespace kvtest
