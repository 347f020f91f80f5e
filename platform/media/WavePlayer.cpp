/*
 * Loads a WAV file into memory as mono PCM and hands it to a sink in a single push, so starting a
 * sound does not wait for its end. The reader walks the RIFF chunks until it meets the sample
 * data; if it fails, a generated tone takes its place. Reading happens before the player's lock is
 * taken, so a slow disk does not hold up another start or a stop.
 */
#include "media/WavePlayer.h"

#include <cmath>
#include <fstream>

namespace media {

namespace {

constexpr std::size_t kMaxWaveBytes = 16u << 20;

std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
unsigned Le16(const std::uint8_t* p) { return static_cast<unsigned>(p[0]) | static_cast<unsigned>(p[1]) << 8; }

}  // namespace

bool ReadWaveFile(const std::string& path, WaveData& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // The extra byte reveals a file above the limit, which would otherwise look like one that fits
    // exactly.
    std::vector<std::uint8_t> file(kMaxWaveBytes + 1);
    in.read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(file.size()));
    const std::size_t size = static_cast<std::size_t>(in.gcount());
    if (size > kMaxWaveBytes || size < 12) return false;
    const std::uint8_t* f = file.data();
    if (std::string(reinterpret_cast<const char*>(f), 4) != "RIFF" ||
        std::string(reinterpret_cast<const char*>(f + 8), 4) != "WAVE")
        return false;
    unsigned format = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    bool haveFormat = false;
    std::size_t at = 12;
    while (at + 8 <= size) {
        const std::string id(reinterpret_cast<const char*>(f + at), 4);
        const std::uint32_t length = Le32(f + at + 4);
        const std::size_t body = at + 8;
        // The loop condition guarantees body <= size, so the subtraction cannot wrap, and a chunk
        // that passes lies wholly inside the bytes read.
        if (length > size - body) return false;
        if (id == "fmt " && length >= 16) {
            format = Le16(f + body);
            channels = Le16(f + body + 2);
            rate = Le32(f + body + 4);
            bits = Le16(f + body + 14);
            haveFormat = true;
        } else if (id == "data") {
            // The format chunk has to come before the data, since the frame size depends on it.
            // Format 1 is plain PCM.
            if (!haveFormat || format != 1 || channels == 0 || (bits != 8 && bits != 16) || rate == 0 ||
                rate > 192000)
                return false;
            // For 16-bit stereo a frame is 4 bytes, of which the first 2 are kept; 10 bytes of
            // data give 2 frames, and the incomplete rest is dropped.
            const std::size_t frame = channels * (bits / 8);
            const std::size_t frames = length / frame;
            out.bits = static_cast<int>(bits);
            out.rate = static_cast<int>(rate);
            out.pcm.clear();
            out.pcm.reserve(frames * (bits / 8));
            for (std::size_t i = 0; i < frames; ++i)
                out.pcm.insert(out.pcm.end(), f + body + i * frame, f + body + i * frame + bits / 8);
            return true;
        }
        // RIFF pads chunks to an even length without counting the pad: a 5-byte chunk takes up 6.
        at = body + length + (length & 1);
    }
    return false;
}

// A quarter of a second at 1000 Hz: 2000 samples, 8 to a period, so it ends after 250 whole
// periods without a jump.
WaveData DefaultTone() {
    WaveData tone;
    tone.bits = 16;
    tone.rate = 8000;
    constexpr int kSamples = 8000 / 4;
    for (int i = 0; i < kSamples; ++i) {
        const double v = 8000.0 * std::sin(2 * 3.14159265358979323846 * 1000.0 * i / 8000.0);
        const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v)));
        tone.pcm.push_back(static_cast<std::uint8_t>(s & 0xFF));
        tone.pcm.push_back(static_cast<std::uint8_t>(s >> 8));
    }
    return tone;
}

bool WavePlayer::Play(const std::string& path) {
    WaveData wave;
    const bool own = ReadWaveFile(path, wave);
    if (!own) wave = DefaultTone();
    std::lock_guard<std::mutex> lock(mutex_);
    // Closing first silences the old sound and gives back its share of SDL audio before the new
    // sink opens.
    if (sink_) sink_->Close();
    sink_ = CreateSoundSink();
    if (sink_ && sink_->Open(wave.bits, wave.rate)) sink_->Push(wave.pcm.data(), wave.pcm.size());
    return own;
}

void WavePlayer::Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (sink_) sink_->Close();
    sink_.reset();
}

}  // namespace media
