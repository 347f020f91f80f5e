/*
 * Runs two-way voice between connections and simulated devices, with at most one talk per device.
 * Start creates a Talk with its own thread, and Run sends the device's voice at a fixed pace while
 * Uplink decodes and measures what the talker sends. Ending a talk moves it from talks_ to ended_,
 * where it waits to be joined by a later Start or by StopAll. One mutex guards the talks and the
 * counts, and the counts outlive the talks.
 */
#include "TalkHub.h"

#include <chrono>
#include <cmath>

#include "DeviceSimInternal.h"
#include "LiveHub.h"

namespace sim::device {

namespace proto = dravlink::proto;
using proto::Field;

namespace {

// Reason number in the talk-ended event, which EndDevice has sent.
constexpr int kTalkEndedOffline = 3;

}  // namespace

TalkHub::TalkHub(std::size_t mediaQueueBytes) : mediaQueueBytes_(mediaQueueBytes) {}

TalkHub::~TalkHub() { StopAll(); }

int TalkHub::Start(const ConnectionPtr& c, const std::string& deviceId) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(ended_, [](const std::shared_ptr<Talk>& t) {
        // `finished` is set after Run has returned and let go of the mutex, so this join is short
        // and cannot deadlock although the lock is held.
        if (!t->finished) return false;
        t->thread.join();
        return true;
    });
    // Asking again from the same connection succeeds and leaves the running talk alone; another
    // connection gets busy.
    if (auto it = talks_.find(deviceId); it != talks_.end()) return it->second->id == c.get() ? 0 : kTalkBusy;
    std::size_t mine = 0;
    for (auto& [id, t] : talks_) mine += t->id == c.get();
    if (mine >= kMaxTalksPerConnection || talks_.size() >= kMaxTalks) return kTooManyStreams;
    auto t = std::make_shared<Talk>();
    t->deviceId = deviceId;
    t->connection = c;
    // The raw pointer is for comparing owners and is not followed; sending goes through
    // `connection`, which may have expired.
    t->id = c.get();
    media::VoiceReset(t->decoder, kDeviceVoiceCodec);
    // The lambda's copy keeps the Talk alive while the thread runs. Run first takes the mutex, so
    // it waits until Start has stored the talk.
    t->thread = std::thread([this, t] {
        Run(t);
        t->finished = true;
    });
    talks_[deviceId] = std::move(t);
    return 0;
}

// The caller holds mutex_. `deviceId` must not refer to the key in talks_, which the erase
// destroys.
void TalkHub::EndLocked(const std::string& deviceId, bool tellTalker) {
    auto it = talks_.find(deviceId);
    if (it == talks_.end()) return;
    std::shared_ptr<Talk> t = std::move(it->second);
    talks_.erase(it);
    if (tellTalker) {
        if (auto c = t->connection.lock()) {
            proto::Frame f;
            f.kind = proto::Kind::Event;
            f.code = proto::kEvTalkEnded;
            f.fields = {Field::Of(deviceId), Field::Of(kTalkEndedOffline)};
            c->Enqueue(std::make_shared<const std::string>(proto::EncodeFrame(f)), SIZE_MAX);
        }
    }
    t->stop = true;
    t->cv.notify_all();
    // Not joined here: the thread needs the mutex the caller holds to see `stop`. The list keeps
    // the Talk, and with it the joinable thread, until someone joins it.
    ended_.push_back(std::move(t));
}

void TalkHub::Stop(const DeviceSim::Connection* c, const std::string& deviceId) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = talks_.find(deviceId);
    if (it != talks_.end() && it->second->id == c) EndLocked(deviceId, false);
}

void TalkHub::Forget(const DeviceSim::Connection* c) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The ids are copied first because EndLocked erases from the map being walked.
    std::vector<std::string> mine;
    for (auto& [id, t] : talks_)
        if (t->id == c) mine.push_back(id);
    for (const std::string& id : mine) EndLocked(id, false);
}

void TalkHub::EndDevice(const std::string& deviceId) {
    std::lock_guard<std::mutex> lock(mutex_);
    EndLocked(deviceId, true);
}

void TalkHub::StopAll() {
    std::vector<std::shared_ptr<Talk>> all;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> ids;
        for (auto& [id, t] : talks_) ids.push_back(id);
        for (const std::string& id : ids) EndLocked(id, false);
        // Taken out under the lock and joined after it, since each Run must get the mutex back to
        // leave.
        all = std::move(ended_);
        ended_.clear();
    }
    for (auto& t : all)
        if (t->thread.joinable()) t->thread.join();
}

void TalkHub::Uplink(const DeviceSim::Connection* c, const proto::Frame& f) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = talks_.find(f.Text(0));
    // Voice from a connection that does not talk with the device is ignored.
    if (f.code != proto::kMediaTalk || it == talks_.end() || it->second->id != c) return;
    Counts& n = counts_[f.Text(0)];
    const std::string& bytes = f.Text(4);
    std::int16_t pcm[2048];
    int samples = 0;
    // The codec is tested first, so a frame of another codec does not touch the decoder, whose
    // state carries over from frame to frame.
    if (f.Int(3) != kDeviceVoiceCodec ||
        media::VoiceDecode(it->second->decoder, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                           pcm, 2048, &samples) != 0) {
        ++n.bad;
        return;
    }
    ++n.up;
    n.samples += static_cast<std::uint64_t>(samples);
    // Stats turns this sum into the RMS level: samples 3 and 4 give 25 over 2, so about 3.54.
    for (int i = 0; i < samples; ++i) n.squares += static_cast<double>(pcm[i]) * pcm[i];
}

void TalkHub::Asked(const std::string& deviceId) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++counts_[deviceId].asked;
}

TalkStats TalkHub::Stats(const std::string& deviceId) {
    std::lock_guard<std::mutex> lock(mutex_);
    TalkStats s;
    s.active = talks_.count(deviceId) > 0;
    // Uses find, so asking about an unknown device adds no entry.
    if (auto it = counts_.find(deviceId); it != counts_.end()) {
        s.startRequests = it->second.asked;
        s.downlinkFrames = it->second.down;
        s.uplinkFrames = it->second.up;
        s.uplinkBad = it->second.bad;
        if (it->second.samples) s.uplinkRms = std::sqrt(it->second.squares / static_cast<double>(it->second.samples));
    }
    return s;
}

void TalkHub::Run(const std::shared_ptr<Talk>& t) {
    alignas(8) std::uint8_t encoder[media::kVoiceStateBytes];
    media::VoiceReset(encoder, kDeviceVoiceCodec);
    // The device's voice differs from its cameras' sound.
    VoiceSignal signal(Hash(t->deviceId) + 7777);
    std::int16_t pcm[kVoiceFrameSamples];
    std::vector<std::uint8_t> frame(media::VoiceFrameBytes(kDeviceVoiceCodec, kVoiceFrameSamples));
    const auto start = std::chrono::steady_clock::now();
    auto due = start;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Counted from the last due time, not from now, so delays do not add up; after a late
        // round the next waits are shorter.
        due += std::chrono::milliseconds(kVoiceFrameMs);
        // True only when the talk was stopped; a timeout means that the next frame is due.
        if (t->cv.wait_until(lock, due, [&t] { return t->stop; })) return;
        lock.unlock();
        signal.Next(pcm, kVoiceFrameSamples);
        int length = 0;
        std::shared_ptr<const std::string> bytes;
        const auto stamp = static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        if (media::VoiceEncode(encoder, pcm, kVoiceFrameSamples, frame.data(), &length) == 0)
            bytes = MediaFrameBytes(proto::kMediaTalk, t->deviceId, 0, stamp, kDeviceVoiceCodec,
                                    std::string(frame.begin(), frame.begin() + length));
        lock.lock();
        // The talk may have been stopped while the lock was open for encoding.
        if (t->stop) return;
        auto c = t->connection.lock();
        // Counts frames the queue accepted. A connection that is gone gets nothing, but the thread
        // goes on until the talk is ended.
        if (bytes && c && c->EnqueueDroppable(bytes, mediaQueueBytes_)) ++counts_[t->deviceId].down;
    }
}

}  // namespace sim::device
