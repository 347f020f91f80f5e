// Description of a record file without a play port: picture size, start time,
// length, frame count, frame rate and sound. The reader is chosen by the
// extension (".ifv", ".avi", ".264"/".rtp", letters in any case).
#pragma once

#include <cstdint>

#pragma pack(push, 4)
struct MediaInfo {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t start_time;   // seconds since 1970; 0 for AVI files
    std::uint32_t length_ms;
    std::uint32_t video_frames;
    double fps;
    std::uint8_t has_sound;
    std::uint8_t reserved[3];
};
#pragma pack(pop)
static_assert(sizeof(MediaInfo) == 32, "MediaInfo is a 32-byte record");

// 1 when described, 0 otherwise. `byteOffset` is the stream start of an .ifv
// record and is not used for the other kinds.
int GetFileMediaInfo(const char* path, int byteOffset, MediaInfo* info);

// The host's form: copies the first 29 bytes of the description into `out`
// (its last three bytes stay as they were). 1 or 0.
int FillMediaInfo(const char* path, int byteOffset, MediaInfo* out);
