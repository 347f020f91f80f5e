/*
 * Packs named streams into a compound file and gets one stream back out. WriteCompoundFile works
 * out the sector counts first, allocates the output once, and fills in large streams, the mini
 * stream with its table, the directory, the allocation tables and the header. Reader goes from the
 * header to the allocation table, the directory and then the chain of the wanted stream. Sector
 * numbers start behind the header, so sector i lies at (i + 1) times the sector size. Streams
 * under 4096 bytes are packed into 64-byte pieces of a shared container with a table of its own.
 */
#include "office/CompoundFile.h"

#include "office/Bytes.h"

#include <algorithm>
#include <cstring>

namespace office {
namespace {

// These marks lie at the top of the 32-bit range, so the reader's comparisons with the sector
// count turn them away together with bad numbers.
constexpr std::uint32_t kFreeSect = 0xFFFFFFFF;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
constexpr std::uint32_t kDifSect = 0xFFFFFFFC;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr std::uint32_t kMiniCutoff = 4096;
constexpr std::size_t kSector = 512;
constexpr std::size_t kMiniSector = 64;
// The header has room for this many allocation table sectors; the numbers of further ones go into
// chained sectors.
constexpr std::size_t kHeaderDifat = 109;
constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

using bytes::Get16;
using bytes::Get32;
using bytes::Put16;
using bytes::Put32;

// Folds just a to z. Lookup and directory order both use it, so they agree on which names are
// equal.
char16_t Upper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

bool SameName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i])) return false;
    return true;
}

// Directory order of siblings: shorter names first, then by upper-cased units.
bool NameLess(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return a.size() < b.size();
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i])) return Upper(a[i]) < Upper(b[i]);
    return false;
}

// Rounds up: 5000 bytes take 10 sectors of 512, and 0 bytes take none.
std::size_t CeilDiv(std::size_t a, std::size_t b) { return (a + b - 1) / b; }

// Fills a 128-byte entry. The name field has 64 bytes including the terminator, so a name may have
// at most 31 units. The stored length is in bytes and counts the terminator, which makes 22 for
// "Root Entry".
void WriteDirEntry(std::uint8_t* e, std::u16string_view name, std::uint8_t type, std::uint32_t right,
                   std::uint32_t child, std::uint32_t start, std::uint32_t size) {
    std::memset(e, 0, 128);
    for (std::size_t i = 0; i < name.size(); ++i) Put16(e + 2 * i, name[i]);
    Put16(e + 64, static_cast<std::uint16_t>(name.empty() ? 0 : (name.size() + 1) * 2));
    e[66] = type;
    e[67] = 1;  // black
    // There is no left sibling, since the streams form a chain to the right.
    Put32(e + 68, kNoStream);
    Put32(e + 72, right);
    Put32(e + 76, child);
    Put32(e + 116, start);
    Put32(e + 120, size);
}

}  // namespace

// Checks the names and sizes of the whole list before out is changed. The error pointer may be
// null.
bool WriteCompoundFile(const std::vector<CompoundStream>& streams, std::vector<std::uint8_t>& out,
                       std::string* error) {
    for (const auto& s : streams) {
        if (s.name.empty() || s.name.size() > 31) {
            if (error) *error = "compound file: a stream name must have 1 to 31 characters";
            return false;
        }
        if (s.data.size() > 0x7FFFFFFFu) {
            if (error) *error = "compound file: stream too large";
            return false;
        }
    }
    // Where each stream goes: regular sectors or the mini stream.
    std::vector<std::uint32_t> start(streams.size(), kEndOfChain);
    std::size_t bigSectors = 0, miniSectors = 0;
    for (const auto& s : streams) {
        // An empty stream owns no sector, and its start stays the end-of-chain mark.
        if (s.data.empty()) continue;
        if (s.data.size() >= kMiniCutoff)
            bigSectors += CeilDiv(s.data.size(), kSector);
        else
            miniSectors += CeilDiv(s.data.size(), kMiniSector);
    }
    const std::size_t containerSectors = CeilDiv(miniSectors * kMiniSector, kSector);
    const std::size_t miniFatSectors = CeilDiv(miniSectors * 4, kSector);
    const std::size_t dirSectors = CeilDiv(streams.size() + 1, kSector / 128);
    const std::size_t dataSectors = bigSectors + containerSectors + miniFatSectors + dirSectors;
    std::size_t fatSectors = 1, difatSectors = 0;
    // The table also has entries for its own sectors, so its size depends on itself and is raised
    // until it fits. A single 5000-byte stream needs 10 data sectors and one for the directory;
    // with the table that makes 12 entries, and one table sector holds 128.
    for (;;) {
        // With 110 table sectors, one is left over after the header's 109. An extra sector takes
        // 127 such numbers, as its last place links to the next.
        difatSectors = fatSectors > kHeaderDifat ? CeilDiv(fatSectors - kHeaderDifat, kSector / 4 - 1) : 0;
        if (fatSectors * (kSector / 4) >= dataSectors + fatSectors + difatSectors) break;
        ++fatSectors;
    }
    const std::size_t total = dataSectors + fatSectors + difatSectors;
    // One sector more for the header, so the example of 12 sectors makes 6656 bytes. The zeros
    // also pad the unfilled end of a stream's last sector. The size must not change afterwards,
    // because pointers into out are kept.
    out.assign((total + 1) * kSector, 0);
    std::vector<std::uint32_t> fat(fatSectors * (kSector / 4), kFreeSect);
    auto sector = [&](std::size_t i) { return out.data() + (i + 1) * kSector; };
    // Links neighbouring sectors: chain(0, 3) stores 1, 2 and the end mark. A count of 0 stores
    // nothing, so absent parts need no special case.
    auto chain = [&](std::size_t first, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            fat[first + i] = i + 1 < count ? static_cast<std::uint32_t>(first + i + 1) : kEndOfChain;
    };

    // Regular streams.
    std::size_t next = 0;
    for (std::size_t k = 0; k < streams.size(); ++k) {
        const auto& d = streams[k].data;
        if (d.size() < kMiniCutoff) continue;
        const std::size_t n = CeilDiv(d.size(), kSector);
        start[k] = static_cast<std::uint32_t>(next);
        std::memcpy(sector(next), d.data(), d.size());
        chain(next, n);
        next += n;
    }
    // Mini stream container and its allocation table.
    const std::size_t containerStart = next;
    std::vector<std::uint32_t> miniFat(miniFatSectors * (kSector / 4), kFreeSect);
    std::size_t mini = 0;
    for (std::size_t k = 0; k < streams.size(); ++k) {
        const auto& d = streams[k].data;
        if (d.empty() || d.size() >= kMiniCutoff) continue;
        const std::size_t n = CeilDiv(d.size(), kMiniSector);
        // This start counts 64-byte pieces inside the container, not sectors of the file. The
        // stream's size tells the reader which of the two is meant.
        start[k] = static_cast<std::uint32_t>(mini);
        // The container's sectors lie side by side, so a piece can be addressed by a plain offset
        // from its first sector.
        std::memcpy(sector(containerStart) + mini * kMiniSector, d.data(), d.size());
        for (std::size_t i = 0; i < n; ++i)
            miniFat[mini + i] = i + 1 < n ? static_cast<std::uint32_t>(mini + i + 1) : kEndOfChain;
        mini += n;
    }
    chain(containerStart, containerSectors);
    next += containerSectors;
    const std::size_t miniFatStart = next;
    for (std::size_t i = 0; i < miniFat.size(); ++i) Put32(sector(miniFatStart) + 4 * i, miniFat[i]);
    chain(miniFatStart, miniFatSectors);
    next += miniFatSectors;

    // Directory: the root, then the streams as a right-sibling chain in
    // directory order.
    const std::size_t dirStart = next;
    // Sorts positions instead of the streams, so that start[k] still belongs to streams[k].
    std::vector<std::size_t> order(streams.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return NameLess(streams[a].name, streams[b].name); });
    std::uint8_t* dir = sector(dirStart);
    // The root's start and size describe the mini stream container; the reader finds it there. Its
    // child is entry 1, the first stream in directory order.
    WriteDirEntry(dir, u"Root Entry", 5, kNoStream, streams.empty() ? kNoStream : 1,
                  miniSectors ? static_cast<std::uint32_t>(containerStart) : kEndOfChain,
                  static_cast<std::uint32_t>(miniSectors * kMiniSector));
    for (std::size_t pos = 0; pos < order.size(); ++pos) {
        const std::size_t k = order[pos];
        // The root is entry 0, so the stream at pos is entry pos + 1 and its right sibling is pos
        // + 2.
        const std::uint32_t right = pos + 1 < order.size() ? static_cast<std::uint32_t>(pos + 2) : kNoStream;
        WriteDirEntry(dir + 128 * (pos + 1), streams[k].name, 2, right, kNoStream, start[k],
                      static_cast<std::uint32_t>(streams[k].data.size()));
    }
    // A directory sector holds four entries. The unused rest gets type 0, and the colour byte that
    // WriteDirEntry sets is cleared again.
    for (std::size_t e = order.size() + 1; e < dirSectors * (kSector / 128); ++e) {
        WriteDirEntry(dir + 128 * e, u"", 0, kNoStream, kNoStream, 0, 0);
        dir[128 * e + 67] = 0;
    }
    chain(dirStart, dirSectors);
    next += dirSectors;

    // Allocation tables.
    const std::size_t fatStart = next;
    // The table marks its own sectors too, and this must be done before it is copied into the
    // output below.
    for (std::size_t i = 0; i < fatSectors; ++i) fat[fatStart + i] = kFatSect;
    const std::size_t difatStart = fatStart + fatSectors;
    for (std::size_t i = 0; i < difatSectors; ++i) fat[difatStart + i] = kDifSect;
    for (std::size_t i = 0; i < fat.size(); ++i) Put32(sector(fatStart) + 4 * i, fat[i]);
    for (std::size_t d = 0; d < difatSectors; ++d) {
        std::uint8_t* p = sector(difatStart + d);
        for (std::size_t i = 0; i < kSector / 4 - 1; ++i) {
            // Extra sector d goes on where the header or the sector before it stopped: d = 0
            // begins at table sector 109 and d = 1 at 236.
            const std::size_t f = kHeaderDifat + d * (kSector / 4 - 1) + i;
            Put32(p + 4 * i, f < fatSectors ? static_cast<std::uint32_t>(fatStart + f) : kFreeSect);
        }
        Put32(p + kSector - 4, d + 1 < difatSectors ? static_cast<std::uint32_t>(difatStart + d + 1) : kEndOfChain);
    }

    // Header.
    std::uint8_t* h = out.data();
    std::memcpy(h, kSignature, 8);
    Put16(h + 24, 0x003E);
    Put16(h + 26, 3);
    Put16(h + 28, 0xFFFE);
    // Sizes are stored as powers of two: 9 for the 512 bytes of kSector, and 6 below for the 64 of
    // kMiniSector.
    Put16(h + 30, 9);
    Put16(h + 32, 6);
    Put32(h + 44, static_cast<std::uint32_t>(fatSectors));
    Put32(h + 48, static_cast<std::uint32_t>(dirStart));
    Put32(h + 56, kMiniCutoff);
    Put32(h + 60, miniFatSectors ? static_cast<std::uint32_t>(miniFatStart) : kEndOfChain);
    Put32(h + 64, static_cast<std::uint32_t>(miniFatSectors));
    Put32(h + 68, difatSectors ? static_cast<std::uint32_t>(difatStart) : kEndOfChain);
    Put32(h + 72, static_cast<std::uint32_t>(difatSectors));
    for (std::size_t i = 0; i < kHeaderDifat; ++i)
        Put32(h + 76 + 4 * i, i < fatSectors ? static_cast<std::uint32_t>(fatStart + i) : kFreeSect);
    return true;
}

namespace {

// Works directly on the caller's bytes, which must stay valid meanwhile. Sector numbers from the
// file are compared with the sector count before they are followed, and the chain walks count
// their steps, so a loop ends in an error.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool Read(std::u16string_view name, std::vector<std::uint8_t>& out, std::string& error) {
        if (size_ < 512 || std::memcmp(data_, kSignature, 8) != 0) return Fail(error, "not a compound file");
        const unsigned shift = Get16(data_ + 30);
        if (shift != 9 && shift != 12) return Fail(error, "unsupported sector size");
        sector_ = std::size_t{1} << shift;
        // The cap keeps a damaged header from causing an oversized shift.
        miniSector_ = std::size_t{1} << std::min<unsigned>(Get16(data_ + 32), 12);
        // Rounds up, so that a last sector cut short by the end of the file still counts.
        sectors_ = size_ > sector_ ? (size_ - sector_ + sector_ - 1) / sector_ : 0;
        cutoff_ = Get32(data_ + 56);
        if (!LoadFat(error)) return false;
        std::vector<std::uint8_t> dir;
        if (!ReadChain(fat_, Get32(data_ + 48), SIZE_MAX, dir, error)) return false;
        const std::uint8_t* found = nullptr;
        const std::uint8_t* root = nullptr;
        for (std::size_t off = 0; off + 128 <= dir.size(); off += 128) {
            const std::uint8_t* e = dir.data() + off;
            if (e[66] == 5 && !root) root = e;
            if (e[66] != 2) continue;
            // The length is in bytes with the terminator. For "Workbook" it is 18, which gives 9
            // units, and the loop stops one short to leave the 8 letters.
            const std::size_t len = std::min<std::size_t>(Get16(e + 64), 64) / 2;
            std::u16string n;
            for (std::size_t i = 0; i + 1 < len; ++i) n.push_back(static_cast<char16_t>(Get16(e + 2 * i)));
            if (SameName(n, name)) {
                found = e;
                // The scan ends here, so a root entry is known just if it came before the stream.
                break;
            }
        }
        if (!found) return Fail(error, "the file holds no workbook stream");
        const std::uint32_t start = Get32(found + 116);
        const std::size_t size = Get32(found + 120);  // version 3 keeps only 32 bits
        // The limit comes from the file's header. Below it, start is a mini sector number, and the
        // container and its table have to be read first.
        if (size < cutoff_) {
            if (!root) return Fail(error, "compound file without root entry");
            std::vector<std::uint8_t> container, miniFatBytes;
            if (!ReadChain(fat_, Get32(root + 116), Get32(root + 120), container, error)) return false;
            if (!ReadChain(fat_, Get32(data_ + 60), SIZE_MAX, miniFatBytes, error)) return false;
            std::vector<std::uint32_t> miniFat(miniFatBytes.size() / 4);
            for (std::size_t i = 0; i < miniFat.size(); ++i) miniFat[i] = Get32(miniFatBytes.data() + 4 * i);
            return ReadMiniChain(miniFat, container, start, size, out, error);
        }
        return ReadChain(fat_, start, size, out, error);
    }

private:
    static bool Fail(std::string& error, const char* text) {
        error = std::string("compound file: ") + text;
        return false;
    }

    const std::uint8_t* Sector(std::uint32_t i) const { return data_ + (std::size_t{i} + 1) * sector_; }
    // Gives less than a full sector at the end of the file and 0 beyond it.
    std::size_t Available(std::uint32_t i) const {
        const std::size_t off = (std::size_t{i} + 1) * sector_;
        return off >= size_ ? 0 : std::min(sector_, size_ - off);
    }

    // Gathers the numbers of the table sectors from the header and the extra sectors, then joins
    // their content in fat_, where entry s names the sector that follows s.
    bool LoadFat(std::string& error) {
        std::vector<std::uint32_t> difat;
        for (std::size_t i = 0; i < kHeaderDifat; ++i) difat.push_back(Get32(data_ + 76 + 4 * i));
        std::uint32_t d = Get32(data_ + 68);
        // The end mark is larger than the sector count and so ends the loop. More steps than there
        // are sectors means that the chain has come back to itself.
        for (std::size_t steps = 0; d < sectors_; ++steps) {
            if (steps > sectors_) return Fail(error, "looping allocation table");
            const std::uint8_t* p = Sector(d);
            if (Available(d) < sector_) return Fail(error, "truncated allocation table");
            for (std::size_t i = 0; i + 1 < sector_ / 4; ++i) difat.push_back(Get32(p + 4 * i));
            d = Get32(p + sector_ - 4);
        }
        for (std::uint32_t f : difat) {
            // Unused places hold the free mark and are passed over here.
            if (f >= sectors_) continue;
            // Limits memory if the list names the same sectors again and again.
            if (fat_.size() > sectors_ + sector_) return Fail(error, "allocation table too large");
            const std::uint8_t* p = Sector(f);
            const std::size_t n = Available(f) / 4;
            for (std::size_t i = 0; i < n; ++i) fat_.push_back(Get32(p + 4 * i));
        }
        if (fat_.empty()) return Fail(error, "no allocation table");
        return true;
    }

    // Reads a sector chain; `want` caps the bytes (SIZE_MAX = the whole chain).
    bool ReadChain(const std::vector<std::uint32_t>& fat, std::uint32_t s, std::size_t want,
                   std::vector<std::uint8_t>& out, std::string& error) {
        out.clear();
        // With a given size, the walk stops once enough bytes are there and does not look for the
        // end mark. With SIZE_MAX, that mark is what completes it.
        for (std::size_t steps = 0; s != kEndOfChain && out.size() < want; ++steps) {
            if (s >= sectors_ || s >= fat.size() || steps > sectors_) return Fail(error, "broken sector chain");
            // The last sector is usually filled in part, so the copy stops at the stream's size.
            const std::size_t n = std::min(Available(s), want - out.size());
            out.insert(out.end(), Sector(s), Sector(s) + n);
            s = fat[s];
        }
        if (want != SIZE_MAX && out.size() < want) return Fail(error, "stream shorter than its size");
        return true;
    }

    // Follows the same kind of chain inside the container's bytes. A size of 0 succeeds at once
    // without looking at s, which is how an empty stream with no start is read.
    bool ReadMiniChain(const std::vector<std::uint32_t>& miniFat, const std::vector<std::uint8_t>& container,
                       std::uint32_t s, std::size_t want, std::vector<std::uint8_t>& out, std::string& error) {
        out.clear();
        for (std::size_t steps = 0; out.size() < want; ++steps) {
            const std::size_t off = std::size_t{s} * miniSector_;
            // The end mark counts as an error here, because it is met while bytes are still
            // wanted.
            if (s == kEndOfChain || s >= miniFat.size() || off >= container.size() || steps > miniFat.size())
                return Fail(error, "broken mini stream chain");
            const std::size_t n = std::min({miniSector_, want - out.size(), container.size() - off});
            out.insert(out.end(), container.begin() + off, container.begin() + off + n);
            s = miniFat[s];
        }
        return true;
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t sector_ = kSector;
    std::size_t miniSector_ = kMiniSector;
    std::size_t sectors_ = 0;
    std::uint32_t cutoff_ = kMiniCutoff;
    std::vector<std::uint32_t> fat_;
};

}  // namespace

bool ReadCompoundStream(const std::uint8_t* data, std::size_t size, std::u16string_view name,
                        std::vector<std::uint8_t>& out, std::string* error) {
    std::string err;
    Reader reader(data, size);
    if (reader.Read(name, out, err)) return true;
    // A chain that broke off may have left part of the stream in out.
    out.clear();
    if (error) *error = err;
    return false;
}

}  // namespace office
