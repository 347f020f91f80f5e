/*
 * Gives a port's PCM blocks a gain and passes them to a sound sink. Create comes first, then
 * SetFormat, then Start; an open sink refuses a new format. PushPcm works until Stop or
 * ReleaseGraph closes the sink, and the volume outlasts both.
 */
#include "kvplay/AudioGraphPlayer.h"

#include <algorithm>
#include <vector>

namespace kvplay {

void AudioGraphPlayer::Create() {
    ReleaseGraph();
    exists_ = true;
    bits_ = 16;
    rate_ = 8000;
}

int AudioGraphPlayer::SetFormat(int bits, int rate) {
    if (!exists_ || sink_) return 1;
    bits_ = bits;
    rate_ = rate;
    return 0;
}

int AudioGraphPlayer::Start() {
    if (!exists_ || sink_) return -1;
    auto sink = media::CreateSoundSink();
    if (!sink || !sink->Open(bits_, rate_)) return -1;
    sink_ = std::move(sink);
    return 0;
}

int AudioGraphPlayer::PushPcm(const std::uint8_t* pcm, std::size_t length) {
    if (!sink_ || !pcm || length == 0) return -1;
    std::size_t n = std::min(length, kBufferBytes);
    // The gain works in place, so it gets a copy and the caller's block stays unchanged.
    std::vector<std::uint8_t> block(pcm, pcm + n);
    // Volume 100 gives 0, 50 gives -5000 (-50 dB) and 0 gives -10000.
    media::ApplyGain(block.data(), n, bits_, volume_ * 100 - 10000);
    sink_->Push(block.data(), n);
    return 0;
}

// Keeps the source, so Start can follow without a new Create.
int AudioGraphPlayer::Stop() {
    if (!exists_) return 1;
    if (sink_) {
        sink_->Close();
        sink_.reset();
    }
    return 0;
}

void AudioGraphPlayer::ReleaseGraph() {
    if (sink_) sink_->Close();
    sink_.reset();
    exists_ = false;
}

int AudioGraphPlayer::SetVolume(int volume) {
    if (volume > 100 || volume < 0) return 1;
    volume_ = volume;
    return 0;
}

}  // namespace kvplay
