// Writes AVI files with one video stream and optional audio chunks in each of
// the index layouts a reader meets: idx1 with offsets from the file start or
// from the movi list, no index at all (scan), an OpenDML extended header
// without a usable idx1 (reconstruction) and OpenDML super/standard indexes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvtest {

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
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace kvtest
