// Live pictures and preview sound of the simulated devices: one stream per
// device channel that someone watches, encoded once however many connections
// watch it and sent to each watcher through its bounded send queue. A watcher
// too far behind loses media frames (video until the next key frame), not its
// connection; a new or lagging watcher makes the encoder send a key frame.
//
// Threads: every public function from any thread; the simulator calls some
// with its own lock held, so the hub takes only its own lock and the
// connections' queue locks there and never waits for a worker. One worker
// thread per running stream draws, encodes and sends; a stream whose last
// watcher left ends before its next frame and is joined once it returned (by
// the next Watch) or by StopAll.
#pragma once

#include <atomic>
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

// The voice codec of the devices' sound and talk, and its frame.
constexpr int kDeviceVoiceCodec = 38;  // G.726 at 32 kbit/s (media::kG726_32)
constexpr int kVoiceFrameSamples = 320;
constexpr int kVoiceFrameMs = 40;

// A speech-like test signal: a tone whose loudness rises and falls a few
// times a second, different per seed.
class VoiceSignal {
public:
    // `firstSample`: where in the signal it starts (8000 samples a second).
    explicit VoiceSignal(std::uint32_t seed, std::uint64_t firstSample = 0);
    void Next(std::int16_t* samples, int count);

private:
    double frequency_;
    std::uint64_t n_ = 0;
};

// The camera's drawn picture (LivePicture) encoded with libx264; a key frame
// every two seconds.
std::unique_ptr<LiveSource> DrawnSource(const LiveSpec& spec);
// One event frame of the protocol, encoded for sending.
std::shared_ptr<const std::string> EventBytes(std::uint32_t code, std::vector<dravlink::proto::Field> fields);
// One media frame of the protocol, encoded for sending.
std::shared_ptr<const std::string> MediaFrameBytes(std::uint32_t kind, const std::string& deviceId, int channel,
                                                   std::uint32_t stampMs, std::int32_t extra, std::string bytes);

// Streams one connection may watch, and streams the platform runs at once.
constexpr std::size_t kMaxStreamsPerConnection = 128;
constexpr std::size_t kMaxStreams = 512;

class LiveHub {
public:
    using ConnectionPtr = std::shared_ptr<DeviceSim::Connection>;

    LiveHub(std::function<std::uint32_t()> utcNow, std::size_t mediaQueueBytes);
    ~LiveHub();
    LiveHub(const LiveHub&) = delete;
    LiveHub& operator=(const LiveHub&) = delete;

    // Media frames for a connection whose send queue holds this much are dropped.
    void SetMediaQueueBytes(std::size_t bytes) { mediaQueueBytes_ = bytes; }
    // Replaces the source of streams that start from now on (benchmarks send
    // a ready-made clip); an empty one restores the drawn picture.
    void SetSourceFactory(LiveSourceFactory factory);

    // `c` watches the stream (started when nobody watched it yet); false when
    // the connection, or the whole platform, runs as many streams as it may.
    bool Watch(const ConnectionPtr& c, const LiveSpec& spec);
    void Unwatch(const DeviceSim::Connection* c, const std::string& deviceId, int channel);
    // A connection ended: it watches nothing any more.
    void Forget(const DeviceSim::Connection* c);
    // The device went offline: its streams end and their watchers hear so.
    void EndDevice(const std::string& deviceId);
    void StopAll();

    LiveStreamStats StreamStats(const std::string& deviceId, int channel);
    int RunningStreams();

private:
    struct Watcher {
        std::weak_ptr<DeviceSim::Connection> connection;
        const DeviceSim::Connection* id = nullptr;
        bool waitingKey = true;
    };
    struct Stream {
        LiveSpec spec;
        std::vector<Watcher> watchers;  // mutex_
        bool stop = false;              // mutex_
        bool wantKey = true;            // mutex_
        std::condition_variable cv;
        std::thread thread;
        std::atomic<bool> finished{false};  // its worker returned
    };
    using Key = std::pair<std::string, int>;

    void Run(const std::shared_ptr<Stream>& s);
    void SendVideo(Stream& s, const std::shared_ptr<const std::string>& bytes, bool key);
    void SendAudio(Stream& s, const std::shared_ptr<const std::string>& bytes);
    void EndLocked(const Key& key, bool tellWatchers);
    void DropWatcherLocked(const Key& key, const DeviceSim::Connection* c);

    const std::function<std::uint32_t()> utcNow_;
    std::atomic<std::size_t> mediaQueueBytes_;
    std::mutex mutex_;
    LiveSourceFactory factory_;
    std::map<Key, std::shared_ptr<Stream>> streams_;
    std::vector<std::shared_ptr<Stream>> ended_;  // stopped, to be joined
    std::map<Key, std::uint64_t> encoded_;
};

}  // namespace sim::device
