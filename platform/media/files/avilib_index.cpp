// avilib: building the video and audio indexes of an opened file.
#include <cstring>
#include <new>

#include "media/ByteOrder.h"
#include "media/files/avilib.h"

using namespace avilib_detail;
using media::Le32;
using media::Le64;

namespace {

constexpr const char* kModule = "avilib_index.cpp";
constexpr std::size_t kScanGrowth = 4096;

// Looks at the third and fourth characters of a chunk id, so "01wb" ends with "wb". The id need
// not be terminated, but four characters must be readable.
bool EndsWith(const char* id, const char* two) { return TagIs(id + 2, two, 2); }

bool IsVideoTag(const char* id) { return EndsWith(id, "db") || EndsWith(id, "dc"); }

// Where idx1 offsets count from: the file start (data at offset + 8) or the
// movi list (data at offset + movi + 4). -1 when the table is not trusted.
std::int64_t TrustedBase(AviReader* r) {
    // An empty table is no error: -1 sends the caller on to other ways of finding chunks, while -2
    // below means that the module error is set and the build must stop.
    if (r->idx1.empty()) return -1;
    const avi_idx1_entry* first = nullptr;
    // The first video entry serves as the probe for the whole table. Three characters are
    // compared, so with a tag of "00db" an entry "00dc" counts as video too.
    for (const auto& e : r->idx1) {
        if (TagIs(e.id, r->video_tag, 3)) {
            first = &e;
            break;
        }
    }
    if (first == nullptr) {
        SetError(AVI_ERR_NO_VIDS);
        return -2;
    }
    // A base is accepted when the chunk header found there has both the id and the size that the
    // table entry gives. Here the id must match exactly, case included.
    auto matches = [first](const std::uint8_t* h) {
        return std::memcmp(h, first->id, 4) == 0 && Le32(h + 4) == first->size;
    };
    std::uint8_t h[8];
    if (!ReadAt(r, first->offset, h, 8)) {
        SetError(AVI_ERR_READ);
        return -2;
    }
    if (matches(h)) return 8;
    // movi_start lies just after the "movi" word, so offsets of this kind count from the word
    // itself, 4 bytes earlier. With movi_start 2000, an entry offset of 4 puts the header at 2000
    // and the data at 2008, which is 4 plus the returned base of 2004.
    if (!ReadAt(r, std::int64_t{first->offset} + r->movi_start - 4, h, 8)) {
        SetError(AVI_ERR_READ);
        return -2;
    }
    if (matches(h)) return r->movi_start + 4;
    return -1;
}

// Makes room for `by` more elements beyond the present size and leaves the contents alone. Calling
// it before push_back turns a lack of memory into a false return instead of an exception in the
// middle of a build.
template <class Vector>
bool Grow(Vector& v, std::size_t by) {
    try {
        v.reserve(v.size() + by);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// bytes_before has to be taken before the total grows. Chunks of 100 and 50 bytes get bytes_before
// 0 and 100 and leave total_bytes at 150.
void AddAudio(avi_audio_track& t, std::int64_t position, std::uint32_t size) {
    avi_audio_index_entry a;
    a.position = position;
    a.size = size;
    a.bytes_before = t.total_bytes;
    t.index.push_back(a);
    t.total_bytes += size;
    t.chunks = static_cast<std::uint32_t>(t.index.size());
}

// Goes through the table twice: the first pass counts the entries of each stream so that the
// vectors can be reserved in one go, the second fills them. `base` is what turns an entry's offset
// into the position of the chunk's data.
bool IndexFromTable(AviReader* r, std::int64_t base) {
    std::size_t videoCount = 0;
    std::vector<std::size_t> trackCount(r->tracks.size(), 0);
    for (const auto& e : r->idx1) {
        if (TagIs(e.id, r->video_tag, 3)) ++videoCount;
        for (std::size_t t = 0; t < r->tracks.size(); ++t)
            if (TagIs(e.id, r->tracks[t].tag, 4)) ++trackCount[t];
    }
    // Checked before anything is cleared, so a table without video leaves the existing indexes
    // untouched.
    if (videoCount == 0) {
        SetError(AVI_ERR_NO_VIDS);
        return false;
    }
    r->video_index.clear();
    if (!Grow(r->video_index, videoCount)) {
        SetError(AVI_ERR_NO_MEM);
        return false;
    }
    for (std::size_t t = 0; t < r->tracks.size(); ++t) {
        avi_audio_track& track = r->tracks[t];
        track.index.clear();
        track.total_bytes = 0;
        track.chunks = 0;
        // A track with no channels is given no entries; its index stays empty and its totals stay
        // 0.
        if (track.channels != 0 && !Grow(track.index, trackCount[t])) {
            SetError(AVI_ERR_NO_MEM);
            return false;
        }
    }
    for (const auto& e : r->idx1) {
        const std::int64_t position = std::int64_t{e.offset} + base;
        if (TagIs(e.id, r->video_tag, 3)) {
            // The mask leaves 0x10 or 0, the two values that the key field may hold. The test is
            // the same as in the counting pass, so the reserved room is enough.
            r->video_index.push_back({e.flags & kAviKeyFrame, position, e.size});
            continue;
        }
        for (auto& track : r->tracks) {
            if (track.channels != 0 && TagIs(e.id, track.tag, 4)) AddAudio(track, position, e.size);
        }
    }
    r->video_frames = static_cast<std::uint32_t>(r->video_index.size());
    return true;
}

// Lists every video and audio chunk of the movi data in the raw table, with
// offsets from the file start.
bool ScanMovi(AviReader* r) {
    // The old table is discarded, since the scan replaces it. Entries carry the position of the
    // chunk header, which is why BuildIndex hands the result to IndexFromTable with a base of 8,
    // and their flags are 0, so no frame found this way is marked as a key frame.
    r->idx1.clear();
    std::int64_t pos = r->movi_start;
    std::uint8_t h[8];
    while (ReadAt(r, pos, h, 8)) {
        const char* id = reinterpret_cast<const char*>(h);
        // Only the list's id, size and type (12 bytes) are skipped, not its contents, so that
        // chunks grouped inside a nested list are still seen.
        if (TagIs(id, "LIST", 4)) {
            pos += 12;
            continue;
        }
        const std::uint32_t size = Le32(h + 4);
        if (IsVideoTag(id) || EndsWith(id, "wb")) {
            if (r->idx1.size() == r->idx1.capacity() && !Grow(r->idx1, kScanGrowth)) {
                SetError(AVI_ERR_NO_MEM);
                return false;
            }
            avi_idx1_entry e;
            std::memcpy(e.id, id, 4);
            e.flags = 0;
            e.offset = static_cast<std::uint32_t>(pos);
            e.size = size;
            r->idx1.push_back(e);
        }
        // Chunks start on even offsets: a chunk of 5 data bytes takes 8 + 6 = 14 bytes. Without
        // the pad byte the next header would be read one byte too early.
        pos += 8 + AviPadded(size);
    }
    return true;
}

// Reads one standard index chunk named by a super index entry into `add`.
template <class Add>
bool ReadStandardIndex(AviReader* r, const avi_super_index_entry& s, Add add) {
    const std::int64_t offset = static_cast<std::uint32_t>(s.offset);  // 32-bit file positions
    // The entries begin at byte 32 of the chunk, so reading size + 32 bytes leaves room for size /
    // 8 entries of 8 bytes each.
    const std::int64_t length = std::int64_t{s.size} + 32;
    if (offset >= r->file_size) {
        std::fprintf(stderr, "(%s) cannot seek to 0x%llx\n", kModule,
                     static_cast<unsigned long long>(offset));
        SetError(AVI_ERR_READ);
        return false;
    }
    std::vector<std::uint8_t> chunk;
    // The range is compared with the file before memory is taken, so a damaged size cannot cause a
    // huge allocation. The vector then stays empty, which the next test treats as a failed read.
    if (offset + length <= r->file_size) {
        try {
            chunk.resize(static_cast<std::size_t>(length));
        } catch (const std::bad_alloc&) {
            SetError(AVI_ERR_NO_MEM);
            return false;
        }
    }
    if (chunk.empty() || !ReadAt(r, offset, chunk.data(), chunk.size())) {
        std::fprintf(stderr, "(%s) cannot read from offset 0x%llx %ld bytes; broken (incomplete) file?\n",
                     kModule, static_cast<unsigned long long>(offset), static_cast<long>(length));
        SetError(AVI_ERR_READ);
        return false;
    }
    const std::uint32_t inUse = Le32(chunk.data() + 12);
    const std::uint64_t base = Le64(chunk.data() + 20);
    const std::size_t fit = (chunk.size() - 32) / 8;
    // The chunk's own entry count is capped by what was really read. With s.size 80 the buffer
    // holds 112 bytes and 10 entries, so a stated count of 12 yields 10.
    const std::size_t n = inUse < fit ? inUse : fit;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* e = chunk.data() + 32 + i * 8;
        const std::uint32_t size = Le32(e + 4);
        // Entry offsets are relative to the chunk's 64-bit base, and the sum is cut to 32 bits
        // like the chunk's own offset above.
        const std::int64_t position = static_cast<std::int64_t>((base + Le32(e)) & 0xFFFFFFFFu);
        // The top bit of the size marks a frame that is not a key frame, and the lower 31 bits are
        // the length: 0x80000400 is 1024 bytes, not key. A false return from `add` can only mean
        // that memory ran out.
        if (!add(position, size & 0x7FFFFFFFu, (size & 0x80000000u) == 0)) {
            SetError(AVI_ERR_NO_MEM);
            return false;
        }
    }
    return true;
}

// Appends the entries of the standard indexes in the order of the super index, first for video and
// then track by track. One unreadable standard index, even of an audio track, fails the whole
// build.
bool IndexFromOpenDml(AviReader* r) {
    r->video_index.clear();
    for (const auto& s : r->video_super.entries) {
        auto add = [r](std::int64_t position, std::uint32_t size, bool key) {
            // The present size is part of the request, so capacity roughly doubles: an empty index
            // asks for 1024 entries, and a full one of 1024 asks for 3072.
            if (r->video_index.size() == r->video_index.capacity() &&
                !Grow(r->video_index, r->video_index.size() + 1024)) {
                std::fprintf(stderr, "AVILIB: out of mem (size = %ld)\n",
                             static_cast<long>(r->video_index.size() * sizeof(avi_video_index_entry)));
                return false;
            }
            r->video_index.push_back({key ? kAviKeyFrame : 0u, position, size});
            return true;
        };
        if (!ReadStandardIndex(r, s, add)) return false;
    }
    r->video_frames = static_cast<std::uint32_t>(r->video_index.size());
    for (std::size_t t = 0; t < r->tracks.size(); ++t) {
        avi_audio_track& track = r->tracks[t];
        if (!track.has_super) {
            std::fprintf(stderr, "(%s) cannot read audio index for track %d\n", kModule,
                         static_cast<int>(t));
            // A track without a super index is reported and passed over with its index as it was;
            // the build still succeeds.
            continue;
        }
        track.index.clear();
        track.total_bytes = 0;
        for (const auto& s : track.super.entries) {
            auto add = [&track](std::int64_t position, std::uint32_t size, bool) {
                if (track.index.size() == track.index.capacity() &&
                    !Grow(track.index, track.index.size() + 1024))
                    return false;
                AddAudio(track, position, size);
                return true;
            };
            if (!ReadStandardIndex(r, s, add)) return false;
        }
    }
    return true;
}

// A file with a "dmlh" total and no trusted table: walks the movi data for
// chunks that look like frames, searching in steps of 4 bytes past anything
// else.
bool ReconstructIndex(AviReader* r) {
    std::fprintf(stderr, "[avilib] Reconstructing index...");
    const std::uint32_t expected = r->dmlh_total;
    // The total comes from the file: no more entries than chunk headers fit in it.
    const std::size_t room = static_cast<std::size_t>(r->file_size / 8 + 1);
    // With a file of 8000 bytes `room` is 1001, so a stated total of 5,000,000 reserves 1001
    // entries. The step is 0 only when no frames are expected, and then the loop below does not
    // run.
    const std::size_t step = expected < room ? expected : room;
    // Sound chunks all go to the first track; without tracks they are merely stepped over.
    avi_audio_track* audio = r->tracks.empty() ? nullptr : &r->tracks[0];
    r->video_index.clear();
    if (!Grow(r->video_index, step)) {
        std::fprintf(stderr, "Internal error in avilib -- no mem\n");
        SetError(AVI_ERR_NO_MEM);
        return false;
    }
    if (audio != nullptr) {
        audio->index.clear();
        audio->total_bytes = 0;
        audio->chunks = 0;
    }
    std::int64_t pos = r->movi_start;
    std::uint8_t h[8];
    // The walk ends with the last expected video frame or at the end of the file, whichever comes
    // first. Sound chunks after that last frame are not indexed.
    while (r->video_index.size() < expected && ReadAt(r, pos, h, 8)) {
        const char* id = reinterpret_cast<const char*>(h);
        const std::uint32_t size = Le32(h + 4);
        // Either of the two leading characters may satisfy the test, so "00dc", "03dc" and "10dc"
        // all pass as video.
        const bool video = (id[0] == '0' || id[1] == '0') && IsVideoTag(id);
        const bool sound = (id[0] == '0' || id[1] == '1') && EndsWith(id, "wb");
        if (!video && !sound) {
            pos += 4;
            continue;
        }
        if (video) {
            if (r->video_index.size() == r->video_index.capacity() && !Grow(r->video_index, step)) {
                std::fprintf(stderr, "Internal error in avilib -- no mem\n");
                SetError(AVI_ERR_NO_MEM);
                return false;
            }
            // The chunk header has no key frame mark, so the key field stays 0 for each frame
            // found.
            r->video_index.push_back({0u, pos + 8, size});
        } else if (audio != nullptr) {
            if (audio->index.size() == audio->index.capacity() && !Grow(audio->index, step)) {
                std::fprintf(stderr, "Internal error in avilib -- no mem\n");
                SetError(AVI_ERR_NO_MEM);
                return false;
            }
            AddAudio(*audio, pos + 8, size);
        }
        pos += 8 + AviPadded(size);
    }
    const long found = static_cast<long>(r->video_index.size());
    // Finding too few frames is reported but is no failure: the frames that were found remain
    // usable and set the frame count.
    if (r->video_index.size() < expected)
        std::fprintf(stderr, "\n[avilib] Uh? Some frames seems missing (%ld/%d)\n", found,
                     static_cast<int>(expected));
    std::fprintf(stderr, "done. nvi=%ld nai=%ld tot=%ld\n", found,
                 audio != nullptr ? static_cast<long>(audio->chunks) : 0L,
                 audio != nullptr ? static_cast<long>(audio->total_bytes) : 0L);
    r->video_frames = static_cast<std::uint32_t>(found);
    return true;
}

}  // namespace

// Picks the source of the index in a fixed order: OpenDML indexes, then a table whose base was
// confirmed, then a scan when the file has no "dmlh" total, and otherwise reconstruction. The
// table is probed even for OpenDML files, so a probe that fails with -2 ends the build for them as
// well.
bool avilib_detail::BuildIndex(AviReader* r) {
    const std::int64_t base = TrustedBase(r);
    if (base == -2) return false;
    if (r->is_opendml) return IndexFromOpenDml(r);
    if (base > 0) return IndexFromTable(r, base);
    if (!r->has_dmlh) return ScanMovi(r) && IndexFromTable(r, 8);
    return ReconstructIndex(r);
}
