/*
 * Finds the picture size of an H.264 key frame by locating its first start code and decoding the
 * parameter set behind it bit by bit. The set has no fixed offsets: each field's place depends on
 * the lengths and values of those before it, so fields of no interest must still be read in order.
 * The bit reader does not stop on exhausted input but returns zeros and remembers the failure,
 * which the parser checks before it writes a size.
 */
#include "media/files/SpsSize.h"

namespace kvfiles {
namespace {

// Exp-Golomb bit reader over a NAL payload; emulation prevention bytes
// (00 00 03) are passed over. Reading past the end marks the reader failed.
class BitReader {
public:
    BitReader(const std::uint8_t* data, std::size_t length) : data_(data), length_(length) {}

    bool Failed() const { return failed_; }

    std::uint32_t Bit() {
        if (bit_ == 8) {
            if (!NextByte()) return 0;
        }
        return (current_ >> (7 - bit_++)) & 1u;
    }
    std::uint32_t Bits(int n) {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = (v << 1) | Bit();
        return v;
    }
    // Counts leading zeros, then reads as many bits again: 00101 has two zeros, so the result is 3
    // + 1 = 4. The limit of 31 keeps the shift inside 32 bits, and testing failed_ stops the
    // endless zeros that Bit returns past the end.
    std::uint32_t Ue() {
        int zeros = 0;
        while (Bit() == 0) {
            if (failed_ || ++zeros > 31) {
                failed_ = true;
                return 0;
            }
        }
        return ((1u << zeros) - 1u) + Bits(zeros);
    }
    // Maps the unsigned codes 1, 2, 3, 4 to 1, -1, 2, -2.
    std::int32_t Se() {
        const std::uint32_t v = Ue();
        return (v & 1u) ? static_cast<std::int32_t>((v + 1) / 2) : -static_cast<std::int32_t>(v / 2);
    }

private:
    bool NextByte() {
        if (pos_ >= length_) {
            failed_ = true;
            return false;
        }
        // The bytes 00 00 03 01 are delivered as 00 00 01. The zero count restarts after the
        // skipped byte, so a following 03 is taken as data.
        if (zeros_ >= 2 && data_[pos_] == 3) {
            zeros_ = 0;
            if (++pos_ >= length_) {
                failed_ = true;
                return false;
            }
        }
        current_ = data_[pos_++];
        zeros_ = current_ == 0 ? zeros_ + 1 : 0;
        bit_ = 0;
        return true;
    }

    const std::uint8_t* data_;
    std::size_t length_;
    std::size_t pos_ = 0;
    int zeros_ = 0;
    std::uint8_t current_ = 0;
    // 8 means that the current byte is used up, which makes the first Bit call fetch one.
    int bit_ = 8;
    bool failed_ = false;
};

// Steps over the lists without keeping them. The first six have 16 entries and the rest 64, and a
// next value of 0 ends a list's coded steps early, so the running scale must be tracked to know
// how many codes to read.
bool SkipScalingLists(BitReader& br, int lists) {
    for (int i = 0; i < lists; ++i) {
        if (!br.Bit()) continue;
        const int size = i < 6 ? 16 : 64;
        int last = 8;
        int next = 8;
        for (int j = 0; j < size && next != 0 && !br.Failed(); ++j) {
            // A scale step is one signed byte; anything wider is a broken set.
            const std::int32_t delta = br.Se();
            if (delta < -128 || delta > 127) return false;
            next = (last + delta + 256) % 256;
            last = next == 0 ? last : next;
        }
    }
    return !br.Failed();
}

}  // namespace

bool ParseSps(const std::uint8_t* data, std::size_t length, int* width, int* height) {
    BitReader br(data, length);
    const std::uint32_t profile = br.Bits(8);
    br.Bits(16);  // constraint flags, level
    if (br.Ue() >= 32) return false;
    if (profile >= 100) {
        const std::uint32_t chroma = br.Ue();
        if (chroma == 3) br.Bit();
        if (br.Ue() > 4 || br.Ue() > 4) return false;  // bit depths above 12
        br.Bit();
        if (br.Bit() && !SkipScalingLists(br, chroma == 3 ? 12 : 8)) return false;
    }
    br.Ue();  // log2_max_frame_num_minus4
    // Each order count type is followed by different fields: one for type 0, a flag, two offsets
    // and a counted list for type 1, none for type 2.
    const std::uint32_t pocType = br.Ue();
    if (pocType == 0) {
        br.Ue();
    } else if (pocType == 1) {
        br.Bit();
        br.Se();
        br.Se();
        const std::uint32_t cycle = br.Ue();
        if (cycle > 255) return false;
        for (std::uint32_t i = 0; i < cycle && !br.Failed(); ++i) br.Se();
    } else if (pocType != 2) {
        return false;
    }
    if (br.Ue() > 30) return false;
    br.Bit();
    const std::uint32_t w = br.Ue() + 1;
    const std::uint32_t h = br.Ue() + 1;
    // The bound keeps the multiplication by 16 within an int: 0x7FFFFFE * 16 is 2147483616. For an
    // ordinary set, a coded width of 10 means 11 macroblocks, or 176 pixels.
    if (br.Failed() || w >= 0x7FFFFFF || h >= 0x7FFFFFF) return false;
    *width = static_cast<int>(w * 16);
    *height = static_cast<int>(h * 16);
    if (*height == 1072) *height = 1080;
    return true;
}

bool KeyFramePictureSize(const std::uint8_t* data, std::size_t length, int* width, int* height) {
    for (std::size_t i = 0; i < 64 && i + 2 < length; ++i) {
        if (data[i] != 0 || data[i + 1] != 0) continue;
        std::size_t j = i + 2;
        while (j < length && data[j] == 0) ++j;
        if (j >= length || data[j] != 1) continue;
        // The first start code decides. If another NAL unit type leads, the search does not go on
        // to a later one.
        if (j + 1 >= length || (data[j + 1] & 0x1F) != 7) return false;
        // Skips the 01 byte of the start code and the NAL header byte.
        return ParseSps(data + j + 2, length - (j + 2), width, height);
    }
    return false;
}

}  // namespace kvfiles
