/*
 * Tests the .xls writer and reader of Workbook and the compound file container beneath them.
 * SampleBook supplies a book that is saved and read back by Load and, separately, by xlrd, which
 * can reveal a mistake that our writer and reader share. The remaining tests cover a string table
 * of many records, the limits on cells, texts and sheet names, damaged input, and a container with
 * a long allocation table.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "office/CompoundFile.h"
#include "office/Workbook.h"
#include "tests/platform/office/TempDir.h"
#include "tests/platform/office/XlrdDump.h"
#include "win/CodePage.h"

using office::Cell;
using office::Font;
using office::Sheet;
using office::Workbook;

namespace {

const std::wstring kChinese = L"车辆编号 \"粤B12345\" 路线'7'";
// The bus lies outside the basic plane: one wchar_t on Linux, but a surrogate pair in the UTF-16
// text of the file.
const std::wstring kEmoji = L"ok \U0001F68C";

// Two sheets with texts, numbers and fonts, as the exporters write them.
Workbook SampleBook() {
    Workbook book;
    Font red;
    red.bold = true;
    red.color = 255;  // red as 0x00BBGGRR
    Font song;
    song.name = L"宋体";
    song.italic = true;
    song.height = 280;
    song.color = 0x00FF8000;  // not in the built-in palette
    // Fonts are added first because the cells refer to them by the index AddFont returns.
    const int fRed = book.AddFont(red), fSong = book.AddFont(song);
    Sheet* a = book.AddSheet(L"日志");
    a->SetText(0, 0, L"名称", fRed);
    a->SetText(0, 1, L"值");
    a->SetText(1, 0, kChinese, fSong);
    a->SetNumber(1, 1, 42);
    a->SetNumber(2, 1, -0.125);
    a->SetText(2, 0, kChinese);  // shared string used twice
    // Longer than 255 characters, so a length kept in one byte would show.
    a->SetText(3, 3, std::wstring(300, L'长'));
    a->SetText(4, 0, kEmoji);
    a->SetText(5, 0, L"");
    Sheet* b = book.AddSheet(L"Second");
    b->SetNumber(0, 0, 1e15);
    // The last row and the last column of the format, both counted from 0.
    b->SetText(65535, 255, L"corner");
    return book;
}

}  // namespace

TEST(Workbook, RoundTripThroughOurReader) {
    TempDir dir;
    const std::string path = dir.File("book.xls");
    std::string err;
    ASSERT_TRUE(SampleBook().Save(path, &err)) << err;
    Workbook back;
    ASSERT_TRUE(back.Load(path, &err)) << err;
    ASSERT_EQ(back.SheetCount(), 2);
    const Sheet& a = back.GetSheet(0);
    EXPECT_EQ(a.Name(), L"日志");
    EXPECT_EQ(back.GetSheet(1).Name(), L"Second");
    EXPECT_EQ(a.Find(1, 0)->text, kChinese);
    EXPECT_EQ(a.Find(2, 0)->text, kChinese);
    EXPECT_EQ(a.Find(1, 1)->kind, Cell::Kind::Number);
    EXPECT_EQ(a.Find(1, 1)->number, 42);
    EXPECT_EQ(a.Find(2, 1)->number, -0.125);
    EXPECT_EQ(a.Find(3, 3)->text, std::wstring(300, L'长'));
    EXPECT_EQ(a.Find(4, 0)->text, kEmoji);
    EXPECT_EQ(a.Find(5, 0)->text, L"");
    // A cell never set is absent, unlike the cell at (5, 0), which exists and holds an empty text.
    EXPECT_EQ(a.Find(0, 2), nullptr);
    // Fonts are looked up through the loaded cell's own index, so the test does not depend on the
    // reader keeping the numbers AddFont gave.
    const Font& red = back.GetFont(a.Find(0, 0)->font);
    EXPECT_TRUE(red.bold);
    EXPECT_FALSE(red.italic);
    EXPECT_EQ(red.color, 255u);
    const Font& song = back.GetFont(a.Find(1, 0)->font);
    EXPECT_EQ(song.name, L"宋体");
    EXPECT_TRUE(song.italic);
    EXPECT_EQ(song.height, 280);
    EXPECT_EQ(song.color, 0x00FF8000u);
    EXPECT_EQ(back.GetSheet(1).Find(0, 0)->number, 1e15);
    EXPECT_EQ(back.GetSheet(1).Find(65535, 255)->text, L"corner");
}

TEST(Workbook, IndependentReaderSeesSheetsCellsAndFonts) {
    TempDir dir;
    const std::string path = dir.File("book.xls");
    std::string err;
    ASSERT_TRUE(SampleBook().Save(path, &err)) << err;
    const auto x = testing_xlrd::ReadWithXlrd(path);
    ASSERT_TRUE(x.ok) << x.error;
    ASSERT_EQ(x.sheets.size(), 2u);
    EXPECT_EQ(x.sheets[0].name, "日志");
    const auto& c = x.sheets[0].cells;
    EXPECT_EQ(c.at({1, 0}).value, win::WideToUtf8(kChinese));
    EXPECT_EQ(c.at({1, 0}).font, "宋体");
    EXPECT_TRUE(c.at({1, 0}).italic);
    // The dump prints red first while our colour keeps red in the low byte: 0x00FF8000 has red 00,
    // green 80 and blue FF.
    EXPECT_EQ(c.at({1, 0}).rgb, "0080ff");
    EXPECT_EQ(c.at({0, 0}).rgb, "ff0000");
    EXPECT_TRUE(c.at({0, 0}).bold);
    EXPECT_EQ(c.at({1, 1}).kind, 'N');
    EXPECT_EQ(c.at({1, 1}).value, "42.0");
    EXPECT_EQ(c.at({2, 1}).value, "-0.125");
    EXPECT_EQ(c.at({3, 3}).value, win::WideToUtf8(std::wstring(300, L'长')));
    EXPECT_EQ(c.at({4, 0}).value, win::WideToUtf8(kEmoji));
    EXPECT_EQ(x.sheets[1].cells.at({65535, 255}).value, "corner");
}

// Enough distinct texts that the shared string table runs over many
// continuation records, with texts split across them, and the stream leaves
// the compound file's mini stream.
TEST(Workbook, LargeStringTableReadsBackInBothReaders) {
    TempDir dir;
    const std::string path = dir.File("many.xls");
    Workbook book;
    Sheet* s = book.AddSheet(L"Rows");
    // The row number makes each text distinct, and the changing tail varies the lengths, so record
    // boundaries fall at different places within the texts. Row 20, for instance, ends in 20 % 17
    // = 3 x's.
    for (std::uint32_t r = 0; r < 3000; ++r) s->SetText(r, 0, L"行" + std::to_wstring(r) + std::wstring(r % 17, L'x'));
    std::string err;
    ASSERT_TRUE(book.Save(path, &err)) << err;
    Workbook back;
    ASSERT_TRUE(back.Load(path, &err)) << err;
    const auto x = testing_xlrd::ReadWithXlrd(path);
    ASSERT_TRUE(x.ok) << x.error;
    for (std::uint32_t r = 0; r < 3000; ++r) {
        const std::wstring want = L"行" + std::to_wstring(r) + std::wstring(r % 17, L'x');
        ASSERT_EQ(back.GetSheet(0).Find(r, 0)->text, want) << r;
        ASSERT_EQ(x.sheets[0].cells.at({static_cast<int>(r), 0}).value, win::WideToUtf8(want)) << r;
    }
}

TEST(Workbook, LimitsOfTheFormat) {
    Workbook book;
    Sheet* s = book.AddSheet(L"S");
    EXPECT_FALSE(s->SetText(65536, 0, L"x"));
    EXPECT_FALSE(s->SetNumber(0, 256, 1));
    // Too long a text is cut and still accepted, whereas a cell outside the sheet is refused.
    EXPECT_TRUE(s->SetText(0, 0, std::wstring(40000, L'a')));
    EXPECT_EQ(s->Find(0, 0)->text.size(), Sheet::kMaxText);
    // A character outside the basic plane is never cut in half.
    EXPECT_TRUE(s->SetText(0, 1, std::wstring(32766, L'a') + L"\U0001F68C"));
    // The limit counts UTF-16 units: 32766 plus the two of the emoji make 32768, one more than the
    // 32767 a cell holds, so the whole emoji is dropped.
    EXPECT_EQ(s->Find(0, 1)->text, std::wstring(32766, L'a'));

    EXPECT_EQ(book.AddSheet(L"s"), nullptr);  // names compare without case
    // The last name has 32 characters, one too many; the 31 characters of the name below are
    // accepted.
    for (const wchar_t* bad : {L"", L"a:b", L"a[b]", L"x/y", L"q?", L"'quoted'", L"0123456789012345678901234567890x"})
        EXPECT_EQ(book.AddSheet(bad), nullptr) << win::WideToUtf8(bad);
    EXPECT_NE(book.AddSheet(L"0123456789012345678901234567890"), nullptr);

    std::vector<std::uint8_t> out;
    std::string err;
    // A workbook without sheets cannot be saved.
    EXPECT_FALSE(Workbook().SaveToBytes(out, &err));
}

TEST(Workbook, DamagedFilesFailWithAnError) {
    Workbook good = SampleBook();
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(good.SaveToBytes(bytes, nullptr));
    // In order: no data, a file cut shortly after its 512-byte header, a block shorter than that
    // header, and a directory start sector of 0x7FFF, far past the end of the file.
    const std::vector<std::vector<std::uint8_t>> cases = {
        {},
        std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 600),
        std::vector<std::uint8_t>(100, 0xD0),
        [&] { auto b = bytes; b[48] = 0xFF; b[49] = 0x7F; return b; }(),  // directory out of range
    };
    for (const auto& c : cases) {
        Workbook w;
        std::string err;
        EXPECT_FALSE(w.LoadFromBytes(c.data(), c.size(), &err));
        EXPECT_FALSE(err.empty());
        // A failed load must leave no half-read sheets in the workbook.
        EXPECT_EQ(w.SheetCount(), 0);
    }
    TempDir dir;
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // Load opens it.
    std::ofstream(dir.File("text.xls")) << "name,value\r\n";
    Workbook w;
    std::string err;
    EXPECT_FALSE(w.Load(dir.File("text.xls"), &err));
    EXPECT_FALSE(w.Load(dir.File("missing.xls"), &err));
}

// A stream large enough that the allocation table needs chained DIFAT sectors.
TEST(CompoundFile, LargeStreamUsesChainedAllocationTable) {
    std::vector<office::CompoundStream> streams(2);
    streams[0].name = u"Workbook";
    // With 512-byte sectors the data fills 16385 of them. At 128 entries per table sector that
    // takes at least 129 table sectors, more than the 109 the header can list.
    streams[0].data.resize(8 * 1024 * 1024 + 123);
    // The shifted term changes the pattern every 4096 bytes, so neighbouring blocks of that size
    // differ and a wrongly linked chain shows up in the comparison.
    for (std::size_t i = 0; i < streams[0].data.size(); ++i) streams[0].data[i] = static_cast<std::uint8_t>(i * 7 + (i >> 12));
    streams[1].name = u"Small";
    // Streams under 4096 bytes go to the mini stream, so one image exercises both kinds of
    // storage.
    streams[1].data.assign(100, 0x5A);
    std::vector<std::uint8_t> image;
    ASSERT_TRUE(office::WriteCompoundFile(streams, image, nullptr));
    // An unused field holds the end-of-chain mark 0xFFFFFFFE, whose four bytes OR to 0xFF.
    EXPECT_NE(image[68] | image[69] | image[70] | image[71], 0xFF);  // a first DIFAT sector is set
    std::vector<std::uint8_t> back;
    std::string err;
    // Stream names are matched without regard to case, here and for the small stream.
    ASSERT_TRUE(office::ReadCompoundStream(image.data(), image.size(), u"WORKBOOK", back, &err)) << err;
    EXPECT_EQ(back, streams[0].data);
    ASSERT_TRUE(office::ReadCompoundStream(image.data(), image.size(), u"small", back, &err)) << err;
    EXPECT_EQ(back, streams[1].data);
    // A name that is only part of a stored one must not match.
    EXPECT_FALSE(office::ReadCompoundStream(image.data(), image.size(), u"Book", back, &err));
}
