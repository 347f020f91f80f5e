/*
 * Builds soft window shadows as premultiplied ARGB bitmaps and keeps the latest image of each
 * layered window. For a shadow, the window's region is taken as one span per row, padded and
 * shrunk to a silhouette, edged with a round brush, and then cleared where the window itself lies.
 * The second half stores images in a map under one mutex and hands each update to the installed
 * sink, if there is one.
 */
#include "dui/ShadowBitmap.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>

#include "win/Window.h"

namespace dui {

// Spans have inclusive ends and move from window to bitmap coordinates by adding `size`. With size
// 2 and sharpness 4, a 10x10 region first fills rows and columns 2 to 11, and two shrinking steps
// leave 4 to 9.
std::vector<RowSpan> ShadowSilhouette(const std::vector<RowSpan>& region, const ShadowParams& p) {
    const int size = std::max<int>(0, p.size);
    const int h = static_cast<int>(region.size());
    std::vector<RowSpan> rows(static_cast<size_t>(h + 2 * size));
    for (int y = 0; y < h; ++y) {
        const RowSpan& s = region[static_cast<size_t>(y)];
        if (!s.Empty()) rows[static_cast<size_t>(y + size)] = RowSpan{s.left + size, s.right + size};
    }
    // Shrinking: a row keeps only what it shares with its neighbours, less one
    // pixel, so the brush of the soft edge ends at the window's outline.
    for (int step = 0; step < static_cast<int>(p.sharpness) - size; ++step) {
        // Each step reads the old rows and writes a fresh set, since shrinking in place would let
        // a row see its already shrunk neighbour. Rows not written stay empty, so the shape also
        // loses its top and bottom row.
        std::vector<RowSpan> next(rows.size());
        for (size_t y = 0; y < rows.size(); ++y) {
            const RowSpan& cur = rows[y];
            if (cur.Empty() || y == 0 || y + 1 == rows.size()) continue;
            const RowSpan& a = rows[y - 1];
            const RowSpan& b = rows[y + 1];
            if (a.Empty() || b.Empty()) continue;
            next[y] = RowSpan{std::max({a.left, cur.left, b.left}) + 1,
                              std::min({a.right, cur.right, b.right}) - 1};
        }
        rows.swap(next);
    }
    return rows;
}

// Alpha is full inside `inner` and falls off linearly to the radius. Size 8 and sharpness 3 give
// radius 8 and inner 5, so at distance 8 a quarter of the darkness is left (1 - 3/4). The +1 in
// the divisor keeps sharpness 0 from dividing by zero.
std::vector<std::uint8_t> ShadowBrush(const ShadowParams& p, int* radius) {
    const int size = std::max<int>(0, p.size);
    const int r = std::max<int>(p.sharpness, size);
    const double inner = size > p.sharpness ? size - p.sharpness : 0;
    const int n = 2 * r + 1;
    std::vector<std::uint8_t> brush(static_cast<size_t>(n) * n);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            double d = std::hypot(x - r, y - r);
            double v = 0;
            if (d < inner) v = p.darkness;
            else if (d <= r) v = p.darkness * (1 - (d - inner) / (p.sharpness + 1));
            brush[static_cast<size_t>(y) * n + x] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
        }
    }
    if (radius) *radius = r;
    return brush;
}

ShadowBitmap ComputeShadow(int width, int height, const std::vector<RowSpan>& region,
                           const ShadowParams& p) {
    const int size = std::max<int>(0, p.size);
    ShadowBitmap bmp;
    bmp.width = std::max(0, width) + 2 * size;
    bmp.height = std::max(0, height) + 2 * size;
    std::vector<std::uint8_t> alpha(static_cast<size_t>(bmp.width) * bmp.height);
    auto put = [&](int x, int y, std::uint8_t a) {
        if (x < 0 || y < 0 || x >= bmp.width || y >= bmp.height) return;
        auto& px = alpha[static_cast<size_t>(y) * bmp.width + x];
        // The strongest alpha wins; adding would darken the rim wherever neighbouring brush stamps
        // overlap.
        px = std::max(px, a);
    };

    std::vector<RowSpan> rows(region.begin(), region.begin() + std::min<size_t>(region.size(),
                                                                               static_cast<size_t>(std::max(0, height))));
    std::vector<RowSpan> sil = ShadowSilhouette(rows, p);
    int r = 0;
    std::vector<std::uint8_t> brush = ShadowBrush(p, &r);
    const int n = 2 * r + 1;
    const RowSpan none;
    for (int y = 0; y < static_cast<int>(sil.size()); ++y) {
        const RowSpan& cur = sil[static_cast<size_t>(y)];
        if (cur.Empty()) continue;
        const RowSpan& a = y > 0 ? sil[static_cast<size_t>(y - 1)] : none;
        const RowSpan& b = y + 1 < static_cast<int>(sil.size()) ? sil[static_cast<size_t>(y + 1)] : none;
        // Centres more than the brush radius outside the bitmap cannot touch it, so they are
        // skipped.
        for (int x = std::max(cur.left, -r); x <= std::min(cur.right, bmp.width + r); ++x) {
            // Inside when the pixel and its left and right neighbours are
            // covered by the rows above and below; anything else is edge.
            bool inner = !a.Empty() && !b.Empty() && x > cur.left && x < cur.right &&
                         x > a.left && x < a.right && x > b.left && x < b.right;
            if (inner) {
                put(x, y, p.darkness);
                continue;
            }
            for (int by = 0; by < n; ++by) {
                for (int bx = 0; bx < n; ++bx) {
                    std::uint8_t v = brush[static_cast<size_t>(by) * n + bx];
                    if (v) put(x + bx - r, y + by - r, v);
                }
            }
        }
    }
    // The window covers its own region: only the rim stays visible.
    for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
        const RowSpan& s = rows[static_cast<size_t>(y)];
        if (s.Empty()) continue;
        // The offset is subtracted because the cleared hole moves against the shadow's shift. With
        // size 5 and yOffset 2, window row 0 clears bitmap row 3, leaving 3 rows of rim above and
        // 7 below.
        int sy = y + size - p.yOffset;
        if (sy < 0 || sy >= bmp.height) continue;
        for (int x = s.left; x <= s.right; ++x) {
            int sx = x + size - p.xOffset;
            if (sx >= 0 && sx < bmp.width) alpha[static_cast<size_t>(sy) * bmp.width + sx] = 0;
        }
    }
    bmp.pixels.resize(alpha.size());
    const std::uint32_t cr = (p.color >> 16) & 0xFF, cg = (p.color >> 8) & 0xFF, cb = p.color & 0xFF;
    for (size_t i = 0; i < alpha.size(); ++i) {
        std::uint32_t a = alpha[i];
        // Colours are premultiplied: red 200 at alpha 128 is stored as 100, and cleared pixels
        // become 0.
        bmp.pixels[i] = (a << 24) | ((cr * a / 255) << 16) | ((cg * a / 255) << 8) | (cb * a / 255);
    }
    return bmp;
}

// Without a round region the whole w by h rectangle counts as covered. Otherwise each pixel is
// tested against a temporary region, which this function owns and deletes once the rows are built.
std::vector<RowSpan> WindowRegionSpans(HWND hwnd, int w, int h) {
    RECT shape{};
    SIZE ellipse{};
    if (!win::GetWindowRoundRegion(hwnd, &shape, &ellipse)) {
        return RegionSpans(w, h, [](int, int) { return true; });
    }
    HRGN rgn = win::CreateRoundRectRgn(shape.left, shape.top, shape.right, shape.bottom,
                                       ellipse.cx, ellipse.cy);
    auto rows = RegionSpans(w, h, [rgn](int x, int y) { return win::PtInRegion(rgn, x, y) != FALSE; });
    win::DeleteObject(rgn);
    return rows;
}

// ---- layered windows -------------------------------------------------------

namespace {

std::mutex layeredLock;
std::map<HWND, ShadowBitmap>& Layered() {
    // Allocated once and not freed, so the map outlives static destruction at program exit.
    static auto* images = new std::map<HWND, ShadowBitmap>;
    return *images;
}
std::atomic<LayeredWindowSink> layeredSink{nullptr};

}  // namespace

void UpdateLayeredWindow(HWND hwnd, const ShadowBitmap& bitmap) {
    {
        std::lock_guard<std::mutex> lock(layeredLock);
        Layered()[hwnd] = bitmap;
    }
    // Called after the lock is released, so a sink may call LayeredWindowImage or
    // ForgetLayeredWindow without deadlocking on the non-recursive mutex.
    if (LayeredWindowSink sink = layeredSink.load()) sink(hwnd, bitmap);
}

// Returns a copy made under the lock, so later updates cannot change it; an unknown window gives
// an empty bitmap.
ShadowBitmap LayeredWindowImage(HWND hwnd) {
    std::lock_guard<std::mutex> lock(layeredLock);
    auto it = Layered().find(hwnd);
    return it == Layered().end() ? ShadowBitmap{} : it->second;
}

void ForgetLayeredWindow(HWND hwnd) {
    std::lock_guard<std::mutex> lock(layeredLock);
    Layered().erase(hwnd);
}

namespace {
constexpr wchar_t kFrameProp[] = L"dui.LayeredFrame";
}  // namespace

// The value 1 is only a non-null marker for IsLayeredFrame to find, not a real handle.
void MarkLayeredFrame(HWND hwnd) { win::SetProp(hwnd, kFrameProp, reinterpret_cast<HANDLE>(1)); }
bool IsLayeredFrame(HWND hwnd) { return win::GetProp(hwnd, kFrameProp) != nullptr; }

// Images stored earlier are not replayed to a new sink; null stops the calls while storing goes
// on.
void SetLayeredWindowSink(LayeredWindowSink sink) { layeredSink.store(sink); }

}  // namespace dui
