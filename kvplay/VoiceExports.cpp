// EncAudioFrame, DecAudioFrame and the voice kit's functions, exported for
// hosts that handle voice themselves (talk-back, recordings).
#include <cstdio>
#include <cstring>
#include <vector>

#include "kvplay/Decoding.h"
#include "kvplay/KvPlay.h"

using namespace kvplay;

namespace {

// Process-wide contexts of the two exports; neither is for concurrent callers.
VoiceCodecContext& DecodeContext() {
    static VoiceCodecContext context;
    return context;
}
VoiceCodecContext& EncodeContext() {
    // Kept between calls, so the encoder's state runs on from frame to frame.
    static VoiceCodecContext context;
    return context;
}

// A transcoding state is split here: decoder in front, encoder behind.
constexpr std::size_t kHalf = media::kVoiceStateBytes / 2;

}  // namespace

extern "C" {

// Returns 1 on success; on 0 neither output is written. The caller's buffer size is not passed in,
// so it must have room for the whole decoded frame.
int32_t DecAudioFrame(const uint8_t* frame, int32_t length, uint8_t* output, int32_t* outputLength) {
    if (!frame || length <= 0 || !output || !outputLength) return 0;
    // Decode into our own buffer and hand over exactly one frame's PCM.
    std::vector<std::uint8_t> pcm(static_cast<std::size_t>(length) * 4 + 4096);
    std::size_t n = 0;
    if (!DecodeContext().Decode(0, frame, static_cast<std::size_t>(length), pcm.data(), pcm.size(), n))
        return 0;
    std::memcpy(output, pcm.data(), n);
    *outputLength = static_cast<int32_t>(n);
    return 1;
}

// Types 2 and 3 copy the PCM through unchanged. The encoded size is not reported to the caller.
int32_t EncAudioFrame(int32_t type, const uint8_t* pcm, uint8_t* output, int32_t length) {
    if (!pcm || !output || length < 0) return 0;
    if (type == 2 || type == 3) {
        std::memcpy(output, pcm, static_cast<std::size_t>(length));
        return 1;
    }
    int codec = KitCodecForType(type);
    if (codec == 0) return 1;
    VoiceCodecContext& ctx = EncodeContext();
    // Resetting only on a codec change keeps the state of a running stream. The new codec is
    // recorded after the reset succeeds, so a failed one is tried again on the next call.
    if (ctx.encoderCodec != codec) {
        // Reset the encoder (not the decoder) for the new codec.
        if (media::VoiceReset(ctx.encoder, codec) != 0) return 0;
        ctx.encoderCodec = codec;
    }
    // An odd last byte is dropped: 321 bytes give 160 samples. Copying also spares the caller from
    // aligning pcm.
    std::vector<std::int16_t> samples(static_cast<std::size_t>(length) / 2);
    std::memcpy(samples.data(), pcm, samples.size() * 2);
    int frameLength = 0;
    return media::VoiceEncode(ctx.encoder, samples.data(), static_cast<int>(samples.size()), output,
                              &frameLength) == 0
               ? 1
               : 0;
}

int32_t HI_VOICE_DecReset(void* state, int32_t codec) { return media::VoiceReset(state, codec); }
int32_t HI_VOICE_EncReset(void* state, int32_t codec) { return media::VoiceReset(state, codec); }

// The frame's length comes from its third byte, counted in 16-bit words: 80 means 160 bytes after
// the header, all of which must be readable. pcm needs room for 2040 samples. Unlike the two
// exports above, 0 is success here.
int32_t HI_VOICE_DecodeFrame(void* state, const uint8_t* frame, int16_t* pcm, int32_t* samples) {
    if (!frame) return -1;
    std::size_t length = media::kVoiceHeaderBytes + std::size_t(frame[2]) * 2;
    int n = 0;
    if (media::VoiceDecode(state, frame, length, pcm, 2040, &n) != 0) return -1;
    if (samples) *samples = n;
    return 0;
}

int32_t HI_VOICE_EncodeFrame(void* state, const int16_t* pcm, uint8_t* frame, int32_t samples) {
    int length = 0;
    return media::VoiceEncode(state, pcm, samples, frame, &length);
}

int32_t HI_VOICE_GetVersion(char* text, int32_t size) {
    if (!text || size <= 0) return -1;
    std::snprintf(text, static_cast<std::size_t>(size), "KvVoice 1.0 (G.711A, G.726-16/32, IMA ADPCM)");
    return 0;
}

// Must run before HI_VOICE_TransCodeFrame, which expects the decoder and encoder in these same
// halves.
int32_t HI_VOICE_TransCodeReset(void* state, int32_t fromCodec, int32_t toCodec) {
    if (!state) return -1;
    auto* bytes = static_cast<std::uint8_t*>(state);
    if (media::VoiceReset(bytes, fromCodec) != 0) return -1;
    return media::VoiceReset(bytes + kHalf, toCodec);
}

// Goes through PCM on the stack: decodes with the first half of the state, then encodes the n
// samples with the second. outputLength is set only when both steps succeed.
int32_t HI_VOICE_TransCodeFrame(void* state, const uint8_t* frame, uint8_t* output, int32_t* outputLength) {
    if (!state || !frame || !output || !outputLength) return -1;
    auto* bytes = static_cast<std::uint8_t*>(state);
    std::int16_t pcm[2040];
    int32_t n = 0;
    if (HI_VOICE_DecodeFrame(bytes, frame, pcm, &n) != 0) return -1;
    int length = 0;
    if (media::VoiceEncode(bytes + kHalf, pcm, n, output, &length) != 0) return -1;
    *outputLength = length;
    return 0;
}

}  // extern "C"
