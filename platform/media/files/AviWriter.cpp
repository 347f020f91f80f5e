/*
 * Builds a whole AVI file in memory, writes it out, and can fill one from the video frames of an
 * IFV file. The headers come first, then the frames with audio blocks between them, and the index
 * goes where the chosen layout wants it. A record of each media chunk's position, kept in file
 * order, feeds whichever index is built. Sizes and offsets not known yet are written as zeros and
 * patched later, which works because the buffer only grows and earlier positions stay valid.
 */
#include "media/files/AviWriter.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "media/ifv/custommp4.h"
#include "win/FreshFile.h"

namespace media {
namespace {

// Appends little-endian fields to a growing buffer. Places to patch are kept as positions, not
// pointers, since growth can move the storage.
class Bytes {
public:
    std::vector<std::uint8_t> b;
    std::size_t Size() const { return b.size(); }
    void Tag(const char* t) { b.insert(b.end(), t, t + 4); }
    void U16(std::uint32_t v) {
        b.push_back(static_cast<std::uint8_t>(v));
        b.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void U64(std::uint64_t v) {
        U32(static_cast<std::uint32_t>(v));
        U32(static_cast<std::uint32_t>(v >> 32));
    }
    void Put(const std::vector<std::uint8_t>& v) { b.insert(b.end(), v.begin(), v.end()); }
    void Zeros(std::size_t n) { b.insert(b.end(), n, 0); }
    // Overwrites four bytes that must already exist; it does not extend the buffer.
    void SetU32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    void SetU64(std::size_t at, std::uint64_t v) {
        SetU32(at, static_cast<std::uint32_t>(v));
        SetU32(at + 4, static_cast<std::uint32_t>(v >> 32));
    }
    // Opens a chunk (or list with `type`); Close fills in its size.
    std::size_t Open(const char* id, const char* type = nullptr) {
        Tag(id);
        // The returned position is that of the size field, 4 bytes after the chunk's start, and is
        // what Close expects.
        const std::size_t at = Size();
        U32(0);
        if (type != nullptr) Tag(type);
        return at;
    }
    void Close(std::size_t at) {
        // The size leaves out the id and the size field itself but includes a list's type letters.
        // Nested chunks must be closed from the inside out, or the outer size would miss bytes.
        SetU32(at, static_cast<std::uint32_t>(Size() - at - 4));
        // The pad byte comes after the size is set, so it counts only for the enclosing list: 3
        // bytes of data store size 3 and take up 12 bytes with header and pad.
        if (Size() & 1) b.push_back(0);
    }
    void Chunk(const char* id, const std::vector<std::uint8_t>& data) {
        const std::size_t at = Open(id);
        Put(data);
        Close(at);
    }
};

// The id has a fifth byte that stays zero, so it remains a terminated string after its four
// letters are copied in.
struct Placed {
    char id[5];
    std::uint32_t flags;
    std::size_t header;  // position of the chunk header
    std::uint32_t size;
};

// Super index with `entries` slots; the offsets are filled in once the
// standard index chunks are placed.
std::size_t SuperIndex(Bytes& o, const char* chunkId) {
    const std::size_t at = o.Open("indx");
    // Length of an entry in 32-bit words: a 64-bit offset, a size and a duration make four.
    o.U16(4);
    o.b.push_back(0);   // sub type
    o.b.push_back(0);   // index of indexes
    o.U32(1);           // entries in use
    o.Tag(chunkId);
    o.Zeros(12);
    // Handed back to the caller so that StandardIndex can patch this entry later.
    const std::size_t entry = o.Size();
    o.U64(0);
    o.U32(0);
    o.U32(0);
    o.Close(at);
    return entry;
}

// Writes the video stream's list and, if the spec has audio, a second one. The two output
// positions are set only for the OpenDml layout and otherwise keep the caller's values.
void StreamList(Bytes& o, const AviSpec& spec, std::size_t* videoSuper, std::size_t* audioSuper) {
    const std::size_t v = o.Open("LIST", "strl");
    const std::size_t strh = o.Open("strh");
    o.Tag("vids");
    o.Tag("H264");
    o.U32(0);
    o.U32(0);
    o.U32(0);
    // Rate divided by scale is the frame rate: 25000 over 1000 means 25 frames a second.
    o.U32(spec.scale);
    o.U32(spec.rate);
    o.U32(0);
    o.U32(static_cast<std::uint32_t>(spec.frames.size()));
    o.Zeros(20);
    o.Close(strh);
    const std::size_t strf = o.Open("strf");
    // The size of the bitmap header, counting this field: 4 + 4 + 4 + 2 + 2 + 4 + 20 = 40.
    o.U32(40);
    o.U32(static_cast<std::uint32_t>(spec.width));
    o.U32(static_cast<std::uint32_t>(spec.height));
    o.U16(1);
    o.U16(24);
    o.Tag("H264");
    o.Zeros(20);
    o.Close(strf);
    // Has to be written before the stream list closes, because a reader looks for the super index
    // inside it.
    if (spec.layout == AviLayout::OpenDml) *videoSuper = SuperIndex(o, spec.videoTag);
    o.Close(v);
    if (spec.audio.empty()) return;
    const std::size_t a = o.Open("LIST", "strl");
    const std::size_t ah = o.Open("strh");
    o.Tag("auds");
    o.Zeros(4);
    o.U32(0);
    o.U32(0);
    o.U32(0);
    o.U32(1);
    o.U32(8000);
    o.U32(0);
    o.U32(static_cast<std::uint32_t>(spec.audio.size()));
    o.Zeros(20);
    o.Close(ah);
    const std::size_t af = o.Open("strf");
    o.U16(7);  // mu-law
    o.U16(1);
    o.U32(8000);
    o.U32(8000);
    o.U16(1);
    o.U16(static_cast<std::uint32_t>(spec.audioBits));
    o.U16(0);
    o.Close(af);
    if (spec.layout == AviLayout::OpenDml) *audioSuper = SuperIndex(o, "01wb");
    o.Close(a);
}

// A standard index chunk for the chunks whose id starts like `prefix`.
void StandardIndex(Bytes& o, const char* id, const char* chunkId, const std::vector<Placed>& placed,
                   std::size_t superEntry) {
    std::vector<const Placed*> mine;
    for (const auto& p : placed)
        if (std::memcmp(p.id, chunkId, 4) == 0) mine.push_back(&p);
    // Taken before the chunk is opened, so the super index entry points at the chunk's id.
    const std::size_t start = o.Size();
    const std::size_t at = o.Open(id);
    o.U16(2);
    o.b.push_back(0);
    o.b.push_back(1);  // index of chunks
    o.U32(static_cast<std::uint32_t>(mine.size()));
    o.Tag(chunkId);
    o.U64(0);          // base offset: positions are absolute
    o.U32(0);
    for (const Placed* p : mine) {
        // OpenDML entries point at the data itself, past the 8 bytes of id and size.
        o.U32(static_cast<std::uint32_t>(p->header + 8));
        // The top bit marks a chunk that is not a key frame: 500 bytes of such a frame are stored
        // as 0x800001F4.
        o.U32(p->size | (p->flags & 0x10 ? 0u : 0x80000000u));
    }
    o.Close(at);
    // The super index was written in the headers long before this position was known; superEntry
    // must belong to the same stream as chunkId.
    o.SetU64(superEntry, start);
    o.SetU32(superEntry + 8, static_cast<std::uint32_t>(mine.size() * 8));
    o.SetU32(superEntry + 12, static_cast<std::uint32_t>(mine.size()));
}

}  // namespace

std::vector<std::uint8_t> BuildAvi(const AviSpec& spec) {
    Bytes o;
    const std::size_t riff = o.Open("RIFF", "AVI ");
    const std::size_t hdrl = o.Open("LIST", "hdrl");
    const std::size_t avih = o.Open("avih");
    // Microseconds per frame: 1000000 * 1000 / 25000 = 40000 at 25 frames a second. A zero rate
    // gives 0 and avoids the division.
    o.U32(spec.rate != 0 ? 1000000 * spec.scale / spec.rate : 0);
    o.Zeros(12);
    o.U32(static_cast<std::uint32_t>(spec.frames.size()));
    o.U32(0);
    o.U32(spec.audio.empty() ? 1 : 2);
    o.U32(0);
    o.U32(static_cast<std::uint32_t>(spec.width));
    o.U32(static_cast<std::uint32_t>(spec.height));
    o.Zeros(16);
    o.Close(avih);
    std::size_t videoSuper = 0;
    std::size_t audioSuper = 0;
    StreamList(o, spec, &videoSuper, &audioSuper);
    if (spec.layout == AviLayout::Reconstruct || spec.layout == AviLayout::OpenDml) {
        const std::size_t odml = o.Open("LIST", "odml");
        const std::size_t dmlh = o.Open("dmlh");
        o.U32(static_cast<std::uint32_t>(spec.frames.size()));
        o.Zeros(244);
        o.Close(dmlh);
        o.Close(odml);
    }
    o.Close(hdrl);

    const std::size_t movi = o.Open("LIST", "movi");
    const std::size_t moviType = movi + 4;  // position of the "movi" letters
    std::vector<Placed> placed;
    for (std::size_t i = 0; i < spec.frames.size(); ++i) {
        Placed p{};
        std::memcpy(p.id, spec.videoTag, 4);
        p.flags = spec.frames[i].key ? 0x10 : 0;
        // Recorded before the chunk is appended, so it is the position of the chunk's id.
        p.header = o.Size();
        p.size = static_cast<std::uint32_t>(spec.frames[i].data.size());
        o.Chunk(spec.videoTag, spec.frames[i].data);
        placed.push_back(p);
        // These 12 bytes belong to no chunk, so a reader stepping from chunk to chunk stumbles
        // here, while the index stays right because later positions are measured after them.
        if (i == 0 && spec.junkAfterFrame0) {
            for (int k = 0; k < 12; ++k) o.b.push_back(0xEE);
        }
        // Audio block i directly follows frame i, so blocks beyond the number of frames are not
        // written.
        if (i < spec.audio.size()) {
            Placed a{};
            std::memcpy(a.id, "01wb", 4);
            a.flags = 0x10;
            a.header = o.Size();
            a.size = static_cast<std::uint32_t>(spec.audio[i].size());
            o.Chunk("01wb", spec.audio[i]);
            placed.push_back(a);
        }
    }
    // Needs the positions of all media chunks, so it comes after the loop, yet before the close,
    // so that the list's size covers the index chunks.
    if (spec.layout == AviLayout::OpenDml) {
        StandardIndex(o, "ix00", spec.videoTag, placed, videoSuper);
        if (!spec.audio.empty()) StandardIndex(o, "ix01", "01wb", placed, audioSuper);
    }
    o.Close(movi);

    if (spec.layout == AviLayout::Idx1FromFile || spec.layout == AviLayout::Idx1FromMovi ||
        spec.layout == AviLayout::Reconstruct) {
        const std::size_t idx1 = o.Open("idx1");
        for (const auto& p : placed) {
            o.Tag(p.id);
            o.U32(p.flags);
            // With the "movi" letters at 500, the first chunk header is at 504: counted from the
            // file start its offset is 504, counted from the letters it is 4.
            std::uint32_t offset = static_cast<std::uint32_t>(
                spec.layout == AviLayout::Idx1FromFile ? p.header : p.header - moviType);
            if (spec.layout == AviLayout::Reconstruct) offset += 2;  // a table that points nowhere
            o.U32(offset);
            o.U32(p.size);
        }
        o.Close(idx1);
    }
    o.Close(riff);
    return o.b;
}

bool WriteAviFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    win::FreshFile file;
    // Each step runs only if the one before it succeeded, so Commit is never reached after a
    // failed write.
    return file.Create(path) && file.Write(bytes.data(), bytes.size()) && file.Commit();
}

// Carries over video only; no audio is put into the spec, so the result has a single stream.
bool ConvertIfvToAvi(const std::string& ifvPath, const std::string& aviPath) {
    custommp4_t* r = custommp4_open(ifvPath.c_str(), CUSTOMMP4_READ, 0);
    if (!r) return false;
    AviSpec spec;
    spec.layout = AviLayout::Idx1FromMovi;
    spec.width = custommp4_video_width(r);
    spec.height = custommp4_video_height(r);
    const float fps = custommp4_video_frame_rate(r);
    // Stored in thousandths to match the scale: 12.5 becomes 12500. A rate outside 1 to 120, or
    // one that is not a number, falls back to 25 frames a second.
    spec.rate = fps >= 1.0f && fps <= 120.0f ? static_cast<std::uint32_t>(fps * 1000.0f) : 25000;
    spec.scale = 1000;
    std::vector<std::uint8_t> buffer(4u << 20);
    for (;;) {
        std::uint32_t stamp = 0, interval = 0;
        std::uint8_t type = 0;
        const int n = custommp4_read_video_frame(r, buffer.data(), static_cast<std::uint32_t>(buffer.size()), &stamp,
                                                 &interval, &type);
        // Zero and negative results both end the loop, so the frames read before an error are
        // still written.
        if (n <= 0) break;
        // Copies the frame, since the next read reuses the buffer. Types 3 and 5 set the key flag,
        // which BuildAvi turns into 0x10 in the index.
        spec.frames.push_back({std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + n), type == 3 || type == 5});
    }
    custommp4_destroy(r);
    // Without a single frame no output file is created.
    return !spec.frames.empty() && WriteAviFile(aviPath, BuildAvi(spec));
}

}  // namespace media
