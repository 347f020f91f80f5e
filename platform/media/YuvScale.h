// Planar 4:2:0 to 32-bit BGRX with scaling, through libswscale (BT.601).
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

private:
    SwsContext* sws_ = nullptr;
};

}  // namespace media
