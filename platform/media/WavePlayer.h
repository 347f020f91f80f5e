// Plays a PCM WAV file once, without waiting: the sound of a file that the
// program starts again and again (the alarm sound). A new start cuts the
// sound that still plays and begins the file from its start. A file that
// cannot be read as 8- or 16-bit PCM plays a short default tone instead.
//
// Threads: any thread; one player serialises its starts.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/SoundOut.h"

namespace media {

struct WaveData {
    int bits = 16;
    int rate = 8000;
    std::vector<std::uint8_t> pcm;  // mono
};

// Reads a RIFF WAVE file of 8-bit unsigned or 16-bit signed PCM with one or
// more channels (the first channel is kept); false for anything else.
bool ReadWaveFile(const std::string& path, WaveData& out);

// The tone played in place of a file that cannot be read.
WaveData DefaultTone();

class WavePlayer {
public:
    // Starts the file (a native path); true when its own sound plays, false
    // when the default tone plays instead.
    bool Play(const std::string& path);
    void Stop();

private:
    std::mutex mutex_;
    std::unique_ptr<SoundSink> sink_;
};

}  // namespace media
