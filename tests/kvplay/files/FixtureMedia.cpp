/*
 * Produces repeatable H.264 pictures, encoded 440 Hz tones and pseudo-random bytes for the tests.
 * Calls share no state: each starts its own encoder or generator from its arguments. A failed
 * H.264 or G.726 encoding throws std::runtime_error, so a test stops rather than going on with
 * empty media.
 */
#include "FixtureMedia.h"

extern "C" {
#include <spandsp.h>
}

#include <cmath>
#include <stdexcept>

#include "media/H264Encoder.h"
#include "media/VoiceCodec.h"

namespace kvtest {

std::vector<EncodedFrame> EncodeH264(int width, int height, int count, int gop) {
    media::H264Encoder encoder(width, height, 25, gop);
    if (!encoder.Ok()) throw std::runtime_error("libx264 encoder missing");
    std::vector<EncodedFrame> out;
    for (int i = 0; i < count; ++i) {
        media::EncodedUnit unit;
        if (!encoder.EncodePattern(i, unit)) throw std::runtime_error("encoding failed");
        out.push_back({std::move(unit.data), unit.key});
    }
    return out;
}

std::vector<std::uint8_t> G711Frame(int index) {
    constexpr int kSamples = 240;
    std::int16_t pcm[kSamples];
    for (int n = 0; n < kSamples; ++n) {
        // Time runs on across frames: index 1 starts at 240 / 8000 = 0.03 s, so consecutive frames
        // join into one unbroken tone.
        const double t = (index * kSamples + n) / 8000.0;
        pcm[n] = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * t));
    }
    g711_state_t* state = g711_init(nullptr, G711_ULAW);
    std::vector<std::uint8_t> out(kSamples);
    g711_encode(state, out.data(), pcm, kSamples);
    g711_free(state);
    return out;
}

std::vector<std::uint8_t> G726VoiceFrame(int index) {
    constexpr int kSamples = 320;
    std::int16_t pcm[kSamples];
    for (int n = 0; n < kSamples; ++n)
        pcm[n] = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * (index * kSamples + n) / 8000.0));
    alignas(8) std::uint8_t state[media::kVoiceStateBytes];
    // Resetting in each call makes a frame depend on its index alone, not on earlier frames.
    media::VoiceReset(state, media::kG726_32);
    std::vector<std::uint8_t> out(media::VoiceFrameBytes(media::kG726_32, kSamples));
    int length = 0;
    if (media::VoiceEncode(state, pcm, kSamples, out.data(), &length) != 0)
        throw std::runtime_error("voice encoding failed");
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::vector<std::uint8_t> NoiseBytes(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> out(size);
    // Xorshift never leaves a zero state; the + 1 turns seed 0 into state 1, whose first output
    // byte is 0x21.
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x);
    }
    return out;
}

}  // namespace kvtest
