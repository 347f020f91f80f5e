// What a simulated recorder keeps on its disk: per channel, half-hour
// recordings around the clock (continuous ones, every seventh slot an alarm
// recording, every fifth missing: the gaps), and a picture every ten minutes.
// Everything is a pure function of the device id, the channel and the time,
// so searches, downloads and playback agree without storing anything.
//
// A recording's bytes are made on demand (RecordingCache): an .ifv stream of
// the camera's moving picture (LivePicture) at the recording's own times,
// with the channel's sound (the live stream's voice signal, G.726).
//
// Threads: the free functions are pure; RecordingCache is safe from any
// thread (its own lock), and makes the streams on a few threads of its own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace sim::device {

constexpr std::uint32_t kRecordingSlot = 1800;   // seconds of one recording
constexpr std::uint32_t kPictureStep = 600;      // seconds between pictures
constexpr int kTypeContinuous = 1;
constexpr int kTypeAlarm = 4;
constexpr int kTypePicture = 0x8000;

struct RecordingFile {
    int channel = 0;        // from 1
    int type = 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::string name;       // the name on the recorder
    std::int32_t size = 0;  // nominal bytes, as the search answers it
};

// The recordings (or with `type` kTypePicture the pictures) of the channels
// in `mask` (bit 0 channel 1; 255 every channel) that overlap [start, end],
// channel by channel in time order, at most `limit`. Type 16 or 255 asks for
// every kind of recording.
std::vector<RecordingFile> FindRecordings(const std::string& deviceId, int channels, int mask, int type,
                                          std::uint32_t start, std::uint32_t end, std::size_t limit);
// Reads a recording's or picture's name back; false for a name this
// recorder never gave out (or of a channel above `channels`).
bool ParseRecordingName(const std::string& deviceId, int channels, const std::string& name, RecordingFile& out);

// The bytes of [from, to) of a recording as an .ifv stream, or of a picture
// as a JPEG. Empty on failure.
std::string MakeRecordingBytes(const std::string& deviceId, const std::string& deviceName,
                               const RecordingFile& file, std::uint32_t from, std::uint32_t to, int fps,
                               int width, int height);

class RecordingCache {
public:
    RecordingCache() = default;
    ~RecordingCache();
    RecordingCache(const RecordingCache&) = delete;
    RecordingCache& operator=(const RecordingCache&) = delete;

    using Maker = std::string (*)(const std::string&, const std::string&, const RecordingFile&, std::uint32_t,
                                  std::uint32_t, int, int, int);
    struct Key {
        std::string device, name;
        std::uint32_t from = 0, to = 0;
        bool operator<(const Key& o) const {
            return std::tie(device, name, from, to) < std::tie(o.device, o.name, o.from, o.to);
        }
    };
    // Streams made at once; the others wait their turn.
    static constexpr std::size_t kMakers = 2;

    // The stream of `key` when it is made; has it made otherwise and answers
    // null. A stream that could not be made answers an empty text.
    std::shared_ptr<const std::string> Get(const Key& key, const std::string& deviceName, const RecordingFile& file,
                                           int fps, int width, int height);

private:
    struct Job {
        Key key;
        std::string deviceName;
        RecordingFile file;
        int fps = 0, width = 0, height = 0;
    };
    void Make();

    std::mutex mutex_;
    std::condition_variable cv_;
    std::map<Key, std::shared_ptr<const std::string>> ready_;
    std::map<Key, bool> making_;  // waiting or being made
    std::vector<Job> waiting_;    // oldest first
    std::vector<Key> order_;      // oldest first, for eviction
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

}  // namespace sim::device
