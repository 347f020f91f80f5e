// Starting and stopping the file workers, and the pacing helpers they share.
#include "kvplay/FileWorkers.h"

#include <algorithm>

#include "kvplay/FilePlayback.h"
#include "kvplay/PlayPort.h"
#include "win/Clock.h"

namespace kvplay {

void SleepWhileRunning(std::uint32_t ms, const std::atomic<int>& running) {
    constexpr std::uint32_t kSlice = 20;
    while (ms > 0 && running.load()) {
        const std::uint32_t slice = std::min(ms, kSlice);
        win::Sleep(slice);
        ms -= slice;
    }
}

double SleepFactor(PlayPort& port) {
    CLockerGuard guard(port.file->videoLock);
    return port.sleepFactor;
}

void HoldWhilePaused(PlayPort& port, std::uint32_t stepMs, bool video) {
    FilePlayback& file = *port.file;
    const std::atomic<int>& running = video ? file.videoRunning : file.audioRunning;
    if (video) {
        CLockerGuard guard(file.videoLock);
        if (port.filePlayState == 3) port.filePlayState = 2;
    }
    auto paused = [&] {
        CLockerGuard guard(file.videoLock);
        return port.filePlayState == 2;  // a step (3) lets one more frame through
    };
    while (running.load() && paused()) SleepWhileRunning(stepMs, running);
}

PacketFileReader::~PacketFileReader() {
    if (file != nullptr) std::fclose(file);
}

bool PacketFileReader::Open(PlayPort& port) {
    frames = &port.file->packets;
    if (frames->empty()) return false;
    file = std::fopen(port.filePath.c_str(), "rb");
    if (file == nullptr) return false;
    first = frames->front().stamp;
    start = static_cast<std::uint32_t>(port.fileStartTime);
    return true;
}

namespace {

// `busy` is set when the worker is started, so a thread the system has not
// run yet already counts as working.
void RunMarked(std::atomic<bool>& busy, void (*body)(PlayPort&), PlayPort& port) {
    body(port);
    busy = false;
}

}  // namespace

void StartFileWorkers(PlayPort& port) {
    if (!port.file || !port.file->recordOpen) return;  // another extension: nothing to play
    FilePlayback& file = *port.file;
    {
        CLockerGuard guard(file.videoLock);
        port.fileSpeed = 1;
        port.sleepFactor = 1;  // before either worker paces by it
        file.videoRunning = 1;
        file.audioRunning = 1;
        file.videoWorker = std::make_unique<KvWorker>([&port, &file] { RunMarked(file.videoBusy, VideoWorkerBody, port); });
    }
    {
        CLockerGuard guard(file.audioLock);
        if (port.fileHasAudio && port.fileKind != kFileAvi)
            file.audioWorker =
                std::make_unique<KvWorker>([&port, &file] { RunMarked(file.audioBusy, AudioWorkerBody, port); });
        else
            file.audioRunning = 0;
    }
    {
        CLockerGuard guard(file.videoLock);
        file.videoBusy = true;
        if (!file.videoWorker->Start(1)) file.videoBusy = false;
    }
    CLockerGuard guard(file.audioLock);
    if (file.audioWorker) {
        file.audioBusy = true;
        if (!file.audioWorker->Start(1)) file.audioBusy = false;
    }
}

// The worker objects are taken out under their locks and destroyed outside
// them: a worker that is ending may still take its lock.
void StopFileWorkers(PlayPort& port) {
    if (!port.file) return;
    FilePlayback& file = *port.file;
    std::unique_ptr<KvWorker> video;
    std::unique_ptr<KvWorker> audio;
    {
        CLockerGuard guard(file.videoLock);
        port.filePlayState = 0;
        file.videoRunning = 0;
        video = std::move(file.videoWorker);
    }
    {
        CLockerGuard guard(file.audioLock);
        file.audioRunning = 0;
        audio = std::move(file.audioWorker);
    }
    video.reset();
    audio.reset();
}

}  // namespace kvplay
