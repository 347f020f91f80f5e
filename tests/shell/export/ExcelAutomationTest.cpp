/*
 * Drives the Excel export from start to saved file and reads the result back with the project's
 * own workbook reader and with xlrd. An export is state shared by the whole process: Start opens
 * it, sheets are added or selected, cells go to the current sheet, and SaveAndQuit ends it even
 * when saving fails. Callers count rows, columns and sheets from 1, while both readers count from
 * 0, so cell (column 3, row 2) is looked up as (1, 2).
 */
#include <fstream>

#include <gtest/gtest.h>

#include "office/Workbook.h"
#include "shell/export/ExcelAutomation.h"
#include "tests/platform/office/TempDir.h"
#include "tests/platform/office/XlrdDump.h"
#include "win/CodePage.h"

namespace {

std::wstring Wide(const std::string& s) { return win::Utf8ToWide(s); }

// Carries the row but not the column, which SetCell takes as a separate argument.
ExcelCell At(long row, const std::wstring& text, long color = 0, bool bold = false) {
    ExcelCell c;
    c.row = row;
    c.text = text;
    c.color = color;
    c.bold = bold;
    return c;
}

class ExcelAutomationTest : public ::testing::Test {
protected:
    // The export outlives a test that stops at a failed assertion, and the next Start would then
    // return -1.
    void TearDown() override { ExcelAutomation::Release(); }
    TempDir dir;
};

}  // namespace

TEST_F(ExcelAutomationTest, TargetPathGetsTheXlsExtension) {
    // Only a dot in the last path component begins an extension, so "my.logs" stays whole. An
    // extension already there is replaced, and .XLS becomes lower case.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"C:\\logs\\rec", L"C:\\logs\\rec.xls"},
        {L"C:\\logs\\rec.txt", L"C:\\logs\\rec.xls"},
        {L"C:\\my.logs\\rec", L"C:\\my.logs\\rec.xls"},
        {L"/tmp/a.b/c.XLS", L"/tmp/a.b/c.xls"},
    };
    for (const auto& [in, out] : cases) {
        ExcelAutomation::SetFilePath(in);
        EXPECT_EQ(ExcelAutomation::FilePath(), out);
    }
}

TEST_F(ExcelAutomationTest, UpdateLogAndRecordingLogReadBack) {
    const std::string target = dir.File("升级日志.xls");
    // Leaves something that is no workbook at the target, so the export has to replace it.
    std::ofstream(target) << "old";
    // Given as .txt, the path still ends up as the .xls target.
    ASSERT_EQ(ExcelAutomation::Start(Wide(dir.File("升级日志.txt"))), 0);
    EXPECT_EQ(ExcelAutomation::Start(Wide(target)), -1);  // one export at a time
    ASSERT_EQ(ExcelAutomation::AddSheet(L"UpdateLog"), 1);
    ASSERT_EQ(ExcelAutomation::SelectSheet(1), 0);
    const wchar_t* header[] = {L"设备", L"时间", L"大小"};
    for (int c = 0; c < 3; ++c) ASSERT_EQ(ExcelAutomation::SetCell(c + 1, At(1, header[c], 0, true)), 0);
    ASSERT_EQ(ExcelSetCell(1, 2, L"车 \"A\" 'b'", 255, true, false), 0);
    ASSERT_EQ(ExcelSetCell(2, 2, L"2024-02-10 08:00:00", 0, true, false), 0);
    ASSERT_EQ(ExcelSetCell(3, 2, L"12.5", 255, true, false), 0);
    ASSERT_EQ(ExcelSetCell(3, 3, L"007", 0, false, true, std::wstring(L"宋体"), 14), 0);
    // The new sheet becomes the current one: the next cell goes to it without a SelectSheet.
    ASSERT_EQ(ExcelAutomation::AddSheet(L"第二页"), 2);
    ASSERT_EQ(ExcelSetCell(1, 1, L"-3", 0, false, false), 0);
    ASSERT_EQ(ExcelAutomation::SaveAndQuit(), 0);
    EXPECT_EQ(ExcelAutomation::SetCell(1, At(1, L"x")), -1);  // nothing is current any more

    office::Workbook book;
    std::string err;
    ASSERT_TRUE(book.Load(target, &err)) << err;
    ASSERT_EQ(book.SheetCount(), 2);
    const office::Sheet& s = book.GetSheet(0);
    EXPECT_EQ(s.Name(), L"UpdateLog");
    EXPECT_EQ(s.Find(1, 0)->text, L"车 \"A\" 'b'");
    EXPECT_EQ(book.GetFont(s.Find(1, 0)->font).color, 255u);
    // "12.5" is stored as a number, while "007" below stays text and so keeps its zeros.
    EXPECT_EQ(s.Find(1, 2)->kind, office::Cell::Kind::Number);
    EXPECT_EQ(s.Find(1, 2)->number, 12.5);
    EXPECT_EQ(s.Find(2, 2)->text, L"007");
    // Heights are kept in twentieths of a point: 14 * 20 = 280.
    EXPECT_EQ(book.GetFont(s.Find(2, 2)->font).height, 280);

    const auto x = testing_xlrd::ReadWithXlrd(target);
    ASSERT_TRUE(x.ok) << x.error;
    ASSERT_EQ(x.sheets.size(), 2u);
    EXPECT_EQ(x.sheets[0].name, "UpdateLog");
    EXPECT_EQ(x.sheets[1].name, "第二页");
    const auto& c = x.sheets[0].cells;
    EXPECT_EQ(c.at({0, 0}).value, "设备");
    EXPECT_TRUE(c.at({0, 0}).bold);
    EXPECT_EQ(c.at({0, 0}).rgb, "000000");
    // Colour 255 has red in its lowest byte, which reads as ff0000 in RGB order.
    EXPECT_EQ(c.at({1, 0}).rgb, "ff0000");
    EXPECT_EQ(c.at({1, 2}).kind, 'N');
    EXPECT_EQ(c.at({1, 2}).value, "12.5");
    EXPECT_EQ(c.at({2, 2}).kind, 'T');
    EXPECT_TRUE(c.at({2, 2}).italic);
    EXPECT_EQ(c.at({2, 2}).font, "宋体");
    // xlrd returns numbers as floating point, so -3 prints as -3.0.
    EXPECT_EQ(x.sheets[1].cells.at({0, 0}).value, "-3.0");
}

TEST_F(ExcelAutomationTest, SheetNamesAndLimits) {
    ASSERT_EQ(ExcelAutomation::Start(Wide(dir.File("limits"))), 0);
    EXPECT_EQ(ExcelAutomation::AddSheet(std::wstring(40, L'n')), 1);
    // The refused name uses up no number: the next sheet is 2.
    EXPECT_EQ(ExcelAutomation::AddSheet(L"bad/name"), -1);
    EXPECT_EQ(ExcelAutomation::AddSheet(L"Two"), 2);
    EXPECT_EQ(ExcelAutomation::SelectSheet(3), -1);
    ASSERT_EQ(ExcelAutomation::SelectSheet(1), 0);
    // Valid rows are 1 to 65536 and columns 1 to 256. Both sides of the upper limits are tried,
    // and the corner cell is later found at (65535, 255).
    EXPECT_EQ(ExcelAutomation::SetCell(1, At(65537, L"x")), -1);
    EXPECT_EQ(ExcelAutomation::SetCell(257, At(1, L"x")), -1);
    EXPECT_EQ(ExcelAutomation::SetCell(0, At(1, L"x")), -1);
    EXPECT_EQ(ExcelAutomation::SetCell(256, At(65536, L"corner")), 0);
    ASSERT_EQ(ExcelAutomation::SaveAndQuit(), 0);
    office::Workbook book;
    ASSERT_TRUE(book.Load(dir.File("limits.xls"), nullptr));
    ASSERT_EQ(book.SheetCount(), 2);
    // The name of 40 characters was cut to 31, the longest Excel allows.
    EXPECT_EQ(book.GetSheet(0).Name(), std::wstring(31, L'n'));
    EXPECT_EQ(book.GetSheet(0).Cells().size(), 1u);
    EXPECT_EQ(book.GetSheet(0).Find(65535, 255)->text, L"corner");
}

TEST_F(ExcelAutomationTest, SaveFailureStillEndsTheExport) {
    ASSERT_EQ(ExcelAutomation::Start(Wide(dir.File("no/such/folder/x"))), 0);
    EXPECT_EQ(ExcelAutomation::SaveAndQuit(), -1);
    // A new export can start, so the failed save has released the previous one.
    EXPECT_EQ(ExcelAutomation::Start(Wide(dir.File("y"))), 0);
}

TEST(FormatDoubleText, PrintsLikeG) {
    // Six significant digits with trailing zeros removed: 100000 still fits, while 1e6 switches to
    // an exponent.
    const std::pair<double, const wchar_t*> cases[] = {
        {1.5, L"1.5"}, {100000, L"100000"}, {1e6, L"1e+06"}, {0.0001, L"0.0001"}, {-2, L"-2"}, {1.0 / 3, L"0.333333"}};
    for (const auto& [v, text] : cases) EXPECT_EQ(FormatDoubleText(v), text);
}
