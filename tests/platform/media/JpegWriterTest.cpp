/*
 * Writes planar 4:2:0 pictures as JPEG files, reads them back with libjpeg and compares the luma
 * with the source. The loss must stay small for sizes that fill whole blocks and for sizes that
 * need padding. An empty picture and a path that cannot be opened must be refused.
 */
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>
#include <jpeglib.h>

#include "media/H264Encoder.h"
#include "media/JpegWriter.h"

namespace {

// Reads a JPEG back as YCbCr without colour conversion; luma only is compared.
bool ReadLuma(const std::string& path, int& w, int& h, std::vector<std::uint8_t>& luma) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    // The standard handler ends the process on a fatal error, so a false return here only means
    // that the file could not be opened.
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_YCbCr;
    jpeg_start_decompress(&d);
    w = d.output_width;
    h = d.output_height;
    std::vector<std::uint8_t> row(w * 3);
    luma.resize(size_t(w) * h);
    while (d.output_scanline < d.output_height) {
        JSAMPROW r = row.data();
        // The row number is taken before the read, which advances output_scanline.
        int y = d.output_scanline;
        jpeg_read_scanlines(&d, &r, 1);
        for (int x = 0; x < w; ++x) luma[y * w + x] = row[x * 3];
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    std::fclose(f);
    return true;
}

TEST(JpegWriter, WritesRaw420ThatDecodesBackClose) {
    auto dir = std::filesystem::temp_directory_path() / ("jpeg_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // 100 x 70: neither a multiple of 16, so the padding path runs.
    for (auto [w, h] : {std::pair{352, 288}, std::pair{100, 70}}) {
        std::vector<std::uint8_t> yuv;
        media::H264Encoder::Pattern(3, w, h, yuv);
        // The planes lie one behind the other: for 100 x 70, U starts at 7000 and V at 7000 + 50 x
        // 35 = 8750.
        media::Yuv420 pic{yuv.data(), yuv.data() + w * h, yuv.data() + w * h + (w / 2) * (h / 2), w, h};
        std::string path = (dir / "a.jpg").string();
        ASSERT_TRUE(media::WriteJpeg420(path, 90, pic));
        int rw = 0, rh = 0;
        std::vector<std::uint8_t> luma;
        ASSERT_TRUE(ReadLuma(path, rw, rh, luma));
        ASSERT_EQ(rw, w);
        ASSERT_EQ(rh, h);
        double se = 0;
        // Luma comes first in the source, so the same index fits both buffers.
        for (size_t i = 0; i < luma.size(); ++i) se += std::pow(double(luma[i]) - yuv[i], 2);
        // The small term avoids a division by zero for equal pictures.
        double psnr = 10 * std::log10(255.0 * 255 / (se / luma.size() + 1e-9));
        EXPECT_GT(psnr, 30.0);
    }
    media::Yuv420 none{};
    EXPECT_FALSE(media::WriteJpeg420((dir / "b.jpg").string(), 90, none));
    std::vector<std::uint8_t> yuv(16 * 16 * 3 / 2, 128);
    // 16 x 16 luma takes 256 bytes and U 64, so V starts at 320.
    media::Yuv420 pic{yuv.data(), yuv.data() + 256, yuv.data() + 320, 16, 16};
    // The folders are missing and the writer does not create them.
    EXPECT_FALSE(media::WriteJpeg420((dir / "no" / "such" / "c.jpg").string(), 90, pic));
    std::filesystem::remove_all(dir);
}

}  // namespace
