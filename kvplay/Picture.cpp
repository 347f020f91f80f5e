// YuvToRgb and AdjustPicture: the player's own picture arithmetic, run on the
// decoding thread (adjustment) and the render thread (conversion).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "kvplay/DDrawRenderer.h"

namespace kvplay {
namespace {

// Turns planar Y, V, U pictures into packed RGB and tunes brightness, contrast, saturation and
// hue. Tuning rewrites the planes in place, so it has to run once per decoded picture and before
// the conversion. The conversion only reads the planes and takes its products from tables scaled
// by 1024, which the final shift by 10 removes. In both steps one V and one U sample serve a block
// of two by two pixels.
struct RgbTables {
    std::array<int, 256> y, rv, gv, gu, bu;
    RgbTables() {
        for (int i = 0; i < 256; ++i) {
            y[i] = 1192 * (i - 16);
            rv[i] = 1187 * (i - 128);  // the player's red factor, not BT.601's 1634
            gv[i] = 833 * (i - 128);
            gu[i] = 389 * (i - 128);
            bu[i] = 2066 * (i - 128);
        }
    }
};

// Built on the first call; C++ guarantees that concurrent first callers wait for one finished
// table.
const RgbTables& Tables() {
    static const RgbTables tables;
    return tables;
}

inline std::uint8_t Clamp(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

}  // namespace

void YuvToRgb(const std::uint8_t* yp, const std::uint8_t* vp, const std::uint8_t* up, int width,
              int height, int format, std::uint8_t* out) {
    if (!yp || !vp || !up || !out || (format != kFormatRgb32 && format != kFormatRgb24 && format != kFormatRgb16))
        return;
    const RgbTables& t = Tables();
    const int cw = width / 2;
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* yr = yp + static_cast<std::size_t>(row) * width;
        const std::uint8_t* vr = vp + static_cast<std::size_t>(row / 2) * cw;
        const std::uint8_t* ur = up + static_cast<std::size_t>(row / 2) * cw;
        for (int x = 0; x < width; ++x) {
            // An odd width has one column more than its chroma covers, so the last pixel reuses
            // the last sample: width 5 gives cw 2, and x 4 reads sample 1, not 2.
            int cx = std::min(x / 2, cw - 1);
            int yy = t.y[yr[x]];
            std::uint8_t r = Clamp((yy + t.rv[vr[cx]]) >> 10);
            std::uint8_t g = Clamp((yy - t.gv[vr[cx]] - t.gu[ur[cx]]) >> 10);
            std::uint8_t b = Clamp((yy + t.bu[ur[cx]]) >> 10);
            switch (format) {
            case kFormatRgb32:
                out[0] = b, out[1] = g, out[2] = r, out[3] = 0;
                out += 4;
                break;
            case kFormatRgb24:
                out[0] = b, out[1] = g, out[2] = r;
                out += 3;
                break;
            default: {
                // Packs 5 bits of red, 6 of green and 5 of blue, stored low byte first; white
                // gives 0xFFFF.
                std::uint16_t px = static_cast<std::uint16_t>((r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3);
                out[0] = static_cast<std::uint8_t>(px);
                out[1] = static_cast<std::uint8_t>(px >> 8);
                out += 2;
            }
            }
        }
    }
}

void AdjustPicture(std::uint8_t* y, std::uint8_t* v, std::uint8_t* u, int width, int height,
                   int brightness, int contrast, int saturation, int hue) {
    if (!y || !v || !u || width <= 0 || height <= 0) return;
    if (brightness != 64 || contrast != 64) {
        int k = static_cast<int>(contrast * 255 / 64.0);
        // Contrast turns about grey 128 and brightness shifts the line. Contrast 128 gives k 510
        // and base -127, so 128 stays 128 while 64 drops to 0.
        int base = 128 - k / 2 - static_cast<int>((brightness / 64.0 - 1) * -255);
        std::uint8_t table[256];
        for (int i = 0; i < 256; ++i) table[i] = Clamp(base + (i * k) / 256);
        std::size_t n = static_cast<std::size_t>(width) * height;
        for (std::size_t i = 0; i < n; ++i) y[i] = table[y[i]];
    }
    if (saturation != 64 || hue != 64) {
        double angle = (hue < 64 ? 2 - hue / 64.0 : hue / 64.0 - 1) * M_PI;
        double s = std::sin(angle), c = std::cos(angle);
        // P and Q carry the chroma centre 128 through the rotation, scaled by 256, so that grey (V
        // and U both 128) stays grey at any hue.
        const long P = static_cast<long>((c + s) * 32768), Q = static_cast<long>((c - s) * 32768);
        const long S = saturation * 4, C = static_cast<long>(c * 256), H = static_cast<long>(s * 256);
        // Rounds towards minus infinity, where plain division would round towards zero: -1 gives
        // -1, not 0.
        auto floorDiv256 = [](long a) { return a >= 0 ? a / 256 : -((-a + 255) / 256); };
        auto finish = [S](long value) -> std::uint8_t {
            return S <= 256 ? static_cast<std::uint8_t>(value & 0xFF) : Clamp(static_cast<int>(value));
        };
        std::size_t n = static_cast<std::size_t>(width / 2) * (height / 2);
        for (std::size_t i = 0; i < n; ++i) {
            // Both samples are read before either is written, since each result mixes the two.
            long V = v[i], U = u[i];
            long nv = floorDiv256(S * floorDiv256(C * V - H * U - Q)) + 128;
            long nu = floorDiv256(S * floorDiv256(C * U + H * V - P)) + 128;
            v[i] = finish(nv);
            u[i] = finish(nu);
        }
    }
}

}  // namespace kvplay
