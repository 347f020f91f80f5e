// The YUV scaler of the video panes: one libswscale context serves every
// picture of a size, and a picture scaled far down (halved first, then
// scaled) keeps its colours and its edges.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "media/YuvScale.h"

namespace {

// A 4:2:0 picture: the left half of the luma `left`, the right half `right`,
// both chroma planes at `u` and `v`.
struct Picture {
    int width, height;
    std::vector<std::uint8_t> y, u, v;
    Picture(int w, int h, std::uint8_t left, std::uint8_t right, std::uint8_t cu = 128, std::uint8_t cv = 128)
        : width(w), height(h), y(static_cast<std::size_t>(w) * h), u(static_cast<std::size_t>(w) * h / 4, cu),
          v(static_cast<std::size_t>(w) * h / 4, cv) {
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; ++x) y[static_cast<std::size_t>(r) * w + x] = x < w / 2 ? left : right;
    }
};

struct Bgrx {
    int width, height;
    std::vector<std::uint8_t> pixels;
    Bgrx(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 4) {}
    const std::uint8_t* At(int x, int y) const { return &pixels[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

bool Convert(media::YuvScaler& s, const Picture& p, Bgrx& out) {
    return s.ToBgrx(p.y.data(), p.u.data(), p.v.data(), p.width, p.height, p.width, p.width / 2, out.pixels.data(),
                    out.width, out.height, out.width * 4);
}

TEST(YuvScaler, OneContextServesEveryPictureOfASize) {
    media::YuvScaler scaler;
    const Picture d1(704, 576, 100, 100);
    Bgrx pane(318, 178), large(638, 358);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(Convert(scaler, d1, pane));
    EXPECT_EQ(scaler.ContextsMade(), 1);
    // The pane drawn at another size, and back.
    ASSERT_TRUE(Convert(scaler, d1, large));
    ASSERT_TRUE(Convert(scaler, d1, large));
    EXPECT_EQ(scaler.ContextsMade(), 2);
    ASSERT_TRUE(Convert(scaler, d1, pane));
    EXPECT_EQ(scaler.ContextsMade(), 3);
    // The way back to 4:2:0 keeps its own.
    std::vector<std::uint8_t> y(318 * 178), u(159 * 89), v(159 * 89);
    ASSERT_TRUE(scaler.FromBgrx(pane.pixels.data(), 318, 178, 318 * 4, y.data(), u.data(), v.data()));
    ASSERT_TRUE(scaler.FromBgrx(pane.pixels.data(), 318, 178, 318 * 4, y.data(), u.data(), v.data()));
    EXPECT_EQ(scaler.ContextsMade(), 4);
}

TEST(YuvScaler, FarDownScaledPictureKeepsColoursAndEdges) {
    // A D1 picture into a pane of 16 (halved once), of 64 (halved twice),
    // and at its own size (not halved), each against the unscaled colours.
    const Picture bands(704, 576, 235, 16, 90, 200);  // white-ish left, dark right, a reddish tint
    media::YuvScaler scaler;
    Bgrx full(704, 576);
    ASSERT_TRUE(Convert(scaler, bands, full));
    const std::uint8_t* light = full.At(100, 100);
    const std::uint8_t* dark = full.At(600, 100);
    for (const auto& [w, h] : {std::pair{318, 178}, std::pair{158, 88}, std::pair{704, 576}}) {
        Bgrx pane(w, h);
        ASSERT_TRUE(Convert(scaler, bands, pane)) << w;
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(pane.At(w / 8, h / 2)[c], light[c], 3) << w << " channel " << c;
            EXPECT_NEAR(pane.At(w - w / 8, h / 2)[c], dark[c], 3) << w << " channel " << c;
        }
        EXPECT_EQ(pane.At(w / 2, h / 2)[3], 255) << w;
        // The edge stays in the middle: a step within two pixels of it.
        EXPECT_GT(pane.At(w / 2 - 2, h / 2)[1], 150) << w;
        EXPECT_LT(pane.At(w / 2 + 2, h / 2)[1], 60) << w;
    }
}

TEST(YuvScaler, OddSizesAndBadArguments) {
    media::YuvScaler scaler;
    // Sizes the halving cannot split evenly are scaled in one step.
    const Picture odd(350, 286, 200, 200);
    Bgrx pane(100, 60);
    ASSERT_TRUE(Convert(scaler, odd, pane));
    EXPECT_GT(pane.At(50, 30)[1], 150);
    EXPECT_FALSE(scaler.ToBgrx(odd.y.data(), odd.u.data(), odd.v.data(), 350, 286, 350, 175, pane.pixels.data(), 0,
                               60, 0));
    EXPECT_FALSE(scaler.ToBgrx(nullptr, odd.u.data(), odd.v.data(), 350, 286, 350, 175, pane.pixels.data(), 100, 60,
                               400));
}

}  // namespace
