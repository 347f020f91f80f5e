/*
 * Checks the player's picture path on small synthetic pictures: colour adjustment in place,
 * conversion to RGB, BMP files, snapshot folders and the text band added to a picture. Flat
 * supplies pictures whose output can be worked out by hand, and the expected values repeat the
 * integer arithmetic, truncation included. Tests that touch the disk work inside a TempDir and
 * read the results back as raw bytes.
 */
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "kvplay/DDrawRenderer.h"
#include "kvplay/Snapshot.h"
#include "media/H264Encoder.h"
#include "win/CodePage.h"

using namespace kvplay;

namespace {

// Picture in the port's layout (Y, V, U) filled with one value per plane.
std::vector<std::uint8_t> Flat(int w, int h, std::uint8_t y, std::uint8_t v, std::uint8_t u) {
    // One luma byte per pixel plus two chroma planes of a quarter size each, so both sides must be
    // even. A 4x4 picture takes 24 bytes: Y at 0, V at 16, U at 20.
    std::vector<std::uint8_t> p(std::size_t(w) * h * 3 / 2);
    std::size_t ys = std::size_t(w) * h, cs = ys / 4;
    std::fill(p.begin(), p.begin() + ys, y);
    std::fill(p.begin() + ys, p.begin() + ys + cs, v);
    std::fill(p.begin() + ys + cs, p.end(), u);
    return p;
}

// A directory of its own for each test, named from process id and test name so parallel runs do
// not collide. It must be created inside a running test, since current_test_info is null
// elsewhere.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        path = std::filesystem::temp_directory_path() /
               ("kvpic_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id may have left behind.
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    // An empty rel yields the directory with a trailing separator, which lets a caller append
    // names directly.
    std::wstring W(const std::string& rel) const { return win::Utf8ToWide((path / rel).string()); }
};

TEST(AdjustPicture, NeutralValuesLeaveThePictureAlone) {
    std::vector<std::uint8_t> yuv;
    media::H264Encoder::Pattern(1, 64, 32, yuv);
    auto copy = yuv;
    // 64 is neutral for each of the four settings. The 64x32 luma plane takes 2048 bytes and V
    // takes 512, so U starts at 2560.
    AdjustPicture(copy.data(), copy.data() + 2048, copy.data() + 2560, 64, 32, 64, 64, 64, 64);
    EXPECT_EQ(copy, yuv);
}

TEST(AdjustPicture, BrightnessContrastAndSaturation) {
    auto p = Flat(4, 4, 100, 160, 96);
    // Contrast 128 doubles around 128: k = 510, base = 128 - 255 = -127.
    AdjustPicture(p.data(), p.data() + 16, p.data() + 20, 4, 4, 64, 128, 64, 64);
    // 100 * 510 / 256 truncates to 199, so the result is 72.
    EXPECT_EQ(p[0], -127 + 100 * 510 / 256);
    EXPECT_EQ(p[16], 160);  // chroma untouched
    // Brightness 128: base 128 - 127 + 255 = 256 -> everything clamps to 255.
    p = Flat(4, 4, 10, 128, 128);
    AdjustPicture(p.data(), p.data() + 16, p.data() + 20, 4, 4, 128, 64, 64, 64);
    EXPECT_EQ(p[0], 255);
    // Saturation 0 removes colour.
    p = Flat(4, 4, 100, 200, 50);
    AdjustPicture(p.data(), p.data() + 16, p.data() + 20, 4, 4, 64, 64, 0, 64);
    // Both chroma planes collapse to 128, the colourless midpoint, while luma keeps its 100.
    EXPECT_EQ(p[16], 128);
    EXPECT_EQ(p[20], 128);
    EXPECT_EQ(p[0], 100);
}

TEST(YuvToRgb, PlayerCoefficientsAndFormats) {
    auto p = Flat(2, 2, 16, 128, 128);
    std::uint8_t out[16];
    YuvToRgb(p.data(), p.data() + 4, p.data() + 5, 2, 2, kFormatRgb32, out);
    EXPECT_EQ(out[0], 0); EXPECT_EQ(out[1], 0); EXPECT_EQ(out[2], 0); EXPECT_EQ(out[3], 0);
    // V = 228: red = (1192 * 84 + 1187 * 100) >> 10 = 213.
    p = Flat(2, 2, 100, 228, 128);
    YuvToRgb(p.data(), p.data() + 4, p.data() + 5, 2, 2, kFormatRgb24, out);
    // Bytes are stored blue, green, red. With V 100 above its midpoint, red is 213, green 16 and
    // blue 97.
    EXPECT_EQ(out[2], (1192 * 84 + 1187 * 100) >> 10);
    EXPECT_EQ(out[1], (1192 * 84 - 833 * 100) >> 10);
    EXPECT_EQ(out[0], (1192 * 84) >> 10);
    EXPECT_EQ(out[3], out[0]);  // rows without gaps: next pixel at byte 3
    p = Flat(2, 2, 235, 128, 128);
    YuvToRgb(p.data(), p.data() + 4, p.data() + 5, 2, 2, kFormatRgb16, out);
    int v = (1192 * 219) >> 10;  // 254
    // Packs 5 bits of red, 6 of green and 5 of blue. For 254 the parts are 0xF800, 0x07E0 and
    // 0x1F, together 0xFFFF, stored low byte first.
    int expect = (v & 0xF8) << 8 | (v & 0xFC) << 3 | v >> 3;
    EXPECT_EQ(out[0] | out[1] << 8, expect);
}

// A file that cannot be opened reads as empty, so the size checks in the caller catch it.
std::vector<std::uint8_t> ReadAll(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

TEST(WriteBmpFromYuv, HeaderAndPixels) {
    TempDir dir;
    auto p = Flat(352, 288, 16, 128, 128);
    ASSERT_TRUE(WriteBmpFromYuv(dir.W("a.bmp"), p.data(), 352, 288));
    auto bmp = ReadAll(dir.path / "a.bmp");
    // 54 header bytes plus 352 * 288 * 3 = 304128 pixel bytes. A row of 1056 bytes is already a
    // multiple of 4 and needs no padding.
    ASSERT_EQ(bmp.size(), 304182u);
    const std::uint8_t header[54] = {'B', 'M', 0x36, 0xA4, 0x04, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
                                     0x60, 0x01, 0, 0, 0x20, 0x01, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,
                                     0x00, 0xA4, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(bmp.begin(), bmp.begin() + 54),
              std::vector<std::uint8_t>(header, header + 54));
    EXPECT_EQ(bmp[54], 0);
    // Luma 235 gives 254, while 236 gives (1192 * 220) >> 10 = 256 and has to clamp to 255 instead
    // of wrapping to 0.
    struct Case { std::uint8_t y; int expect; } cases[] = {{16, 0}, {235, 254}, {236, 255}, {250, 255}};
    for (auto& c : cases) {
        auto q = Flat(2, 2, c.y, 128, 128);
        ASSERT_TRUE(WriteBmpFromYuv(dir.W("b.bmp"), q.data(), 2, 2));
        auto b = ReadAll(dir.path / "b.bmp");
        // Two rows of 6 bytes, each padded to 8 as BMP rows are.
        ASSERT_EQ(b.size(), 54u + 16);
        for (int row = 0; row < 2; ++row)
            for (int i = 0; i < 6; ++i) EXPECT_EQ(b[54 + row * 8 + i], c.expect) << int(c.y);
    }
    // Bottom row first: a picture whose top row is white.
    auto t = Flat(2, 2, 16, 128, 128);
    t[0] = t[1] = 250;
    ASSERT_TRUE(WriteBmpFromYuv(dir.W("c.bmp"), t.data(), 2, 2));
    auto c = ReadAll(dir.path / "c.bmp");
    EXPECT_EQ(c[54], 0);
    // The second stored row starts at 54 + 8 and holds the white top row.
    EXPECT_EQ(c[62], 255);
    // The writer does not create the missing folder, it reports failure.
    EXPECT_FALSE(WriteBmpFromYuv(dir.W("none/x.bmp"), t.data(), 2, 2));
}

TEST(CreateSnapshotFolder, CreatesEveryLevel) {
    TempDir dir;
    std::wstring base = dir.W("");
    // The folder function is given backslash paths, so the host separators are turned round first.
    for (auto& ch : base) if (ch == L'/') ch = L'\\';
    // The doubled backslash checks that an empty level between separators is skipped.
    EXPECT_TRUE(CreateSnapshotFolder(base + L"one\\\\two\\three"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path / "one" / "two" / "three"));
    EXPECT_TRUE(CreateSnapshotFolder(base + L"one"));  // existing
    EXPECT_FALSE(CreateSnapshotFolder(L""));
    std::ofstream(dir.path / "file") << "x";
    // A plain file stands where a folder is needed, so the level below it cannot be made.
    EXPECT_FALSE(CreateSnapshotFolder(base + L"file\\sub"));
}

TEST(AppendTextBand, GrowsThePictureByTheDrawnHeight) {
    auto p = Flat(320, 240, 50, 128, 128);
    std::vector<std::uint8_t> out;
    int w = 0, h = 0;
    ASSERT_TRUE(AppendTextBand(p.data(), 320, 240, "Bus 12 2026-12-17 08:00:00", out, w, h));
    EXPECT_EQ(w, 320);
    int one = h - 240;
    EXPECT_GE(one, 16);
    EXPECT_LE(one, 26);
    EXPECT_EQ(out.size(), std::size_t(320) * h * 3 / 2);
    // The band goes below the picture: the first 320 * 240 luma bytes stay as they were.
    EXPECT_TRUE(std::equal(p.begin(), p.begin() + 320 * 240, out.begin()));
    int white = 0;
    for (int i = 320 * 240; i < 320 * h; ++i) {
        // Band luma is pure black or white, without grey edges. The count of white pixels then
        // shows that text was really drawn.
        EXPECT_TRUE(out[i] == 0 || out[i] == 255);
        white += out[i] == 255;
    }
    EXPECT_GT(white, 50);
    // Wrapping to two lines makes the band taller.
    ASSERT_TRUE(AppendTextBand(p.data(), 320, 240,
                               "A text long enough that it has to wrap onto a second line here", out, w, h));
    EXPECT_GT(h - 240, one + 10);
    EXPECT_FALSE(AppendTextBand(nullptr, 320, 240, "x", out, w, h));
    EXPECT_FALSE(AppendTextBand(p.data(), 0, 240, "x", out, w, h));
}

}  // namespace
