// Checks on screenshots (cairo image surfaces, ARGB32): whether a picture
// is blank and how much dark ink (text, icons) a rectangle holds.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <set>

namespace testsupport {

// Distinct colours in the picture; a blank window has one or two.
inline size_t ColourCount(cairo_surface_t* shot) {
    std::set<std::uint32_t> colours;
    const unsigned char* data = cairo_image_surface_get_data(shot);
    const int stride = cairo_image_surface_get_stride(shot);
    for (int y = 0; y < cairo_image_surface_get_height(shot); ++y) {
        auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        // Screens are mostly runs of one colour: the set sees each run once.
        for (int x = 0, w = cairo_image_surface_get_width(shot); x < w; ++x)
            if (x == 0 || row[x] != row[x - 1]) colours.insert(row[x]);
    }
    return colours.size();
}

// Dark pixels inside [left, right) x [top, bottom), clipped to the picture.
inline int InkIn(cairo_surface_t* shot, int left, int top, int right, int bottom) {
    const unsigned char* data = cairo_image_surface_get_data(shot);
    const int stride = cairo_image_surface_get_stride(shot);
    const int w = cairo_image_surface_get_width(shot), h = cairo_image_surface_get_height(shot);
    int ink = 0;
    for (int y = std::max(0, top); y < std::min(bottom, h); ++y) {
        auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (int x = std::max(0, left); x < std::min(right, w); ++x) {
            const int lum = ((row[x] >> 16) & 255) + ((row[x] >> 8) & 255) + (row[x] & 255);
            if (lum < 300) ++ink;
        }
    }
    return ink;
}

// Pixels inside [left, right) x [top, bottom) within `tolerance` of the
// colour 0xRRGGBB in each channel.
inline int PixelsNear(cairo_surface_t* shot, std::uint32_t rgb, int tolerance, int left, int top, int right,
                      int bottom) {
    const unsigned char* data = cairo_image_surface_get_data(shot);
    const int stride = cairo_image_surface_get_stride(shot);
    const int w = cairo_image_surface_get_width(shot), h = cairo_image_surface_get_height(shot);
    auto near = [&](std::uint32_t a, int shift) {
        const int d = static_cast<int>((a >> shift) & 255) - static_cast<int>((rgb >> shift) & 255);
        return d <= tolerance && d >= -tolerance;
    };
    int count = 0;
    for (int y = std::max(0, top); y < std::min(bottom, h); ++y) {
        auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (int x = std::max(0, left); x < std::min(right, w); ++x)
            if (near(row[x], 16) && near(row[x], 8) && near(row[x], 0)) ++count;
    }
    return count;
}

template <class Rect>
int InkIn(cairo_surface_t* shot, const Rect& rc) {
    return InkIn(shot, static_cast<int>(rc.left), static_cast<int>(rc.top), static_cast<int>(rc.right),
                 static_cast<int>(rc.bottom));
}

}  // namespace testsupport
