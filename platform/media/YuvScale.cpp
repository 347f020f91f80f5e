/*
 * Converts pictures between planar 4:2:0 and BGRX through one cached libswscale context. On the
 * way to BGRX, a large source is halved repeatedly, and libswscale does only the remaining step;
 * the way back converts at the same size. Both directions share the one context, so alternating
 * between them on one scaler rebuilds it at every call.
 */
#include "media/YuvScale.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace media {
namespace {

// Borrowed pointers: they lead into the caller's picture or into one of the halving buffers, and
// last only as long as that memory.
struct Planes {
    const std::uint8_t* y;
    const std::uint8_t* u;
    const std::uint8_t* v;
    int width, height, lumaStride, chromaStride;
};

// One plane to half its size, each pixel the rounded mean of a 2x2 block.
void HalvePlane(const std::uint8_t* src, int stride, int width, int height, std::uint8_t* dst) {
    const int w = width / 2, h = height / 2;
    for (int r = 0; r < h; ++r) {
        const std::uint8_t* a = src + static_cast<std::size_t>(2 * r) * stride;
        const std::uint8_t* b = a + stride;
        std::uint8_t* out = dst + static_cast<std::size_t>(r) * w;
        // Adding 2 before the shift rounds to nearest: 10, 11, 11 and 11 sum to 43, and 45 >> 2
        // gives 11, not 10.
        for (int x = 0; x < w; ++x)
            out[x] = static_cast<std::uint8_t>((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) >> 2);
    }
}

// The picture at half its size in `buffer`, tightly packed (sizes divisible by 4).
Planes Halve(const Planes& p, std::vector<std::uint8_t>& buffer) {
    // Divisibility by 4 keeps the chroma planes, already half as wide and high, even as well. A
    // 640x480 picture becomes 320x240: 76800 luma bytes and 19200 for each chroma plane.
    const int w = p.width / 2, h = p.height / 2;
    const std::size_t luma = static_cast<std::size_t>(w) * h, chroma = luma / 4;
    // May move the buffer, so the plane pointers are taken afterwards, and the source must not lie
    // in this same buffer.
    buffer.resize(luma + 2 * chroma);
    std::uint8_t* y = buffer.data();
    std::uint8_t* u = y + luma;
    std::uint8_t* v = u + chroma;
    HalvePlane(p.y, p.lumaStride, p.width, p.height, y);
    HalvePlane(p.u, p.chromaStride, p.width / 2, p.height / 2, u);
    HalvePlane(p.v, p.chromaStride, p.width / 2, p.height / 2, v);
    return Planes{y, u, v, w, h, w, w / 2};
}

}  // namespace

YuvScaler::~YuvScaler() { sws_freeContext(sws_); }

SwsContext* YuvScaler::Context(const Key& key) {
    // Checking the pointer as well as the key makes a call after a failed creation try again. The
    // scaler keeps ownership of what it returns.
    if (sws_ && key == key_) return sws_;
    sws_freeContext(sws_);
    key_ = key;
    // BGRA, not BGR0: libswscale keeps a context for BGR0 as BGRA and would
    // not know it again.
    sws_ = key.toBgrx ? sws_getContext(key.srcWidth, key.srcHeight, AV_PIX_FMT_YUV420P, key.dstWidth, key.dstHeight,
                                       AV_PIX_FMT_BGRA, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr)
                      : sws_getContext(key.srcWidth, key.srcHeight, AV_PIX_FMT_BGRA, key.dstWidth, key.dstHeight,
                                       AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (sws_) ++contextsMade_;
    return sws_;
}

bool YuvScaler::ToBgrx(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v,
                       int width, int height, int lumaStride, int chromaStride, std::uint8_t* dst,
                       int dstWidth, int dstHeight, int dstStride) {
    if (!y || !u || !v || !dst || width <= 0 || height <= 0 || dstWidth <= 0 || dstHeight <= 0)
        return false;
    Planes p{y, u, v, width, height, lumaStride, chromaStride};
    // 1920x1080 shown at 480x270 is halved to 960x540 and then to 480x270, where the loop stops.
    // The two buffers take turns because each step reads the planes that the step before it wrote.
    for (int step = 0; p.width % 4 == 0 && p.height % 4 == 0 && p.width / 2 >= dstWidth && p.height / 2 >= dstHeight;
         ++step)
        p = Halve(p, halved_[step % 2]);
    SwsContext* sws = Context(Key{p.width, p.height, dstWidth, dstHeight, true});
    if (!sws) return false;
    const std::uint8_t* src[4] = {p.y, p.u, p.v, nullptr};
    int srcStride[4] = {p.lumaStride, p.chromaStride, p.chromaStride, 0};
    std::uint8_t* out[4] = {dst, nullptr, nullptr, nullptr};
    int outStride[4] = {dstStride, 0, 0, 0};
    // sws_scale returns the number of rows written, so anything but the full height counts as
    // failure.
    return sws_scale(sws, src, srcStride, 0, p.height, out, outStride) == dstHeight;
}

bool YuvScaler::FromBgrx(const std::uint8_t* bgrx, int width, int height, int stride, std::uint8_t* y,
                         std::uint8_t* u, std::uint8_t* v) {
    if (!bgrx || !y || !u || !v || width <= 0 || height <= 0) return false;
    SwsContext* sws = Context(Key{width, height, width, height, false});
    if (!sws) return false;
    const std::uint8_t* src[4] = {bgrx, nullptr, nullptr, nullptr};
    int srcStride[4] = {stride, 0, 0, 0};
    std::uint8_t* out[4] = {y, u, v, nullptr};
    // The output planes have no padding: a 640-pixel row takes 640 luma bytes and 320 in each
    // chroma plane.
    int outStride[4] = {width, width / 2, width / 2, 0};
    return sws_scale(sws, src, srcStride, 0, height, out, outStride) == height;
}

}  // namespace media
