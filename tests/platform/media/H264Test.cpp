/*
 * Encodes generated patterns to H.264, decodes each access unit and compares the luma with the
 * same pattern made afresh. Encoder and decoder are lossy, so closeness is judged by a
 * signal-to-noise ratio, not by equality. Input that is no video must give no picture.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "media/H264Decoder.h"
#include "media/H264Encoder.h"

namespace {

double LumaPsnr(const media::Picture& p, const std::vector<std::uint8_t>& ref) {
    double se = 0;
    for (int r = 0; r < p.height; ++r)
        for (int c = 0; c < p.width; ++c) {
            // Decoded rows are lumaStride apart, while the reference is packed at the picture's
            // width.
            double d = double(p.y[r * p.lumaStride + c]) - ref[r * p.width + c];
            se += d * d;
        }
    double mse = se / (double(p.width) * p.height);
    // Equal pictures have no error to divide by, so 99 stands in for infinity.
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Every access unit yields its picture at once (low delay), across a size change.
TEST(H264Decoder, OnePicturePerAccessUnitAcrossSizeChange) {
    // One decoder serves both sizes; only the encoder is made anew.
    media::H264Decoder dec(1);
    ASSERT_TRUE(dec.Ok());
    const int sizes[][2] = {{352, 288}, {704, 576}};
    for (auto& size : sizes) {
        media::H264Encoder enc(size[0], size[1], 25, 10);
        ASSERT_TRUE(enc.Ok());
        for (int i = 0; i < 12; ++i) {
            media::EncodedUnit unit;
            ASSERT_TRUE(enc.EncodePattern(i, unit));
            // With a key interval of 10, units 0 and 10 of the twelve are key units.
            EXPECT_EQ(unit.key, i % 10 == 0) << i;
            media::Picture pic;
            ASSERT_TRUE(dec.DecodeAccessUnit(unit.data.data(), unit.data.size(), pic)) << i;
            EXPECT_EQ(pic.width, size[0]);
            EXPECT_EQ(pic.height, size[1]);
            std::vector<std::uint8_t> ref;
            media::H264Encoder::Pattern(i, size[0], size[1], ref);
            EXPECT_GT(LumaPsnr(pic, ref), 28.0) << i;
        }
    }
}

TEST(H264Decoder, GarbageGivesNoPicture) {
    media::H264Decoder dec(1);
    // Without zero bytes there is no start code to find.
    std::vector<std::uint8_t> junk(500, 0x5A);
    media::Picture pic;
    EXPECT_FALSE(dec.DecodeAccessUnit(junk.data(), junk.size(), pic));
    EXPECT_FALSE(dec.DecodeAccessUnit(nullptr, 10, pic));
}

}  // namespace
