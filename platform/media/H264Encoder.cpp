/*
 * Encodes raw 4:2:0 pictures with libx264 and can generate its own moving test pictures.
 * EncodePattern fills pattern_ through Pattern and passes the three planes to Encode, which copies
 * them into frame_ and gathers the resulting packets into one unit. RequestKeyFrame leaves a flag
 * that a later Encode consumes. The constructor sets ctx_ last, so after a failed setup Encode
 * refuses.
 */
#include "media/H264Encoder.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace media {

H264Encoder::H264Encoder(int width, int height, int fps, int gop, int bitrate)
    : width_(width), height_(height) {
    // libx264's statistics at the end of every stream would fill the
    // simulator's log (libavcodec's log level is process-wide).
    static const bool quiet = [] {
        if (av_log_get_level() > AV_LOG_ERROR) av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    (void)quiet;
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) return;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx) return;
    ctx->width = width;
    ctx->height = height;
    // One tick is one frame, which is why Encode advances pts_ by 1.
    ctx->time_base = AVRational{1, fps};
    ctx->framerate = AVRational{fps, 1};
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->gop_size = gop;
    ctx->max_b_frames = 0;
    ctx->thread_count = 1;
    if (bitrate > 0) ctx->bit_rate = bitrate;
    av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
    av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
    av_opt_set(ctx->priv_data, "forced-idr", "1", 0);
    av_opt_set(ctx->priv_data, "x264-params", "repeat-headers=1:annexb=1:scenecut=0", 0);
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return;
    }
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!frame_ || !packet_) {
        avcodec_free_context(&ctx);
        return;
    }
    frame_->format = AV_PIX_FMT_YUV420P;
    frame_->width = width;
    frame_->height = height;
    // The buffer's size comes from the format, width and height set just above.
    if (av_frame_get_buffer(frame_, 0) < 0) {
        avcodec_free_context(&ctx);
        return;
    }
    ctx_ = ctx;
}

H264Encoder::~H264Encoder() {
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&ctx_);
}

bool H264Encoder::Encode(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v,
                         EncodedUnit& out) {
    // The encoder may still hold a reference to the last frame's buffer; this ensures a private
    // one before it is overwritten.
    if (!ctx_ || av_frame_make_writable(frame_) < 0) return false;
    const std::uint8_t* planes[3] = {y, u, v};
    for (int p = 0; p < 3; ++p) {
        int w = p ? width_ / 2 : width_, h = p ? height_ / 2 : height_;
        // Copied row by row, since linesize may exceed the packed width of the source.
        for (int r = 0; r < h; ++r)
            std::memcpy(frame_->data[p] + r * frame_->linesize[p], planes[p] + r * w, w);
    }
    frame_->pts = pts_++;
    frame_->pict_type = forceKey_ ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    forceKey_ = false;
    if (avcodec_send_frame(ctx_, frame_) < 0) return false;
    out.data.clear();
    out.key = false;
    bool got = false;
    while (avcodec_receive_packet(ctx_, packet_) == 0) {
        out.data.insert(out.data.end(), packet_->data, packet_->data + packet_->size);
        out.key = out.key || (packet_->flags & AV_PKT_FLAG_KEY);
        av_packet_unref(packet_);
        got = true;
    }
    return got;
}

void H264Encoder::Pattern(int index, int width, int height, std::vector<std::uint8_t>& yuv) {
    int cw = width / 2, ch = height / 2;
    yuv.resize(static_cast<std::size_t>(width) * height + 2u * cw * ch);
    std::uint8_t* y = yuv.data();
    // The pattern moves 4 columns left per index. At width 320, column 0 of frame 8 gives 32 + 16
    // + 40 = 88 in the top rows, as column 32 of frame 0 does. The sum peaks at 231, so it fits a
    // byte.
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            y[r * width + c] = static_cast<std::uint8_t>(
                32 + ((c + index * 4) % width) * 160 / width + (((r / 32) + (c + index * 4) / 32) % 2) * 40);
    std::uint8_t* u = y + width * height;
    std::uint8_t* v = u + cw * ch;
    for (int r = 0; r < ch; ++r)
        for (int c = 0; c < cw; ++c) {
            // Chroma ignores index and runs from 64 to below 192, u down the picture and v across
            // it.
            u[r * cw + c] = static_cast<std::uint8_t>(64 + r * 128 / ch);
            v[r * cw + c] = static_cast<std::uint8_t>(64 + c * 128 / cw);
        }
}

bool H264Encoder::EncodePattern(int index, EncodedUnit& out) {
    Pattern(index, width_, height_, pattern_);
    const std::uint8_t* y = pattern_.data();
    // These offsets must match the plane layout that Pattern writes.
    const std::uint8_t* u = y + width_ * height_;
    const std::uint8_t* v = u + (width_ / 2) * (height_ / 2);
    return Encode(y, u, v, out);
}

}  // namespace media
