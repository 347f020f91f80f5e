// The soft drop shadow of a window: the silhouette of the window's region,
// widened by a round brush, drawn in a bitmap larger than the window by
// `size` on every side and shifted by the offsets. The window itself covers
// the middle, so the middle is left transparent. The bitmap is what a layered
// shadow window shows (CShadowUI, and the program's CWndShadow).
//
// Layered windows: a window with WS_EX_LAYERED shows the pixels it is given
// by UpdateLayeredWindow. A display back end with a compositor shows them
// translucent; without one it shows their solid part opaque, and layered
// click-through windows (shadows) not at all. Headless, the pixels are only
// kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "win/WinTypes.h"

namespace dui {

struct ShadowParams {
    std::uint8_t darkness = 150;  // opacity of the shadow core
    std::uint8_t sharpness = 5;   // width of the soft edge
    std::int8_t size = 0;         // extent beyond the window on every side
    std::int8_t xOffset = 5;
    std::int8_t yOffset = 5;
    std::uint32_t color = 0;      // 0x00RRGGBB
};

// One row of a region: the leftmost and rightmost inside pixels, or empty.
struct RowSpan {
    int left = 0;
    int right = -1;  // right < left: no pixel of the row is inside
    bool Empty() const { return right < left; }
};

struct ShadowBitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // premultiplied 0xAARRGGBB, row-major
    std::uint8_t AlphaAt(int x, int y) const {
        return static_cast<std::uint8_t>(pixels[static_cast<std::size_t>(y) * width + x] >> 24);
    }
};

// The spans of a window region given as an inside test over width x height.
template <typename Inside>
std::vector<RowSpan> RegionSpans(int width, int height, Inside inside) {
    std::vector<RowSpan> rows(static_cast<std::size_t>(height > 0 ? height : 0));
    for (int y = 0; y < height; ++y) {
        int l = 0;
        while (l < width && !inside(l, y)) ++l;
        if (l == width) continue;
        int r = width - 1;
        while (r > l && !inside(r, y)) --r;
        rows[static_cast<std::size_t>(y)] = RowSpan{l, r};
    }
    return rows;
}

// The silhouette in bitmap rows (window rows shifted by size, margins empty),
// shrunk by (sharpness - size) steps when the sharpness exceeds the size.
std::vector<RowSpan> ShadowSilhouette(const std::vector<RowSpan>& region, const ShadowParams& p);

// The round brush of radius max(sharpness, size): (2R+1)^2 opacities.
std::vector<std::uint8_t> ShadowBrush(const ShadowParams& p, int* radius);

// The whole shadow of a window `width` x `height` with the given region rows.
ShadowBitmap ComputeShadow(int width, int height, const std::vector<RowSpan>& region,
                           const ShadowParams& p);

// The spans of a window's region (its whole rectangle when it has none).
std::vector<RowSpan> WindowRegionSpans(HWND hwnd, int width, int height);

// Gives a layered window its pixels (premultiplied, the bitmap's size).
void UpdateLayeredWindow(HWND hwnd, const ShadowBitmap& bitmap);
// The pixels last given to a layered window (empty when none).
ShadowBitmap LayeredWindowImage(HWND hwnd);
// Forgets a window's pixels (the window is gone).
void ForgetLayeredWindow(HWND hwnd);
// A click-through layered window (WS_EX_TRANSPARENT) is a drop shadow, left
// out on a display without a compositor, unless it is marked as the frame of
// a popup: that one shows its solid part there. Mark it before showing it.
void MarkLayeredFrame(HWND hwnd);
bool IsLayeredFrame(HWND hwnd);
using LayeredWindowSink = void (*)(HWND hwnd, const ShadowBitmap& bitmap);
// Installed by a display back end; nullptr: none.
void SetLayeredWindowSink(LayeredWindowSink sink);

}  // namespace dui
