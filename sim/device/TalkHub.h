// Voice talk of the simulated devices: one talking connection per device. The
// device answers with a speech-like signal (a voice frame every 40 ms through
// the talker's bounded send queue) and takes the talker's voice frames,
// decoding them and keeping counts that tests read.
//
// Threads: every public function from any thread (some with the simulator's
// lock held: the hub takes only its own lock and the connections' queue
// locks there). One worker thread per running talk sends the device's voice;
// a talk that ended is joined once its worker returned, or by StopAll.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DeviceSim.h"
#include "LiveTypes.h"
#include "media/VoiceCodec.h"

namespace sim::device {

// Talks one connection may hold, and talks the platform runs at once.
constexpr std::size_t kMaxTalksPerConnection = 4;
constexpr std::size_t kMaxTalks = 64;

class TalkHub {
public:
    using ConnectionPtr = std::shared_ptr<DeviceSim::Connection>;

    explicit TalkHub(std::size_t mediaQueueBytes);
    ~TalkHub();
    TalkHub(const TalkHub&) = delete;
    TalkHub& operator=(const TalkHub&) = delete;

    // Voice frames for a connection whose send queue holds this much are dropped.
    void SetMediaQueueBytes(std::size_t bytes) { mediaQueueBytes_ = bytes; }
    // 0 when `c` now talks with the device (also when it did already); 5 when
    // another connection talks with it, 7 when `c` or the platform holds as
    // many talks as it may.
    int Start(const ConnectionPtr& c, const std::string& deviceId);
    // Counts a talk request of the device, also one it leaves unanswered.
    void Asked(const std::string& deviceId);
    void Stop(const DeviceSim::Connection* c, const std::string& deviceId);
    // A voice frame the talker sent (a media frame of the talk kind).
    void Uplink(const DeviceSim::Connection* c, const dravlink::proto::Frame& frame);
    void Forget(const DeviceSim::Connection* c);
    // The device went offline: its talk ends and the talker hears so.
    void EndDevice(const std::string& deviceId);
    void StopAll();

    TalkStats Stats(const std::string& deviceId);

private:
    struct Talk {
        std::string deviceId;
        std::weak_ptr<DeviceSim::Connection> connection;
        const DeviceSim::Connection* id = nullptr;
        bool stop = false;  // mutex_
        alignas(8) std::uint8_t decoder[media::kVoiceStateBytes];
        std::condition_variable cv;
        std::thread thread;
        std::atomic<bool> finished{false};
    };
    struct Counts {
        std::uint64_t asked = 0, down = 0, up = 0, bad = 0, samples = 0;
        double squares = 0;
    };

    void Run(const std::shared_ptr<Talk>& t);
    void EndLocked(const std::string& deviceId, bool tellTalker);

    std::atomic<std::size_t> mediaQueueBytes_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Talk>> talks_;
    std::vector<std::shared_ptr<Talk>> ended_;
    std::map<std::string, Counts> counts_;
};

}  // namespace sim::device
