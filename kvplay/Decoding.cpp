/*
 * Turns the frames of a port into pictures, SEI records and PCM. The H.264 context keeps a decoder
 * between calls and replaces it when a key unit's parameter set names another size or when
 * decoding fails. SEI extraction keeps no state and reads the same kind of byte stream. Voice
 * frames are first sorted by type: PCM is copied or converted directly, the others go through a
 * codec state that lasts from frame to frame.
 */
#include "kvplay/Decoding.h"

#include "media/files/SpsSize.h"

#include <algorithm>
#include <cstring>

namespace kvplay {
namespace {

// Finds the first start code (two or more zeros, then 01) that begins within
// `window` bytes; answers the index of the NAL header behind it.
bool FindStartCode(const std::uint8_t* data, std::size_t length, std::size_t window, std::size_t& nal) {
    for (std::size_t i = 0; i < window && i + 2 < length; ++i) {
        if (data[i] != 0 || data[i + 1] != 0) continue;
        std::size_t j = i + 2;
        while (j < length && data[j] == 0) ++j;
        // For 00 00 00 01 67, j stops at index 3 and nal becomes 4. A start code at the very end
        // is refused, as the caller reads the header byte behind it.
        if (j < length && data[j] == 1 && j + 1 < length) {
            nal = j + 1;
            return true;
        }
        return false;  // the first run of zeros is not a start code
    }
    return false;
}

}  // namespace

bool ParseSps(const std::uint8_t* data, std::size_t length, int& width, int& height) {
    if (!data || length < 4) return false;
    return kvfiles::ParseSps(data, length, &width, &height);
}

// Creates no decoder. DecodeAccessUnit also tests for a missing decoder, so a first key unit of
// exactly this size still gets one.
void H264DecoderContext::SetInitialSize(int width, int height) {
    CLockerGuard guard(lock_);
    width_ = static_cast<std::uint16_t>(width);
    height_ = static_cast<std::uint16_t>(height);
}

// The caller must hold lock_. The old decoder is destroyed before the new one is built, so the two
// do not exist side by side.
void H264DecoderContext::Recreate(int width, int height) {
    decoder_.reset();
    // One decoding thread and low delay: one picture out per access unit.
    decoder_ = std::make_unique<media::H264Decoder>(1);
    width_ = static_cast<std::uint16_t>(width);
    height_ = static_cast<std::uint16_t>(height);
    ++creations_;
}

void H264DecoderContext::Destroy() {
    CLockerGuard guard(lock_);
    decoder_.reset();
}

bool H264DecoderContext::DecodeAccessUnit(const std::uint8_t* data, std::size_t length,
                                          std::uint8_t keyByte, std::uint8_t* out,
                                          std::size_t capacity, std::size_t& outLength) {
    if (!data || !out || length == 0) return false;
    CLockerGuard guard(lock_);
    if (keyByte == 3) {
        std::size_t nal = 0;
        int w = 0, h = 0;
        // The low five bits of a NAL header are its type, and 7 is a sequence parameter set: 0x67
        // & 0x1F = 7. ParseSps expects the bytes after that header.
        bool sized = FindStartCode(data, length, 64, nal) && (data[nal] & 0x1F) == 7 &&
                     ParseSps(data + nal + 1, length - nal - 1, w, h);
        if (sized && (w != width_ || h != height_ || !decoder_)) {
            Recreate(w, h);
        } else if (!sized && !decoder_) {
            // Without a readable size a missing decoder is created for 1920 x 1080; an existing
            // one is kept.
            Recreate(1920, 1080);
        }
    }
    media::Picture pic;
    bool ok = decoder_ && decoder_->Ok() && decoder_->DecodeAccessUnit(data, length, pic);
    if (!ok) {
        // One more try with a fresh decoder. This also serves a unit that is not a key unit and
        // arrives before any decoder exists.
        Recreate(1920, 1080);
        ok = decoder_->Ok() && decoder_->DecodeAccessUnit(data, length, pic);
        if (!ok) return false;
    }
    // The libavcodec decoder follows the stream's own size, so a produced size
    // other than the creation size only updates the current size; decoding
    // the unit again would give the same picture.
    if (pic.width != width_ || pic.height != height_) {
        width_ = static_cast<std::uint16_t>(pic.width);
        height_ = static_cast<std::uint16_t>(pic.height);
    }
    const std::size_t w = pic.width, h = pic.height;
    // A 352 x 288 picture needs 101376 + 2 * 25344 = 152064 bytes. When it does not fit, nothing
    // is copied and outLength keeps its old value, but width_ and height_ already show the new
    // size.
    const std::size_t need = w * h + 2 * (w / 2) * (h / 2);
    if (pic.width <= 0 || pic.height <= 0 || need > capacity) return false;
    // Rows are copied by stride; planes in the order Y, V, U.
    auto copyPlane = [](std::uint8_t*& dst, const std::uint8_t* src, std::size_t width,
                        std::size_t rows, std::size_t stride) {
        // Decoders may pad their rows, and the output must have no gaps. dst is a reference, so
        // each call leaves it at the start of the next plane.
        if (stride == width) {
            std::memcpy(dst, src, width * rows);
        } else {
            for (std::size_t r = 0; r < rows; ++r) std::memcpy(dst + r * width, src + r * stride, width);
        }
        dst += width * rows;
    };
    std::uint8_t* dst = out;
    copyPlane(dst, pic.y, w, h, pic.lumaStride);
    copyPlane(dst, pic.v, w / 2, h / 2, pic.chromaStride);
    copyPlane(dst, pic.u, w / 2, h / 2, pic.chromaStride);
    outLength = w * h * 3 / 2;
    return true;
}

int ExtractSeiRecords(const std::uint8_t* data, std::size_t length, std::size_t& position,
                      std::size_t& consumed, std::vector<KvSeiRecord>& records) {
    records.clear();
    consumed = 0;
    if (!data || length <= 11) return 0;
    static const std::uint8_t kPattern[5] = {0, 0, 0, 1, 6};
    // The search covers at most the first 100 positions, so a large frame is not scanned to its
    // end.
    const std::size_t window = std::min<std::size_t>(length - 3, 100);
    std::size_t at = length;
    for (std::size_t i = 0; i < window && i + 5 <= length; ++i) {
        if (std::memcmp(data + i, kPattern, 5) == 0) {
            at = i;
            break;
        }
    }
    if (at == length) return 0;
    position = at;
    std::size_t p = at + 5;
    if (p >= length) return 0;
    std::uint8_t type = data[p++];
    if (type != 240) return 0;  // 229 carries nothing; others are not ours
    std::size_t size = 0, sizeBytes = 0;
    // The size is a sum of bytes that goes on while they are FF: FF 0A means 255 + 10 = 265 in two
    // bytes. A fourth FF is refused, so the largest size is FF FF FF FE, 3 * 255 + 254 = 1019.
    while (true) {
        if (p >= length) return 0;
        std::uint8_t b = data[p++];
        ++sizeBytes;
        size += b;
        if (b != 0xFF) break;
        if (sizeBytes == 4) return 0;  // too large
    }
    if (size > 1019) return 0;
    if (size > length - p) return 0;  // the payload must lie inside the frame
    const std::uint8_t* payload = data + p;
    // The 7 is made up of the five pattern bytes, the type byte and one byte behind the payload.
    // One size byte and 20 payload bytes give 28.
    consumed = sizeBytes + size + 7;
    if (size >= 2 && payload[0] == 'x') {
        std::size_t count = payload[1];
        // Items start at offset 4, behind the mark, the count and two bytes that are not read.
        // Each item is an id, a length and its data.
        std::size_t q = 4;
        for (std::size_t i = 0; i < count && q + 2 <= size; ++i) {
            KvSeiRecord rec{};
            rec.id = payload[q];
            rec.length = payload[q + 1];
            // An item that claims more than the payload holds is cut: length 5 with 3 bytes left
            // copies 3. q then lies beyond size and ends the loop, whatever the count says.
            std::size_t n = std::min<std::size_t>(rec.length, size - q - 2);
            std::memcpy(rec.data, payload + q + 2, n);
            records.push_back(rec);
            q += 2 + rec.length;
        }
    } else if (size > 0) {
        KvSeiRecord rec{};
        rec.id = 255;
        // The record's length is a single byte, so a text of 300 bytes is cut to 255, while the
        // function still answers 300.
        std::size_t n = std::min<std::size_t>(size, 255);
        rec.length = static_cast<std::uint8_t>(n);
        std::memcpy(rec.data, payload, n);
        records.push_back(rec);
    }
    return static_cast<int>(size);
}

// The four-byte voice header is tested first; the length decides only for frames without a known
// one. 1280 bytes (2 * 640) give 3, 160 bytes give 2.
int VoiceFrameType(const std::uint8_t* f, std::size_t length) {
    if (!f || length < 4) return 0;
    if (f[0] == 0 && f[1] == 1 && f[3] == 0) {
        switch (f[2]) {
        case 0x52: return 1;
        case 0xA0: return 5;
        case 0x50: return 6;
        case 0x28: return 7;
        default: break;
        }
    }
    return length % 642 == 0 || length % 640 == 0 ? 3 : 2;
}

int KitCodecForType(int type) {
    switch (type) {
    case 1: return media::kAdpcm;
    case 5: return media::kG711;
    case 6: return media::kG726_32;
    case 7: return media::kG726_16;
    default: return 0;
    }
}

bool VoiceCodecContext::Decode(int type, const std::uint8_t* frame, std::size_t length,
                               std::uint8_t* pcm, std::size_t capacity, std::size_t& pcmLength) {
    pcmLength = 0;
    if (!frame || !pcm) return false;
    if (type == 0) type = VoiceFrameType(frame, length);
    switch (type) {
    case 0:
        // Reached when the frame is shorter than four bytes. This counts as success with no
        // output, so callers have to look at pcmLength as well.
        return true;
    case 2:
        if (length > capacity) return false;
        // Flipping the top bit moves the middle level between 0x80 and 0x00, which converts
        // between unsigned and signed samples.
        for (std::size_t i = 0; i < length; ++i) pcm[i] = frame[i] ^ 0x80;
        pcmLength = length;
        return true;
    case 3:
        if (length > capacity) return false;
        std::memcpy(pcm, frame, length);
        pcmLength = length;
        return true;
    case 1: case 5: case 6: case 7:
        break;
    default:
        return false;
    }
    int codec = KitCodecForType(type);
    // Declared outside the branch because frame may point into it until VoiceDecode has run.
    std::uint8_t withHeader[84];
    if (type == 7) {
        if (length == 80) {
            // A bare G.726-16 frame: give it its voice header.
            withHeader[0] = 0, withHeader[1] = 1, withHeader[2] = 0x28, withHeader[3] = 0;
            std::memcpy(withHeader + 4, frame, 80);
            frame = withHeader;
            length = 84;
        } else if (length != 84) {
            return false;
        }
    }
    // ADPCM codecs predict from earlier samples, so the state is reset on a change of codec and
    // not for each frame. decoderCodec changes after a successful reset, so a failed one is tried
    // again with the next frame.
    if (decoderCodec != codec) {
        if (media::VoiceReset(decoder, codec) != 0) return false;
        decoderCodec = codec;
    }
    std::int16_t samplesOut[2048];  // a voice header names at most 2040 samples
    int samples = 0;
    if (media::VoiceDecode(decoder, frame, length, samplesOut, 2048, &samples) != 0) return false;
    // Each sample takes two bytes, so 320 samples need 640. The PCM goes through samplesOut first,
    // and a result that is too big leaves pcm untouched.
    if (static_cast<std::size_t>(samples) * 2 > capacity) return false;
    std::memcpy(pcm, samplesOut, static_cast<std::size_t>(samples) * 2);
    pcmLength = static_cast<std::size_t>(samples) * 2;
    return true;
}

}  // namespace kvplay
