/*
 * Keeps a whole table in memory as quoted text lines and writes it out as either a workbook sheet
 * or a UTF-16 text file. The constructor picks the form from the path and loads what it finds;
 * AddHeaders and AddRow then edit the lines, and Commit rewrites the complete target. BuildLine
 * and SplitLine are opposites and share separator_, so both must change together. Row numbers
 * count from 1, and row 1 holds the field names, which in workbook mode also name the table's
 * columns. Failures return false and leave their text in lastError_.
 */
#include "shell/export/SheetExporter.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <fstream>
#include <iterator>

#include "win/CodePage.h"
#include "win/FreshFile.h"
#include "win/Path.h"

namespace {

// Joins cells only in the lines held in memory; a workbook gets its cells one by one and never
// sees it.
constexpr wchar_t kWorkbookSeparator[] = L",;.?";
constexpr wchar_t kWholeSheet[] = L"$A1:IV65536";

bool WorkbookMode(const std::wstring& path) {
    // Found anywhere in the path, so "list.xlsx" counts too; the check below adds endings in other
    // case, such as "LIST.XLS".
    if (path.find(L".xls") != std::wstring::npos) return true;
    if (path.size() < 4) return false;
    std::wstring tail = path.substr(path.size() - 4);
    for (wchar_t& c : tail) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return tail == L".xls";
}

// Splits a stored line into cells. A quoted cell ends at a quote followed by
// the separator or the line end; a doubled quote inside stands for one quote,
// and a lone quote that ends nothing is kept (lines of older files).
std::vector<std::wstring> SplitLine(const std::wstring& line, const std::wstring& sep) {
    std::vector<std::wstring> cells;
    const std::size_t n = line.size();
    std::size_t i = 0;
    for (;;) {
        std::wstring cell;
        if (i < n && line[i] == L'"') {
            for (++i; i < n; ++i) {
                if (line[i] != L'"') {
                    cell.push_back(line[i]);
                } else if (i + 1 < n && line[i + 1] == L'"') {
                    cell.push_back(L'"');
                    // A quote followed by neither a second quote nor a separator nor the line end
                    // is part of the text.
                    ++i;
                } else if (i + 1 == n || (!sep.empty() && line.compare(i + 1, sep.size(), sep) == 0)) {
                    ++i;
                    break;
                } else {
                    cell.push_back(L'"');
                }
            }
        } else {
            const std::size_t j = sep.empty() ? std::wstring::npos : line.find(sep, i);
            const std::size_t end = j == std::wstring::npos ? n : j;
            cell = line.substr(i, end - i);
            i = end;
        }
        cells.push_back(std::move(cell));
        if (i >= n) break;
        i += sep.size();  // at a separator
        // A separator at the very end means one more, empty cell: a,b, gives three.
        if (i >= n) {
            cells.emplace_back();
            break;
        }
    }
    return cells;
}

}  // namespace

SheetExporter::SheetExporter(const std::wstring& path, const std::wstring& sheetOrSeparator, bool backup)
    : excel_(WorkbookMode(path)), path_(path), backup_(backup) {
    if (excel_) {
        sheet_ = sheetOrSeparator;
        separator_ = kWorkbookSeparator;
        // The old workbook is removed before Open, so a workbook export starts from nothing unless
        // the removal fails. A text file is left in place, and its rows are loaded and extended.
        std::remove(win::MapPath(path_).c_str());
    } else {
        separator_ = sheetOrSeparator;
    }
    const bool found = Open();
    lastError_.clear();  // a new export finds nothing: that is no failure
    if (found && backup_) {
        if (excel_) {
            const std::wstring sheet = sheet_;
            sheet_ = L"CSpreadSheetBackup";
            if (!Commit()) backup_ = false;
            sheet_ = sheet;
            currentRow_ = 1;
        } else {
            const std::wstring path = path_;
            // Commit writes to path_, so pointing it elsewhere for one call saves the rows just
            // loaded: "list.txt" is copied to "list.txt.bak" before any row changes.
            path_ += L".bak";
            Commit();
            path_ = path;
        }
    }
}

SheetExporter::~SheetExporter() { db_.Close(false); }

// Returns false so that callers can record the text and fail in one statement; const methods such
// as ReadRow use it too.
bool SheetExporter::Fail(std::wstring text) const {
    lastError_ = std::move(text);
    return false;
}

// From here AddRow changes memory only, until Commit. Without this, each added row rewrites the
// whole target, which is slow for long lists. The destructor does not commit, so rows still
// waiting then are lost.
void SheetExporter::BeginTransaction() { transaction_ = true; }

// Each cell is quoted and its inner quotes doubled, so a cell may contain the separator and still
// be split correctly.
std::wstring SheetExporter::BuildLine(const std::vector<std::wstring>& cells) const {
    std::wstring line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i) line += separator_;
        line.push_back(L'"');
        for (wchar_t c : cells[i]) {
            line.push_back(c);
            if (c == L'"') line.push_back(L'"');
        }
        line.push_back(L'"');
    }
    return line;
}

std::wstring SheetExporter::EmptyLine() const {
    return BuildLine(std::vector<std::wstring>(static_cast<std::size_t>(totalColumns_), excel_ ? L" " : L""));
}

bool SheetExporter::AddHeaders(const std::vector<std::wstring>& names) {
    // With no table loaded or created yet, the names simply become row 1. Otherwise they are added
    // to the right of the existing header, which is then replaced as a whole.
    if (!append_) return AddRow(names, 1, true);
    std::vector<std::wstring> header;
    if (!ReadRow(1, header)) return Fail(L"Problems with adding headers\n");
    for (const auto& name : names) {
        if (excel_) {
            for (const auto& have : header)
                if (have == name) return Fail(L"Duplicate header row field:" + name + L"\n");
        }
        header.push_back(name);
    }
    if (!AddRow(header, 1, true)) return Fail(L"Problems with adding headers\n");
    return true;
}

// Row 0 appends; a row within the table is replaced or, without `replace`, pushed down by the new
// one. The checks come before any change, so a refused row leaves the table as it was. A false
// answer from the final Commit is different: the row is then in memory already.
bool SheetExporter::AddRow(const std::vector<std::wstring>& cells, long row, bool replace) {
    if (row < 0) return Fail(L"Desired row is invalid\n");
    const long count = static_cast<long>(cells.size());
    if (row == 1) {
        // The header cells become column names of the table, so they must differ, and there may
        // not be fewer than the columns already present.
        if (excel_) {
            for (std::size_t i = 0; i < cells.size(); ++i)
                for (std::size_t j = 0; j < i; ++j)
                    if (cells[i] == cells[j]) return Fail(L"Duplicate header row field:" + cells[i] + L"\n");
            if (count < totalColumns_)
                return Fail(L"Number of fields in the header row cannot be smaller than before\n");
            totalColumns_ = count;
        } else {
            totalColumns_ = std::max(totalColumns_, count);
        }
        fieldNames_ = cells;
    } else if (excel_) {
        if (fieldNames_.empty()) return Fail(L"No header row. Add header row first\n");
        // Fewer cells than fields are accepted; the insert then names only the columns that have a
        // cell.
        if (count > static_cast<long>(fieldNames_.size()))
            return Fail(L"Number of columns to be added cannot be greater than the number of fields\n");
    } else {
        totalColumns_ = std::max(totalColumns_, count);
    }

    const std::wstring line = BuildLine(cells);
    if (row == 0) {
        rows_.push_back(line);
    } else if (row <= static_cast<long>(rows_.size())) {
        if (replace)
            rows_[static_cast<std::size_t>(row - 1)] = line;
        else
            rows_.insert(rows_.begin() + (row - 1), line);
    } else {
        while (static_cast<long>(rows_.size()) < row - 1) rows_.push_back(EmptyLine());
        // Lines before the wanted row are filled first: with 2 rows, adding row 5 makes rows 3 and
        // 4 empty and puts the cells in row 5.
        rows_.push_back(line);
    }
    // ReadRow checks its range against totalRows_, so it has to follow each change of rows_.
    totalRows_ = static_cast<long>(rows_.size());
    return transaction_ ? true : Commit();
}

bool SheetExporter::ReadRow(long row, std::vector<std::wstring>& cells) const {
    if (row < 1 || row > totalRows_)
        return Fail(L"Desired row is greater than total number of rows in spreadsheet\n");
    cells = SplitLine(rows_[static_cast<std::size_t>(row - 1)], separator_);
    return true;
}

bool SheetExporter::Commit() {
    const bool ok = excel_ ? CommitWorkbook() : CommitText();
    // The transaction ends even when writing failed, so the next AddRow writes at once.
    transaction_ = false;
    return ok;
}

bool SheetExporter::CommitWorkbook() {
    if (!db_.Open(win::MapPath(path_))) return Fail(db_.LastError());
    auto failed = [&] {
        // The error text is taken before the connection is closed.
        lastError_ = db_.LastError();
        db_.Close(false);
        return false;
    };
    std::wstring columns;
    for (std::size_t i = 0; i < fieldNames_.size(); ++i) {
        if (i) columns += L", ";
        columns += office::WorkbookConnection::QuoteName(fieldNames_[i]) + L" char(255)";
    }
    // The table is written anew each time: one that exists is dropped and recreated with the
    // current fields, and append_ remembers that it exists for the next commit.
    if (append_) {
        const std::wstring table = office::WorkbookConnection::QuoteName(sheet_ + kWholeSheet);
        if (!db_.Execute(L"DROP TABLE " + table)) return failed();
        if (!db_.Execute(L"CREATE TABLE " + table + L" (" + columns + L")")) return failed();
    } else {
        if (!db_.Execute(L"CREATE TABLE " + office::WorkbookConnection::QuoteName(sheet_) + L" (" + columns + L")"))
            return failed();
        totalColumns_ = static_cast<long>(fieldNames_.size());
        append_ = true;
    }
    // Row 1 is skipped here because CREATE TABLE has already been given the field names.
    for (long n = 1; n < totalRows_; ++n) {
        std::vector<std::wstring> cells;
        ReadRow(n + 1, cells);
        std::wstring names, values;
        for (std::size_t i = 0; i < cells.size() && i < fieldNames_.size(); ++i) {
            if (i) names += L", ", values += L", ";
            names += office::WorkbookConnection::QuoteName(fieldNames_[i]);
            values += office::WorkbookConnection::QuoteText(cells[i]);
        }
        // The range covers the rows written so far: for n = 1 it is A1:IV1, just the header, while
        // row 2 is inserted.
        const std::wstring table =
            office::WorkbookConnection::QuoteName(sheet_ + L"$A1:IV" + std::to_wstring(n));
        if (!db_.Execute(L"INSERT INTO " + table + L" (" + names + L") VALUES (" + values + L")")) return failed();
    }
    // Closing can fail too, and its result decides whether the commit succeeded.
    if (!db_.Close()) return Fail(db_.LastError());
    return true;
}

bool SheetExporter::CommitText() {
    std::u16string text;
    for (const auto& line : rows_) text += win::WideToUtf16(line) + u"\r\n";
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t c : text) {
        // Low byte first, so "A" is stored as 41 00, the order OpenText reads. No byte order mark
        // is written.
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    win::FreshFile f;
    if (!f.Create(win::MapPath(path_)) || !f.Write(bytes.data(), bytes.size()) || !f.Commit())
        return Fail(L"Error writing file\n");
    return true;
}

bool SheetExporter::Open() { return excel_ ? OpenWorkbook() : OpenText(); }

bool SheetExporter::OpenWorkbook() {
    if (!db_.Open(win::MapPath(path_))) return false;
    office::QueryResult result;
    const bool ok = db_.Query(L"SELECT * FROM " + office::WorkbookConnection::QuoteName(sheet_ + kWholeSheet), result);
    db_.Close(false);
    if (!ok) return false;
    fieldNames_ = result.fields;
    // The query gives the field names apart from the records, so the header line is rebuilt as row
    // 1, and 10 records make 11 rows.
    rows_.assign(1, BuildLine(result.fields));
    for (const auto& record : result.rows) rows_.push_back(BuildLine(record));
    totalRows_ = static_cast<long>(rows_.size());
    totalColumns_ = static_cast<long>(fieldNames_.size());
    append_ = true;
    return true;
}

bool SheetExporter::OpenText() {
    std::ifstream f(win::MapPath(path_), std::ios::binary);
    if (!f) return Fail(L"Error in opening file\n");
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::u16string text;
    // Bytes are taken in pairs; an odd last byte is ignored.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    if (!text.empty() && text[0] == u'\xFEFF') text.erase(0, 1);
    rows_.clear();
    std::size_t start = 0;
    // The last line needs no line end, and a final line end adds no empty row: "a\r\nb\r\n" gives
    // two rows.
    while (start < text.size()) {
        std::size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos) end = text.size();
        std::u16string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == u'\r') line.pop_back();
        rows_.push_back(win::Utf16ToWide(line));
        start = end + 1;
    }
    // An empty file counts as not found, so append_ stays unset and AddHeaders starts a new
    // header.
    if (rows_.empty()) return false;
    // This must be set before the loop, because ReadRow refuses rows beyond totalRows_.
    totalRows_ = static_cast<long>(rows_.size());
    totalColumns_ = 0;
    for (long r = 1; r <= totalRows_; ++r) {
        std::vector<std::wstring> cells;
        ReadRow(r, cells);
        // Rows may differ in length; the widest one sets the column count, which EmptyLine uses
        // for its fillers.
        totalColumns_ = std::max(totalColumns_, static_cast<long>(cells.size()));
        if (r == 1) fieldNames_ = cells;
    }
    append_ = true;
    return true;
}
