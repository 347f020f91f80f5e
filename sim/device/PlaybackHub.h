// Recordings that play on the simulated recorders: one stream per playback a
// connection started, made frame by frame from the camera's drawn picture at
// the recording's own times (the picture and sound of live video, stamped
// with the recording's clock), and sent through the connection's bounded send
// queue. Pause, seek and speed steps act on the stream's place in the
// recording; the place runs on win::GetClock(), so a ManualClock drives it.
//
// Threads: every public function from any thread; the simulator calls them
// with its own lock held, so the hub takes only its own lock and the
// connections' queue locks and never waits for a worker there (ended workers
// are joined by the next Start or by StopAll). One worker thread per playback
// draws, encodes and sends.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DeviceSim.h"
#include "LiveTypes.h"

namespace sim::device {

struct PlaybackSpec {
    LiveSpec picture;            // the camera; fps is the recording's rate
    std::uint32_t firstUtc = 0;  // the recording's time at the start of what plays
    std::uint32_t lengthMs = 0;  // what plays
    bool stall = false;          // fault: one picture, then silence that never ends
};

// Playbacks one connection may run at once.
constexpr std::size_t kMaxPlaybacksPerConnection = 16;

class PlaybackHub {
public:
    using ConnectionPtr = std::shared_ptr<DeviceSim::Connection>;

    explicit PlaybackHub(std::size_t mediaQueueBytes) : mediaQueueBytes_(mediaQueueBytes) {}
    ~PlaybackHub();
    PlaybackHub(const PlaybackHub&) = delete;
    PlaybackHub& operator=(const PlaybackHub&) = delete;

    void SetMediaQueueBytes(std::size_t bytes);
    // Starts playback `id` of `c`; false when the connection runs as many as it may.
    bool Start(const ConnectionPtr& c, std::uint32_t id, const PlaybackSpec& spec);
    // Pause, seek, speed or stop (proto::PlaybackOp); false for an unknown
    // playback or operation.
    bool Control(const DeviceSim::Connection* c, std::uint32_t id, int op, std::int32_t value);
    void Forget(const DeviceSim::Connection* c);
    // The device went offline: its playbacks end and their clients hear so.
    void EndDevice(const std::string& deviceId);
    void StopAll();
    int Running();

private:
    struct Stream;
    using Key = std::pair<const DeviceSim::Connection*, std::uint32_t>;

    void Run(const std::shared_ptr<Stream>& s);
    void EndLocked(std::map<Key, std::shared_ptr<Stream>>::iterator it, int reason);
    void JoinEndedLocked();

    std::size_t mediaQueueBytes_;
    std::mutex mutex_;
    std::map<Key, std::shared_ptr<Stream>> streams_;
    std::vector<std::shared_ptr<Stream>> ended_;
};

}  // namespace sim::device
