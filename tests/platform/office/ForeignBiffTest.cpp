// Record forms that other spreadsheet programs write and our writer does not:
// inline and rich texts, 8-bit texts, RK and MULRK numbers, cached formula
// results, booleans, and a shared string that changes from 8-bit to 16-bit
// characters across a continuation record.
#include <gtest/gtest.h>

#include "office/CompoundFile.h"
#include "office/Workbook.h"

namespace {

struct Stream {
    std::vector<std::uint8_t> b;
    void U8(unsigned v) { b.push_back(static_cast<std::uint8_t>(v)); }
    void U16(unsigned v) {
        U8(v & 0xFF);
        U8(v >> 8);
    }
    void U32(std::uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void Record(unsigned id, const std::vector<std::uint8_t>& data) {
        U16(id);
        U16(static_cast<unsigned>(data.size()));
        b.insert(b.end(), data.begin(), data.end());
    }
};

std::vector<std::uint8_t> Bytes(std::initializer_list<unsigned> words16) {
    Stream s;
    for (unsigned w : words16) s.U16(w);
    return s.b;
}

std::vector<std::uint8_t> CellHeader(unsigned row, unsigned col, unsigned xf) { return Bytes({row, col, xf}); }

void Append(std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) { a.insert(a.end(), b.begin(), b.end()); }

}  // namespace

TEST(ForeignBiff, ReadsRecordFormsOfOtherWriters) {
    Stream s;
    s.Record(0x0809, Bytes({0x0600, 0x0005, 0, 0, 0, 0, 0, 0}));
    // One font (8-bit name "Calibri", bold weight, palette colour 10 = red) and a cell format using it.
    std::vector<std::uint8_t> font = Bytes({220, 0, 10, 700, 0, 0, 0});
    font.push_back(7);
    font.push_back(0);
    for (char c : std::string("Calibri")) font.push_back(static_cast<std::uint8_t>(c));
    s.Record(0x0031, font);
    std::vector<std::uint8_t> xf = Bytes({0, 0, 1});
    xf.resize(20, 0);
    s.Record(0x00E0, xf);
    const std::size_t sheetOffsetAt = s.b.size() + 4;
    std::vector<std::uint8_t> bs = {0, 0, 0, 0, 0, 0, 3, 0, 'O', 'l', 'd'};
    s.Record(0x0085, bs);
    // Shared strings: "AB" in 8 bits, then "xyz" whose last two characters
    // continue in a CONTINUE record as 16-bit characters.
    std::vector<std::uint8_t> sst = Bytes({2, 0, 2, 0});
    Append(sst, Bytes({2}));
    sst.push_back(0);
    sst.push_back('A');
    sst.push_back('B');
    Append(sst, Bytes({3}));
    sst.push_back(0);
    sst.push_back('x');
    s.Record(0x00FC, sst);
    std::vector<std::uint8_t> cont = {1};
    Append(cont, Bytes({0x4E2D, 'z'}));  // 中, z
    s.Record(0x003C, cont);
    s.Record(0x000A, {});

    const std::uint32_t sheetOffset = static_cast<std::uint32_t>(s.b.size());
    for (int i = 0; i < 4; ++i) s.b[sheetOffsetAt + i] = static_cast<std::uint8_t>(sheetOffset >> (8 * i));
    s.Record(0x0809, Bytes({0x0600, 0x0010, 0, 0, 0, 0, 0, 0}));
    std::vector<std::uint8_t> r;
    r = CellHeader(0, 0, 0), Append(r, Bytes({1, 0})), s.Record(0x00FD, r);               // LABELSST "xyz"-like
    r = CellHeader(0, 1, 0), Append(r, Bytes({3})), r.push_back(0);                       // LABEL, 8-bit
    for (char c : std::string("abc")) r.push_back(static_cast<std::uint8_t>(c));
    s.Record(0x0204, r);
    r = CellHeader(0, 2, 0), Append(r, Bytes({2})), r.push_back(0x09);                    // RSTRING, 16-bit with runs
    Append(r, Bytes({1, 0x6587, 0x5B57, 0, 0}));                                   // one run, 文字, run bytes
    s.Record(0x00D6, r);
    r = CellHeader(1, 0, 0), Append(r, Bytes({(1234 << 2 | 2) & 0xFFFF, 0})), s.Record(0x027E, r);  // RK integer 1234
    r = CellHeader(1, 1, 0);
    Append(r, Bytes({(12345 << 2 | 3) & 0xFFFF, 0}));                              // RK 123.45 (integer / 100)
    s.Record(0x027E, r);
    r = Bytes({2, 0}), Append(r, Bytes({0, (7 << 2 | 2), 0, 0, (8 << 2 | 2), 0, 1}));  // MULRK row 2: 7, 8
    s.Record(0x00BD, r);
    r = CellHeader(3, 0, 0), Append(r, Bytes({0, 0, 0, 0x4004})), Append(r, Bytes({0, 0, 0})), s.Record(0x0006, r);  // FORMULA = 2.5
    r = CellHeader(3, 1, 0), Append(r, Bytes({0, 0, 0, 0xFFFF})), Append(r, Bytes({0, 0, 0})), s.Record(0x0006, r);
    r = Bytes({2}), r.push_back(0), r.push_back('o'), r.push_back('k'), s.Record(0x0207, r);   // its STRING
    r = CellHeader(3, 2, 0), r.push_back(1), r.push_back(0), s.Record(0x0205, r);         // BOOLERR true
    s.Record(0x000A, {});

    std::vector<office::CompoundStream> streams{{u"Workbook", s.b}};
    std::vector<std::uint8_t> file;
    ASSERT_TRUE(office::WriteCompoundFile(streams, file, nullptr));
    office::Workbook book;
    std::string err;
    ASSERT_TRUE(book.LoadFromBytes(file.data(), file.size(), &err)) << err;
    ASSERT_EQ(book.SheetCount(), 1);
    const office::Sheet& sh = book.GetSheet(0);
    EXPECT_EQ(sh.Name(), L"Old");
    EXPECT_EQ(sh.Find(0, 0)->text, L"x中z");
    EXPECT_EQ(sh.Find(0, 1)->text, L"abc");
    EXPECT_EQ(sh.Find(0, 2)->text, L"文字");
    EXPECT_EQ(sh.Find(1, 0)->number, 1234);
    EXPECT_DOUBLE_EQ(sh.Find(1, 1)->number, 123.45);
    EXPECT_EQ(sh.Find(2, 0)->number, 7);
    EXPECT_EQ(sh.Find(2, 1)->number, 8);
    EXPECT_EQ(sh.Find(3, 0)->number, 2.5);
    EXPECT_EQ(sh.Find(3, 1)->text, L"ok");
    EXPECT_EQ(sh.Find(3, 2)->number, 1);
    const office::Font& f = book.GetFont(sh.Find(0, 1)->font);
    EXPECT_EQ(f.name, L"Calibri");
    EXPECT_TRUE(f.bold);
    EXPECT_EQ(f.color, 255u);
}
