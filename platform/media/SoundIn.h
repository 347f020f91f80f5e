// Sound input: mono 16-bit PCM in blocks of a fixed length, for voice talk.
//
// The source is chosen by a process-wide factory: the microphone through SDL2
// audio capture by default, a tone that a test installs otherwise.
//
// Threads: Open and Close from one thread at a time (the owner's); blocks are
// delivered on the source's own thread, never after Close returned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace media {

class SoundSource {
public:
    using BlockFn = std::function<void(const std::int16_t* samples, std::size_t count)>;
    virtual ~SoundSource() = default;
    // Starts delivering blocks of `samplesPerBlock` samples at `rate` Hz.
    // False when there is no such input.
    virtual bool Open(int rate, int samplesPerBlock, BlockFn onBlock) = 0;
    virtual void Close() = 0;
};

// Creates a source through the installed factory (the SDL2 microphone when none is).
std::unique_ptr<SoundSource> CreateSoundSource();
// Installs a factory for the whole process; an empty one restores the microphone.
void SetSoundSourceFactory(std::function<std::unique_ptr<SoundSource>()> factory);

// A sine tone at `frequency` Hz, delivered at the pace of real time.
class ToneSoundSource final : public SoundSource {
public:
    explicit ToneSoundSource(int frequency, int amplitude = 8000);
    ~ToneSoundSource() override;
    bool Open(int rate, int samplesPerBlock, BlockFn onBlock) override;
    void Close() override;

private:
    struct Runner;
    int frequency_;
    int amplitude_;
    std::unique_ptr<Runner> runner_;
};

}  // namespace media
