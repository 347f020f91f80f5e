// Planar 4:2:0 to 32-bit BGRX with scaling and back, through libswscale (BT.601).
//
// The scaler keeps its libswscale context and makes a new one only when the
// sizes change (a video pane converts every picture of a stream at one size).
// A picture at least twice the size asked for in both directions is first
// halved with a 2x2 average (cheap, and the anti-aliasing a large step down
// needs), then scaled the rest of the way with fast bilinear filtering.
//
// Thread-safety: one YuvScaler per thread.
#pragma once

#include <cstdint>
#include <vector>

struct SwsContext;

namespace media {

class YuvScaler {
public:
    YuvScaler() = default;
    ~YuvScaler();
    YuvScaler(const YuvScaler&) = delete;
    YuvScaler& operator=(const YuvScaler&) = delete;

    // Converts the picture (planes with their strides) into `dst`, a
    // dstWidth x dstHeight BGRX image of `dstStride` bytes a row (the fourth
    // byte of a pixel is 255).
    bool ToBgrx(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, int width,
                int height, int lumaStride, int chromaStride, std::uint8_t* dst, int dstWidth,
                int dstHeight, int dstStride);
    // Converts a BGRX image of `stride` bytes a row into tightly packed
    // 4:2:0 planes of the same size (width and height even).
    bool FromBgrx(const std::uint8_t* bgrx, int width, int height, int stride, std::uint8_t* y,
                  std::uint8_t* u, std::uint8_t* v);

    // libswscale contexts made so far (a new one per change of sizes).
    int ContextsMade() const { return contextsMade_; }

private:
    struct Key {
        int srcWidth = 0, srcHeight = 0, dstWidth = 0, dstHeight = 0;
        bool toBgrx = false;
        bool operator==(const Key&) const = default;
    };
    SwsContext* Context(const Key& key);

    SwsContext* sws_ = nullptr;
    Key key_;
    int contextsMade_ = 0;
    std::vector<std::uint8_t> halved_[2];  // the halving steps' planes (Y, U, V one after another)
};

}  // namespace media
