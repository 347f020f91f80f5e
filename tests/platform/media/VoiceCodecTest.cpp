/*
 * Runs the voice codec functions for four codec ids and checks frame layout, signal quality,
 * agreement with libavcodec and the refusal of bad frames. Tone makes the input; RunCodec passes
 * it through one encoder state and one decoder state and keeps input, output and encoded frames.
 * The tests then compare output with input through Snr, or hand the same frames to AvDecode and
 * compare the two decodings. A state has to pass VoiceReset before use and is carried from frame
 * to frame.
 */
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "media/VoiceCodec.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// Sums a 440 Hz and a 1234 Hz sine at 8000 samples a second. The peaks stay within 9000, so the
// cast cannot overflow. `offset` counts samples: frame 2 starts at 640 and continues the wave
// without a jump.
std::vector<std::int16_t> Tone(int n, int offset = 0) {
    std::vector<std::int16_t> pcm(n);
    for (int i = 0; i < n; ++i) {
        double t = (i + offset) / 8000.0;
        pcm[i] = static_cast<std::int16_t>(6000 * std::sin(2 * M_PI * 440 * t) +
                                           3000 * std::sin(2 * M_PI * 1234 * t));
    }
    return pcm;
}

// Signal energy over error energy in decibels: an error a tenth of the signal's amplitude gives
// 20. The first `skip` samples and any tail beyond the shorter vector are left out, and the 1e-9
// keeps identical signals from dividing by zero.
double Snr(const std::vector<std::int16_t>& ref, const std::vector<std::int16_t>& got, int skip) {
    double s = 0, e = 0;
    for (size_t i = skip; i < ref.size() && i < got.size(); ++i) {
        s += double(ref[i]) * ref[i];
        e += (double(ref[i]) - got[i]) * (double(ref[i]) - got[i]);
    }
    return 10 * std::log10(s / (e + 1e-9));
}

struct alignas(8) State {
    unsigned char bytes[media::kVoiceStateBytes];
};

// Encodes `frames` frames of 320 samples and decodes them again with our decoder.
struct RoundTrip {
    std::vector<std::int16_t> in, out;
    std::vector<std::vector<std::uint8_t>> frames;
};

RoundTrip RunCodec(int codec, int frames) {
    RoundTrip rt;
    // Both start as uninitialised bytes, so the two resets must come before the first frame.
    State enc, dec;
    EXPECT_EQ(media::VoiceReset(&enc, codec), 0);
    EXPECT_EQ(media::VoiceReset(&dec, codec), 0);
    for (int f = 0; f < frames; ++f) {
        auto pcm = Tone(320, f * 320);
        rt.in.insert(rt.in.end(), pcm.begin(), pcm.end());
        std::vector<std::uint8_t> frame(media::VoiceFrameBytes(codec, 320));
        int len = 0;
        EXPECT_EQ(media::VoiceEncode(&enc, pcm.data(), 320, frame.data(), &len), 0);
        EXPECT_EQ(size_t(len), frame.size());
        // Twice the room one frame needs, so the 320 checked below is the decoder's own count and
        // not the capacity.
        std::int16_t out[640];
        int n = 0;
        EXPECT_EQ(media::VoiceDecode(&dec, frame.data(), frame.size(), out, 640, &n), 0);
        EXPECT_EQ(n, 320);
        rt.out.insert(rt.out.end(), out, out + n);
        rt.frames.push_back(frame);
    }
    return rt;
}

// libavcodec decodes the payloads (headers stripped) as an independent check.
std::vector<std::int16_t> AvDecode(AVCodecID id, int bitsPerCoded,
                                   const std::vector<std::vector<std::uint8_t>>& frames) {
    const AVCodec* codec = avcodec_find_decoder(id);
    EXPECT_NE(codec, nullptr);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = 8000;
    av_channel_layout_default(&ctx->ch_layout, 1);
    // The G.726 decoders take their code size from this field when opened, so it must be set
    // before avcodec_open2: 4 bits at 8000 samples a second make 32 kbit/s, 2 bits make 16.
    ctx->bits_per_coded_sample = bitsPerCoded;
    EXPECT_EQ(avcodec_open2(ctx, codec, nullptr), 0);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<std::int16_t> out;
    for (auto& f : frames) {
        av_new_packet(pkt, int(f.size() - 4));
        std::memcpy(pkt->data, f.data() + 4, f.size() - 4);
        EXPECT_EQ(avcodec_send_packet(ctx, pkt), 0);
        av_packet_unref(pkt);
        // One packet may yield several frames or none; the loop drains the decoder until it asks
        // for more input.
        while (avcodec_receive_frame(ctx, frame) == 0) {
            for (int i = 0; i < frame->nb_samples; ++i) {
                // With one channel the packed and planar layouts are the same, all samples lying
                // in data[0]. Another format adds nothing, which the callers' size checks then
                // show.
                if (frame->format == AV_SAMPLE_FMT_S16 || frame->format == AV_SAMPLE_FMT_S16P)
                    out.push_back(reinterpret_cast<std::int16_t*>(frame->data[0])[i]);
            }
        }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return out;
}

TEST(VoiceCodec, FrameSizesAndHeaders) {
    // Each size is a 4-byte header plus the payload, and the third header byte is the payload in
    // 16-bit words: 324 - 4 = 320 bytes, or 160 = 0xA0 words; 168 - 4 = 164 bytes, or 82 = 0x52.
    struct Case { int codec; size_t bytes; std::uint8_t words; } cases[] = {
        {media::kG711, 324, 0xA0}, {media::kG726_32, 164, 0x50},
        {media::kG726_16, 84, 0x28}, {media::kAdpcm, 168, 0x52}};
    for (auto& c : cases) {
        EXPECT_EQ(media::VoiceFrameBytes(c.codec, 320), c.bytes) << c.codec;
        auto rt = RunCodec(c.codec, 1);
        EXPECT_EQ(rt.frames[0][0], 0);
        EXPECT_EQ(rt.frames[0][1], 1);
        EXPECT_EQ(rt.frames[0][2], c.words) << c.codec;
        EXPECT_EQ(rt.frames[0][3], 0);
    }
    EXPECT_EQ(media::VoiceFrameBytes(99, 320), 0u);
}

TEST(VoiceCodec, RoundTripsKeepTheSignal) {
    struct Case { int codec; double minSnr; } cases[] = {
        {media::kG711, 30}, {media::kG726_32, 18}, {media::kG726_16, 5}, {media::kAdpcm, 15}};
    for (auto& c : cases) {
        auto rt = RunCodec(c.codec, 10);
        // Skips the first frame, in which the adaptive codecs are still settling from their reset
        // state; nine frames are measured.
        EXPECT_GT(Snr(rt.in, rt.out, 320), c.minSnr) << c.codec;
    }
}

TEST(VoiceCodec, G711IsALawAsLibavcodecDecodesIt) {
    auto rt = RunCodec(media::kG711, 4);
    auto av = AvDecode(AV_CODEC_ID_PCM_ALAW, 8, rt.frames);
    ASSERT_EQ(av.size(), rt.out.size());
    // A-law maps each byte to one fixed sample value, so the two decoders must agree exactly, not
    // just closely.
    EXPECT_EQ(av, rt.out);
}

TEST(VoiceCodec, G726PackingMatchesLibavcodecLittleEndian) {
    for (int codec : {media::kG726_32, media::kG726_16}) {
        auto rt = RunCodec(codec, 6);
        auto av = AvDecode(AV_CODEC_ID_ADPCM_G726LE, codec == media::kG726_32 ? 4 : 2, rt.frames);
        ASSERT_EQ(av.size(), rt.out.size()) << codec;
        auto be = AvDecode(AV_CODEC_ID_ADPCM_G726, codec == media::kG726_32 ? 4 : 2, rt.frames);
        // The two decoders round differently at 32 kbit/s; the packing shows
        // in the gap between the two orders.
        EXPECT_GT(Snr(rt.out, av, 0), 20.0) << codec;
        EXPECT_LT(Snr(rt.out, be, 0), 6.0) << codec;
    }
}

TEST(VoiceCodec, RefusesFramesWhoseHeaderOverstatesTheLength) {
    State dec;
    ASSERT_EQ(media::VoiceReset(&dec, media::kG711), 0);
    std::vector<std::uint8_t> frame = {0, 1, 0xA0, 0, 1, 2, 3};  // claims 320 bytes, has 3
    std::int16_t out[640];
    int n = -1;
    EXPECT_EQ(media::VoiceDecode(&dec, frame.data(), frame.size(), out, 640, &n), -1);
    // Two words, so 4 payload bytes and 4 samples: an output of 2 is too small, one of 640 is
    // enough.
    frame = {0, 1, 2, 0, 1, 2, 3, 4};
    EXPECT_EQ(media::VoiceDecode(&dec, frame.data(), frame.size(), out, 2, &n), -1);  // no room
    EXPECT_EQ(media::VoiceDecode(&dec, frame.data(), frame.size(), out, 640, &n), 0);
    EXPECT_EQ(n, 4);
    State fresh{};
    EXPECT_EQ(media::VoiceDecode(&fresh, frame.data(), frame.size(), out, 640, &n), -1);  // never reset
    EXPECT_EQ(media::VoiceReset(&fresh, 77), -1);
}

}  // namespace
