// An in-memory workbook of text and number cells with fonts, saved to and
// loaded from real .xls files (BIFF8 records in the "Workbook" stream of a
// compound file).
//
// Limits are the format's: a sheet has at most 65536 rows and 256 columns; a
// text cell holds at most 32767 UTF-16 units (longer texts are cut there, never
// inside a surrogate pair); a sheet name has 1 to 31 characters and none of
// : \ / ? * [ ]. Rows and columns are counted from 0 here.
//
// The reader takes what the writer writes and the usual BIFF8 of other
// programs: shared strings (with continuations), inline and rich texts, RK,
// MULRK and NUMBER values, cached formula results and booleans. Charts,
// formats and other records are skipped.
//
// Thread-safety: a Workbook is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace office {

struct Font {
    std::wstring name = L"Arial";
    int height = 200;         // twips (1/20 point)
    bool bold = false;
    bool italic = false;
    std::uint32_t color = 0;  // 0x00BBGGRR, as a spreadsheet's font colour property takes it

    bool operator==(const Font&) const = default;
};

struct Cell {
    enum class Kind : std::uint8_t { Text, Number };
    Kind kind = Kind::Text;
    std::wstring text;
    double number = 0;
    int font = 0;  // index into the workbook's fonts

    // The cell as text: the text itself, or the number in its shortest form.
    std::wstring Display() const;
};

class Sheet {
public:
    static constexpr std::uint32_t kMaxRows = 65536;
    static constexpr std::uint32_t kMaxColumns = 256;
    static constexpr std::size_t kMaxText = 32767;

    explicit Sheet(std::wstring name) : name_(std::move(name)) {}

    const std::wstring& Name() const { return name_; }
    // False when the cell lies outside the sheet.
    bool SetText(std::uint32_t row, std::uint32_t column, std::wstring text, int font = 0);
    bool SetNumber(std::uint32_t row, std::uint32_t column, double value, int font = 0);
    const Cell* Find(std::uint32_t row, std::uint32_t column) const;
    // One past the last used row / column; 0 for an empty sheet.
    std::uint32_t RowCount() const;
    std::uint32_t ColumnCount() const;
    void Clear() {
        cells_.clear();
        columns_ = 0;
    }
    // Cells in row order, then column order.
    const std::map<std::pair<std::uint32_t, std::uint32_t>, Cell>& Cells() const { return cells_; }

private:
    friend class Workbook;
    std::wstring name_;
    std::map<std::pair<std::uint32_t, std::uint32_t>, Cell> cells_;
    std::uint32_t columns_ = 0;
};

class Workbook {
public:
    Workbook();  // no sheets; font 0 is the default font

    int SheetCount() const { return static_cast<int>(sheets_.size()); }
    Sheet& GetSheet(int index) { return sheets_[static_cast<std::size_t>(index)]; }
    const Sheet& GetSheet(int index) const { return sheets_[static_cast<std::size_t>(index)]; }
    // Index of the sheet with that name (compared without case), or -1.
    int FindSheet(const std::wstring& name) const;
    // Inserts a sheet at `position` (-1 = at the end); nullptr when the name is
    // not a valid sheet name or is taken.
    Sheet* AddSheet(const std::wstring& name, int position = -1);
    bool RenameSheet(int index, const std::wstring& name);
    bool RemoveSheet(int index);
    static bool IsValidSheetName(const std::wstring& name);

    // Index of an equal font, added when there is none.
    int AddFont(const Font& font);
    const Font& GetFont(int index) const { return fonts_[static_cast<std::size_t>(index)]; }
    int FontCount() const { return static_cast<int>(fonts_.size()); }

    // Saving needs at least one sheet. Errors are English texts.
    bool SaveToBytes(std::vector<std::uint8_t>& out, std::string* error) const;
    bool Save(const std::string& path, std::string* error) const;
    // Loading replaces the whole content; on failure the workbook is empty.
    bool LoadFromBytes(const std::uint8_t* data, std::size_t size, std::string* error);
    bool Load(const std::string& path, std::string* error);

private:
    std::vector<Sheet> sheets_;
    std::vector<Font> fonts_;
};

}  // namespace office
