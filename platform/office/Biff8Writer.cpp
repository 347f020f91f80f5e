// Workbook::SaveToBytes: the BIFF8 workbook stream and its compound file.
#include <algorithm>
#include <map>

#include "office/Biff8.h"
#include "office/Bytes.h"
#include "office/CompoundFile.h"
#include "office/Workbook.h"

namespace office {
namespace {

using bytes::Out;

// Builds a BIFF8 stream in memory and wraps it into a compound file. SaveToBytes hands sheets and
// fonts to BookWriter, whose Build numbers the texts, writes the globals and then the sheets. That
// order is needed because the string table stands before the cells that refer to it, and sheet
// offsets are patched into the globals once they are known. StreamWriter holds the growing bytes
// and the start of the one open record, so records cannot nest. Palette supplies the colour
// indices for the fonts.
class StreamWriter {
public:
    std::vector<std::uint8_t> data;

    // Starts a record; its length is patched by End.
    void Begin(std::uint16_t id) {
        // An index rather than a pointer, because the buffer may move as it grows.
        start_ = data.size();
        Out{data}.U16(id);
        Out{data}.U16(0);
    }
    // The stored length leaves out the four header bytes. It has 16 bits and is not checked here,
    // so callers must split long data themselves.
    void End() { bytes::Put16(data.data() + start_ + 2, static_cast<std::uint16_t>(data.size() - start_ - 4)); }
    std::size_t RecordUsed() const { return data.size() - start_ - 4; }
    // Counts from the record's id, header included, as the string index needs it; RecordUsed
    // counts the payload alone.
    std::size_t RecordOffset() const { return data.size() - start_; }
    Out out() { return Out{data}; }

    void Record(std::uint16_t id, const std::vector<std::uint8_t>& payload) {
        Begin(id);
        data.insert(data.end(), payload.begin(), payload.end());
        End();
    }

private:
    std::size_t start_ = 0;
};

std::vector<std::uint8_t> Payload(std::initializer_list<std::uint16_t> words) {
    std::vector<std::uint8_t> p;
    for (auto w : words) Out{p}.U16(w);
    return p;
}

// Short text with one-byte length (font and sheet names), always UTF-16.
void ShortText(Out o, const std::u16string& s) {
    // The length must fit into one byte, so longer names are cut.
    const std::size_t n = std::min<std::size_t>(s.size(), 255);
    o.U8(static_cast<std::uint8_t>(n));
    // Option byte: two bytes per character, with no runs or extension, as Cursor::Text in the
    // reader decodes it.
    o.U8(1);
    for (std::size_t i = 0; i < n; ++i) o.U16(s[i]);
}

// The palette: the built-in colours with the fonts' colours placed into it.
struct Palette {
    std::uint32_t rgb[biff::kPaletteSize];
    // Slots are given away from the end, so the first replaced colour is slot 55, index 63.
    int nextFree = biff::kPaletteSize - 1;

    Palette() { std::copy(std::begin(biff::kDefaultPalette), std::end(biff::kDefaultPalette), rgb); }

    // The first match wins: 0xFF00FF is in slots 6 and 25 and gives index 14. The colours in keep
    // must be 0xRRGGBB like the palette, so that the search for a slot to replace passes over
    // those that fonts rely on.
    std::uint16_t Index(std::uint32_t bgr, const std::vector<std::uint32_t>& keep) {
        const std::uint32_t want = biff::BgrToRgb(bgr) & 0xFFFFFF;
        for (int i = 0; i < biff::kPaletteSize; ++i)
            if (rgb[i] == want) return static_cast<std::uint16_t>(biff::kPaletteBase + i);
        // Replace a built-in colour that no font uses.
        while (nextFree > 0 && std::find(keep.begin(), keep.end(), rgb[nextFree]) != keep.end()) --nextFree;
        rgb[nextFree] = want;
        return static_cast<std::uint16_t>(biff::kPaletteBase + nextFree--);
    }
};

class BookWriter {
public:
    explicit BookWriter(const std::vector<Sheet>& sheets, const std::vector<Font>& fonts)
        : sheets_(sheets), fonts_(fonts) {}

    // Call it once per object: the buffer is moved out, and the string tables are not reset.
    std::vector<std::uint8_t> Build() {
        CollectStrings();
        Globals();
        for (std::size_t i = 0; i < sheets_.size(); ++i) {
            // The buffer's size is the position where this sheet's BOF is about to go, which is
            // what the reader seeks to.
            bytes::Put32(w_.data.data() + sheetOffsets_[i], static_cast<std::uint32_t>(w_.data.size()));
            SheetStream(sheets_[i], i == 0);
        }
        return std::move(w_.data);
    }

private:
    // Gives equal texts one number, in order of first appearance. For cells A, B, A the table is
    // A, B, the total is 3 and cellStrings_ is 0, 1, 0.
    void CollectStrings() {
        for (const auto& sheet : sheets_)
            for (const auto& [pos, cell] : sheet.Cells()) {
                if (cell.kind != Cell::Kind::Text) continue;
                ++totalStrings_;
                auto u = bytes::ToUtf16(cell.text);
                // If the text is already known, emplace returns the existing entry, so it->second
                // is the right number in both cases.
                auto [it, added] = stringIndex_.emplace(std::move(u), static_cast<std::uint32_t>(strings_.size()));
                if (added) strings_.push_back(it->first);
                cellStrings_.push_back(it->second);
            }
    }

    // Font 3 stays 3 and font 4 becomes 5; FontOfXf in the reader undoes this.
    std::uint16_t FontIndex(int font) const {
        // Font record 4 does not exist in BIFF: indices from 4 on skip it.
        return static_cast<std::uint16_t>(font < 4 ? font : font + 1);
    }

    void Globals() {
        w_.Record(biff::kBof, Payload({biff::kBiff8, biff::kGlobals, 0x0DBB, 0x07CC, 0, 0, 6, 0}));
        w_.Record(biff::kCodePage, Payload({1200}));
        w_.Record(biff::kWindow1, Payload({0, 0, 0x3000, 0x2000, 0x0038, 0, 0, 1, 0x0258}));
        w_.Record(biff::kDateMode, Payload({0}));
        Fonts();
        Formats();
        w_.Record(biff::kStyle, Payload({0x8000, 0xFF00}));
        for (const auto& sheet : sheets_) {
            w_.Begin(biff::kBoundSheet);
            // Notes where the offset field begins. The zero written next holds its place until
            // Build patches it.
            sheetOffsets_.push_back(w_.data.size());
            w_.out().U32(0);
            w_.out().U16(0);  // visible worksheet
            ShortText(w_.out(), bytes::ToUtf16(sheet.Name()));
            w_.End();
        }
        SharedStrings();
        w_.Record(biff::kEof, {});
    }

    // Colour indices are settled for the whole list before the first record goes out. The changed
    // palette is written after the fonts, and the reader resolves the indices once it has seen
    // both.
    void Fonts() {
        std::vector<std::uint32_t> used;
        for (const auto& f : fonts_) used.push_back(biff::BgrToRgb(f.color) & 0xFFFFFF);
        Palette palette;
        std::vector<std::uint16_t> icv;
        for (const auto& f : fonts_) icv.push_back(palette.Index(f.color, used));
        // At least four font records, as spreadsheet programs expect.
        const std::size_t records = std::max<std::size_t>(fonts_.size(), 4);
        for (std::size_t i = 0; i < records; ++i) {
            // Records added to reach four repeat font 0, and no format refers to them.
            const Font& f = fonts_[i < fonts_.size() ? i : 0];
            w_.Begin(biff::kFont);
            Out o = w_.out();
            o.U16(static_cast<std::uint16_t>(std::clamp(f.height, 20, 8191)));
            o.U16(static_cast<std::uint16_t>((f.bold ? 0x0001 : 0) | (f.italic ? 0x0002 : 0)));
            o.U16(icv[i < fonts_.size() ? i : 0]);
            o.U16(f.bold ? 700 : 400);
            o.U16(0);  // no super- or subscript
            o.U8(0);   // no underline
            o.U8(0);   // family
            o.U8(1);   // default character set
            o.U8(0);
            ShortText(o, bytes::ToUtf16(f.name.empty() ? std::wstring(L"Arial") : f.name));
            w_.End();
        }
        w_.Begin(biff::kPalette);
        w_.out().U16(biff::kPaletteSize);
        for (std::uint32_t c : palette.rgb) {
            w_.out().U8(static_cast<std::uint8_t>(c >> 16));
            w_.out().U8(static_cast<std::uint8_t>(c >> 8));
            w_.out().U8(static_cast<std::uint8_t>(c));
            w_.out().U8(0);
        }
        w_.End();
    }

    void Xf(std::uint16_t font, bool style) {
        w_.Begin(biff::kXf);
        Out o = w_.out();
        o.U16(font);
        o.U16(0);                          // General number format
        o.U16(style ? 0xFFF5 : 0x0001);    // locked; style formats have no parent
        o.U8(0x20);                        // bottom aligned
        o.U8(0);
        o.U8(0);
        o.U8(style ? 0xF4 : 0xF8);
        o.U32(0);
        o.U32(0);
        o.U16(0x20C0);                     // automatic pattern colours
        w_.End();
    }

    // Cell formats follow the 15 style formats, one per font, so font 2 is format 17. SheetStream
    // computes the same number for its cells.
    void Formats() {
        for (int i = 0; i < biff::kStyleXfs; ++i) Xf(0, true);
        for (std::size_t f = 0; f < fonts_.size(); ++f) Xf(FontIndex(static_cast<int>(f)), false);
    }

    // The shared string table, continued over CONTINUE records, and its index.
    void SharedStrings() {
        // Keeps the index to at most 128 entries so that it fits into one record. Up to 1024
        // strings are marked in groups of 8; 10000 strings give groups of 79 and 127 entries.
        const std::size_t bucket = std::max<std::size_t>(8, (strings_.size() + 127) / 128);
        std::vector<std::pair<std::uint32_t, std::uint16_t>> marks;
        w_.Begin(biff::kSst);
        w_.out().U32(totalStrings_);
        w_.out().U32(static_cast<std::uint32_t>(strings_.size()));
        for (std::size_t k = 0; k < strings_.size(); ++k) {
            const auto& s = strings_[k];
            // The three bytes before the characters must not be split, and a text needs room for
            // its first character behind them: five bytes, or three if it is empty.
            if (biff::kMaxRecordData - w_.RecordUsed() < (s.empty() ? 3u : 5u)) {
                w_.End();
                w_.Begin(biff::kContinue);
            }
            // Marked after a possible change of record, so the offset counts from the record that
            // really holds the string.
            if (k % bucket == 0)
                marks.emplace_back(static_cast<std::uint32_t>(w_.data.size()),
                                   static_cast<std::uint16_t>(w_.RecordOffset()));
            w_.out().U16(static_cast<std::uint16_t>(s.size()));
            w_.out().U8(1);
            for (std::size_t i = 0; i < s.size(); ++i) {
                // A two-byte character stays whole. Where a text goes on in a new record, the
                // reader expects a fresh option byte before the next character.
                if (biff::kMaxRecordData - w_.RecordUsed() < 2) {
                    w_.End();
                    w_.Begin(biff::kContinue);
                    w_.out().U8(1);  // the rest of the text is UTF-16 too
                }
                w_.out().U16(s[i]);
            }
        }
        w_.End();
        w_.Begin(biff::kExtSst);
        w_.out().U16(static_cast<std::uint16_t>(bucket));
        for (const auto& [pos, off] : marks) {
            w_.out().U32(pos);
            w_.out().U16(off);
            w_.out().U16(0);
        }
        w_.End();
    }

    // Sheets must come in the order CollectStrings used, because nextString_ runs on through
    // cellStrings_ from one sheet to the next.
    void SheetStream(const Sheet& sheet, bool first) {
        w_.Record(biff::kBof, Payload({biff::kBiff8, biff::kWorksheet, 0x0DBB, 0x07CC, 0, 0, 6, 0}));
        w_.Begin(biff::kDimensions);
        const auto& cells = sheet.Cells();
        // Relies on the cells being ordered by row. Columns start anew in each row, so the
        // leftmost one has to be searched for.
        std::uint32_t firstRow = cells.empty() ? 0 : cells.begin()->first.first;
        std::uint16_t firstCol = 0xFFFF;
        for (const auto& [pos, cell] : cells) firstCol = std::min<std::uint16_t>(firstCol, static_cast<std::uint16_t>(pos.second));
        if (cells.empty()) firstCol = 0;
        w_.out().U32(firstRow);
        w_.out().U32(sheet.RowCount());
        w_.out().U16(firstCol);
        w_.out().U16(static_cast<std::uint16_t>(sheet.ColumnCount()));
        w_.out().U16(0);
        w_.End();
        for (const auto& [pos, cell] : cells) {
            const std::uint16_t xf = static_cast<std::uint16_t>(
                biff::kStyleXfs + std::clamp(cell.font, 0, static_cast<int>(fonts_.size()) - 1));
            w_.Begin(cell.kind == Cell::Kind::Text ? biff::kLabelSst : biff::kNumber);
            w_.out().U16(static_cast<std::uint16_t>(pos.first));
            w_.out().U16(static_cast<std::uint16_t>(pos.second));
            w_.out().U16(xf);
            if (cell.kind == Cell::Kind::Text) {
                w_.out().U32(cellStrings_[nextString_++]);
            } else {
                w_.out().Double(cell.number);
            }
            w_.End();
        }
        w_.Record(biff::kWindow2, Payload({static_cast<std::uint16_t>(first ? 0x06B6 : 0x00B6), 0, 0, 0x40, 0, 0, 0, 0, 0}));
        w_.Record(biff::kEof, {});
    }

    const std::vector<Sheet>& sheets_;
    const std::vector<Font>& fonts_;
    StreamWriter w_;
    std::vector<std::size_t> sheetOffsets_;
    // Position here is the number stored in the cells; stringIndex_ finds that number by text.
    std::vector<std::u16string> strings_;
    std::map<std::u16string, std::uint32_t> stringIndex_;
    std::vector<std::uint32_t> cellStrings_;  // string of each text cell, in writing order
    std::size_t nextString_ = 0;
    std::uint32_t totalStrings_ = 0;
};

}  // namespace

// A workbook without sheets is refused before out is touched. LoadFromBytes looks the stream up by
// the name given here.
bool Workbook::SaveToBytes(std::vector<std::uint8_t>& out, std::string* error) const {
    if (sheets_.empty()) {
        if (error) *error = "a workbook needs at least one sheet";
        return false;
    }
    BookWriter writer(sheets_, fonts_);
    std::vector<CompoundStream> streams(1);
    streams[0].name = u"Workbook";
    streams[0].data = writer.Build();
    return WriteCompoundFile(streams, out, error);
}

}  // namespace office
