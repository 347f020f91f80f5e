/*
 * Checks how a table of text rows is built in memory, read back and written, either as an Excel
 * workbook or as quoted, separated text, depending on the path. Rows are numbered from 1 and row 1
 * is the header. Between BeginTransaction and Commit changes stay in memory; outside a transaction
 * each added row writes the table at once. Workbooks are verified with the project's own reader
 * and with xlrd, text files byte by byte.
 */
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "office/Workbook.h"
#include "shell/export/SheetExporter.h"
#include "tests/platform/office/TempDir.h"
#include "tests/platform/office/XlrdDump.h"
#include "win/CodePage.h"

using Row = std::vector<std::wstring>;

namespace {

std::wstring W(const std::string& s) { return win::Utf8ToWide(s); }

// Binary mode keeps line ends and zero bytes as they are, which the comparisons with UTF-16 text
// need.
std::string ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Workbooks of the .xls kind are OLE compound files, which begin with these four bytes. Only the
// start of the file is compared.
bool IsCompoundFile(const std::string& path) { return ReadBytes(path).rfind("\xD0\xCF\x11\xE0", 0) == 0; }

// Gives the bytes expected in a text export: each UTF-16 unit with its low byte first and no byte
// order mark, so "h" becomes 68 00. Going through UTF-16 units keeps the result independent of the
// width of wchar_t.
std::string Utf16Le(const std::wstring& text) {
    std::string out;
    for (char16_t c : win::WideToUtf16(text)) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

}  // namespace

TEST(SheetExporter, PathDecidesWorkbookOrText) {
    TempDir dir;
    // The table fixes the less obvious outcomes: "d.xls.csv" is written as a workbook although it
    // ends in .csv, while "e.XLS.txt" is written as text.
    struct Case {
        const char* name;
        bool workbook;
    } cases[] = {{"a.xls", true}, {"b.XLS", true}, {"c.Xls", true}, {"d.xls.csv", true}, {"e.XLS.txt", false},
                 {"f.txt", false}};
    for (const auto& c : cases) {
        const std::string path = dir.File(c.name);
        SheetExporter x(W(path), L"Flow");
        x.BeginTransaction();
        ASSERT_TRUE(x.AddHeaders({L"h1", L"h2"}));
        ASSERT_TRUE(x.AddRow({L"1", L"2"}));
        ASSERT_TRUE(x.Commit()) << win::WideToUtf8(x.GetLastError());
        EXPECT_EQ(IsCompoundFile(path), c.workbook) << c.name;
        if (!c.workbook) {  // the second argument is the separator
            EXPECT_EQ(ReadBytes(path), Utf16Le(L"\"h1\"Flow\"h2\"\r\n\"1\"Flow\"2\"\r\n")) << c.name;
        }
    }
}

// Header and row rules with their failure texts; each case runs on a fresh
// exporter in a transaction.
TEST(SheetExporter, HeaderAndRowRules) {
    TempDir dir;
    // Arguments of one AddRow call. Row 0 appends, and another number is a position counted from
    // 1: with replace the row there is overwritten, without it the new row is inserted before it.
    struct Step {
        Row cells;
        long row;
        bool replace;
    };
    struct Case {
        const char* what;
        bool workbook;
        // Steps that bring the exporter into the state the case starts from; they have to succeed.
        std::vector<Step> before;
        Step step;
        bool ok;
        const wchar_t* error;
        // Totals after the step, so that a refused row can be shown to have left the table as it
        // was.
        long rows, columns;
    };
    // The header sets the width in workbook mode: rows may be shorter but not longer, and the
    // header may grow but not shrink. Text mode has neither the header requirement nor the ban on
    // duplicates. Writing to row 4 of a table with only a header gives 4 rows, as the gap is
    // filled with empty ones.
    const Case cases[] = {
        {"row before header", true, {}, {{L"x"}, 0, false}, false, L"No header row. Add header row first\n", 0, 0},
        {"duplicate header", true, {}, {{L"a", L"b", L"a"}, 1, true}, false, L"Duplicate header row field:a\n", 0, 0},
        {"too many cells", true, {{{L"a", L"b"}, 1, true}}, {{L"1", L"2", L"3"}, 0, false}, false,
         L"Number of columns to be added cannot be greater than the number of fields\n", 1, 2},
        {"fewer header names", true, {{{L"a", L"b"}, 1, true}}, {{L"a"}, 1, true}, false,
         L"Number of fields in the header row cannot be smaller than before\n", 1, 2},
        {"header grows", true, {{{L"a", L"b"}, 1, true}}, {{L"a", L"b", L"c"}, 1, true}, true, L"", 1, 3},
        {"fewer cells than fields", true, {{{L"a", L"b"}, 1, true}}, {{L"1"}, 0, false}, true, L"", 2, 2},
        {"text: no header needed", false, {}, {{L"1", L"2", L"3"}, 0, false}, true, L"", 1, 3},
        {"text: duplicates allowed", false, {}, {{L"a", L"a"}, 1, true}, true, L"", 1, 2},
        {"row beyond the end", true, {{{L"a", L"b"}, 1, true}}, {{L"x", L"y"}, 4, false}, true, L"", 4, 2},
        {"insert before row 2", true, {{{L"a"}, 1, true}, {{L"old"}, 0, false}}, {{L"new"}, 2, false}, true, L"", 3, 1},
        {"replace row 2", true, {{{L"a"}, 1, true}, {{L"old"}, 0, false}}, {{L"new"}, 2, true}, true, L"", 2, 1},
    };
    // Numbers the files, so that no case opens what another one left behind.
    int n = 0;
    for (const auto& c : cases) {
        SheetExporter x(W(dir.File("r" + std::to_string(n++) + (c.workbook ? ".xls" : ".txt"))), L"S");
        x.BeginTransaction();
        for (const auto& s : c.before) ASSERT_TRUE(x.AddRow(s.cells, s.row, s.replace)) << c.what;
        EXPECT_EQ(x.AddRow(c.step.cells, c.step.row, c.step.replace), c.ok) << c.what;
        EXPECT_EQ(x.GetLastError(), c.error) << c.what;
        EXPECT_EQ(x.GetTotalRows(), c.rows) << c.what;
        EXPECT_EQ(x.GetTotalColumns(), c.columns) << c.what;
    }
}

TEST(SheetExporter, RowPlacementAndReadBack) {
    TempDir dir;
    for (bool workbook : {true, false}) {
        SheetExporter x(W(dir.File(workbook ? "p.xls" : "p.txt")), L"S");
        x.BeginTransaction();
        ASSERT_TRUE(x.AddHeaders({L"a", L"b"}));
        ASSERT_TRUE(x.AddRow({L"1", L"2"}));
        // Only two rows exist, so rows 3 and 4 are added empty and "5" becomes row 5.
        ASSERT_TRUE(x.AddRow({L"5"}, 5));
        // Inserting at row 2 moves the rest down by one: "1, 2" is now row 3, the empty rows are 4
        // and 5, and "5" is row 6.
        ASSERT_TRUE(x.AddRow({L"first"}, 2));
        // Overwrites the former "1, 2" without moving anything.
        ASSERT_TRUE(x.AddRow({L"replaced", L"\"q\""}, 3, true));
        Row r;
        ASSERT_TRUE(x.ReadRow(2, r));
        // A row shorter than the header reads back with just the cells it was given.
        EXPECT_EQ(r, Row{L"first"});
        ASSERT_TRUE(x.ReadRow(3, r));
        EXPECT_EQ(r, (Row{L"replaced", L"\"q\""}));
        ASSERT_TRUE(x.ReadRow(5, r));  // the empty row added on the way
        // Filler rows have one cell per header field, holding a space in workbook mode and nothing
        // in text mode.
        EXPECT_EQ(r, workbook ? (Row{L" ", L" "}) : (Row{L"", L""}));
        // The table has six rows after the steps above, so 7 is the first number refused.
        EXPECT_FALSE(x.ReadRow(7, r));
        EXPECT_EQ(x.GetLastError(), L"Desired row is greater than total number of rows in spreadsheet\n");
    }
}

// Cells that would break the line format or a statement read back unchanged,
// from our reader and from the independent one.
TEST(SheetExporter, WorkbookReadsBackInBothReaders) {
    TempDir dir;
    const std::string path = dir.File("导出.xls");
    // The export must replace this file, which is not a workbook.
    std::ofstream(path) << "an older file at the same path";
    const Row header = {L"车牌号", L"日期", L"当天流量", L"当月流量"};
    // Quotes, separators, a line break, SQL syntax and texts that look like numbers have to come
    // back character for character.
    const std::vector<Row> rows = {
        {L"粤B·12345", L"2024-02-10", L"12.5", L"300"},
        {L"quote \"x\" and 'y'", L"a\",;.?\"b", L"\"", L"'); DROP TABLE [Flow$A1:IV65536]; --"},
        {L"", L"line\nbreak", L"-7", L"1e3"},
    };
    {
        // The inner scope ends the exporter before the file is opened by the readers.
        SheetExporter x(W(path), L"Flow");
        x.BeginTransaction();
        ASSERT_TRUE(x.AddHeaders(header));
        for (const auto& r : rows) ASSERT_TRUE(x.AddRow(r));
        ASSERT_TRUE(x.Commit()) << win::WideToUtf8(x.GetLastError());
    }
    office::Workbook book;
    std::string err;
    ASSERT_TRUE(book.Load(path, &err)) << err;
    ASSERT_EQ(book.SheetCount(), 1);
    const office::Sheet& s = book.GetSheet(0);
    EXPECT_EQ(s.Name(), L"Flow");
    // The header is row 0 for the reader, so data row r is found at r + 1.
    for (std::uint32_t c = 0; c < header.size(); ++c) EXPECT_EQ(s.Find(0, c)->text, header[c]);
    for (std::uint32_t r = 0; r < rows.size(); ++r)
        for (std::uint32_t c = 0; c < rows[r].size(); ++c) EXPECT_EQ(s.Find(r + 1, c)->text, rows[r][c]) << r << c;

    const auto x = testing_xlrd::ReadWithXlrd(path);
    ASSERT_TRUE(x.ok) << x.error;
    ASSERT_EQ(x.sheets.size(), 1u);
    EXPECT_EQ(x.sheets[0].name, "Flow");
    EXPECT_EQ(x.sheets[0].cells.at({0, 0}).value, "车牌号");
    for (std::uint32_t r = 0; r < rows.size(); ++r)
        for (std::uint32_t c = 0; c < rows[r].size(); ++c) {
            const auto it = x.sheets[0].cells.find({static_cast<int>(r + 1), static_cast<int>(c)});
            // A cell absent from the dump counts as empty, so the empty text in the third data row
            // passes whether it was written or left out.
            const std::string got = it == x.sheets[0].cells.end() ? "" : it->second.value;
            EXPECT_EQ(got, win::WideToUtf8(rows[r][c])) << r << c;
        }
}

TEST(SheetExporter, EmptyTableGivesTheHeaderRowOnly) {
    TempDir dir;
    const std::string path = dir.File("empty.xls");
    {
        SheetExporter x(W(path), L"Log");
        x.BeginTransaction();
        ASSERT_TRUE(x.AddHeaders({L"序号", L"内容"}));
        ASSERT_TRUE(x.Commit()) << win::WideToUtf8(x.GetLastError());
    }
    const auto x = testing_xlrd::ReadWithXlrd(path);
    ASSERT_TRUE(x.ok) << x.error;
    ASSERT_EQ(x.sheets.size(), 1u);
    // Just the two header cells, with no filler row below them.
    EXPECT_EQ(x.sheets[0].cells.size(), 2u);
    EXPECT_EQ(x.sheets[0].cells.at({0, 1}).value, "内容");
}

// Without a transaction every row commits the whole table again.
TEST(SheetExporter, CommitPerRowGivesTheSameSheet) {
    TempDir dir;
    const std::string path = dir.File("each.xls");
    {
        SheetExporter x(W(path), L"Log");
        // No transaction is open, so this call and the two after it each write the file, and the
        // last version must contain the earlier rows as well.
        ASSERT_TRUE(x.AddHeaders({L"a", L"b"}));
        ASSERT_TRUE(x.AddRow({L"1", L"x"}));
        ASSERT_TRUE(x.AddRow({L"2"}));
    }
    office::Workbook book;
    ASSERT_TRUE(book.Load(path, nullptr));
    ASSERT_EQ(book.SheetCount(), 1);
    EXPECT_EQ(book.GetSheet(0).RowCount(), 3u);
    EXPECT_EQ(book.GetSheet(0).Find(2, 0)->text, L"2");
    // A cell the short row did not supply is absent from the sheet, not stored as an empty one.
    EXPECT_EQ(book.GetSheet(0).Find(2, 1), nullptr);
}

TEST(SheetExporter, LimitsOfASheet) {
    TempDir dir;
    const std::string path = dir.File("big.xls");
    SheetExporter x(W(path), L"GPSLog");
    x.BeginTransaction();
    ASSERT_TRUE(x.AddHeaders({L"n"}));
    // Longer than a cell can hold. The row is accepted, and the text is found cut to kMaxText
    // after saving.
    ASSERT_TRUE(x.AddRow({std::wstring(40000, L'长')}));
    // The loop adds 65534 rows to the header and the long row, which makes exactly 65536, the most
    // a sheet can hold.
    for (int i = 2; i < 65536; ++i) ASSERT_TRUE(x.AddRow({L"r"}));
    ASSERT_TRUE(x.Commit()) << win::WideToUtf8(x.GetLastError());
    office::Workbook book;
    ASSERT_TRUE(book.Load(path, nullptr));
    EXPECT_EQ(book.GetSheet(0).RowCount(), 65536u);
    EXPECT_EQ(book.GetSheet(0).Find(1, 0)->text.size(), office::Sheet::kMaxText);

    x.BeginTransaction();
    // The row past the limit is accepted in memory; the limit is enforced when the sheet is
    // written, so it is Commit that fails.
    ASSERT_TRUE(x.AddRow({L"one too many"}));
    EXPECT_FALSE(x.Commit());
    EXPECT_EQ(x.GetLastError(), L"The sheet \"GPSLog\" is full: a sheet holds at most 65536 rows");
}

TEST(SheetExporter, TextModeKeepsABackupOfAnExistingFile) {
    TempDir dir;
    const std::string path = dir.File("log.txt");
    {
        SheetExporter x(W(path), L",");
        x.BeginTransaction();
        ASSERT_TRUE(x.AddHeaders({L"a", L"b"}));
        ASSERT_TRUE(x.AddRow({L"say \"hi\"", L"x,y"}));
        ASSERT_TRUE(x.Commit());
    }
    const std::string first = ReadBytes(path);
    // Every cell is quoted, and a quote inside a cell is doubled. The comma in "x,y" therefore
    // does not split the cell when the file is read again.
    EXPECT_EQ(first, Utf16Le(L"\"a\",\"b\"\r\n\"say \"\"hi\"\"\",\"x,y\"\r\n"));
    SheetExporter again(W(path), L",");
    // Opening the existing file was enough to make the backup, as nothing has been added or
    // committed yet.
    EXPECT_EQ(ReadBytes(path + ".bak"), first);
    // The constructor has also loaded the old content, so the totals and rows are available at
    // once.
    EXPECT_EQ(again.GetTotalRows(), 2);
    EXPECT_EQ(again.GetTotalColumns(), 2);
    Row r;
    ASSERT_TRUE(again.ReadRow(2, r));
    EXPECT_EQ(r, (Row{L"say \"hi\"", L"x,y"}));
    // Existing content: new header names are appended to row 1.
    again.BeginTransaction();
    ASSERT_TRUE(again.AddHeaders({L"c"}));
    // Nothing has been committed at this point: the merged header is read from memory.
    ASSERT_TRUE(again.ReadRow(1, r));
    EXPECT_EQ(r, (Row{L"a", L"b", L"c"}));
}

TEST(SheetExporter, TextFileThatCannotBeWritten) {
    TempDir dir;
    SheetExporter x(W(dir.File("missing/sub/file.txt")), L",");
    // No transaction is open, so AddRow itself tries to write, and the missing folder makes this
    // call fail instead of a later Commit.
    EXPECT_FALSE(x.AddRow({L"a"}));
    EXPECT_EQ(x.GetLastError(), L"Error writing file\n");
}
