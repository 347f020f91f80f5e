/*
 * Holds the workbook in memory: sheets in a vector, each sheet's cells in a map ordered by row and
 * then column, and one font table that cells refer to by index. The cell setters check the
 * position but store the font index as given, so callers take it from AddFont or leave it at 0.
 * Save encodes the whole book with SaveToBytes before it touches the disk, and Load reads the
 * whole file before handing it to LoadFromBytes.
 */
#include "office/Workbook.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwctype>
#include <fstream>
#include <iterator>

#include "win/FreshFile.h"

namespace office {
namespace {

// Cuts a text to the format's cell limit, counted in UTF-16 units, without
// splitting a character.
std::wstring CutToCellLimit(std::wstring text) {
    // A wchar_t above 0xFFFF takes two UTF-16 units. With 32766 units counted, such a character
    // would make 32768, so the text ends before it, one unit short of the limit.
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t w = static_cast<std::uint32_t>(text[i]) > 0xFFFF ? 2 : 1;
        if (units + w > Sheet::kMaxText) {
            text.resize(i);
            break;
        }
        units += w;
    }
    return text;
}

bool SameNameNoCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towupper(static_cast<wint_t>(a[i])) != std::towupper(static_cast<wint_t>(b[i]))) return false;
    return true;
}

}  // namespace

std::wstring Cell::Display() const {
    if (kind == Kind::Text) return text;
    if (std::isnan(number) || std::isinf(number)) return L"";
    char buf[40];
    // Fifteen digits are tried first and kept if they read back as the same double: 0.1 gives
    // "0.1". The sum 0.1 + 0.2 would print as 0.3, which reads back differently, so it gets 17
    // digits.
    std::snprintf(buf, sizeof buf, "%.15g", number);
    double back = 0;
    if (std::sscanf(buf, "%lf", &back) != 1 || back != number) std::snprintf(buf, sizeof buf, "%.17g", number);
    return std::wstring(buf, buf + std::char_traits<char>::length(buf));
}

bool Sheet::SetText(std::uint32_t row, std::uint32_t column, std::wstring text, int font) {
    if (row >= kMaxRows || column >= kMaxColumns) return false;
    Cell& c = cells_[{row, column}];
    // The map is sorted by row first, so its last key does not tell the widest column. This mark
    // is kept instead; overwriting cells does not lower it, Clear resets it.
    columns_ = std::max(columns_, column + 1);
    c.kind = Cell::Kind::Text;
    c.text = CutToCellLimit(std::move(text));
    c.number = 0;
    c.font = font;
    return true;
}

bool Sheet::SetNumber(std::uint32_t row, std::uint32_t column, double value, int font) {
    if (row >= kMaxRows || column >= kMaxColumns) return false;
    Cell& c = cells_[{row, column}];
    columns_ = std::max(columns_, column + 1);
    c.kind = Cell::Kind::Number;
    c.text.clear();
    c.number = value;
    c.font = font;
    return true;
}

const Cell* Sheet::Find(std::uint32_t row, std::uint32_t column) const {
    auto it = cells_.find({row, column});
    return it == cells_.end() ? nullptr : &it->second;
}

// The last key has the highest row: cells at (0, 5) and (3, 1) give 4.
std::uint32_t Sheet::RowCount() const { return cells_.empty() ? 0 : cells_.rbegin()->first.first + 1; }

std::uint32_t Sheet::ColumnCount() const { return columns_; }

// Cells default to font 0, so that entry must exist from the start.
Workbook::Workbook() { fonts_.push_back(Font{}); }

bool Workbook::IsValidSheetName(const std::wstring& name) {
    if (name.empty() || name.size() > 31) return false;
    for (wchar_t c : name)
        if (c == L':' || c == L'\\' || c == L'/' || c == L'?' || c == L'*' || c == L'[' || c == L']' || c < 0x20)
            return false;
    return name.front() != L'\'' && name.back() != L'\'';
}

int Workbook::FindSheet(const std::wstring& name) const {
    for (std::size_t i = 0; i < sheets_.size(); ++i)
        if (SameNameNoCase(sheets_[i].Name(), name)) return static_cast<int>(i);
    return -1;
}

Sheet* Workbook::AddSheet(const std::wstring& name, int position) {
    if (!IsValidSheetName(name) || FindSheet(name) >= 0) return nullptr;
    if (position < 0 || position > SheetCount()) position = SheetCount();
    // Inserting shifts or reallocates the sheets, so Sheet pointers and references obtained
    // earlier must not be used afterwards, and indexes from `position` on move up by one.
    auto it = sheets_.insert(sheets_.begin() + position, Sheet(name));
    return &*it;
}

bool Workbook::RenameSheet(int index, const std::wstring& name) {
    if (index < 0 || index >= SheetCount() || !IsValidSheetName(name)) return false;
    const int other = FindSheet(name);
    // A match with the sheet itself is allowed, so "data" can become "Data".
    if (other >= 0 && other != index) return false;
    sheets_[static_cast<std::size_t>(index)].name_ = name;
    return true;
}

bool Workbook::RemoveSheet(int index) {
    if (index < 0 || index >= SheetCount()) return false;
    sheets_.erase(sheets_.begin() + index);
    return true;
}

int Workbook::AddFont(const Font& font) {
    for (std::size_t i = 0; i < fonts_.size(); ++i)
        if (fonts_[i] == font) return static_cast<int>(i);
    fonts_.push_back(font);
    return FontCount() - 1;
}

bool Workbook::Save(const std::string& path, std::string* error) const {
    std::vector<std::uint8_t> bytes;
    if (!SaveToBytes(bytes, error)) return false;
    // Written beside the target under a fresh name and renamed, so a failed
    // write never leaves a half file under the chosen name and a link at the
    // name is never written through.
    win::FreshFile f;
    if (!f.Create(path) || !f.Write(bytes.data(), bytes.size()) || !f.Commit()) {
        if (error) *error = "cannot write the file " + path;
        return false;
    }
    return true;
}

bool Workbook::Load(const std::string& path, std::string* error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        // LoadFromBytes is not reached on this path, so the old content is dropped here to leave
        // the book empty with its default font.
        sheets_.clear();
        fonts_.assign(1, Font{});
        if (error) *error = "cannot open the file " + path;
        return false;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return LoadFromBytes(bytes.data(), bytes.size(), error);
}

}  // namespace office
