// H.264 encoder over libavcodec's libx264: Annex B access units, no B-frames,
// parameter sets repeated in front of every key frame. Makes the streams the
// simulated platform serves and the streams tests and benchmarks decode.
// Thread-safety: one object per thread.
#pragma once

#include <cstdint>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace media {

struct EncodedUnit {
    std::vector<std::uint8_t> data;
    bool key = false;
};

class H264Encoder {
public:
    // gop: frames from one key frame to the next.
    H264Encoder(int width, int height, int fps = 25, int gop = 25, int bitrate = 0);
    ~H264Encoder();
    H264Encoder(const H264Encoder&) = delete;
    H264Encoder& operator=(const H264Encoder&) = delete;

    bool Ok() const { return ctx_ != nullptr; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // Encodes one picture (tightly packed planes Y, U, V). With zero latency
    // every picture gives one access unit at once.
    bool Encode(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v,
                EncodedUnit& out);
    // The next picture becomes a key frame (with its parameter sets), so that
    // a decoder that joins the stream can start at once.
    void RequestKeyFrame() { forceKey_ = true; }
    // Encodes the test pattern for frame `index` (moving bars and gradient).
    bool EncodePattern(int index, EncodedUnit& out);

    // Fills planes of width x height with the test pattern for frame `index`.
    static void Pattern(int index, int width, int height, std::vector<std::uint8_t>& yuv);

private:
    int width_;
    int height_;
    std::int64_t pts_ = 0;
    AVCodecContext* ctx_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    std::vector<std::uint8_t> pattern_;
    bool forceKey_ = false;
};

}  // namespace media
