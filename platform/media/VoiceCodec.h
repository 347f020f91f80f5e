// Voice codecs of the recorders over spandsp, in the form of a small voice kit:
// caller-owned state blocks, codec numbers and one frame per call.
//
// Frame layout: a 4-byte voice header 00 01 NN 00 (NN = payload length in
// 16-bit words), then the payload. A frame carries 320 samples (40 ms at
// 8000 Hz) when encoded here; decoding accepts any length the header names.
//
//   codec 1  (kG711)    G.711 A-law, one byte per sample
//   codec 38 (kG726_32) G.726 at 32 kbit/s, 4-bit codes
//   codec 4  (kG726_16) G.726 at 16 kbit/s, 2-bit codes
//   codec 35 (kAdpcm)   IMA ADPCM in the DVI4 form of RFC 3551: a 4-byte
//                       block header (predictor big-endian, step index, 0),
//                       then 4-bit codes, the earlier sample in the high nibble
//
// G.726 codes are packed as RFC 3551 packs them: the first code word in the
// least significant bits of the first byte (what libavcodec calls g726le).
//
// Thread-safety: a state block belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace media {

enum VoiceKitCodec : int {
    kG711 = 1,
    kG726_16 = 4,
    kAdpcm = 35,
    kG726_32 = 38,
};

// Size of one caller-owned state block (aligned to 8 bytes).
constexpr std::size_t kVoiceStateBytes = 1024;
constexpr std::size_t kVoiceHeaderBytes = 4;
// A voice frame names at most 2040 samples; anything longer is not one.
constexpr std::size_t kMaxVoiceFrameBytes = 4096;

// Prepares `state` for `codec`. 0 = done, -1 = unknown codec or no state.
int VoiceReset(void* state, int codec);

// The codec a state block was last reset for, 0 when none.
int VoiceStateCodec(const void* state);

// Decodes one frame (voice header included) of `frameLength` bytes; the
// header's payload length must fit in the frame. Writes the samples into
// `pcm` (room for `pcmCapacity` samples) and their count into `samples`.
// 0 = done, -1 = bad frame, state or room.
int VoiceDecode(void* state, const std::uint8_t* frame, std::size_t frameLength,
                std::int16_t* pcm, std::size_t pcmCapacity, int* samples);

// Encodes `sampleCount` samples into one frame with its voice header; the
// frame needs VoiceFrameBytes(codec, sampleCount) bytes. 0 = done, -1 = fail.
int VoiceEncode(void* state, const std::int16_t* pcm, int sampleCount, std::uint8_t* frame,
                int* frameLength);

// Bytes of an encoded frame of `sampleCount` samples, header included; 0 for
// an unknown codec or a sample count the codec cannot frame.
std::size_t VoiceFrameBytes(int codec, int sampleCount);

}  // namespace media
