// Workbook::LoadFromBytes: reads the BIFF8 workbook stream of a compound file.
#include <algorithm>
#include <cmath>
#include <span>

#include "office/Biff8.h"
#include "office/Bytes.h"
#include "office/CompoundFile.h"
#include "office/Workbook.h"

namespace office {
namespace {

using bytes::Get16;
using bytes::Get32;

// Turns a BIFF8 stream into sheets and fonts. LoadFromBytes gets the stream out of the compound
// file, and BookReader goes through it in two stages: the globals fill the font, format, palette
// and string tables, then the sheets are read from the offsets noted on the way. Records steps
// through the stream and hands out RecordView spans that point into it, so the stream must outlive
// them. Cursor reads values from such spans and can join several of them into one run of bytes.
struct RecordView {
    std::uint16_t id = 0;
    std::span<const std::uint8_t> data;
};

// Walks the records of the stream from a position.
class Records {
public:
    explicit Records(const std::vector<std::uint8_t>& s, std::size_t pos = 0) : s_(s), pos_(pos) {}
    // A record is a two-byte id, a two-byte length and the payload. If the header or payload runs
    // past the end, this returns false and leaves the position and r as they were, so a truncated
    // stream ends the walk like a finished one.
    bool Next(RecordView& r) {
        if (pos_ + 4 > s_.size()) return false;
        const std::size_t len = Get16(s_.data() + pos_ + 2);
        if (pos_ + 4 + len > s_.size()) return false;
        r.id = Get16(s_.data() + pos_);
        r.data = std::span<const std::uint8_t>(s_.data() + pos_ + 4, len);
        pos_ += 4 + len;
        return true;
    }
    // Looks ahead without moving, so the string table can take its CONTINUE records and leave the
    // record after them to the main loop.
    std::uint16_t PeekId() const { return pos_ + 4 <= s_.size() ? Get16(s_.data() + pos_) : 0; }

private:
    const std::vector<std::uint8_t>& s_;
    std::size_t pos_;
};

// Reads texts that may run on from one record into its CONTINUE records:
// a text's characters continue after a fresh option byte.
class Cursor {
public:
    void Add(std::span<const std::uint8_t> seg) { segs_.push_back(seg); }
    // Stays false once the data has run out. Later reads give zeros, so one check after a whole
    // text is enough.
    bool Ok() const { return ok_; }

    // Takes at most four bytes, one at a time, so that a value may straddle two segments.
    std::uint32_t U(int n) {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i) v |= static_cast<std::uint32_t>(Byte()) << (8 * i);
        return v;
    }
    // Runs and extension data cross into the next record without an option byte, so none is read
    // here.
    void Skip(std::size_t n) {
        while (n > 0 && ok_) {
            if (!Settle()) return;
            const std::size_t k = std::min(n, segs_[seg_].size() - off_);
            off_ += k;
            n -= k;
        }
    }
    // An XLUnicodeString body after its character count: option byte, runs,
    // extension, characters, then the runs and extension skipped.
    std::u16string Text(std::size_t count) {
        std::u16string out;
        const std::uint8_t flags = static_cast<std::uint8_t>(U(1));
        const std::size_t runs = (flags & 0x08) ? U(2) : 0;
        const std::size_t ext = (flags & 0x04) ? U(4) : 0;
        bool wide = flags & 0x01;
        while (out.size() < count && ok_) {
            // The character width can change at a record boundary: a text may start with one byte
            // per character and go on with two. With no segment left, the text is cut short and Ok
            // turns false.
            if (off_ >= Current().size()) {
                if (seg_ + 1 >= segs_.size()) {
                    ok_ = false;
                    break;
                }
                ++seg_;
                off_ = 0;
                wide = U(1) & 0x01;
                continue;
            }
            out.push_back(static_cast<char16_t>(wide ? U(2) : U(1)));
        }
        // A run takes four bytes. Left unread, these bytes would be taken for the start of the
        // next string in the table.
        Skip(runs * 4 + ext);
        return out;
    }

private:
    std::span<const std::uint8_t> Current() const {
        return seg_ < segs_.size() ? segs_[seg_] : std::span<const std::uint8_t>();
    }
    bool Settle() {
        while (seg_ < segs_.size() && off_ >= segs_[seg_].size()) {
            ++seg_;
            off_ = 0;
        }
        if (seg_ >= segs_.size()) ok_ = false;
        return ok_;
    }
    std::uint8_t Byte() {
        if (!Settle()) return 0;
        return segs_[seg_][off_++];
    }

    std::vector<std::span<const std::uint8_t>> segs_;
    std::size_t seg_ = 0, off_ = 0;
    bool ok_ = true;
};

// Unpacks a number held in 32 bits. Bit 1 selects a signed 30-bit integer instead of the top of a
// double, and bit 0 divides by 100. For example, 49383 is 12345 * 4 + 3 and gives 123.45.
double RkValue(std::uint32_t rk) {
    double v;
    if (rk & 2) {
        v = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        // The stored bits form the high half of the double; its low 34 bits are zero.
        const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return (rk & 1) ? v / 100 : v;
}

struct SheetRef {
    std::wstring name;
    std::uint32_t offset;
};

class BookReader {
public:
    BookReader(const std::vector<std::uint8_t>& stream, std::vector<Sheet>& sheets, std::vector<Font>& fonts)
        : s_(stream), sheets_(sheets), fonts_(fonts) {
        std::copy(std::begin(biff::kDefaultPalette), std::end(biff::kDefaultPalette), palette_);
    }

    // Sheets wait until the globals are finished, because cells refer to the string table, the
    // formats and the fonts by number.
    bool Read(std::string& error) {
        Records recs(s_);
        RecordView r;
        if (!recs.Next(r) || r.id != biff::kBof || r.data.size() < 4 || Get16(r.data.data()) != biff::kBiff8 ||
            Get16(r.data.data() + 2) != biff::kGlobals) {
            error = "not a BIFF8 workbook";
            return false;
        }
        // Colour indices are kept until the loop ends, since a PALETTE record may follow the fonts
        // that use it.
        std::vector<std::uint16_t> fontIcv;
        while (recs.Next(r) && r.id != biff::kEof) {
            const std::uint8_t* d = r.data.data();
            const std::size_t n = r.data.size();
            if (r.id == biff::kFont && n >= 15) {
                Font f;
                f.height = Get16(d);
                f.italic = Get16(d + 2) & 0x0002;
                fontIcv.push_back(Get16(d + 4));
                f.bold = Get16(d + 6) >= 600;
                Cursor c;
                c.Add(r.data.subspan(14));
                const std::size_t len = c.U(1);
                std::u16string name = c.Text(len);
                f.name = bytes::FromUtf16(name);
                fonts_.push_back(f);
            } else if (r.id == biff::kXf && n >= 2) {
                xfFont_.push_back(Get16(d));
            } else if (r.id == biff::kPalette && n >= 2) {
                const std::size_t count = std::min<std::size_t>(Get16(d), (n - 2) / 4);
                for (std::size_t i = 0; i < count && i < biff::kPaletteSize; ++i)
                    palette_[i] = (static_cast<std::uint32_t>(d[2 + 4 * i]) << 16) |
                                  (static_cast<std::uint32_t>(d[3 + 4 * i]) << 8) | d[4 + 4 * i];
            } else if (r.id == biff::kBoundSheet && n >= 8) {
                if (d[5] != 0) continue;  // charts and macro sheets hold no cells
                Cursor c;
                c.Add(r.data.subspan(6));
                const std::size_t len = c.U(1);
                refs_.push_back({bytes::FromUtf16(c.Text(len)), Get32(d)});
            } else if (r.id == biff::kSst && n >= 8) {
                Cursor c;
                c.Add(r.data.subspan(8));
                while (recs.PeekId() == biff::kContinue && recs.Next(r)) c.Add(r.data);
                // r may have moved on to a CONTINUE record, but d still points at the SST payload
                // inside the stream.
                const std::size_t unique = Get32(d + 4);
                for (std::size_t i = 0; i < unique; ++i) {
                    const std::size_t len = c.U(2);
                    std::u16string t = c.Text(len);
                    // Dropping a text that ran out of data also keeps an overstated count from
                    // looping on.
                    if (!c.Ok()) break;
                    sst_.push_back(bytes::FromUtf16(t));
                }
            }
        }
        for (std::size_t i = 0; i < fonts_.size() && i < fontIcv.size(); ++i) fonts_[i].color = Colour(fontIcv[i]);
        if (fonts_.empty()) fonts_.push_back(Font{});
        for (const auto& ref : refs_) ReadSheet(ref);
        return true;
    }

private:
    // Index 10 is slot 2, which is 0xFF0000 in the default palette and comes back as 0x0000FF.
    // Indices outside 8 to 63 give black.
    std::uint32_t Colour(std::uint16_t icv) const {
        if (icv < biff::kPaletteBase || icv >= biff::kPaletteBase + biff::kPaletteSize) return 0;
        return biff::RgbToBgr(palette_[icv - biff::kPaletteBase]);
    }

    // Maps a cell format to a position in fonts_. Font numbers leave out 4, so number 5 is the
    // font at position 4. An unknown format, the number 4 or a number past the table falls back to
    // font 0.
    int FontOfXf(std::uint16_t xf) const {
        if (xf >= xfFont_.size()) return 0;
        const int ifnt = xfFont_[xf];
        const int rec = ifnt < 4 ? ifnt : ifnt - 1;
        return rec >= 0 && rec < static_cast<int>(fonts_.size()) && ifnt != 4 ? rec : 0;
    }

    // The sheet is added before its offset is checked, so a bad offset still leaves an empty sheet
    // with the right name and place.
    void ReadSheet(const SheetRef& ref) {
        sheets_.emplace_back(ref.name);
        Sheet& sheet = sheets_.back();
        Records recs(s_, ref.offset);
        RecordView r;
        if (!recs.Next(r) || r.id != biff::kBof) return;
        // A BOF inside the sheet opens a nested part with its own EOF. Counting them keeps the
        // inner EOF from ending the sheet and the inner cells out of it.
        int depth = 1;
        std::uint16_t pendingRow = 0, pendingCol = 0, pendingXf = 0;
        bool pendingString = false;
        while (depth > 0 && recs.Next(r)) {
            const std::uint8_t* d = r.data.data();
            const std::size_t n = r.data.size();
            if (r.id == biff::kBof) {
                ++depth;
                continue;
            }
            if (r.id == biff::kEof) {
                --depth;
                continue;
            }
            if (depth != 1) continue;
            if (r.id != biff::kString) pendingString = false;
            const std::uint16_t row = n >= 2 ? Get16(d) : 0;
            const std::uint16_t col = n >= 4 ? Get16(d + 2) : 0;
            const std::uint16_t xf = n >= 6 ? Get16(d + 4) : 0;
            switch (r.id) {
            case biff::kLabelSst:
                if (n >= 10 && Get32(d + 6) < sst_.size()) sheet.SetText(row, col, sst_[Get32(d + 6)], FontOfXf(xf));
                break;
            case biff::kLabel:
            case biff::kRString:
                if (n >= 9) {
                    Cursor c;
                    c.Add(r.data.subspan(6));
                    const std::size_t len = c.U(2);
                    sheet.SetText(row, col, bytes::FromUtf16(c.Text(len)), FontOfXf(xf));
                }
                break;
            case biff::kNumber:
                if (n >= 14) sheet.SetNumber(row, col, bytes::GetDouble(d + 6), FontOfXf(xf));
                break;
            case biff::kRk:
                if (n >= 10) sheet.SetNumber(row, col, RkValue(Get32(d + 6)), FontOfXf(xf));
                break;
            // The pairs take six bytes each from offset 4, and the last two bytes are not a pair.
            // A record of 18 bytes thus holds two cells, at offsets 4 and 10, for col and col + 1.
            case biff::kMulRk:
                // Row, first column, then (format, value) pairs and the last column.
                for (std::size_t off = 4, c = col; n >= 6 && off + 6 <= n - 2; off += 6, ++c)
                    sheet.SetNumber(row, static_cast<std::uint32_t>(c), RkValue(Get32(d + off + 2)),
                                    FontOfXf(Get16(d + off)));
                break;
            case biff::kBoolErr:
                if (n >= 8 && d[7] == 0) sheet.SetNumber(row, col, d[6] ? 1 : 0, FontOfXf(xf));
                break;
            case biff::kFormula:
                if (n >= 14) {
                    // Formulas are not computed; the stored result is used. It is a double unless
                    // its top two bytes are 0xFFFF, and then d[6] tells the kind. Kind 0 has its
                    // text in a following STRING record, so the cell's place is saved for it.
                    if (Get16(d + 12) != 0xFFFF) {
                        sheet.SetNumber(row, col, bytes::GetDouble(d + 6), FontOfXf(xf));
                    } else if (d[6] == 0) {
                        pendingString = true;
                        pendingRow = row, pendingCol = col, pendingXf = xf;
                    } else if (d[6] == 1) {
                        sheet.SetNumber(row, col, d[8] ? 1 : 0, FontOfXf(xf));
                    } else if (d[6] == 3) {
                        sheet.SetText(row, col, L"", FontOfXf(xf));
                    }
                }
                break;
            case biff::kString:
                // A STRING record names no cell, so the place saved by the formula is used.
                if (pendingString && n >= 3) {
                    Cursor c;
                    c.Add(r.data);
                    const std::size_t len = c.U(2);
                    sheet.SetText(pendingRow, pendingCol, bytes::FromUtf16(c.Text(len)), FontOfXf(pendingXf));
                }
                pendingString = false;
                break;
            default:
                break;
            }
        }
    }

    const std::vector<std::uint8_t>& s_;
    std::vector<Sheet>& sheets_;
    std::vector<Font>& fonts_;
    std::vector<std::uint16_t> xfFont_;
    std::vector<SheetRef> refs_;
    std::vector<std::wstring> sst_;
    std::uint32_t palette_[biff::kPaletteSize]{};
};

}  // namespace

// Replaces the whole content. A failure leaves no sheets and one default font, even if reading had
// got part of the way. The error pointer may be null and is written just on failure.
bool Workbook::LoadFromBytes(const std::uint8_t* data, std::size_t size, std::string* error) {
    sheets_.clear();
    fonts_.clear();
    std::vector<std::uint8_t> stream;
    std::string err;
    bool ok = ReadCompoundStream(data, size, u"Workbook", stream, &err);
    if (ok) {
        BookReader reader(stream, sheets_, fonts_);
        ok = reader.Read(err);
    }
    if (!ok) {
        sheets_.clear();
        fonts_.assign(1, Font{});
        if (error) *error = err;
    }
    if (fonts_.empty()) fonts_.push_back(Font{});
    return ok;
}

}  // namespace office
