// custommp4: creating .ifv streams. A new stream gets the header of a new file
// and an empty first segment; frames are appended to the open segment, whose
// index is kept in memory and written into the segment's reserved slots when
// the segment is completed (slots full, custommp4_new_segment or close).
#include <cstring>
#include <ctime>
#include <new>

#include "media/ByteOrder.h"
#include "media/ifv/custommp4.h"

using namespace custommp4_detail;
using media::PutLe32;

namespace {

// Fixes the index capacity of a segment from the stream's flags. A kind that is switched off gets
// no slots, so its table takes no room in the segment.
void ReserveSlots(custommp4_t* w, custommp4_segment& s) {
    s.video_slots = w->has_video_flag ? kCustommp4VideoSlots : 0;
    s.audio_slots = w->has_audio_flag ? kCustommp4AudioSlots : 0;
}

// Frame data follows the segment object and both tables at full capacity, however few slots end up
// used. With video and audio this is 48 + 28 * 3000 + 24 * 4000 = 180048 bytes past the segment's
// position; with video alone it is 84048.
std::int64_t DataStart(const custommp4_segment& s) {
    return s.position + kSegmentObjectSize + std::int64_t{kVideoEntrySize} * s.video_slots +
           std::int64_t{kAudioEntrySize} * s.audio_slots;
}

// Moves the tracked position first, because custommp4_write_data takes no position of its own.
// Callers that go on to append must put file_pos back at data_end.
bool WriteAt(custommp4_t* w, std::int64_t at, const void* data, std::uint32_t length) {
    w->file_pos = at;
    return custommp4_write_data(w, data, length) != 0;
}

bool WriteHeader(custommp4_t* w) {
    std::uint8_t header[kHeaderSize];
    EncodeHeader(w, header);
    return WriteAt(w, w->stream_start, header, kHeaderSize);
}

// Writes the open segment's object and leaves the tracked position where its
// next frame goes.
bool WriteOpenSegment(custommp4_t* w) {
    std::uint8_t object[kSegmentObjectSize];
    EncodeSegment(w->open_segment, object);
    if (!WriteAt(w, w->open_segment.position, object, kSegmentObjectSize)) return false;
    w->file_pos = w->data_end;
    return true;
}

// Starts an empty segment on disk and in memory. The clock values are placeholders: NoteStamp
// replaces both with the first frame's stamp. Clearing the pending entries discards the previous
// segment's index, so that segment has to be completed before this is called.
bool BeginSegment(custommp4_t* w, std::int64_t position) {
    custommp4_segment s;
    s.position = position;
    s.size = kSegmentObjectSize;
    const auto now = static_cast<std::uint32_t>(std::time(nullptr));
    s.first_stamp = now;
    s.last_stamp = now;
    ReserveSlots(w, s);
    w->open_segment = s;
    w->pending_video.clear();
    w->pending_audio.clear();
    w->data_end = DataStart(s);
    return WriteOpenSegment(w);
}

bool SegmentHasFrames(const custommp4_t* w) {
    return !w->pending_video.empty() || !w->pending_audio.empty();
}

// Writes the index tables into the reserved slots, the segment object with its
// final size and the header with the new segment count.
bool CompleteSegment(custommp4_t* w) {
    custommp4_segment& s = w->open_segment;
    std::vector<std::uint8_t> table;
    // The table is allocated before any state changes, so running out of memory leaves the segment
    // open with its pending entries intact.
    try {
        table.assign(std::size_t{kVideoEntrySize} * s.video_slots +
                         std::size_t{kAudioEntrySize} * s.audio_slots, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Entries are packed from the start of each table, and the zero fill covers unused slots and
    // the entry bytes not set here.
    std::uint8_t* p = table.data();
    for (const auto& e : w->pending_video) {
        PutLe32(p, static_cast<std::uint32_t>(e.position));
        PutLe32(p + 4, e.size);
        PutLe32(p + 16, e.stamp);
        p[20] = e.type;
        p += kVideoEntrySize;
    }
    // The audio table begins after all reserved video slots, not after the last used one, so its
    // place doesn't depend on the number of video frames.
    p = table.data() + std::size_t{kVideoEntrySize} * s.video_slots;
    for (const auto& e : w->pending_audio) {
        PutLe32(p, static_cast<std::uint32_t>(e.position));
        PutLe32(p + 16, e.stamp);
        p += kAudioEntrySize;
    }
    // The size spans object, tables and frame data. A video-only segment holding one 1000-byte
    // frame gets 84048 + 1000 = 85048.
    s.size = static_cast<std::uint32_t>(w->data_end - s.position);
    s.video_count = static_cast<std::uint32_t>(w->pending_video.size());
    s.audio_count = static_cast<std::uint32_t>(w->pending_audio.size());
    bool ok = table.empty() ||
              WriteAt(w, s.position + kSegmentObjectSize, table.data(),
                      static_cast<std::uint32_t>(table.size()));
    ok = WriteOpenSegment(w) && ok;
    w->segment_count += 1;
    w->stream_size = static_cast<std::uint32_t>(w->data_end - w->stream_start);
    // Stamps are divided by 1000 to give whole seconds, rounded down: first 5000 and last 12500
    // add 7 to the start time. The unsigned subtraction cannot wrap, because NoteStamp never lets
    // the last stamp fall below the first.
    w->end_time = w->start_time + (w->stream_last_stamp - w->stream_first_stamp) / 1000u;
    return WriteHeader(w) && ok;
}

// Properties may change only while nothing has been written into the stream.
bool CanChangeProperties(const custommp4_t* w) {
    // Both tests are needed: after a segment is completed the pending lists may be empty again,
    // but segment_count is then no longer zero.
    return w != nullptr && w->writing && w->segment_count == 0 && !SegmentHasFrames(w);
}

// Changing the flags changes the slot counts and so moves the start of the frame data. That is
// possible only while the segment is empty, since existing frames would otherwise lie inside the
// enlarged tables.
bool RewriteFreshStream(custommp4_t* w) {
    if (!WriteHeader(w)) return false;
    ReserveSlots(w, w->open_segment);
    w->data_end = DataStart(w->open_segment);
    return WriteOpenSegment(w);
}

// Has to run before the new entry is pushed, because an empty pending list is what marks the
// segment's first frame. Later stamps only raise the last stamp; one that goes backwards changes
// nothing.
void NoteStamp(custommp4_t* w, std::uint32_t stamp) {
    custommp4_segment& s = w->open_segment;
    if (!SegmentHasFrames(w)) {
        s.first_stamp = stamp;
        s.last_stamp = stamp;
    } else if (stamp > s.last_stamp) {
        s.last_stamp = stamp;
    }
    if (!w->stream_has_frames) {
        w->stream_first_stamp = stamp;
        w->stream_last_stamp = stamp;
        w->stream_has_frames = true;
    } else if (stamp > w->stream_last_stamp) {
        w->stream_last_stamp = stamp;
    }
}

// Writes the frame bytes at the end of the segment's data; the entry gets the
// position relative to the stream start.
bool AppendData(custommp4_t* w, const void* data, std::uint32_t size, std::int64_t& position) {
    // data_end advances only after a successful write, so after a failure the next frame starts at
    // the same place.
    position = w->data_end - w->stream_start;
    w->file_pos = w->data_end;
    if (!custommp4_write_data(w, data, size)) return false;
    w->data_end = w->file_pos;
    return true;
}

}  // namespace

bool custommp4_detail::OpenForWriting(custommp4_t* w) {
    const auto now = static_cast<std::uint32_t>(std::time(nullptr));
    w->start_time = now;
    w->end_time = now;
    w->stream_size = kHeaderSize;
    w->has_video_flag = 0;
    w->has_audio_flag = 0;
    w->video = custommp4_video_properties{};
    w->video.codec = custommp4_fourcc("XVID");
    w->audio = custommp4_audio_properties{};
    w->audio.codec = custommp4_fourcc("PCMU");
    w->segment_count = 0;
    w->writing = true;
    // Both flags are still 0 here, so the first segment has no slots and frame writes return 0
    // until custommp4_set_video or custommp4_set_audio reserves some.
    return WriteHeader(w) && BeginSegment(w, w->stream_start + kHeaderSize);
}

void custommp4_detail::CompleteWriting(custommp4_t* w) {
    // An open segment without frames is left out of the header's segment count and stream size.
    if (SegmentHasFrames(w)) CompleteSegment(w);
    std::fflush(w->file);
}

int custommp4_set_start_time(custommp4_t* w, std::uint32_t seconds) {
    if (!CanChangeProperties(w)) return 0;
    w->start_time = seconds;
    w->end_time = seconds;
    return WriteHeader(w) ? 1 : 0;
}

int custommp4_set_video(custommp4_t* w, std::uint16_t width, std::uint16_t height, float fps) {
    if (!CanChangeProperties(w)) return 0;
    w->has_video_flag = 1;
    w->video.width = width;
    w->video.height = height;
    w->video.frame_rate = fps;
    return RewriteFreshStream(w) ? 1 : 0;
}

int custommp4_set_audio(custommp4_t* w, std::uint32_t codec, std::uint16_t bits,
                        std::uint32_t sampleRate, std::uint32_t frameSize, std::uint32_t frameMs) {
    // Audio index entries store no length, so the stream needs one nonzero frame size that holds
    // for every audio frame.
    if (!CanChangeProperties(w) || frameSize == 0) return 0;
    w->has_audio_flag = 1;
    w->audio.codec = codec;
    w->audio.bits = bits;
    w->audio.sample_rate = sampleRate;
    w->audio.frame_size = frameSize;
    w->audio.frame_ms = frameMs;
    return RewriteFreshStream(w) ? 1 : 0;
}

int custommp4_new_segment(custommp4_t* w) {
    if (w == nullptr || !w->writing) return 0;
    // An empty segment is kept and reported as success, so repeated calls don't produce a chain of
    // empty segments.
    if (!SegmentHasFrames(w)) return 1;
    if (!CompleteSegment(w)) return 0;
    // The next segment object goes directly behind the last frame of the completed one.
    return BeginSegment(w, w->data_end) ? 1 : 0;
}

namespace {

// Appends one frame of a kind whose entries are `pending` with `slots` per
// segment; the entry's position is filled in here.
template <class Entry>
int AppendFrame(custommp4_t* w, std::vector<Entry>& pending, std::uint32_t slots, Entry e,
                const void* data, std::uint32_t size, std::uint32_t stamp) {
    // Whichever kind fills up first ends the segment for both: the 4001st audio frame opens a new
    // one even if video slots remain. `slots` stays valid afterwards because the flags can no
    // longer change.
    if (pending.size() >= slots && !custommp4_new_segment(w)) return 0;
    try {
        // Room for the entry is secured before the frame is written, so push_back cannot fail once
        // the data is in the file.
        pending.reserve(pending.size() + 1);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (!AppendData(w, data, size, e.position)) return 0;
    NoteStamp(w, stamp);
    pending.push_back(e);
    return 1;
}

}  // namespace

int custommp4_write_video_frame(custommp4_t* w, const void* data, std::uint32_t size,
                                std::uint32_t stamp, std::uint8_t frameType) {
    if (w == nullptr || !w->writing || w->open_segment.video_slots == 0) return 0;
    custommp4_video_entry e;
    e.size = size;
    e.stamp = stamp;
    e.type = frameType;
    return AppendFrame(w, w->pending_video, w->open_segment.video_slots, e, data, size, stamp);
}

int custommp4_write_audio_frame(custommp4_t* w, const void* data, std::uint32_t size,
                                std::uint32_t stamp) {
    if (w == nullptr || !w->writing || w->open_segment.audio_slots == 0 || size != w->audio.frame_size)
        return 0;
    custommp4_audio_entry e;
    e.stamp = stamp;
    return AppendFrame(w, w->pending_audio, w->open_segment.audio_slots, e, data, size, stamp);
}
