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
    std::vector<std::vector<std::uint8_t>> audio;  // 01wb chunks
    // The video frame each audio chunk goes before (frames.size(): after the
    // last one); empty: one chunk after each frame while they last.
    std::vector<std::size_t> audioBefore;
    // The audio stream's wave format: tag (7 mu-law, 6 A-law, 0x64 G.726),
    // bits per sample, samples and bytes a second, bytes per block.
    std::uint16_t audioFormat = 7;
    int audioBits = 8;
    std::uint32_t audioSampleRate = 8000;
    std::uint32_t audioBytesPerSecond = 8000;
    std::uint16_t audioBlockAlign = 1;
    bool junkAfterFrame0 = false;  // 12 stray bytes in the movi data behind the first frame
};

std::vector<std::uint8_t> BuildAvi(const AviSpec& spec);
// Writes the bytes to `path` (file-system path), replacing an old file; false
// when the file cannot be written whole.
bool WriteAviFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
// Rewrites the .ifv record stream at `ifvPath` as an AVI file at `aviPath`:
// its video frames at the stream's frame rate and its sound frames as they
// are (G.726, mu-law or A-law) placed by their time stamps; sound of another
// codec is left out. False when the stream cannot be read or holds no frame,
// or the file cannot be written.
bool ConvertIfvToAvi(const std::string& ifvPath, const std::string& aviPath);

}  // namespace media
