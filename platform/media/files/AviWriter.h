// AVI files with one H.264 video stream and optional audio chunks, in each of
// the index layouts a reader meets: idx1 with offsets from the file start or
// from the movi list (what downloads are saved as), no index at all (scan),
// an OpenDML extended header without a usable idx1 (reconstruction) and
// OpenDML super/standard indexes (the readers' tests use every layout).
//
// Threads: pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace media {

enum class AviLayout { Idx1FromFile, Idx1FromMovi, Scan, Reconstruct, OpenDml };

struct AviVideoFrame {
    std::vector<std::uint8_t> data;
    bool key = false;
};

struct AviSpec {
    AviLayout layout = AviLayout::Idx1FromMovi;
    int width = 176;
    int height = 144;
    std::uint32_t rate = 25;      // frames per second = rate / scale
    std::uint32_t scale = 1;
    const char* videoTag = "00dc";
    std::vector<AviVideoFrame> frames;
    std::vector<std::vector<std::uint8_t>> audio;  // 01wb chunks, one after each frame while they last
    int audioBits = 8;
    bool junkAfterFrame0 = false;  // 12 stray bytes in the movi data behind the first frame
};

std::vector<std::uint8_t> BuildAvi(const AviSpec& spec);
// Writes the bytes to `path` (file-system path), replacing an old file; false
// when the file cannot be written whole.
bool WriteAviFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
// Rewrites the .ifv record stream at `ifvPath` as an AVI file at `aviPath`
// (video frames only, at the stream's frame rate); false when the stream
// cannot be read or holds no frame, or the file cannot be written.
bool ConvertIfvToAvi(const std::string& ifvPath, const std::string& aviPath);

}  // namespace media
