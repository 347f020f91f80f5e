// Helpers of the control's media tests: waiting for a condition, the colour
// of a point of a 4:2:0 picture or a JPEG file, and the simulator's marker
// colours to compare them with.
#pragma once

#include <jpeglib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "LivePicture.h"

namespace dravtest {

inline bool WaitUntil(const std::function<bool()>& done, int ms = 8000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// BT.601 studio range, as the simulator's pictures are made.
inline sim::device::Rgb ColourAt(const std::vector<std::uint8_t>& i420, int w, int h, int x, int y) {
    const std::size_t luma = static_cast<std::size_t>(w) * h;
    const double Y = i420[static_cast<std::size_t>(y) * w + x] - 16.0;
    const std::size_t c = static_cast<std::size_t>(y / 2) * (w / 2) + x / 2;
    const double U = i420[luma + c] - 128.0, V = i420[luma + luma / 4 + c] - 128.0;
    auto clamp = [](double v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v + 0.5); };
    return {clamp(1.164 * Y + 1.596 * V), clamp(1.164 * Y - 0.392 * U - 0.813 * V), clamp(1.164 * Y + 2.017 * U)};
}

inline bool Near(sim::device::Rgb a, sim::device::Rgb b, int tolerance = 28) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

inline std::string Show(sim::device::Rgb c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

// A JPEG file decoded to RGB with libjpeg; false when it is not one.
inline bool ReadJpeg(const std::string& path, int& w, int& h, std::vector<std::uint8_t>& rgb) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    const bool ok = jpeg_read_header(&d, TRUE) == JPEG_HEADER_OK;
    if (ok) {
        d.out_color_space = JCS_RGB;
        jpeg_start_decompress(&d);
        w = static_cast<int>(d.output_width);
        h = static_cast<int>(d.output_height);
        rgb.resize(static_cast<std::size_t>(w) * h * 3);
        while (d.output_scanline < d.output_height) {
            JSAMPROW row = rgb.data() + static_cast<std::size_t>(d.output_scanline) * w * 3;
            jpeg_read_scanlines(&d, &row, 1);
        }
        jpeg_finish_decompress(&d);
    }
    jpeg_destroy_decompress(&d);
    std::fclose(f);
    return ok;
}

inline sim::device::Rgb RgbAt(const std::vector<std::uint8_t>& rgb, int w, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * w + x) * 3;
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

}  // namespace dravtest
