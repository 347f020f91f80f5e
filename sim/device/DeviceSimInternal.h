// What the device service's source files share: the event and method numbers
// it serves, and small pure helpers. Internal to sim/device.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DeviceScenario.h"
#include "DeviceSim.h"

namespace sim::device {

// Event ids of the control (the numbers its hosts sink).
enum : int {
    kEvRemoteUpdate = 2, kEvDeviceInfo = 3, kEvStatus = 4, kEvGps = 5, kEvAlarm = 13,
    kEvFormat = 24, kEvUploadProgress = 32, kEvUpgradeState = 33, kEvUploadError = 34,
    kEvDownloadProgress = 35, kEvDownloadState = 36, kEvZoneAlarm = 39,
};

// Method codes the platform serves (the control's dispatch ids).
enum : std::uint32_t {
    kSearchRecordFiles = 20, kReboot = 24, kSetParam = 56, kGetParam = 57, kSearchLog = 77,
    kFormatDisk = 79, kRestoreFactory = 87, kCalibrate = 88, kSearchEvents = 102,
    kStartUpgrade = 104, kSetUpdateTask = 105, kWebServiceAddr = 106, kRemoteUpdate = 107,
    kDownloadEventFile = 111, kSearchLog2 = 113, kGetIoConfig = 133, kSetIoConfig = 134,
    kDownloadPicture = 22, kEndFileSession = 23, kPlayRemoteFile = 45, kDownloadRecordFile = 135,
};

// Result codes of the media requests beside unknown (2) and offline (3).
constexpr std::int32_t kNoSuchChannel = 4;
constexpr std::int32_t kTalkBusy = 5;
constexpr std::int32_t kCaptureFailed = 6;
constexpr std::int32_t kTooManyStreams = 7;
// A transfer or playback of a recording the recorder does not hold, or a bad range.
constexpr std::int32_t kNoSuchRecording = 8;

// The longest event recording the platform hands out, in seconds.
constexpr std::int64_t kMaxEventSeconds = 600;

std::uint32_t Hash(const std::string& s);

// Which groups (by index in `groups`) lie in the tree of group id `top`: the
// group itself and its subgroups at any depth. None when `top` is unknown.
std::vector<bool> GroupSubtree(const std::vector<Group>& groups, int top);

// An event's audio: a PCM WAV of `seconds` (8 kHz, 16 bits, mono), made piece
// by piece so that no whole recording is ever held.
std::uint64_t WavSize(std::uint32_t seconds);
std::string WavBytes(std::uint32_t seconds, std::uint32_t seed, std::uint64_t offset, std::size_t count);

// One client connection: its socket, what its user sees, and its send queue.
struct DeviceSim::Connection {
    dravlink::net::Socket socket;
    // Set under the simulator's mutex_.
    bool loggedIn = false;
    std::string user;
    int group = 0;
    Visibility visible;                // the vehicles its user sees
    std::vector<bool> visibleGroups;   // the groups its user sees, by index
    int transfers = 0;                  // recording and picture transfers in flight (under mutex_)
    bool evicted = false;               // closed before its login to make room (under mutex_)
    std::thread reader, writer;
    std::atomic<bool> finished{false};  // both threads are done with it

    explicit Connection(int fd) : socket(fd) {}

    // Queues a frame's bytes for the writer. A connection that is too far
    // behind is cut (the client reconnects); false then.
    bool Enqueue(std::shared_ptr<const std::string> bytes, std::size_t limit) {
        std::lock_guard<std::mutex> lock(qmutex_);
        if (closed_) return false;
        if (queued_ + bytes->size() > limit) {
            CloseLocked();
            return false;
        }
        queued_ += bytes->size();
        queue_.push_back(std::move(bytes));
        qcv_.notify_one();
        return true;
    }
    // Queues a media frame unless the queue holds `limit` bytes already: a
    // client behind on its video loses frames, not its connection. False when
    // the frame was dropped.
    bool EnqueueDroppable(std::shared_ptr<const std::string> bytes, std::size_t limit) {
        std::lock_guard<std::mutex> lock(qmutex_);
        if (closed_ || queued_ >= limit) return false;
        queued_ += bytes->size();
        queue_.push_back(std::move(bytes));
        qcv_.notify_one();
        return true;
    }
    void Close() {
        std::lock_guard<std::mutex> lock(qmutex_);
        CloseLocked();
    }
    void WriteLoop() {
        for (;;) {
            std::shared_ptr<const std::string> bytes;
            {
                std::unique_lock<std::mutex> lock(qmutex_);
                qcv_.wait(lock, [this] { return closed_ || !queue_.empty(); });
                if (closed_) return;
                bytes = std::move(queue_.front());
                queue_.pop_front();
                queued_ -= bytes->size();
            }
            if (!socket.SendAll(*bytes)) return Close();
        }
    }

private:
    void CloseLocked() {
        closed_ = true;
        queue_.clear();
        queued_ = 0;
        socket.Shutdown();
        qcv_.notify_all();
    }

    std::mutex qmutex_;
    std::condition_variable qcv_;
    std::deque<std::shared_ptr<const std::string>> queue_;
    std::size_t queued_ = 0;
    bool closed_ = false;
};

}  // namespace sim::device
