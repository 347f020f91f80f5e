/*
 * Checks stream decoding below the level of a play port: picture sizes from an SPS, H.264
 * decoding, SEI records, and the typing and decoding of voice frames. Hand-written byte arrays
 * give results that can be worked out on paper, while real pictures come from the encoder and
 * kvtest::MakeVideo. MakeVideo's frames start with a 40-byte header, so tests pass data from byte
 * 40 on and take the decoder's third argument from byte 28. Decoder contexts are local to each
 * test because they carry state from call to call.
 */
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "KvTestStream.h"
#include "kvplay/Decoding.h"
#include "media/H264Encoder.h"

using namespace kvplay;

namespace {

// The SPS behind the first start code of an x264 key frame.
bool SpsOf(int w, int h, int& pw, int& ph) {
    media::H264Encoder enc(w, h, 25, 10);
    media::EncodedUnit unit;
    if (!enc.EncodePattern(0, unit)) return false;
    const auto& d = unit.data;
    // Bytes 0 to 3 are the start code and byte 4 is the NAL header, whose low five bits give type
    // 7 for an SPS. ParseSps wants the bytes after that header, hence data + 5.
    EXPECT_EQ(d[4] & 0x1F, 7);
    return ParseSps(d.data() + 5, d.size() - 5, pw, ph);
}

TEST(ParseSps, ReadsMacroblockSizes) {
    // Sizes come in whole macroblocks: 1080 lines need 68 rows, and 68 * 16 = 1088.
    struct Case { int w, h, ew, eh; } cases[] = {
        {1280, 720, 1280, 720}, {704, 576, 704, 576}, {352, 288, 352, 288},
        {64, 1072, 64, 1080},   // 67 map units read as 1080
        {1920, 1080, 1920, 1088},  // coded height; cropping is not applied
    };
    for (auto& c : cases) {
        int w = 0, h = 0;
        ASSERT_TRUE(SpsOf(c.w, c.h, w, h)) << c.w << "x" << c.h;
        EXPECT_EQ(w, c.ew);
        EXPECT_EQ(h, c.eh);
    }
}

TEST(ParseSps, RefusesMalformedSets) {
    int w, h;
    // The set ends after profile, constraint flags and level, before its first variable-length
    // field.
    const std::uint8_t truncated[] = {0x42, 0x00, 0x1E};
    EXPECT_FALSE(ParseSps(truncated, sizeof truncated, w, h));
    // seq_parameter_set_id of 32: ue with 5 leading zeros -> 000001 00001 = 32.
    const std::uint8_t badId[] = {0x42, 0x00, 0x1E, 0x04, 0x20, 0xFF, 0xFF};
    // The standard allows ids 0 to 31, so 32 is the first value out of range.
    EXPECT_FALSE(ParseSps(badId, sizeof badId, w, h));
    // A ue field ends its run of zeros with a 1 bit; here none comes, so the parser has to give up
    // by itself.
    std::vector<std::uint8_t> zeros(40, 0);
    EXPECT_FALSE(ParseSps(zeros.data(), zeros.size(), w, h));
}

// The decoder context follows the SPS size and recreates on a change.
TEST(H264DecoderContext, RecreatesOnNewSpsSize) {
    H264DecoderContext ctx;
    // This size matches neither stream. The count below must still be 1 after the first stream, so
    // setting an initial size may not count as a creation.
    ctx.SetInitialSize(352, 288);
    std::vector<std::uint8_t> out(kPictureBytes);
    std::size_t len = 0;
    int creations = 0;
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{704, 576}}) {
        auto s = kvtest::MakeVideo(w, h, 3, 25);
        for (auto& f : s.frames) {
            ASSERT_TRUE(ctx.DecodeAccessUnit(f.data() + 40, f.size() - 40, f[28], out.data(), out.size(), len));
            EXPECT_EQ(ctx.Width(), w);
            EXPECT_EQ(ctx.Height(), h);
            EXPECT_EQ(len, std::size_t(w) * h * 3 / 2);
        }
        // Checked after three pictures of one size: the count rises once per size, not once per
        // picture.
        EXPECT_EQ(ctx.Creations(), ++creations);
    }
    // The Y, V, U order: the pattern's V plane (varies along x) comes first.
    std::vector<std::uint8_t> yuv;
    // Index 2 is the last picture of the 704x576 stream, which out still holds. Pattern writes Y,
    // U, V, so each chroma plane is compared with the other position.
    media::H264Encoder::Pattern(2, 704, 576, yuv);
    std::size_t ys = 704 * 576, cs = 352 * 288;
    double errV = 0, errU = 0;
    // Every 97th chroma sample is enough for a mean error; the limit of 4 levels leaves room for
    // coding loss.
    for (std::size_t i = 0; i < cs; i += 97) {
        errV += std::abs(int(out[ys + i]) - int(yuv[ys + cs + i]));
        errU += std::abs(int(out[ys + cs + i]) - int(yuv[ys + i]));
    }
    EXPECT_LT(errV / (cs / 97), 4.0);
    EXPECT_LT(errU / (cs / 97), 4.0);
    // Too small an output refuses the picture.
    auto s = kvtest::MakeVideo(352, 288, 1);
    // The picture needs 352 * 288 * 3 / 2 = 152064 bytes and is offered 1000.
    EXPECT_FALSE(ctx.DecodeAccessUnit(s.frames[0].data() + 40, s.frames[0].size() - 40, 3, out.data(), 1000, len));
}

// Builds start code, NAL type 6, payload type, size, payload and the closing 0x80, then pads to 16
// bytes so that a short payload isn't refused for its length, as the 11-byte frame below is.
// sizeBytesOverride writes a false size.
std::vector<std::uint8_t> Sei(std::uint8_t type, const std::vector<std::uint8_t>& payload, int sizeBytesOverride = -1) {
    std::vector<std::uint8_t> f = {0, 0, 0, 1, 6, type};
    if (sizeBytesOverride >= 0) {
        f.push_back(static_cast<std::uint8_t>(sizeBytesOverride));
    } else {
        // SEI sizes are sums of bytes, where 255 means that more follows: 300 becomes 255, 45.
        std::size_t n = payload.size();
        while (n >= 255) f.push_back(255), n -= 255;
        f.push_back(static_cast<std::uint8_t>(n));
    }
    f.insert(f.end(), payload.begin(), payload.end());
    f.push_back(0x80);
    while (f.size() < 16) f.push_back(0);
    return f;
}

TEST(ExtractSeiRecords, ItemsTextAndBounds) {
    std::vector<KvSeiRecord> recs;
    std::size_t pos = 0, used = 0;
    // 'x', count 2, two reserved bytes, items {1, 3, abc} and {7, 2, de}.
    auto items = Sei(240, {'x', 2, 0, 0, 1, 3, 'a', 'b', 'c', 7, 2, 'd', 'e'});
    EXPECT_EQ(ExtractSeiRecords(items.data(), items.size(), pos, used, recs), 13);
    // One size byte, 13 payload bytes, and 7 for start code, NAL header, payload type and the
    // closing 0x80.
    EXPECT_EQ(used, 1u + 13 + 7);
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].id, 1);
    EXPECT_EQ(recs[0].length, 3);
    EXPECT_EQ(std::memcmp(recs[0].data, "abc", 3), 0);
    EXPECT_EQ(recs[0].data[3], 0);
    EXPECT_EQ(recs[1].id, 7);

    auto text = Sei(240, {'h', 'e', 'l', 'l', 'o'});
    EXPECT_EQ(ExtractSeiRecords(text.data(), text.size(), pos, used, recs), 5);
    ASSERT_EQ(recs.size(), 1u);
    // Text without the 'x' item list becomes one record under id 255.
    EXPECT_EQ(recs[0].id, 255);
    EXPECT_EQ(recs[0].length, 5);

    std::vector<std::uint8_t> long300(300, 'k');
    auto big = Sei(240, long300);
    EXPECT_EQ(ExtractSeiRecords(big.data(), big.size(), pos, used, recs), 300);
    // The record stops at 255 bytes, though the call still answers the full 300.
    EXPECT_EQ(recs[0].length, 255);
    EXPECT_EQ(used, 2u + 300 + 7);

    auto none229 = Sei(229, {1, 2, 3});
    EXPECT_EQ(ExtractSeiRecords(none229.data(), none229.size(), pos, used, recs), 0);
    EXPECT_TRUE(recs.empty());
    // A size that runs past the frame's end yields nothing (and reads nothing).
    auto lying = Sei(240, {'a', 'b'}, 200);
    EXPECT_EQ(ExtractSeiRecords(lying.data(), lying.size(), pos, used, recs), 0);
    // An item list whose lengths overrun the payload keeps to the payload.
    auto overrun = Sei(240, {'x', 3, 0, 0, 1, 200, 'a'});
    // The list claims three items and the first claims 200 bytes, but one byte is left: one
    // record, "a", ended by a zero.
    EXPECT_EQ(ExtractSeiRecords(overrun.data(), overrun.size(), pos, used, recs), 7);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].data[0], 'a');
    EXPECT_EQ(recs[0].data[1], 0);
    std::vector<std::uint8_t> tiny = {0, 0, 0, 1, 6, 240, 1, 'a', 0x80, 0, 0};
    EXPECT_EQ(ExtractSeiRecords(tiny.data(), tiny.size(), pos, used, recs), 0);  // 11 bytes
    std::vector<std::uint8_t> huge = {0, 0, 0, 1, 6, 240, 255, 255, 255, 255, 1, 0, 0};
    EXPECT_EQ(ExtractSeiRecords(huge.data(), huge.size(), pos, used, recs), 0);  // fourth 0xFF
}

TEST(VoiceFrameType, DetectionTable) {
    auto frame = [](std::vector<std::uint8_t> head, std::size_t length) {
        head.resize(length, 0x11);
        return head;
    };
    // Bytes 2 and 3 hold the payload length in 16-bit words, and the total must agree: 0x52 = 82
    // words = 164 bytes, plus 4 of header = 168. Where header and length don't agree, the length
    // decides, as 642 against 641 shows.
    struct Case { std::vector<std::uint8_t> f; int type; } cases[] = {
        {{0, 1}, 0},
        {frame({0, 1, 0x52, 0}, 168), 1},
        {frame({0, 1, 0xA0, 0}, 324), 5},
        {frame({0, 1, 0x50, 0}, 164), 6},
        {frame({0, 1, 0x28, 0}, 84), 7},
        {frame({0, 1, 0x33, 0}, 640), 3},
        {frame({1, 1, 0x28, 0}, 1284), 3},
        {frame({0, 1, 0x28, 1}, 500), 2},
        {frame({9}, 642), 3},
        {frame({9}, 641), 2},
    };
    for (auto& c : cases) EXPECT_EQ(VoiceFrameType(c.f.data(), c.f.size()), c.type) << c.f.size();
}

TEST(VoiceCodecContext, PcmTypesAndBareG726Frames) {
    VoiceCodecContext ctx;
    std::uint8_t pcm[1024];
    std::size_t n = 0;
    std::vector<std::uint8_t> raw(500, 0x10);
    // With type 0 the result follows the frame: 500 bytes are taken as 8-bit samples and change
    // sign form, 0x10 to 0x90, while 640 bytes pass unchanged.
    ASSERT_TRUE(ctx.Decode(0, raw.data(), raw.size(), pcm, sizeof pcm, n));
    EXPECT_EQ(n, 500u);
    EXPECT_EQ(pcm[0], 0x90);  // top bit flipped
    std::vector<std::uint8_t> pcm16(640, 0x23);
    ASSERT_TRUE(ctx.Decode(0, pcm16.data(), pcm16.size(), pcm, sizeof pcm, n));
    EXPECT_EQ(n, 640u);
    EXPECT_EQ(pcm[639], 0x23);
    std::vector<std::uint8_t> tooBig(1280, 0);
    EXPECT_FALSE(ctx.Decode(0, tooBig.data(), tooBig.size(), pcm, sizeof pcm, n));

    // The same 80 bytes of G.726-16 with and without their header.
    std::vector<std::uint8_t> body(80);
    for (int i = 0; i < 80; ++i) body[i] = static_cast<std::uint8_t>(i * 37);
    std::vector<std::uint8_t> full(84, 0);
    full[1] = 1;
    full[2] = 0x28;
    std::copy(body.begin(), body.end(), full.begin() + 4);
    // G.726 adapts from sample to sample, so each form needs a fresh context for the outputs to be
    // equal.
    VoiceCodecContext a, b;
    std::uint8_t pa[1024], pb[1024];
    std::size_t na = 0, nb = 0;
    ASSERT_TRUE(a.Decode(7, full.data(), full.size(), pa, sizeof pa, na));
    ASSERT_TRUE(b.Decode(7, body.data(), body.size(), pb, sizeof pb, nb));
    // Two bits a sample: 80 bytes give 320 samples, or 640 bytes of PCM.
    EXPECT_EQ(na, 640u);
    EXPECT_EQ(na, nb);
    EXPECT_EQ(std::memcmp(pa, pb, na), 0);
    EXPECT_FALSE(b.Decode(7, body.data(), 81, pb, sizeof pb, nb));
}

}  // namespace
