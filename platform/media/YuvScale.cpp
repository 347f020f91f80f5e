#include "media/YuvScale.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace media {

YuvScaler::~YuvScaler() { sws_freeContext(sws_); }

bool YuvScaler::ToBgrx(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v,
                       int width, int height, int lumaStride, int chromaStride, std::uint8_t* dst,
                       int dstWidth, int dstHeight, int dstStride) {
    if (!y || !u || !v || !dst || width <= 0 || height <= 0 || dstWidth <= 0 || dstHeight <= 0)
        return false;
    sws_ = sws_getCachedContext(sws_, width, height, AV_PIX_FMT_YUV420P, dstWidth, dstHeight,
                                AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws_) return false;
    const std::uint8_t* src[4] = {y, u, v, nullptr};
    int srcStride[4] = {lumaStride, chromaStride, chromaStride, 0};
    std::uint8_t* out[4] = {dst, nullptr, nullptr, nullptr};
    int outStride[4] = {dstStride, 0, 0, 0};
    return sws_scale(sws_, src, srcStride, 0, height, out, outStride) == dstHeight;
}

bool YuvScaler::FromBgrx(const std::uint8_t* bgrx, int width, int height, int stride, std::uint8_t* y,
                         std::uint8_t* u, std::uint8_t* v) {
    if (!bgrx || !y || !u || !v || width <= 0 || height <= 0) return false;
    sws_ = sws_getCachedContext(sws_, width, height, AV_PIX_FMT_BGR0, width, height, AV_PIX_FMT_YUV420P,
                                SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws_) return false;
    const std::uint8_t* src[4] = {bgrx, nullptr, nullptr, nullptr};
    int srcStride[4] = {stride, 0, 0, 0};
    std::uint8_t* out[4] = {y, u, v, nullptr};
    int outStride[4] = {width, width / 2, width / 2, 0};
    return sws_scale(sws_, src, srcStride, 0, height, out, outStride) == height;
}

}  // namespace media
