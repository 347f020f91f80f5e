/*
 * Packs 16-bit samples into voice frames and unpacks them again, converting A-law sample by sample
 * and leaving G.726 and ADPCM to spandsp. VoiceReset has to prepare a state block before the other
 * calls accept it. G.726 carries its adaptation from one frame to the next, so the frames of a
 * stream must pass through one block in order, with separate blocks for encoding and decoding.
 */
#include "media/VoiceCodec.h"

#include <cstring>
#include <new>

#define SPANDSP_EXPOSE_INTERNAL_STRUCTURES
#include <spandsp.h>

namespace media {
namespace {

constexpr std::uint32_t kMagic = 0x4B564F43;  // marks a block that was reset

// The codec number tells which union member is live; G.711 uses neither.
struct VoiceState {
    std::uint32_t magic;
    std::int32_t codec;
    union {
        g726_state_t g726;
        ima_adpcm_state_t adpcm;
    };
};
static_assert(sizeof(VoiceState) <= kVoiceStateBytes, "voice state outgrew its block");

VoiceState* AsState(void* p) {
    auto* s = static_cast<VoiceState*>(p);
    return s && s->magic == kMagic ? s : nullptr;
}

}  // namespace

int VoiceReset(void* state, int codec) {
    if (!state) return -1;
    auto* s = static_cast<VoiceState*>(state);
    // Clears the magic too, so a block whose reset fails below is refused by later calls even if
    // it worked before.
    std::memset(s, 0, sizeof(VoiceState));
    switch (codec) {
    case kG711:
        break;
    case kG726_32:
        // Linear encoding lets spandsp take and return 16-bit samples directly.
        if (!g726_init(&s->g726, 32000, G726_ENCODING_LINEAR, G726_PACKING_RIGHT)) return -1;
        break;
    case kG726_16:
        if (!g726_init(&s->g726, 16000, G726_ENCODING_LINEAR, G726_PACKING_RIGHT)) return -1;
        break;
    case kAdpcm:
        // Chunk size 0 makes each call a chunk of its own, so every ADPCM frame begins with its
        // own block header.
        if (!ima_adpcm_init(&s->adpcm, IMA_ADPCM_DVI4, 0)) return -1;
        break;
    default:
        return -1;
    }
    s->magic = kMagic;
    s->codec = codec;
    return 0;
}

int VoiceStateCodec(const void* state) {
    auto* s = static_cast<const VoiceState*>(state);
    return s && s->magic == kMagic ? s->codec : 0;
}

// The modulo checks keep the codes in whole bytes. For 320 samples the results are 324 bytes for
// G.711, 164 and 84 for G.726 at 32 and 16 kbit/s, and 168 for ADPCM.
std::size_t VoiceFrameBytes(int codec, int n) {
    if (n <= 0) return 0;
    std::size_t payload = 0;
    switch (codec) {
    case kG711: payload = n; break;
    case kG726_32: if (n % 2) return 0; payload = n / 2; break;
    case kG726_16: if (n % 4) return 0; payload = n / 4; break;
    case kAdpcm: if (n % 2) return 0; payload = 4 + n / 2; break;
    default: return 0;
    }
    // The header counts 16-bit words in one byte.
    if (payload % 2 || payload / 2 > 255) return 0;
    return kVoiceHeaderBytes + payload;
}

int VoiceDecode(void* state, const std::uint8_t* frame, std::size_t length, std::int16_t* pcm,
                std::size_t capacity, int* samples) {
    VoiceState* s = AsState(state);
    if (!s || !frame || !pcm || !samples || length < kVoiceHeaderBytes) return -1;
    if (frame[0] != 0 || frame[1] != 1 || frame[3] != 0) return -1;
    std::size_t payload = static_cast<std::size_t>(frame[2]) * 2;
    if (payload > length - kVoiceHeaderBytes) return -1;  // header claims more than was given
    const std::uint8_t* data = frame + kVoiceHeaderBytes;
    // spandsp is not told the room in pcm, so the sample count is worked out and checked before
    // decoding. An ADPCM payload of 164 bytes gives (164 - 4) * 2 = 320 samples.
    std::size_t need = 0;
    switch (s->codec) {
    case kG711: need = payload; break;
    case kG726_32: need = payload * 2; break;
    case kG726_16: need = payload * 4; break;
    case kAdpcm: need = payload >= 4 ? (payload - 4) * 2 : 0; break;
    default: return -1;
    }
    if (need > capacity) return -1;
    int n = 0;
    switch (s->codec) {
    case kG711:
        for (std::size_t i = 0; i < payload; ++i) pcm[i] = alaw_to_linear(data[i]);
        n = static_cast<int>(payload);
        break;
    case kG726_32:
    case kG726_16:
        n = g726_decode(&s->g726, pcm, data, static_cast<int>(payload));
        break;
    case kAdpcm:
        if (payload < 4) return -1;
        n = ima_adpcm_decode(&s->adpcm, pcm, data, static_cast<int>(payload));
        break;
    }
    if (n < 0 || static_cast<std::size_t>(n) > capacity) return -1;
    *samples = n;
    return 0;
}

int VoiceEncode(void* state, const std::int16_t* pcm, int n, std::uint8_t* frame, int* frameLength) {
    VoiceState* s = AsState(state);
    if (!s || !pcm || !frame || !frameLength) return -1;
    std::size_t total = VoiceFrameBytes(s->codec, n);
    if (total == 0) return -1;
    std::uint8_t* data = frame + kVoiceHeaderBytes;
    int bytes = 0;
    switch (s->codec) {
    case kG711:
        for (int i = 0; i < n; ++i) data[i] = linear_to_alaw(pcm[i]);
        bytes = n;
        break;
    case kG726_32:
    case kG726_16:
        bytes = g726_encode(&s->g726, data, pcm, n);
        break;
    case kAdpcm:
        bytes = ima_adpcm_encode(&s->adpcm, data, pcm, n);
        break;
    }
    // The header is written only once the codec has produced exactly the predicted length; after a
    // failure the payload area may already have changed.
    if (bytes != static_cast<int>(total - kVoiceHeaderBytes)) return -1;
    frame[0] = 0;
    frame[1] = 1;
    // Fits in a byte because VoiceFrameBytes refused anything above 255 words; 160 bytes are
    // stored as 80.
    frame[2] = static_cast<std::uint8_t>(bytes / 2);
    frame[3] = 0;
    *frameLength = static_cast<int>(total);
    return 0;
}

}  // namespace media
