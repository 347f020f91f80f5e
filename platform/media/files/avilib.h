// avilib: reader of RIFF AVI files with one H.264 video stream and up to eight
// audio tracks, indexed by "idx1", by OpenDML super and standard indexes, by a
// scan of the movi data or, for a file cut short, by reconstruction.
//
// Every size, count and position taken from the file is checked against the
// file and the buffers before use; a damaged index chunk fails the open, a
// damaged or missing "idx1" leads to the scan or the reconstruction.
//
// Threads: a reader belongs to one caller at a time and has no lock. The
// module error is kept per thread (avi_last_error). Progress and problem
// messages go to standard error.
#pragma once

#include <cstdint>

// A RIFF chunk\'s size with its pad byte.
inline std::int64_t AviPadded(std::uint32_t size) { return std::int64_t{size} + (size & 1u); }

#include <cstdint>
#include <cstdio>
#include <vector>

enum avi_error : int {
    AVI_ERR_NONE = 0,
    AVI_ERR_SIZELIM = 1,
    AVI_ERR_OPEN = 2,
    AVI_ERR_READ = 3,
    AVI_ERR_WRITE = 4,
    AVI_ERR_WRITE_INDEX = 5,
    AVI_ERR_CLOSE = 6,
    AVI_ERR_NOT_PERM = 7,
    AVI_ERR_NO_MEM = 8,
    AVI_ERR_NO_AVI = 9,
    AVI_ERR_NO_HDRL = 10,
    AVI_ERR_NO_MOVI = 11,
    AVI_ERR_NO_VIDS = 12,
    AVI_ERR_NO_IDX = 13,
};

constexpr int kAviMaxAudioTracks = 8;
constexpr std::uint32_t kAviKeyFrame = 0x10;

struct avi_idx1_entry {
    char id[4];
    std::uint32_t flags;
    std::uint32_t offset;
    std::uint32_t size;
};

struct avi_video_index_entry {
    std::uint32_t key = 0;       // kAviKeyFrame or 0
    std::int64_t position = 0;   // of the chunk data
    std::uint32_t size = 0;
};

struct avi_audio_index_entry {
    std::int64_t position = 0;
    std::uint32_t size = 0;
    std::uint64_t bytes_before = 0;  // audio bytes of all earlier chunks of the track
};

struct avi_super_index_entry {
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
    std::uint32_t duration = 0;
};

struct avi_super_index {
    std::uint16_t longs_per_entry = 0;
    std::uint8_t sub_type = 0;
    std::uint8_t type = 0;
    std::uint32_t entries_in_use = 0;
    char chunk_id[4] = {};
    std::vector<avi_super_index_entry> entries;
};

struct avi_audio_track {
    int channels = 0;
    int bits = 0;
    char tag[5] = {};
    std::uint32_t chunks = 0;
    std::uint64_t total_bytes = 0;
    std::vector<avi_audio_index_entry> index;
    bool has_super = false;
    avi_super_index super;
};

struct AviReader {
    std::FILE* file = nullptr;
    int mode = 0;                    // 0 read
    std::int64_t file_size = 0;

    int width = 0;
    int height = 0;
    double fps = 0;
    int video_stream = -1;
    std::uint32_t video_frames = 0;
    char video_tag[5] = {};
    long next_frame = 0;
    bool video_header_seen = false;
    bool video_format_seen = false;

    std::vector<avi_audio_track> tracks;
    int current_track = 0;

    std::int64_t hdrl_position = 0;
    std::int64_t movi_start = -1;    // just after the "movi" list type
    std::vector<avi_idx1_entry> idx1;
    bool is_opendml = false;
    avi_super_index video_super;
    bool has_dmlh = false;
    std::uint32_t dmlh_total = 0;

    bool has_index = false;
    std::vector<avi_video_index_entry> video_index;
};

// `buildIndex` 0 leaves a reader whose reads fail with AVI_ERR_NO_IDX.
AviReader* avi_open_for_reading(const char* path, int buildIndex);
void avi_release(AviReader* r);

int avi_get_frame_count(AviReader* r);
int avi_get_width(AviReader* r);
int avi_get_height(AviReader* r);
double avi_get_fps(AviReader* r);
// Bits per sample of the current audio track; 0 when the file has no audio.
int avi_get_audio_bits(AviReader* r);

// 0, or -1 with AVI_ERR_NO_IDX / AVI_ERR_NOT_PERM.
int avi_seek_frame(AviReader* r, long frame);
// The frame's size, or -1. A frame larger than `capacity` is passed over
// (AVI_ERR_READ). `key` gets 3 when the frame leads with a parameter set.
long avi_read_next_frame(AviReader* r, char* buffer, long capacity, int* key);

// The calling thread's module error and its text.
int avi_last_error();
const char* avi_strerror(int code);

namespace avilib_detail {
void SetError(int code);
bool ReadAt(AviReader* r, std::int64_t position, void* buffer, std::size_t length);
bool TagIs(const char* a, const char* b, int n);  // first n letters, case ignored
// Builds the video and audio indexes; false with the module error set.
bool BuildIndex(AviReader* r);
}  // namespace avilib_detail
