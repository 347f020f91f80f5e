// AudioGraphPlayer: a port's sound output. A source that accepts one PCM
// format while unconnected, is connected to the sound device by Start and
// delivers each pushed block at once; volume as a gain in hundredths of a
// decibel. Built on media::SoundSink (SDL2 audio, or a test's capture sink).
//
// Thread-safety: the owner's sound lock guards every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "media/SoundOut.h"

namespace kvplay {

class AudioGraphPlayer {
public:
    static constexpr std::size_t kBufferBytes = 16384;  // one delivery buffer

    // Starts from a new, unconnected source (16 bits, 8000 Hz).
    void Create();
    // 0 = format set for the next connection; 1 = no source or already connected.
    int SetFormat(int bitsPerSample, int sampleRate);
    // Connects the source to the sound device; 0 = playing, -1 = failed.
    int Start();
    // Delivers one block (cut to kBufferBytes); -1 when not connected.
    int PushPcm(const std::uint8_t* pcm, std::size_t length);
    // Disconnects; 1 when there is nothing to stop.
    int Stop();
    void ReleaseGraph();
    // 0..100 (100 = full, 0 = silence); above 100 changes nothing and gives 1.
    int SetVolume(int volume);

    bool Exists() const { return exists_; }
    bool Connected() const { return sink_ != nullptr; }
    int Volume() const { return volume_; }
    int Bits() const { return bits_; }
    int Rate() const { return rate_; }

private:
    bool exists_ = false;
    std::unique_ptr<media::SoundSink> sink_;
    int bits_ = 16;
    int rate_ = 8000;
    int volume_ = 100;
};

// Port volume 0..65535 to the player's 0..100.
inline int PlayerVolume(std::uint16_t portVolume) { return portVolume * 100 / 65535; }

}  // namespace kvplay
