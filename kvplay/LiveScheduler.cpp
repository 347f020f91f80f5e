// LiveSchedulerThread: plays the buffered live ports (mode 1). Frames wait in
// each port's queue until the clock, measured from a base tick, has caught up
// with their time stamps, measured from a base stamp.
//
// Runs on its own thread from the first port to the last; takes the list
// lock, then each port's queue lock, then its source buffer's lock.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "kvplay/PlayPort.h"
#include "win/Clock.h"

namespace kvplay {
namespace {

std::thread g_thread;
std::atomic<bool> g_run{false};
std::atomic<std::uint64_t> g_rounds{0};
std::mutex g_wakeMutex;
std::condition_variable g_wake;  // ends a pause early when the thread is stopped

constexpr std::uint32_t kJumpMs = 1000;

bool SpeedIsNormal(double speed) { return std::fabs(speed - 1.0) <= 0.0001; }

KvStreamFrameHeader* HeaderAt(std::uint8_t* p) { return reinterpret_cast<KvStreamFrameHeader*>(p); }

void PopFront(PlayPort& port) {
    std::uint8_t* front = port.queue->front();
    KvStreamFrameHeader* h = HeaderAt(front);
    if (h->payload != 0) port.source.GiveBack(port.source.AtOffset(h->payload));
    port.source.GiveBack(front);
    port.queue->pop_front();
}

// Handles the front frame of one port; `idle` is cleared when the port had
// something to play, `waiting` set when its front frame is not due yet.
void ServicePort(PlayPort& port, bool& idle, bool& waiting) {
    CLockerGuard queueGuard(port.queueLock);
    if (!port.queue || !port.playing) return;
    auto& queue = *port.queue;
    if (!port.preBuffered && queue.size() > 3) {
        const KvStreamFrameHeader* first = HeaderAt(queue.front());
        const KvStreamFrameHeader* last = HeaderAt(queue.back());
        if (first->payloadType == kVideoPayload && last->payloadType == kVideoPayload) {
            std::int64_t span = std::llabs(std::int64_t(first->timeStamp) - std::int64_t(last->timeStamp));
            if (span >= std::int64_t(port.preBufferDelay) * 1000) {
                port.preBuffered = 1;
                port.initialDepth = static_cast<int>(queue.size());
            }
        }
    }
    if (!port.preBuffered || queue.empty()) return;
    idle = false;
    if (port.livePlayState == 2) {
        waiting = true;  // a paused port must not keep the thread spinning
        return;
    }
    if (port.livePlayState == 3) port.livePlayState = 2;

    KvStreamFrameHeader* h = HeaderAt(queue.front());
    if (h->payload == 0) {
        PopFront(port);
        return;
    }
    const bool video = h->payloadType == kVideoPayload;
    const std::uint32_t now = win::GetTickCount();
    std::uint32_t& baseStamp = video ? port.videoBaseStamp : port.audioBaseStamp;
    std::uint32_t& baseTick = video ? port.videoBaseTick : port.audioBaseTick;
    if (baseStamp == 0 || h->timeStamp < baseStamp) {
        baseStamp = h->timeStamp;
        baseTick = now;
    }
    std::uint32_t ticklen = now - baseTick;
    std::uint32_t stamplen = h->timeStamp - baseStamp;
    const std::uint32_t size = static_cast<std::uint32_t>(queue.size());
    if (video) {
        if (port.preBufferDelay > 0 && static_cast<int>(size) < port.initialDepth - 2) {
            // The queue drains: stretch the timeline.
            std::uint32_t last = port.lastVideoOffset;
            double stretched = double(port.initialDepth) / size * double(std::uint32_t(stamplen - last));
            stamplen = last + static_cast<std::uint32_t>(std::fmin(1000.0, stretched));
        } else if (ticklen > stamplen + kJumpMs) {
            // Playback lags: move the frame's deadline closer.
            std::uint32_t step = (ticklen - stamplen) / size;
            stamplen = stamplen < step ? 0 : stamplen - step;
        }
    }
    if (!SpeedIsNormal(port.liveSpeed)) {
        if (!video) {
            baseTick = now;
            baseStamp = h->timeStamp;
            PopFront(port);
            return;
        }
        stamplen = static_cast<std::uint32_t>(stamplen / port.liveSpeed);
    }
    std::int32_t drift = static_cast<std::int32_t>(ticklen - stamplen);
    if (std::abs(static_cast<std::int64_t>(drift)) > kJumpMs) {
        baseTick = now;
        baseStamp = h->timeStamp;
        ticklen = stamplen = 0;
    }
    if (ticklen < stamplen) {
        waiting = true;
        return;
    }
    {
        // A reset of the source buffer must not free this frame meanwhile.
        port.source.Lock();
        const std::uint8_t* payload = port.source.AtOffset(h->payload);
        if (video) {
            port.lastVideoOffset = stamplen;
            bool play = port.lastScheduledSequence == 0 ? h->keyFrame != 0
                                                        : h->sequence != port.lastScheduledSequence;
            if (play) {
                if (port.seiCallback.load()) RunSeiStep(port, *h, payload);
                DirectVideoDecode(port, *h, payload);
                port.lastScheduledSequence = h->sequence;
            }
        } else {
            DirectAudioDecode(port, *h, payload);
        }
        port.source.Unlock();
    }
    PopFront(port);
}

void SchedulerLoop() {
    while (g_run) {
        bool idle = true, waiting = false;
        {
            CLockerGuard guard(ListLock());
            for (PlayPort* p = ListHead(); p; p = NextPort(p)) {
                if (p->mode != KV_MODE_BUFFERED || !p->playing) continue;
                ServicePort(*p, idle, waiting);
            }
        }
        ++g_rounds;
        // Sleep outside the locks, so that input and control calls never wait
        // for the scheduler's pause.
        if (idle || waiting) {
            std::unique_lock<std::mutex> lock(g_wakeMutex);
            win::GetClock().WaitUntil(lock, g_wake, win::GetClock().DeadlineAfter(1), [] { return !g_run; });
        }
    }
}

}  // namespace

bool StartScheduler() {
    // A host may end without freeing its ports: stop the thread at exit,
    // before the objects it uses are destroyed (the clock is made first so
    // that it outlives the handler).
    static std::once_flag atExit;
    std::call_once(atExit, [] {
        win::GetClock();
        std::atexit([] { StopScheduler(); });
    });
    g_run = true;
    try {
        g_thread = std::thread(SchedulerLoop);
    } catch (...) {
        g_run = false;
        return false;
    }
    return true;
}

void StopScheduler() {
    {
        std::lock_guard<std::mutex> lock(g_wakeMutex);
        g_run = false;
    }
    g_wake.notify_all();
    if (g_thread.joinable()) g_thread.join();
}

std::uint64_t SchedulerRounds() { return g_rounds.load(); }

}  // namespace kvplay
