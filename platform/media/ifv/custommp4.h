// custommp4: reader and writer of .ifv record streams (KvPlay plays them, the
// device control records live video into them).
//
// A record stream is a 200-byte header (file, video, audio and segment-count
// objects) followed by segments; each segment holds a 48-byte segment object,
// its video and audio index tables and the frame data. All positions stored in
// the stream are relative to the stream start B, which lies at a byte offset
// inside a larger file or at 0.
//
// Only the segment table stays in memory; the frame index is loaded one
// segment at a time. Every count, size and position taken from the file is
// checked against the file and the caller's buffer before it is used.
//
// Threads: one reader per caller. Frame reads and seeks take the reader's
// mutex; the header values and counts are fixed after opening and read freely.
// Diagnostics go to standard output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

enum custommp4_mode : int {
    CUSTOMMP4_READ = 0,          // "rb"
    CUSTOMMP4_CREATE = 1,        // "wb", stream start 0
    CUSTOMMP4_UPDATE = 2,        // "rb+" at the given stream start
    CUSTOMMP4_UPDATE_OR_CREATE = 3,
};

struct custommp4_video_properties {
    std::uint32_t time_scale = 1000;
    std::uint16_t width = 352;
    std::uint16_t height = 288;
    float frame_rate = 25.0f;
    std::uint32_t codec = 0;     // four-character code
};

struct custommp4_audio_properties {
    std::uint32_t time_scale = 1000;
    std::uint16_t channels = 1;
    std::uint16_t bits = 8;
    std::uint32_t sample_rate = 8000;
    std::uint32_t codec = 0;     // four-character code
    std::uint32_t frame_size = 240;
    std::uint32_t frame_ms = 30;
};

struct custommp4_segment {
    std::int64_t position = 0;   // absolute position of the segment object
    std::uint32_t size = 0;
    std::uint32_t first_stamp = 0;
    std::uint32_t last_stamp = 0;
    std::uint32_t video_count = 0;
    std::uint32_t audio_count = 0;
    std::uint32_t video_slots = 0;  // V
    std::uint32_t audio_slots = 0;  // A
};

struct custommp4_video_entry {
    std::int64_t position = 0;   // absolute
    std::uint32_t size = 0;
    std::uint32_t stamp = 0;
    std::uint8_t type = 0;       // 3 and 5: key frame
};

struct custommp4_audio_entry {
    std::int64_t position = 0;   // absolute
    std::uint32_t stamp = 0;
};

// One kind of frame (video or audio): the loaded index table of one segment
// and the read position counted over the whole stream.
template <class Entry>
struct custommp4_track {
    std::vector<Entry> table;          // entries of the loaded segment
    int table_segment = -1;            // segment whose table is loaded, -1 none
    std::vector<std::uint32_t> upto;   // frames of segments 0..s, per segment s
    std::uint32_t total = 0;
    std::uint32_t next = 0;            // next frame to read, over the whole stream
    std::uint32_t in_segment = 0;      // its place in the current segment's table
};

struct custommp4_t {
    std::FILE* file = nullptr;
    int mode = CUSTOMMP4_READ;
    std::int64_t stream_start = 0;   // B
    std::int64_t file_pos = 0;       // tracked position, absolute
    std::int64_t file_size = 0;      // at opening, for bounds checks
    int last_op = 0;                 // 1 read, 2 write: a switch needs a seek

    // Header values.
    std::uint32_t start_time = 0;    // seconds since 1970
    std::uint32_t end_time = 0;
    std::uint32_t stream_size = 0;
    std::uint8_t has_video_flag = 0;
    std::uint8_t has_audio_flag = 0;
    custommp4_video_properties video;
    custommp4_audio_properties audio;
    std::uint32_t segment_count = 0;

    std::vector<custommp4_segment> segments;
    custommp4_track<custommp4_video_entry> vtrack;
    custommp4_track<custommp4_audio_entry> atrack;
    int current_segment = 0;

    // Writing: the segment being filled, its index entries (positions relative
    // to the stream start) and where its frame data ends.
    bool writing = false;
    custommp4_segment open_segment;
    std::vector<custommp4_video_entry> pending_video;
    std::vector<custommp4_audio_entry> pending_audio;
    std::int64_t data_end = 0;
    bool stream_has_frames = false;
    std::uint32_t stream_first_stamp = 0;
    std::uint32_t stream_last_stamp = 0;

    std::mutex mutex;
};

// Slots a writer reserves in every segment of a stream with video and audio.
constexpr std::uint32_t kCustommp4VideoSlots = 3000;
constexpr std::uint32_t kCustommp4AudioSlots = 4000;

custommp4_t* custommp4_open(const char* path, int mode, std::uint32_t byteOffset);
// Completes a stream opened for writing, then destroys the reader. Returns 1.
int custommp4_close(custommp4_t* r);
void custommp4_destroy(custommp4_t* r);

std::uint32_t custommp4_get_duration(custommp4_t* r);
std::uint32_t custommp4_video_frame_count(custommp4_t* r);
std::uint32_t custommp4_audio_frame_count(custommp4_t* r);
int custommp4_has_audio(custommp4_t* r);
std::uint16_t custommp4_video_width(custommp4_t* r);
std::uint16_t custommp4_video_height(custommp4_t* r);
float custommp4_video_frame_rate(custommp4_t* r);
std::uint32_t custommp4_audio_codec(custommp4_t* r);
std::uint16_t custommp4_audio_bits(custommp4_t* r);
std::uint32_t custommp4_audio_sample_rate(custommp4_t* r);
std::uint16_t custommp4_audio_frame_ms(custommp4_t* r);
std::uint32_t custommp4_audio_frame_size(custommp4_t* r);
std::uint32_t custommp4_video_position(custommp4_t* r);

// Bytes read, 0 at the end, on a failed read or for a frame that does not fit
// in `capacity` (that frame is passed over).
int custommp4_read_video_frame(custommp4_t* r, void* buffer, std::uint32_t capacity,
                               std::uint32_t* stamp, std::uint32_t* interval,
                               std::uint8_t* frameType);
int custommp4_read_audio_frame(custommp4_t* r, void* buffer, std::uint32_t capacity,
                               std::uint32_t* stamp, std::uint32_t* interval);

// 1 found, 0 no such place, -1 index unreadable.
int custommp4_seek_to_time_stamp(custommp4_t* r, std::uint32_t ms);
int custommp4_seek_to_time(custommp4_t* r, std::uint32_t seconds);

int custommp4_read_data(custommp4_t* r, void* buffer, std::uint32_t length);
int custommp4_write_data(custommp4_t* r, const void* data, std::uint32_t length);

std::uint32_t custommp4_fourcc(const char* text);

// Writing (custommp4_write.cpp). Stream properties are set before the first
// frame; they decide the index slots of the segments.
int custommp4_set_start_time(custommp4_t* w, std::uint32_t seconds);
int custommp4_set_video(custommp4_t* w, std::uint16_t width, std::uint16_t height, float fps);
int custommp4_set_audio(custommp4_t* w, std::uint32_t codec, std::uint16_t bits,
                        std::uint32_t sampleRate, std::uint32_t frameSize, std::uint32_t frameMs);
// Appends a frame; a full segment is completed and a new one begun. 1 or 0.
int custommp4_write_video_frame(custommp4_t* w, const void* data, std::uint32_t size,
                                std::uint32_t stamp, std::uint8_t frameType);
// `size` must be the stream's audio frame size.
int custommp4_write_audio_frame(custommp4_t* w, const void* data, std::uint32_t size,
                                std::uint32_t stamp);
// Completes the current segment and begins the next one. 1 or 0.
int custommp4_new_segment(custommp4_t* w);

// Internal to the module: shared by the reading and writing halves.
namespace custommp4_detail {
constexpr std::uint32_t kHeaderSize = 200;
constexpr std::uint32_t kSegmentObjectSize = 48;
constexpr std::uint32_t kVideoEntrySize = 28;
constexpr std::uint32_t kAudioEntrySize = 24;
constexpr std::int64_t kCountObjectOffset = 172;
void EncodeHeader(const custommp4_t* r, std::uint8_t out[kHeaderSize]);
void EncodeSegment(const custommp4_segment& s, std::uint8_t out[kSegmentObjectSize]);
bool OpenForWriting(custommp4_t* r);
void CompleteWriting(custommp4_t* r);
}  // namespace custommp4_detail
