/*
 * Turns one H.264 access unit into at most one planar 4:2:0 picture. DecodeAccessUnit copies the
 * input into a padded buffer, runs it through the parser, sends each unit to the decoder and lets
 * TakeFrame collect the result. The planes handed out point into frame_ or converted_, which later
 * calls may replace. ctx_ is set only once the whole setup has worked, and decoding is refused
 * without it.
 */
#include "media/H264Decoder.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace media {

H264Decoder::H264Decoder(int threads) {
    // Damaged input is normal on live links; its reports are not the host's
    // business (libavcodec's log level is process-wide).
    static const bool quiet = [] {
        // Only lowers the level, so a host that asked for even less output keeps its choice.
        if (av_log_get_level() > AV_LOG_FATAL) av_log_set_level(AV_LOG_FATAL);
        return true;
    }();
    (void)quiet;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!codec) return;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx) return;
    // libavcodec takes 0 as automatic, so counts below 1 become 1.
    ctx->thread_count = threads > 0 ? threads : 1;
    ctx->thread_type = FF_THREAD_SLICE;  // frame threading would delay output
    ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return;
    }
    parser_ = av_parser_init(AV_CODEC_ID_H264);
    frame_ = av_frame_alloc();
    scratch_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    // Only the local context is freed here; the destructor releases whichever members were
    // allocated.
    if (!parser_ || !frame_ || !scratch_ || !packet_) {
        avcodec_free_context(&ctx);
        return;
    }
    parser_->flags |= PARSER_FLAG_COMPLETE_FRAMES;
    ctx_ = ctx;
}

H264Decoder::~H264Decoder() {
    if (parser_) av_parser_close(parser_);
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    av_frame_free(&scratch_);
    avcodec_free_context(&ctx_);
    sws_freeContext(sws_);
}

bool H264Decoder::DecodeAccessUnit(const std::uint8_t* data, std::size_t size, Picture& out) {
    // The length plus padding must fit in an int, which the parser and the packet use for sizes.
    if (!ctx_ || !data || size == 0 || size > INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE) return false;
    input_.resize(size + AV_INPUT_BUFFER_PADDING_SIZE);
    std::memcpy(input_.data(), data, size);
    // libavcodec's bitstream reader may read past the end, so the tail must exist and be zero.
    std::memset(input_.data() + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);

    bool got = false;
    const std::uint8_t* in = input_.data();
    int left = static_cast<int>(size);
    // With complete frames the parser hands the whole unit over in one go; the
    // loop only guards against a parser that splits it anyway.
    while (left > 0) {
        std::uint8_t* unit = nullptr;
        int unitSize = 0;
        int used = av_parser_parse2(parser_, ctx_, &unit, &unitSize, in, left, AV_NOPTS_VALUE,
                                    AV_NOPTS_VALUE, 0);
        // No bytes used and no unit means no progress; without this exit the loop would never end.
        if (used <= 0 && unitSize == 0) break;
        in += used;
        left -= used;
        if (unitSize == 0) continue;
        packet_->data = unit;
        packet_->size = unitSize;
        int rc = avcodec_send_packet(ctx_, packet_);
        av_packet_unref(packet_);
        if (rc < 0) return false;
        if (TakeFrame(out)) got = true;
    }
    return got;
}

bool H264Decoder::TakeFrame(Picture& out) {
    // Drain everything so that the decoder never holds a stale picture; the
    // last one is the newest.
    bool got = false;
    // Receiving clears its target even when no picture is ready, so the last, failing call must
    // hit scratch_ and not frame_.
    while (avcodec_receive_frame(ctx_, scratch_) == 0) {
        av_frame_unref(frame_);
        av_frame_move_ref(frame_, scratch_);
        got = true;
    }
    if (!got) return false;
    AVFrame* f = frame_;
    if (f->format == AV_PIX_FMT_YUV420P || f->format == AV_PIX_FMT_YUVJ420P) {
        out.y = f->data[0];
        out.u = f->data[1];
        out.v = f->data[2];
        out.lumaStride = f->linesize[0];
        out.chromaStride = f->linesize[1];
    } else {
        int w = f->width, h = f->height;
        // Reuses the scaler while size and format stay the same, and replaces it otherwise.
        sws_ = sws_getCachedContext(sws_, w, h, static_cast<AVPixelFormat>(f->format), w, h,
                                    AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
        if (!sws_) return false;
        // Chroma rounds up to cover odd sizes: 5 x 3 gives 3 x 2, so the buffer takes 15 + 2 * 6 =
        // 27 bytes.
        int cw = (w + 1) / 2, ch = (h + 1) / 2;
        converted_.resize(static_cast<std::size_t>(w) * h + 2u * cw * ch);
        std::uint8_t* planes[4] = {converted_.data(), converted_.data() + w * h,
                                   converted_.data() + w * h + cw * ch, nullptr};
        int strides[4] = {w, cw, cw, 0};
        sws_scale(sws_, f->data, f->linesize, 0, h, planes, strides);
        out.y = planes[0];
        out.u = planes[1];
        out.v = planes[2];
        out.lumaStride = w;
        out.chromaStride = cw;
    }
    out.width = f->width;
    out.height = f->height;
    return true;
}

}  // namespace media
