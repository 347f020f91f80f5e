/*
 * Converts a planar 4:2:0 picture to 24-bit colour in memory, then writes a 54-byte header
 * followed by the pixels. Buffer size, row order and header all rest on the same width, height and
 * padded row length, so they must change together. The file is committed only after both writes
 * succeed.
 */
#include "media/BmpWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>

#include "win/FreshFile.h"

namespace media {
namespace {

void Put16(std::uint8_t* p, std::uint16_t v) { p[0] = v & 0xFF, p[1] = v >> 8; }
void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

bool WriteBmp420(const std::string& path, const Yuv420& p) {
    const int w = p.width, h = p.height;
    if (!p.y || !p.cb || !p.cr || w <= 0 || h <= 0) return false;
    // Rows of a BMP are padded to four bytes.
    const std::size_t rowBytes = (std::size_t(3) * w + 3) & ~std::size_t(3);
    const std::size_t pixels = rowBytes * h;
    // Value-initialised, so padding bytes go out as zeros: a width of 5 has 15 colour bytes in a
    // row of 16.
    std::unique_ptr<std::uint8_t[]> data(new (std::nothrow) std::uint8_t[pixels]());
    if (!data) return false;
    const int cw = w / 2, ch = h / 2;
    const int ls = p.LumaStride(), cs = p.ChromaStride();
    auto clamp = [](int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); };
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = data.get() + std::size_t(h - 1 - y) * rowBytes;
        for (int x = 0; x < w; ++x) {
            int Y = p.y[std::size_t(y) * ls + x];
            // Chroma sizes round down, so an odd last column or row reuses its neighbour: width 5
            // gives cw 2, and x = 4 is held to column 1.
            std::size_t c = std::size_t(std::min(y / 2, ch - 1)) * cs + std::min(x / 2, cw - 1);
            int Cr = cw > 0 && ch > 0 ? p.cr[c] : 128, Cb = cw > 0 && ch > 0 ? p.cb[c] : 128;
            // BMP stores blue, green, red. The constants fold in the sample offsets: 276928 = 1164
            // * 16 + 2018 * 128.
            row[x * 3 + 0] = clamp((1164 * Y + 2018 * Cb - 276928) / 1000);
            row[x * 3 + 1] = clamp((1164 * Y - 380 * Cb - 813 * Cr + 134080) / 1000);
            row[x * 3 + 2] = clamp((1164 * Y + 1159 * Cr - 166976) / 1000);
        }
    }
    std::uint8_t header[54] = {'B', 'M'};
    Put32(header + 2, static_cast<std::uint32_t>(pixels + 54));
    Put32(header + 10, 54);
    Put32(header + 14, 40);
    Put32(header + 18, static_cast<std::uint32_t>(w));
    Put32(header + 22, static_cast<std::uint32_t>(h));
    Put16(header + 26, 1);
    Put16(header + 28, 24);
    Put32(header + 34, static_cast<std::uint32_t>(pixels));
    win::FreshFile file;
    return file.Create(path) && file.Write(header, sizeof header) && file.Write(data.get(), pixels) && file.Commit();
}

}  // namespace media
