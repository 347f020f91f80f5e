// Internal to file playback: the worker bodies and the pacing helpers they
// share. Each body runs on its worker's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "media/files/PacketDumpFile.h"

namespace kvplay {

struct PlayPort;

void VideoWorkerBody(PlayPort& port);
void AudioWorkerBody(PlayPort& port);

// A worker's view of a packet dump: the port's packet index and the file.
struct PacketFileReader {
    ~PacketFileReader();
    bool Open(PlayPort& port);
    const std::vector<PacketFrame>* frames = nullptr;
    std::FILE* file = nullptr;
    std::uint64_t first = 0;   // stamp of the index's first frame, ms
    std::uint32_t start = 0;   // the file's start, seconds
};

// Sleeps `ms` on the system clock in short slices while `running` holds.
void SleepWhileRunning(std::uint32_t ms, const std::atomic<int>& running);
// The port's sleep factor (1 / speed), read under its video lock.
double SleepFactor(PlayPort& port);
// Video: a single step (state 3) ends in pause (2). Both workers then wait in
// steps of `stepMs` while the port is paused and their flag holds.
void HoldWhilePaused(PlayPort& port, std::uint32_t stepMs, bool video);

}  // namespace kvplay
