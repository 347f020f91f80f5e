// Decoding of a port's frames: the H.264 context with its size rules, the
// sequence-parameter-set reader, SEI records and the voice codec context.
//
// Thread-safety: an H264DecoderContext serialises its own calls; a
// VoiceCodecContext belongs to one thread at a time (its owner's lock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "kvplay/KvPlay.h"
#include "media/H264Decoder.h"
#include "media/VoiceCodec.h"
#include "shell/Locker.h"

namespace kvplay {

// 1920 x 1088 x 3 / 2: the largest picture a port holds.
constexpr std::size_t kPictureBytes = 3133440;

// Reads width and height from an SPS (starting at the byte after the NAL
// header; emulation-prevention bytes are skipped). False when the set is
// malformed or runs past `length`.
bool ParseSps(const std::uint8_t* data, std::size_t length, int& width, int& height);

class H264DecoderContext {
public:
    // Size the next decoder is created for (KvPlay_Play: 352 x 288).
    void SetInitialSize(int width, int height);
    // Decodes one access unit into `out` as planes Y, V, U (tightly packed);
    // `capacity` bounds the copy. keyByte 3 makes the unit's SPS decide the
    // decoder's size. Answers false when no picture came out or it is too big.
    bool DecodeAccessUnit(const std::uint8_t* data, std::size_t length, std::uint8_t keyByte,
                          std::uint8_t* out, std::size_t capacity, std::size_t& outLength);
    void Destroy();
    int Width() const { return width_; }
    int Height() const { return height_; }
    bool HasDecoder() const { return decoder_ != nullptr; }
    // How many times a decoder was created (tests follow the size rules).
    int Creations() const { return creations_; }

private:
    void Recreate(int width, int height);

    Locker lock_;
    std::unique_ptr<media::H264Decoder> decoder_;
    std::uint16_t width_ = 0;
    std::uint16_t height_ = 0;
    int creations_ = 0;
};

// SEI records of a frame: the 'x' item list or one text record (id 255).
// Answers the payload size (0 = none); `consumed` = size bytes + payload + 7.
int ExtractSeiRecords(const std::uint8_t* data, std::size_t length, std::size_t& position,
                      std::size_t& consumed, std::vector<KvSeiRecord>& records);

// Voice frame types: 0 unknown, 1 ADPCM, 2 8-bit PCM (top bit flipped),
// 3 PCM as is, 5 G.711, 6 G.726-32, 7 G.726-16.
int VoiceFrameType(const std::uint8_t* frame, std::size_t length);
// The kit codec for a frame type (0 for the PCM and unknown types).
int KitCodecForType(int type);

struct VoiceCodecContext {
    alignas(8) std::uint8_t decoder[media::kVoiceStateBytes] = {};
    alignas(8) std::uint8_t encoder[media::kVoiceStateBytes] = {};
    int decoderCodec = 0;  // the codec each state was last reset for
    int encoderCodec = 0;

    // Decodes one frame of `type` (0 = detect) into `pcm` (room `capacity`
    // bytes); `pcmLength` receives the bytes written. False on failure or
    // when the PCM would not fit.
    bool Decode(int type, const std::uint8_t* frame, std::size_t length, std::uint8_t* pcm,
                std::size_t capacity, std::size_t& pcmLength);
};

}  // namespace kvplay
