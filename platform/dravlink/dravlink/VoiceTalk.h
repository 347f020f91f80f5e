// Voice talk with one device: the operator's microphone (media::SoundSource)
// encoded into the device's voice codec and sent as talk frames, and the
// device's talk frames decoded and played (media::SoundSink).
//
// Threads: Start and Stop from any thread, one at a time (the control's
// lock); the device's voice arrives on the login's reader thread and is
// played on the talk's own worker; the microphone's blocks are encoded and
// sent on the source's thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "dravlink/MediaSink.h"
#include "media/SoundIn.h"
#include "media/VoiceCodec.h"

namespace dravlink {

class Session;

class VoiceTalk final : public MediaSink, public std::enable_shared_from_this<VoiceTalk> {
public:
    struct Counts {
        std::uint64_t sent = 0;      // voice frames sent to the device
        std::uint64_t received = 0;  // voice frames of the device played
    };

    explicit VoiceTalk(std::function<void()> ended) : ended_(std::move(ended)) {}
    ~VoiceTalk() override;
    VoiceTalk(const VoiceTalk&) = delete;
    VoiceTalk& operator=(const VoiceTalk&) = delete;

    // Asks the device to talk: 0, or the platform's failure code. Without a
    // microphone the operator still hears the device.
    int Start(const std::shared_ptr<Session>& session, const std::string& device);
    void Stop();
    const std::string& Device() const { return device_; }
    Counts Stats() const;

    void OnMedia(const MediaFrame& frame) override;
    void OnEnded(int reason) override;

private:
    void Play();
    void Send(const std::int16_t* samples, std::size_t count);

    std::function<void()> ended_;
    std::string device_;
    std::weak_ptr<Session> session_;
    int codec_ = 0;
    std::unique_ptr<media::SoundSource> microphone_;

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<MediaFrame> queue_;  // the device's voice, to be played
    bool stop_ = false;
    Counts counts_;
    std::uint32_t stamp_ = 0;  // ms of voice sent (source thread)
    alignas(8) std::uint8_t encoder_[media::kVoiceStateBytes];
    std::thread player_;
};

}  // namespace dravlink
