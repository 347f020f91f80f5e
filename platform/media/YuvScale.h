// Planar 4:2:0 to 32-bit BGRX with scaling and back, through libswscale (BT.601).
// Thread-safety: one YuvScaler per thread.
#pragma once

#include <cstdint>

struct SwsContext;

namespace media {

class YuvScaler {
public:
    YuvScaler() = default;
    ~YuvScaler();
    YuvScaler(const YuvScaler&) = delete;
    YuvScaler& operator=(const YuvScaler&) = delete;

    // Converts the picture (planes with their strides) into `dst`, a
    // dstWidth x dstHeight BGRX image of `dstStride` bytes a row.
    bool ToBgrx(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, int width,
                int height, int lumaStride, int chromaStride, std::uint8_t* dst, int dstWidth,
                int dstHeight, int dstStride);
    // Converts a BGRX image of `stride` bytes a row into tightly packed
    // 4:2:0 planes of the same size (width and height even).
    bool FromBgrx(const std::uint8_t* bgrx, int width, int height, int stride, std::uint8_t* y,
                  std::uint8_t* u, std::uint8_t* v);

private:
    SwsContext* sws_ = nullptr;
};

}  // namespace media
