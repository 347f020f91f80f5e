// avilib: opening, header parsing and frame reads.
#include "media/files/avilib.h"

#include <strings.h>

#include <cstring>
#include <new>

#include "media/ByteOrder.h"

using namespace avilib_detail;
using media::Le16;
using media::Le32;
using media::Le64;

namespace {

// Each thread has its own last error. Besides serving callers, it carries failures between the
// parsing steps here, which is why opening a file resets it first.
thread_local int t_aviError = AVI_ERR_NONE;

// Whose "strf"/"indx" comes next in the header list.
enum Owner { kOwnerNone = -2, kOwnerVideo = -1 };

// State of one walk over the header list. An owner of 0 or more is an index into the reader's
// tracks; the negative values are those of Owner. streams counts every stream header, including
// those of unknown kind.
struct HeaderParse {
    AviReader* r;
    int owner = kOwnerNone;
    int streams = 0;
    bool stopped = false;  // parsing ended early: no index
};

// Returns false both for a chunk too short for its 24-byte head and for lack of memory, but only
// the latter sets an error; ParseHeaderList tells them apart that way.
bool ReadSuperIndex(const std::uint8_t* data, std::uint32_t length, avi_super_index& s) {
    if (length < 24) return false;
    s.longs_per_entry = Le16(data);
    s.sub_type = data[2];
    s.type = data[3];
    s.entries_in_use = Le32(data + 4);
    std::memcpy(s.chunk_id, data + 8, 4);
    if (s.sub_type != 0) std::fprintf(stderr, "Invalid Header, bIndexSubType != 0\n");
    // Only the entries that lie inside the chunk are taken.
    const std::uint32_t fit = (length - 24) / 16;
    // A chunk of 56 bytes holds (56 - 24) / 16 = 2 entries, even if its head claims 10.
    // entries_in_use keeps the claimed number, so loops over the entries must go by the vector's
    // size.
    const std::uint32_t n = s.entries_in_use < fit ? s.entries_in_use : fit;
    try {
        s.entries.resize(n);
    } catch (const std::bad_alloc&) {
        SetError(AVI_ERR_NO_MEM);
        return false;
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint8_t* e = data + 24 + std::size_t{i} * 16;
        s.entries[i].offset = Le64(e);
        s.entries[i].size = Le32(e + 8);
        s.entries[i].duration = Le32(e + 12);
    }
    return true;
}

void ParseStreamHeader(HeaderParse& p, const std::uint8_t* data, std::uint32_t length) {
    AviReader* r = p.r;
    if (length < 36) {
        p.owner = kOwnerNone;
        // A header that is too short still takes up a stream number; otherwise the streams after
        // it would be numbered one too low.
        ++p.streams;
        return;
    }
    // A second video stream fails this test and ends up without an owner, so its format cannot
    // overwrite the size taken from the first.
    if (TagIs(reinterpret_cast<const char*>(data), "vids", 4) && !r->video_header_seen) {
        const std::uint32_t scale = Le32(data + 20);
        const std::uint32_t rate = Le32(data + 24);
        // A rate of 30000 with a scale of 1001 gives about 29.97. A zero scale gives 0, which
        // callers have to treat as unknown.
        r->fps = scale != 0 ? static_cast<double>(rate) / scale : 0.0;
        r->video_frames = Le32(data + 32);
        // The number is taken before the count goes up, so it is zero-based; OpenReader forms the
        // video chunk tag from it.
        r->video_stream = p.streams;
        r->video_header_seen = true;
        p.owner = kOwnerVideo;
    } else if (TagIs(reinterpret_cast<const char*>(data), "auds", 4)) {
        if (r->tracks.size() >= static_cast<std::size_t>(kAviMaxAudioTracks)) {
            std::fprintf(stderr, "error - only %d audio tracks supported\n", kAviMaxAudioTracks);
            p.stopped = true;
            return;
        }
        r->tracks.emplace_back();
        p.owner = static_cast<int>(r->tracks.size()) - 1;
    } else if (TagIs(reinterpret_cast<const char*>(data), "iavs", 4)) {
        std::fprintf(stderr, "AVILIB: error - DV AVI Type 1 no supported\n");
        p.stopped = true;
        return;
    } else {
        p.owner = kOwnerNone;
    }
    ++p.streams;
}

// Reads a bitmap header for video or a wave format for sound, depending on the stream header that
// came before. A format that is too short is ignored; for video this leaves video_format_seen
// unset, and OpenReader then rejects the file.
void ParseStreamFormat(HeaderParse& p, const std::uint8_t* data, std::uint32_t length) {
    AviReader* r = p.r;
    if (p.owner == kOwnerVideo && length >= 12) {
        r->width = static_cast<int>(Le32(data + 4));
        r->height = static_cast<int>(Le32(data + 8));
        r->video_format_seen = true;
    } else if (p.owner >= 0 && length >= 16) {
        avi_audio_track& t = r->tracks[static_cast<std::size_t>(p.owner)];
        t.channels = Le16(data + 2);
        t.bits = Le16(data + 14);
    }
}

bool ParseHeaderList(AviReader* r, const std::vector<std::uint8_t>& body) {
    HeaderParse p{r};
    std::size_t i = 0;
    while (!p.stopped && i + 8 <= body.size()) {
        const char* id = reinterpret_cast<const char*>(body.data() + i);
        if (TagIs(id, "LIST", 4)) {
            // Skipping only id, size and list type steps into the list, so nested chunks are
            // visited in file order by this one flat loop.
            i += 12;
            continue;
        }
        const std::uint32_t size = Le32(body.data() + i + 4);
        const std::uint8_t* data = body.data() + i + 8;
        const std::size_t room = body.size() - (i + 8);
        // The handlers get a length clipped to the bytes present, so a chunk that claims more than
        // the list holds cannot make them read past the buffer.
        const std::uint32_t length = size <= room ? size : static_cast<std::uint32_t>(room);
        const int owner = p.owner;
        if (TagIs(id, "strh", 4)) {
            ParseStreamHeader(p, data, length);
        } else if (TagIs(id, "strf", 4)) {
            ParseStreamFormat(p, data, length);
        } else if (TagIs(id, "indx", 4)) {
            if (owner == kOwnerVideo) {
                // Here a failure with an error set is lack of memory and ends the walk. A chunk
                // that is merely too short still marks the file as OpenDML.
                if (!ReadSuperIndex(data, length, r->video_super) && avi_last_error() != 0) return false;
                r->is_opendml = true;
            } else if (owner >= 0) {
                avi_audio_track& t = r->tracks[static_cast<std::size_t>(owner)];
                if (!ReadSuperIndex(data, length, t.super) && avi_last_error() != 0) return false;
                t.has_super = true;
            }
        } else if (TagIs(id, "dmlh", 4)) {
            if (length >= 4) {
                r->dmlh_total = Le32(data);
                r->has_dmlh = true;
            }
        } else if (!TagIs(id, "JUNK", 4)) {
            // Any other unknown chunk ends the current stream's ownership: a format or index after
            // it is passed over until the next stream header.
            p.owner = kOwnerNone;
        }
        // The step uses the claimed size, not the clipped one, so an oversized chunk carries the
        // position beyond the body and ends the loop.
        i += 8 + static_cast<std::size_t>(AviPadded(size));
    }
    if (p.stopped) r->has_index = false;
    return !p.stopped;
}

// Reads the hdrl body, remembers the movi data and takes the idx1 table.
bool WalkTopLevel(AviReader* r, std::vector<std::uint8_t>& hdrl, bool& hdrlSeen) {
    // Starts behind the 12 bytes of RIFF, size and form type. Each round moves at least 8 bytes
    // ahead, and the walk ends at the first chunk header that no longer fits in the file.
    std::int64_t pos = 12;
    std::uint8_t h[8];
    while (ReadAt(r, pos, h, 8)) {
        const char* id = reinterpret_cast<const char*>(h);
        const std::uint32_t size = Le32(h + 4);
        const std::int64_t body = pos + 8;
        if (TagIs(id, "LIST", 4)) {
            char type[4];
            if (!ReadAt(r, body, type, 4)) {
                SetError(AVI_ERR_READ);
                return false;
            }
            if (TagIs(type, "hdrl", 4) && !hdrlSeen) {
                // A list's size includes its 4-byte type: a size of 300 leaves 296 bytes of
                // chunks.
                const std::int64_t length = size >= 4 ? std::int64_t{size} - 4 : 0;
                // A header list cut off by the end of the file is fatal, whereas a movi list is
                // accepted by its start alone, so a recording with a truncated end can still be
                // opened.
                if (body + 4 + length > r->file_size) {
                    SetError(AVI_ERR_READ);
                    return false;
                }
                try {
                    hdrl.resize(static_cast<std::size_t>(length));
                } catch (const std::bad_alloc&) {
                    SetError(AVI_ERR_NO_MEM);
                    return false;
                }
                if (length != 0 && !ReadAt(r, body + 4, hdrl.data(), hdrl.size())) {
                    SetError(AVI_ERR_READ);
                    return false;
                }
                r->hdrl_position = body + 4;
                hdrlSeen = true;
            } else if (TagIs(type, "movi", 4) && r->movi_start < 0) {
                // Only the first movi list counts. Its data is stepped over by the claimed size;
                // if that leads past the end of the file, no idx1 is found and the table stays
                // empty.
                r->movi_start = body + 4;
            }
        } else if (TagIs(id, "idx1", 4) && r->idx1.empty()) {
            // An idx1 that cannot be read in full is dropped.
            if (body + size <= r->file_size) {
                try {
                    // An incomplete entry at the end is dropped: 40 bytes give 2 entries.
                    r->idx1.resize(size / 16);
                } catch (const std::bad_alloc&) {
                    SetError(AVI_ERR_NO_MEM);
                    return false;
                }
                std::vector<std::uint8_t> raw(r->idx1.size() * 16);
                if (!raw.empty() && !ReadAt(r, body, raw.data(), raw.size())) {
                    r->idx1.clear();
                } else {
                    for (std::size_t k = 0; k < r->idx1.size(); ++k) {
                        const std::uint8_t* e = raw.data() + k * 16;
                        std::memcpy(r->idx1[k].id, e, 4);
                        r->idx1[k].flags = Le32(e + 4);
                        r->idx1[k].offset = Le32(e + 8);
                        r->idx1[k].size = Le32(e + 12);
                    }
                }
            }
        }
        pos = body + AviPadded(size);
    }
    return true;
}

// The order matters: the top-level walk supplies the header bytes, parsing them supplies the
// streams, and the chunk tags follow from the streams. All of this is in place before BuildIndex
// runs.
bool OpenReader(AviReader* r, int buildIndex) {
    std::uint8_t riff[12];
    if (!ReadAt(r, 0, riff, 12)) {
        SetError(AVI_ERR_READ);
        return false;
    }
    if (!TagIs(reinterpret_cast<char*>(riff), "RIFF", 4) ||
        !TagIs(reinterpret_cast<char*>(riff + 8), "AVI ", 4)) {
        SetError(AVI_ERR_NO_AVI);
        return false;
    }
    std::vector<std::uint8_t> hdrl;
    bool hdrlSeen = false;
    if (!WalkTopLevel(r, hdrl, hdrlSeen)) return false;
    if (!hdrlSeen) {
        SetError(AVI_ERR_NO_HDRL);
        return false;
    }
    if (r->movi_start < 0) {
        SetError(AVI_ERR_NO_MOVI);
        return false;
    }
    const bool complete = ParseHeaderList(r, hdrl);
    // ParseHeaderList also returns false when it merely stopped at an unsupported stream. Only a
    // set error makes opening fail; otherwise the file opens without an index.
    if (avi_last_error() != 0) return false;
    if (!r->video_header_seen || !r->video_format_seen) {
        SetError(AVI_ERR_NO_VIDS);
        return false;
    }
    // Video stream 0 gets the tag 00db. The remainder by 100 keeps the number at two digits, so
    // the tag stays four characters long.
    std::snprintf(r->video_tag, sizeof r->video_tag, "%02udb", static_cast<unsigned>(r->video_stream) % 100u);
    for (std::size_t t = 0; t < r->tracks.size(); ++t)
        std::snprintf(r->tracks[t].tag, sizeof r->tracks[t].tag, "%02uwb", static_cast<unsigned>(t + 1) % 100u);
    if (complete && buildIndex) {
        if (!BuildIndex(r)) return false;
        r->has_index = true;
    }
    std::fseek(r->file, static_cast<long>(r->movi_start), SEEK_SET);
    r->current_track = 0;
    return true;
}

}  // namespace

void avilib_detail::SetError(int code) { t_aviError = code; }

// Seeks to an absolute position on each call, so callers need not care where the last read ended.
// A range that is not wholly inside the file is refused before anything is read.
bool avilib_detail::ReadAt(AviReader* r, std::int64_t position, void* buffer, std::size_t length) {
    if (position < 0 || position + static_cast<std::int64_t>(length) > r->file_size) return false;
    if (fseeko(r->file, position, SEEK_SET) != 0) return false;
    return std::fread(buffer, 1, length, r->file) == length;
}

// Ignores letter case and looks at no more than n characters, so it works on raw file bytes
// without a terminating zero.
bool avilib_detail::TagIs(const char* a, const char* b, int n) {
    return strncasecmp(a, b, static_cast<std::size_t>(n)) == 0;
}

int avi_last_error() { return t_aviError; }

const char* avi_strerror(int code) {
    // The error code is the index into this table, so the order of the texts must follow the
    // numbering of the codes.
    static const char* const kTexts[] = {
        "avilib - No Error",
        "avilib - AVI file size limit reached",
        "avilib - Error opening AVI file",
        "avilib - Error reading from AVI file",
        "avilib - Error writing to AVI file",
        "avilib - Error writing index (file may still be useable)",
        "avilib - Error closing AVI file",
        "avilib - Operation (read/write) not permitted",
        "avilib - Out of memory (malloc failed)",
        "avilib - Not an AVI file",
        "avilib - AVI file has no header list (corrupted?)",
        "avilib - AVI file has no MOVI list (corrupted?)",
        "avilib - AVI file has no video data",
        "avilib - operation needs an index",
    };
    if (code < 0 || code >= static_cast<int>(sizeof kTexts / sizeof kTexts[0]))
        return "avilib - Unkown Error";
    return kTexts[code];
}

// The caller owns the returned reader and must hand it to avi_release. On failure everything
// opened so far is closed here.
AviReader* avi_open_for_reading(const char* path, int buildIndex) {
    AviReader* r = new (std::nothrow) AviReader;
    if (r == nullptr) {
        SetError(AVI_ERR_NO_MEM);
        return nullptr;
    }
    SetError(AVI_ERR_NONE);
    r->file = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (r->file == nullptr) {
        SetError(AVI_ERR_OPEN);
        delete r;
        return nullptr;
    }
    if (fseeko(r->file, 0, SEEK_END) == 0) r->file_size = ftello(r->file);
    bool ok = false;
    try {
        ok = OpenReader(r, buildIndex);
    } catch (const std::bad_alloc&) {
        SetError(AVI_ERR_NO_MEM);
    }
    // An error set along the way makes opening fail even if OpenReader returned true, and a
    // failure without a code gets the read error, so a null result always comes with a reason.
    if (!ok || avi_last_error() != AVI_ERR_NONE) {
        if (avi_last_error() == AVI_ERR_NONE) SetError(AVI_ERR_READ);
        avi_release(r);
        return nullptr;
    }
    return r;
}

void avi_release(AviReader* r) {
    if (r == nullptr) return;
    if (r->file != nullptr) std::fclose(r->file);
    delete r;
}

int avi_get_frame_count(AviReader* r) { return static_cast<int>(r->video_frames); }
int avi_get_width(AviReader* r) { return r->width; }
int avi_get_height(AviReader* r) { return r->height; }
double avi_get_fps(AviReader* r) { return r->fps; }

// Reports on the current track, which is the first one after opening; 0 when the file has no audio
// track.
int avi_get_audio_bits(AviReader* r) {
    if (r->tracks.empty()) return 0;
    return r->tracks[static_cast<std::size_t>(r->current_track)].bits;
}

namespace {

// Frame reads and seeks need a reader in read mode with a video index.
bool CanRead(AviReader* r) {
    if (r->mode != 0) {
        SetError(AVI_ERR_NOT_PERM);
        return false;
    }
    if (!r->has_index) {
        SetError(AVI_ERR_NO_IDX);
        return false;
    }
    return true;
}

}  // namespace

// A negative frame number means the first frame. A number past the end is accepted here and makes
// the next read return -1.
int avi_seek_frame(AviReader* r, long frame) {
    if (!CanRead(r)) return -1;
    r->next_frame = frame < 0 ? 0 : frame;
    return 0;
}

long avi_read_next_frame(AviReader* r, char* buffer, long capacity, int* key) {
    if (!CanRead(r)) return -1;
    // Running off the end of the index returns -1 without setting an error, unlike the failures
    // below.
    if (r->next_frame < 0 || static_cast<std::uint64_t>(r->next_frame) >= r->video_index.size())
        return -1;
    const avi_video_index_entry& e = r->video_index[static_cast<std::size_t>(r->next_frame)];
    // Without a buffer the call reports size and key flag from the index and still moves on, so
    // reading that same frame afterwards needs a seek back to it.
    if (buffer == nullptr) {
        if (key != nullptr) *key = e.key != 0 ? 1 : 0;
        ++r->next_frame;
        return static_cast<long>(e.size);
    }
    if (capacity < 0 || e.size > static_cast<std::uint64_t>(capacity)) {
        // A frame too large for the buffer is skipped, so the next call goes on with the one after
        // it. A failed file read further down leaves the position unchanged, and the next call
        // tries the same frame again.
        ++r->next_frame;
        SetError(AVI_ERR_READ);
        return -1;
    }
    if (!ReadAt(r, e.position, buffer, e.size)) {
        SetError(AVI_ERR_READ);
        return -1;
    }
    // Here the flag comes from the data, not the index. Byte 4 follows a four-byte start code:
    // 0x67 & 7 is 7, a parameter set, and gives 3, while 0x41 & 7 is 1 and gives 0.
    if (key != nullptr)
        *key = e.size >= 5 && (static_cast<unsigned char>(buffer[4]) & 7) == 7 ? 3 : 0;
    ++r->next_frame;
    return static_cast<long>(e.size);
}
