// custommp4: opening, index loading, frame reads and seeks of .ifv streams.
#include "media/ifv/custommp4.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "media/ByteOrder.h"
#include "win/FreshFile.h"

using namespace custommp4_detail;
using media::Le16;
using media::Le32;
using media::PutLe16;
using media::PutLe32;

namespace {

// Object identifiers in their stored (little-endian GUID) byte order.
constexpr std::uint8_t kFileGuid[16] = {0x11, 0xD2, 0xD3, 0xAB, 0xBA, 0xA9, 0xCF, 0x11,
                                        0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr std::uint8_t kVideoGuid[16] = {0x41, 0x52, 0xD1, 0x86, 0x1D, 0x31, 0xD0, 0x11,
                                         0xA3, 0xA4, 0x00, 0xA0, 0xC9, 0x03, 0x48, 0xF6};
constexpr std::uint8_t kAudioGuid[16] = {0xE3, 0xCB, 0x1A, 0x4B, 0x0B, 0x10, 0xD0, 0x11,
                                         0xA3, 0x9B, 0x00, 0xA0, 0xC9, 0x03, 0x48, 0xF6};
constexpr std::uint8_t kCountGuid[16] = {0x20, 0xDB, 0xFE, 0x4C, 0xF6, 0x75, 0xCF, 0x11,
                                         0x9C, 0x0F, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xCB};
constexpr std::uint8_t kSegmentGuid[16] = {0x74, 0xD4, 0x06, 0x18, 0xDF, 0xCA, 0x09, 0x45,
                                           0xA4, 0xBA, 0x9A, 0xAB, 0xCB, 0x96, 0xAA, 0xE8};

// The header objects lie back to back, 68 + 56 + 48 + 28 = 200 bytes, so the first segment starts
// 200 bytes after the start of the stream. The readers and EncodeHeader share these sizes and must
// change together.
constexpr std::uint32_t kFileObjectSize = 68;
constexpr std::uint32_t kVideoObjectSize = 56;
constexpr std::uint32_t kAudioObjectSize = 48;
constexpr std::uint32_t kCountObjectSize = 28;
// Reads that start at or beyond this position (268,435,456) are refused, while writes there are
// only reported. The test is on the start, so a read may begin below the limit and end above it.
constexpr std::int64_t kReadLimit = 0x10000000;
// The interval given for the last frame of a track, which has no following stamp to measure
// against.
constexpr std::uint32_t kLastVideoInterval = 40;
constexpr std::uint32_t kLastAudioInterval = 30;

// Copying the bytes reinterprets the stored bits without breaking the aliasing rules, as a pointer
// cast would. 0x41C80000 becomes 25.0.
float FloatFromBits(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
std::uint32_t BitsFromFloat(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Reads at the tracked position, which custommp4_open has set to the start of the stream. The
// three failure numbers tell a short read, a wrong identifier and a wrong size apart.
bool ReadFilePropertiesObject(custommp4_t* r) {
    std::uint8_t b[kFileObjectSize];
    if (!custommp4_read_data(r, b, sizeof b)) {
        std::printf("ReadFilePropertiesObject failed 1\n");
        return false;
    }
    if (std::memcmp(b, kFileGuid, 16) != 0) {
        std::printf("ReadFilePropertiesObject failed 2\n");
        return false;
    }
    if (Le32(b + 16) != kFileObjectSize) {
        std::printf("ReadFilePropertiesObject failed 3\n");
        return false;
    }
    r->start_time = Le32(b + 52);
    r->end_time = Le32(b + 56);
    r->stream_size = Le32(b + 60);
    r->has_video_flag = b[64];
    r->has_audio_flag = b[65];
    return true;
}

bool ReadVideoStreamPropertiesObject(custommp4_t* r) {
    std::uint8_t b[kVideoObjectSize];
    // The order of the tests matters: the buffer is not initialised, so it may be examined only
    // after a full read.
    if (!custommp4_read_data(r, b, sizeof b) || std::memcmp(b, kVideoGuid, 16) != 0 ||
        Le32(b + 16) != kVideoObjectSize) {
        std::printf("ReadVideoStreamPropertiesObject failed\n");
        return false;
    }
    r->video.time_scale = Le32(b + 20);
    r->video.width = Le16(b + 24);
    r->video.height = Le16(b + 26);
    r->video.frame_rate = FloatFromBits(Le32(b + 28));
    r->video.codec = Le32(b + 36);
    return true;
}

// Reads the audio object and the count object that follows it. The segment count taken here is
// only a claim, which ReadSegmentTable lowers to the number of segments it could really read.
bool ReadAudioAndCountObjects(custommp4_t* r) {
    std::uint8_t a[kAudioObjectSize];
    std::uint8_t c[kCountObjectSize];
    if (!custommp4_read_data(r, a, sizeof a) || std::memcmp(a, kAudioGuid, 16) != 0 ||
        Le32(a + 16) != kAudioObjectSize || !custommp4_read_data(r, c, sizeof c) ||
        std::memcmp(c, kCountGuid, 16) != 0) {
        std::printf("ReadAudioStreamPropertiesObject failed\n");
        return false;
    }
    r->audio.time_scale = Le32(a + 20);
    r->audio.channels = Le16(a + 24);
    r->audio.bits = Le16(a + 26);
    r->audio.sample_rate = Le32(a + 28);
    r->audio.codec = Le32(a + 32);
    r->audio.frame_size = Le32(a + 36);
    r->audio.frame_ms = Le32(a + 40);
    r->segment_count = Le32(c + 20);
    return true;
}

// A segment whose index tables would reach past the end of the file, or whose
// valid entries exceed its slots, is as damaged as one with a short size.
bool SegmentFitsFile(const custommp4_t* r, const custommp4_segment& s) {
    // A size of at least the segment header also guarantees that the walk from segment to segment
    // moves forward.
    if (s.size < kSegmentObjectSize) return false;
    // The audio table starts after all video slots, so more video entries than slots would run
    // into it.
    if (s.video_count > s.video_slots || s.audio_count > s.audio_slots) return false;
    const std::int64_t tables = s.position + kSegmentObjectSize;
    const std::int64_t videoEnd = tables + std::int64_t{kVideoEntrySize} * s.video_count;
    // The audio table's place depends on the video slots, used or not, but its end on the audio
    // entries in use. With 100 video slots and 60 video entries, 40 unused slots lie between the
    // two tables.
    const std::int64_t audioEnd = tables + std::int64_t{kVideoEntrySize} * s.video_slots +
                                  std::int64_t{kAudioEntrySize} * s.audio_count;
    return videoEnd <= r->file_size && audioEnd <= r->file_size;
}

// 0 done, 1 short read, 2 wrong identifier, 3 bad size or counts.
int ReadmdatSegmentObject(custommp4_t* r, custommp4_segment& s) {
    // Stored before the read because the caller prints the position even when the segment turns
    // out to be unreadable.
    s.position = r->file_pos;
    std::uint8_t b[kSegmentObjectSize];
    if (!custommp4_read_data(r, b, sizeof b)) return 1;
    if (std::memcmp(b, kSegmentGuid, 16) != 0) return 2;
    s.size = Le32(b + 16);
    s.first_stamp = Le32(b + 20);
    s.last_stamp = Le32(b + 24);
    s.video_count = Le32(b + 28);
    s.audio_count = Le32(b + 32);
    s.video_slots = Le32(b + 36);
    s.audio_slots = Le32(b + 40);
    if (!SegmentFitsFile(r, s)) return 3;
    // Jumps over the index tables and frame data straight to the next segment header. This happens
    // only after the checks; after a failure the position is left behind the header, and the
    // caller stops walking.
    r->file_pos = s.position + s.size;
    return 0;
}

// Walks the segment headers and builds, for each track, the running frame totals that Locate
// searches. Video counts of 50, 30 and 40 give `upto` values of 50, 80 and 120. `segments` and
// both `upto` lists must stay equally long, since one segment number indexes all three.
bool ReadSegmentTable(custommp4_t* r) {
    try {
        // The count comes from the file: reserve no more than the file can hold.
        const std::int64_t room = std::max<std::int64_t>(0, r->file_size - r->file_pos);
        r->segments.reserve(static_cast<std::size_t>(
            std::min<std::int64_t>(r->segment_count, room / kSegmentObjectSize + 1)));
    } catch (const std::bad_alloc&) {
        std::printf("alloc memory for sect table failed\n");
        return false;
    }
    std::uint64_t video = 0;
    std::uint64_t audio = 0;
    for (std::uint32_t i = 0; i < r->segment_count; ++i) {
        custommp4_segment s;
        int failure = ReadmdatSegmentObject(r, s);
        // Frame numbers are 32 bits wide. The sums are kept in 64 bits so that a total beyond that
        // range is noticed, and the segment that would cause it is treated as damaged.
        if (failure == 0 && (video + s.video_count > UINT32_MAX || audio + s.audio_count > UINT32_MAX))
            failure = 3;
        if (failure != 0) {
            std::printf("ReadmdatSegmentObject%u (offset:%d) failed %d\n", i + 1,
                        static_cast<int>(s.position), failure);
            // Damage in the first segment fails the open. Later damage just ends the list, so a
            // recording cut short still plays up to that point.
            if (i == 0) return false;
            break;
        }
        video += s.video_count;
        audio += s.audio_count;
        try {
            r->segments.push_back(s);
            r->vtrack.upto.push_back(static_cast<std::uint32_t>(video));
            r->atrack.upto.push_back(static_cast<std::uint32_t>(audio));
        } catch (const std::bad_alloc&) {
            std::printf("alloc memory for sect table failed\n");
            return false;
        }
    }
    // From here on the count matches the list, whatever the header said.
    r->segment_count = static_cast<std::uint32_t>(r->segments.size());
    r->vtrack.total = static_cast<std::uint32_t>(video);
    r->atrack.total = static_cast<std::uint32_t>(audio);
    return true;
}

// The two kinds of index entry: where their table lies in a segment and how an
// entry is decoded.
struct VideoKind {
    using Entry = custommp4_video_entry;
    static constexpr std::uint32_t kEntrySize = kVideoEntrySize;
    static custommp4_track<Entry>& Track(custommp4_t* r) { return r->vtrack; }
    static std::uint32_t Count(const custommp4_segment& s) { return s.video_count; }
    static std::int64_t TableAt(const custommp4_segment& s) { return s.position + kSegmentObjectSize; }
    static Entry Decode(const std::uint8_t* p, std::int64_t base) {
        Entry e;
        // Stored positions count from the start of the stream, so adding the base gives a place in
        // the file even when the stream begins at an offset inside it.
        e.position = Le32(p) + base;
        e.size = Le32(p + 4);
        e.stamp = Le32(p + 16);
        e.type = p[20];
        return e;
    }
    static std::uint32_t FrameSize(const custommp4_t*, const Entry& e) { return e.size; }
};

struct AudioKind {
    using Entry = custommp4_audio_entry;
    static constexpr std::uint32_t kEntrySize = kAudioEntrySize;
    static custommp4_track<Entry>& Track(custommp4_t* r) { return r->atrack; }
    static std::uint32_t Count(const custommp4_segment& s) { return s.audio_count; }
    static std::int64_t TableAt(const custommp4_segment& s) {
        // Skips the full set of video slots, not just the entries in use.
        return s.position + kSegmentObjectSize + std::int64_t{kVideoEntrySize} * s.video_slots;
    }
    static Entry Decode(const std::uint8_t* p, std::int64_t base) {
        Entry e;
        e.position = Le32(p) + base;
        e.stamp = Le32(p + 16);
        return e;
    }
    // Audio entries are decoded without a size of their own: each audio frame has the fixed size
    // from the audio object.
    static std::uint32_t FrameSize(const custommp4_t* r, const Entry&) { return r->audio.frame_size; }
};

// Loads one kind's index table of segment `s`. The segment's counts were
// checked against the file when the segment table was read. Messages: [0] when
// the table cannot grow, [1] on a short read.
template <class Kind>
bool LoadTable(custommp4_t* r, int s, const char* const messages[2]) {
    auto& track = Kind::Track(r);
    const custommp4_segment& seg = r->segments[static_cast<std::size_t>(s)];
    const std::uint32_t count = Kind::Count(seg);
    std::vector<std::uint8_t> raw;
    try {
        // Both allocations come before the old table is cleared, so if memory runs out the loaded
        // table and its segment number still belong together.
        track.table.reserve(count);
        raw.resize(std::size_t{count} * Kind::kEntrySize);
    } catch (const std::bad_alloc&) {
        std::printf("%s", messages[0]);
        return false;
    }
    track.table.clear();
    // A segment without frames of this kind needs no read; its empty table is still recorded as
    // loaded.
    if (count != 0) {
        // Only the tracked position is set here. custommp4_read_data moves the C stream itself
        // when the two differ.
        r->file_pos = Kind::TableAt(seg);
        if (!custommp4_read_data(r, raw.data(), static_cast<std::uint32_t>(raw.size()))) {
            std::printf("%s", messages[1]);
            // The table is already empty at this point, so it must not pass for the segment's
            // table. With -1 the next EnsureLoaded reads it again.
            track.table_segment = -1;
            return false;
        }
        for (std::uint32_t i = 0; i < count; ++i)
            track.table.push_back(Kind::Decode(raw.data() + std::size_t{i} * Kind::kEntrySize,
                                               r->stream_start));
    }
    track.table_segment = s;
    return true;
}

constexpr const char* kVideoSingleMessages[2] = {"read video index table failed 1\n",
                                                 "read video index table failed 2\n"};
constexpr const char* kAudioSingleMessages[2] = {"read audio index table failed 1\n",
                                                 "read audio index table failed 2\n"};

// Loads both tables of a segment and puts both tracks at its beginning. The current segment
// changes only when both loads succeed, and the frame numbers in `next` are left for the caller to
// set.
bool ReadmdatIndexTable(custommp4_t* r, int s) {
    static constexpr const char* kVideo[2] = {"read video index table failed:realloc\n",
                                              "read video index table failed:read\n"};
    static constexpr const char* kAudio[2] = {"read audio index table failed:realloc\n",
                                              "read audio index table failed:read\n"};
    if (!LoadTable<VideoKind>(r, s, kVideo) || !LoadTable<AudioKind>(r, s, kAudio)) return false;
    r->current_segment = s;
    r->vtrack.in_segment = 0;
    r->atrack.in_segment = 0;
    return true;
}

// Reserves room ahead of the first load, capped at the usual slot counts. It is no upper limit:
// LoadTable reserves more when a segment holds more entries.
bool AllocateIndexTables(custommp4_t* r) {
    try {
        r->vtrack.table.reserve(std::min<std::uint32_t>(r->vtrack.total, kCustommp4VideoSlots));
    } catch (const std::bad_alloc&) {
        std::printf("alloc memory for video table failed\n");
        return false;
    }
    try {
        r->atrack.table.reserve(std::min<std::uint32_t>(r->atrack.total, kCustommp4AudioSlots));
    } catch (const std::bad_alloc&) {
        std::printf("alloc memory for audio table failed\n");
        return false;
    }
    return true;
}

bool OpenForReading(custommp4_t* r) {
    // The objects must be read in this order, since each read starts where the previous one left
    // the tracked position.
    if (!ReadFilePropertiesObject(r) || !ReadVideoStreamPropertiesObject(r) ||
        !ReadAudioAndCountObjects(r))
        return false;
    // A stream without segments opens successfully with no frames, and the end time from its
    // header stands.
    if (r->segment_count == 0) return true;
    if (!ReadSegmentTable(r) || !AllocateIndexTables(r) || !ReadmdatIndexTable(r, 0)) return false;
    // Replaces the header's end time with one worked out from the stamps, which are milliseconds
    // while the times are seconds. With start 100 and stamps from 0 to 65,500 the end is 165, the
    // fraction being dropped.
    r->end_time = r->start_time +
                  (r->segments.back().last_stamp - r->segments.front().first_stamp) / 1000u;
    return true;
}

// The segment that holds frame n of a track (n below the total).
int Locate(const std::vector<std::uint32_t>& upto, std::uint32_t n) {
    // Finds the first running total greater than n. With totals 50, 80 and 120, frame 49 is in
    // segment 0 and frame 50 in segment 1. A segment without frames repeats the total before it
    // and is therefore never chosen.
    return static_cast<int>(std::upper_bound(upto.begin(), upto.end(), n) - upto.begin());
}

// The running total of the previous segment is the number of the first frame in segment s. With
// totals 50 and 80, frame 55 is entry 5 of segment 1.
template <class Kind>
std::uint32_t FramesBefore(custommp4_t* r, int s) {
    return s == 0 ? 0 : Kind::Track(r).upto[static_cast<std::size_t>(s - 1)];
}

// Each track remembers its own loaded segment, so the video and audio tables may belong to
// different segments during normal reading.
template <class Kind>
bool EnsureLoaded(custommp4_t* r, int s, const char* const messages[2]) {
    return Kind::Track(r).table_segment == s || LoadTable<Kind>(r, s, messages);
}

// Stamps that run backwards give 0 rather than a huge unsigned difference.
std::uint32_t Interval(std::uint32_t from, std::uint32_t to) {
    return to >= from ? to - from : 0;
}

// The common part of the two frame reads: locates frame n, loads its table,
// reads its bytes when they fit the buffer and the file, and works out the
// interval to the next frame. False when the table could not be loaded.
template <class Kind>
bool ReadFrame(custommp4_t* r, void* buffer, std::uint32_t capacity, const char* const messages[2],
               std::uint32_t lastInterval, typename Kind::Entry& entry, int* result,
               std::uint32_t* interval) {
    auto& track = Kind::Track(r);
    const std::uint32_t n = track.next;
    // The track moves on before anything can fail, so a frame that cannot be read is passed over
    // and the next call does not stick on it.
    track.next = n + 1;
    const int s = Locate(track.upto, n);
    if (!EnsureLoaded<Kind>(r, s, messages)) return false;
    const std::uint32_t k = n - FramesBefore<Kind>(r, s);
    if (k >= track.table.size()) return false;
    // A copy is needed, because working out the interval may load the next segment's table over
    // this one.
    entry = track.table[k];
    const std::uint32_t size = Kind::FrameSize(r, entry);
    *result = 0;
    // A frame that is too large for the buffer or reaches past the file leaves the result at 0,
    // but its stamp and interval are still worked out for the caller.
    if (size <= capacity && buffer != nullptr && entry.position + size <= r->file_size) {
        r->file_pos = entry.position;
        if (custommp4_read_data(r, buffer, size)) *result = static_cast<int>(size);
    }
    r->current_segment = s;
    track.in_segment = k + 1;
    std::uint32_t gap = lastInterval;
    if (k + 1 < track.table.size()) {
        gap = Interval(entry.stamp, track.table[k + 1].stamp);
    } else if (n + 1 < track.total) {
        // The next frame is in a later segment, so that segment's table is loaded now to get its
        // first stamp, and the next call finds it in place. If the load fails the interval is 0
        // and the current frame is still delivered.
        const int next = Locate(track.upto, n + 1);
        gap = EnsureLoaded<Kind>(r, next, messages) && !track.table.empty()
                  ? Interval(entry.stamp, track.table[0].stamp)
                  : 0;
    }
    if (interval != nullptr) *interval = gap;
    return true;
}

bool IsKeyFrame(std::uint8_t type) { return type == 3 || type == 5; }

// Files written are made fresh (never through a link at the name), and an
// existing file is updated only when it is one and no link.
std::FILE* OpenFile(const char* path, const char* fileMode) {
    if (std::strcmp(fileMode, "wb") == 0) return win::CreateFileStream(path);
    if (std::strcmp(fileMode, "rb+") != 0) return std::fopen(path, fileMode);
    // O_NOFOLLOW makes the open fail when the last part of the path is a link. The regular file
    // test then uses the open descriptor, so it applies to the very file that will be updated and
    // not to whatever the name points to later.
    const int fd = ::open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    std::FILE* f = ::fdopen(fd, "rb+");
    // The stream takes over the descriptor only when fdopen succeeds; otherwise it has to be
    // closed here or it would leak.
    if (!f) ::close(fd);
    return f;
}

}  // namespace

// Opens the file, records its size and the start of the stream, and hands over to the reading or
// writing setup. Null is returned for an unknown mode, a file that cannot be opened, lack of
// memory or a failed setup, with nothing left open.
custommp4_t* custommp4_open(const char* path, int mode, std::uint32_t byteOffset) {
    const char* fileMode = nullptr;
    bool create = false;
    struct stat st;
    switch (mode) {
    case CUSTOMMP4_READ: fileMode = "rb"; break;
    case CUSTOMMP4_CREATE: fileMode = "wb"; create = true; break;
    case CUSTOMMP4_UPDATE: fileMode = "rb+"; break;
    case CUSTOMMP4_UPDATE_OR_CREATE:
        // A path that cannot be examined counts as absent, so the file is created; otherwise it is
        // updated in place.
        create = path == nullptr || ::stat(path, &st) != 0;
        fileMode = create ? "wb" : "rb+";
        break;
    default: std::printf("open mode error\n"); return nullptr;
    }
    std::FILE* f = path != nullptr ? OpenFile(path, fileMode) : nullptr;
    if (f == nullptr) {
        std::printf("open file failed\n");
        return nullptr;
    }
    custommp4_t* r = new (std::nothrow) custommp4_t;
    if (r == nullptr) {
        // No reader exists yet to own the file, so it is closed directly. Once r->file is set,
        // custommp4_destroy does this.
        std::fclose(f);
        return nullptr;
    }
    r->file = f;
    r->mode = mode;
    // A new file always starts at 0 whatever offset was passed. An existing one may hold the
    // stream further in, and the positions in its index tables count from there.
    r->stream_start = create ? 0 : byteOffset;
    r->file_pos = r->stream_start;
    // The size is needed before the setup runs, because segment and frame ranges are checked
    // against it. The stream is left at the end of the file, and the first transfer moves it to
    // the tracked position.
    if (fseeko(f, 0, SEEK_END) == 0) r->file_size = ftello(f);
    const bool opened = mode == CUSTOMMP4_READ ? OpenForReading(r) : OpenForWriting(r);
    if (!opened) {
        custommp4_destroy(r);
        return nullptr;
    }
    return r;
}

int custommp4_close(custommp4_t* r) {
    if (r == nullptr) return 0;
    // Completion has to come before the destroy, which closes the file. Returns 1 for any reader
    // and 0 for null.
    if (r->writing) CompleteWriting(r);
    custommp4_destroy(r);
    return 1;
}

// Closes and frees without completing a recording, which is why custommp4_open can use it on a
// reader whose setup failed.
void custommp4_destroy(custommp4_t* r) {
    if (r == nullptr) return;
    if (r->file != nullptr) std::fclose(r->file);
    delete r;
}

// The length in milliseconds, from the first stamp of the first segment to the last stamp of the
// last one. When that span is zero or negative, the times in seconds are used instead: start 100
// and end 160 give 60,000.
std::uint32_t custommp4_get_duration(custommp4_t* r) {
    if (r->segments.empty()) return 0;
    const std::int64_t d = std::int64_t{r->segments.back().last_stamp} - r->segments.front().first_stamp;
    if (d > 0) return static_cast<std::uint32_t>(d);
    return (r->end_time - r->start_time) * 1000u;
}

std::uint32_t custommp4_video_frame_count(custommp4_t* r) { return r->vtrack.total; }
std::uint32_t custommp4_audio_frame_count(custommp4_t* r) { return r->atrack.total; }
// Judged by the audio frames actually counted, not by the flag in the file header.
int custommp4_has_audio(custommp4_t* r) { return r->atrack.total != 0 ? 1 : 0; }
std::uint16_t custommp4_video_width(custommp4_t* r) { return r->video.width; }
std::uint16_t custommp4_video_height(custommp4_t* r) { return r->video.height; }
float custommp4_video_frame_rate(custommp4_t* r) { return r->video.frame_rate; }
std::uint32_t custommp4_audio_codec(custommp4_t* r) { return r->audio.codec; }
std::uint16_t custommp4_audio_bits(custommp4_t* r) { return r->audio.bits; }
std::uint32_t custommp4_audio_sample_rate(custommp4_t* r) { return r->audio.sample_rate; }
std::uint16_t custommp4_audio_frame_ms(custommp4_t* r) {
    return static_cast<std::uint16_t>(r->audio.frame_ms);
}
std::uint32_t custommp4_audio_frame_size(custommp4_t* r) {
    return r->atrack.total != 0 ? r->audio.frame_size : 0;
}
// The zero-based number of the frame that the next read will take; it equals the frame count once
// the track is finished.
std::uint32_t custommp4_video_position(custommp4_t* r) { return r->vtrack.next; }

int custommp4_read_video_frame(custommp4_t* r, void* buffer, std::uint32_t capacity,
                               std::uint32_t* stamp, std::uint32_t* interval,
                               std::uint8_t* frameType) {
    // Video reads, audio reads and seeks share one file position and the index tables, so they
    // take the same lock and cannot run into each other.
    std::lock_guard<std::mutex> lock(r->mutex);
    custommp4_video_entry e;
    int result = 0;
    // The end test comes first because Locate needs a frame number below the total. At the end, or
    // when the table cannot be loaded, 0 is returned and stamp and type are not written. A frame
    // that was found but not read also returns 0, yet with both filled in.
    if (r->vtrack.next >= r->vtrack.total ||
        !ReadFrame<VideoKind>(r, buffer, capacity, kVideoSingleMessages, kLastVideoInterval, e,
                              &result, interval))
        return 0;
    if (stamp != nullptr) *stamp = e.stamp;
    if (frameType != nullptr) *frameType = e.type;
    return result;
}

int custommp4_read_audio_frame(custommp4_t* r, void* buffer, std::uint32_t capacity,
                               std::uint32_t* stamp, std::uint32_t* interval) {
    std::lock_guard<std::mutex> lock(r->mutex);
    custommp4_audio_entry e;
    int result = 0;
    // The same order as for video: the end of the track is ruled out before the frame is located.
    if (r->atrack.next >= r->atrack.total ||
        !ReadFrame<AudioKind>(r, buffer, capacity, kAudioSingleMessages, kLastAudioInterval, e,
                              &result, interval))
        return 0;
    if (stamp != nullptr) *stamp = e.stamp;
    return result;
}

// Moves both tracks to a key frame near `ms`. Returns 1 when placed, 0 when no segment offers a
// suitable key frame and -1 when a table cannot be loaded. The `next` numbers change only on
// success, although a search that fails may leave other tables loaded.
int custommp4_seek_to_time_stamp(custommp4_t* r, std::uint32_t ms) {
    std::lock_guard<std::mutex> lock(r->mutex);
    for (std::size_t s = 0; s < r->segments.size(); ++s) {
        if (r->segments[s].last_stamp < ms) continue;
        // Marks both tables as not loaded first, so that after a failed load the next read fetches
        // its table again rather than trusting the old one.
        r->vtrack.table_segment = -1;
        r->atrack.table_segment = -1;
        if (!ReadmdatIndexTable(r, static_cast<int>(s))) {
            std::printf("custommp4_seek_to_time_stamp:ReadmdatIndexTable error\n");
            return -1;
        }
        const auto& video = r->vtrack.table;
        // Takes the first key frame that is at most 1600 ms before the target, or later than it.
        // For ms 10,000 and key frames at 7000, 8500 and 10,500 it picks 8500. The sum is done in
        // 64 bits so that a stamp near the 32-bit limit cannot wrap.
        auto key = std::find_if(video.begin(), video.end(), [ms](const custommp4_video_entry& e) {
            return IsKeyFrame(e.type) && std::uint64_t{e.stamp} + 1600 >= ms;
        });
        // The segment has no key frame close enough or later, so the search goes on in the next
        // one.
        if (key == video.end()) continue;
        const std::uint32_t keyStamp = key->stamp;
        const auto& audio = r->atrack.table;
        // Audio resumes with the first frame stamped after the key frame. If this segment has
        // none, the index equals the table size, and `next` then names the first audio frame of
        // the following segments.
        auto after = std::find_if(audio.begin(), audio.end(),
                                  [keyStamp](const custommp4_audio_entry& e) { return e.stamp > keyStamp; });
        const int seg = static_cast<int>(s);
        r->vtrack.in_segment = static_cast<std::uint32_t>(key - video.begin());
        r->atrack.in_segment = static_cast<std::uint32_t>(after - audio.begin());
        // Turns the place within the segment into a frame number for the whole track: 80 frames
        // before the segment and entry 12 give frame 92.
        r->vtrack.next = FramesBefore<VideoKind>(r, seg) + r->vtrack.in_segment;
        r->atrack.next = FramesBefore<AudioKind>(r, seg) + r->atrack.in_segment;
        return 1;
    }
    return 0;
}

// `seconds` is on the same scale as the start and end times, not relative to the recording. With
// start 100, a request for 130 seeks to stamp 30,000. A time after the end returns 0 without
// moving, and one before the start goes to the beginning.
int custommp4_seek_to_time(custommp4_t* r, std::uint32_t seconds) {
    if (seconds > r->end_time) return 0;
    if (seconds < r->start_time) return custommp4_seek_to_time_stamp(r, 0);
    const std::uint64_t ms = std::uint64_t{seconds - r->start_time} * 1000u;
    // The product may exceed 32 bits, so it is capped rather than allowed to wrap round to an
    // early stamp.
    return custommp4_seek_to_time_stamp(r, static_cast<std::uint32_t>(std::min<std::uint64_t>(ms, UINT32_MAX)));
}

namespace {

// Moves the stream to the tracked position when it is elsewhere or when the
// direction of transfer changes (a C stream needs a seek between the two).
bool PlaceStream(custommp4_t* r, int op, const char* who) {
    const std::int64_t real = ftello(r->file);
    // Consecutive transfers in one direction need no seek, which lets the C stream keep using its
    // buffer.
    if (real == r->file_pos && r->last_op == op) return true;
    const int rc = fseeko(r->file, r->file_pos, SEEK_SET);
    if (rc != 0) {
        // Saved at once, because the printing and the ftello below may change errno.
        const int err = errno;
        std::printf("%s:fseek error=%d,errno=%d,errstr=%s\n", who, rc, err, std::strerror(err));
        std::printf("%s:right_pos=%ld,real_pos=%d\n", who, static_cast<long>(r->file_pos),
                    static_cast<int>(ftello(r->file)));
        return false;
    }
    // Recorded only after a successful seek, so a change of direction that failed is tried again
    // next time.
    r->last_op = op;
    return true;
}

}  // namespace

// Reads at the tracked position and returns 1 only when all bytes arrived. A refusal because of
// the limit or a failed seek leaves the position where it was.
int custommp4_read_data(custommp4_t* r, void* buffer, std::uint32_t length) {
    if (r->file_pos >= kReadLimit) {
        std::printf("custommp4_read_data:file_pos=%ld\n", static_cast<long>(r->file_pos));
        return 0;
    }
    if (!PlaceStream(r, 1, "custommp4_read_data")) return 0;
    // A length of 0 does not touch the buffer and counts as success.
    const std::size_t got = length != 0 ? std::fread(buffer, 1, length, r->file) : 0;
    // The position moves by the length asked for, even after a short read. PlaceStream then sees
    // that the stream is elsewhere and seeks before the next transfer.
    r->file_pos += length;
    return got == length ? 1 : 0;
}

int custommp4_write_data(custommp4_t* r, const void* data, std::uint32_t length) {
    if (r->file_pos >= kReadLimit)
        std::printf("custommp4_write_data:file_pos=%ld\n", static_cast<long>(r->file_pos));
    if (!PlaceStream(r, 2, "custommp4_write_data")) {
        // Unlike a read, a write moves the tracked position even when the seek fails, so later
        // writes keep the places they would have had.
        r->file_pos += length;
        return 0;
    }
    const std::size_t put = length != 0 ? std::fwrite(data, 1, length, r->file) : 0;
    r->file_pos += length;
    return put == length ? 1 : 0;
}

// The first character goes into the lowest byte: "H264" gives 0x34363248. Shorter text leaves the
// upper bytes 0, and null gives 0.
std::uint32_t custommp4_fourcc(const char* text) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4 && text != nullptr && text[i] != '\0'; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])) << (8 * i);
    return v;
}

// The counterpart of the object readers used on opening: the field offsets here and there must
// agree. Clearing the buffer first gives the bytes that are not set below a fixed value of 0.
void custommp4_detail::EncodeHeader(const custommp4_t* r, std::uint8_t out[kHeaderSize]) {
    std::memset(out, 0, kHeaderSize);
    std::uint8_t* f = out;
    std::memcpy(f, kFileGuid, 16);
    PutLe32(f + 16, kFileObjectSize);
    // The text is 29 characters long, so strncpy fills the rest of the 32-byte field with zeros
    // and stops just before the start time at 52. The reader does not check this text.
    std::strncpy(reinterpret_cast<char*>(f + 20), "This is DVR record file ver 2", 32);
    PutLe32(f + 52, r->start_time);
    PutLe32(f + 56, r->end_time);
    PutLe32(f + 60, r->stream_size);
    f[64] = r->has_video_flag;
    f[65] = r->has_audio_flag;

    std::uint8_t* v = out + kFileObjectSize;
    std::memcpy(v, kVideoGuid, 16);
    PutLe32(v + 16, kVideoObjectSize);
    PutLe32(v + 20, r->video.time_scale);
    PutLe16(v + 24, r->video.width);
    PutLe16(v + 26, r->video.height);
    PutLe32(v + 28, BitsFromFloat(r->video.frame_rate));
    // This value and the constants at 40, 44 and 48 are fixed parts of the object;
    // ReadVideoStreamPropertiesObject takes nothing from them.
    PutLe32(v + 32, 0x80000);
    PutLe32(v + 36, r->video.codec);
    PutLe32(v + 40, 72);
    PutLe32(v + 44, 72);
    PutLe16(v + 48, 24);

    std::uint8_t* a = v + kVideoObjectSize;
    std::memcpy(a, kAudioGuid, 16);
    PutLe32(a + 16, kAudioObjectSize);
    PutLe32(a + 20, r->audio.time_scale);
    PutLe16(a + 24, r->audio.channels);
    PutLe16(a + 26, r->audio.bits);
    PutLe32(a + 28, r->audio.sample_rate);
    PutLe32(a + 32, r->audio.codec);
    PutLe32(a + 36, r->audio.frame_size);
    PutLe32(a + 40, r->audio.frame_ms);

    // The count object starts at 68 + 56 + 48 = 172 and completes the 200 bytes.
    std::uint8_t* c = a + kAudioObjectSize;
    std::memcpy(c, kCountGuid, 16);
    PutLe32(c + 16, kCountObjectSize);
    PutLe32(c + 20, r->segment_count);
}

// The counterpart of ReadmdatSegmentObject, with the same field offsets. The segment's position is
// not written, since the reader takes it from where it finds the header.
void custommp4_detail::EncodeSegment(const custommp4_segment& s, std::uint8_t out[kSegmentObjectSize]) {
    std::memset(out, 0, kSegmentObjectSize);
    std::memcpy(out, kSegmentGuid, 16);
    PutLe32(out + 16, s.size);
    PutLe32(out + 20, s.first_stamp);
    PutLe32(out + 24, s.last_stamp);
    PutLe32(out + 28, s.video_count);
    PutLe32(out + 32, s.audio_count);
    PutLe32(out + 36, s.video_slots);
    PutLe32(out + 40, s.audio_slots);
}
