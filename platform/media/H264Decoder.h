// H.264 access-unit decoder over libavcodec (parser + decoder).
//
// One access unit in, at most one picture out: the parser is told that every
// input is a complete frame, the decoder runs with an explicit thread count
// and low delay, so a stream without reordering yields its picture at once.
// Pictures come out as planar 4:2:0; other chroma formats are converted.
//
// Thread-safety: one object per decoding thread; no shared state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct AVCodecContext;
struct AVCodecParserContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace media {

// A decoded picture; the planes stay valid until the next call on the decoder.
struct Picture {
    const std::uint8_t* y = nullptr;
    const std::uint8_t* u = nullptr;
    const std::uint8_t* v = nullptr;
    int width = 0;
    int height = 0;
    int lumaStride = 0;
    int chromaStride = 0;
};

class H264Decoder {
public:
    // threads: libavcodec's thread_count, set explicitly (never "auto").
    explicit H264Decoder(int threads = 1);
    ~H264Decoder();
    H264Decoder(const H264Decoder&) = delete;
    H264Decoder& operator=(const H264Decoder&) = delete;

    // False when libavcodec could not set up the decoder.
    bool Ok() const { return ctx_ != nullptr; }

    // Decodes one complete access unit. True when a picture came out.
    bool DecodeAccessUnit(const std::uint8_t* data, std::size_t size, Picture& out);

private:
    bool TakeFrame(Picture& out);

    AVCodecContext* ctx_ = nullptr;
    AVCodecParserContext* parser_ = nullptr;
    AVFrame* frame_ = nullptr;    // the picture handed out last
    AVFrame* scratch_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* sws_ = nullptr;
    std::vector<std::uint8_t> input_;      // access unit plus libavcodec's padding
    std::vector<std::uint8_t> converted_;  // 4:2:0 copy of a non-4:2:0 picture
};

}  // namespace media
