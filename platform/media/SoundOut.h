// Sound output: mono PCM blocks played as they arrive.
//
// The sink is chosen by a process-wide factory: SDL2 audio by default, a
// capture sink that records every block when a test installs it.
// SdlSoundSink: Open/Push/Close from one thread at a time (the owner's lock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace media {

class SoundSink {
public:
    virtual ~SoundSink() = default;
    // 8-bit unsigned or 16-bit signed little-endian mono at `rate` Hz.
    virtual bool Open(int bitsPerSample, int sampleRate) = 0;
    virtual void Push(const std::uint8_t* pcm, std::size_t length) = 0;
    virtual void Close() = 0;
};

// Creates a sink through the installed factory (SDL2 audio when none is).
std::unique_ptr<SoundSink> CreateSoundSink();
// Installs a factory for the whole process; an empty one restores SDL2.
void SetSoundSinkFactory(std::function<std::unique_ptr<SoundSink>()> factory);

// What a capture sink saw; shared so that a test reads it after the sink died.
struct SoundCapture {
    std::mutex mutex;
    int opens = 0;
    int bits = 0;
    int rate = 0;
    std::vector<std::vector<std::uint8_t>> blocks;
};

class CaptureSoundSink final : public SoundSink {
public:
    explicit CaptureSoundSink(std::shared_ptr<SoundCapture> capture) : capture_(std::move(capture)) {}
    bool Open(int bits, int rate) override;
    void Push(const std::uint8_t* pcm, std::size_t length) override;
    void Close() override {}

private:
    std::shared_ptr<SoundCapture> capture_;
};

// Scales PCM in place by a gain in hundredths of a decibel (0 = unchanged,
// -10000 or below = silence), for 8-bit unsigned or 16-bit signed samples.
void ApplyGain(std::uint8_t* pcm, std::size_t length, int bitsPerSample, int hundredthsDb);

}  // namespace media
