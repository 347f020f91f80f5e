/*
 * Encodes each watched device channel once and hands the same bytes to all its watchers. Watch
 * enters a stream in streams_ and starts its worker, Run, which draws, encodes and queues frames
 * to the connections. When the last watcher leaves, the device goes offline or the source fails,
 * EndLocked removes the stream, sets its stop flag and parks it in ended_, from where Watch or
 * StopAll joins the thread. mutex_ guards the maps, the watchers and the flags; pictures and sound
 * are made with it released.
 */
#include "LiveHub.h"

#include <chrono>
#include <cmath>

#include "DeviceSimInternal.h"
#include "LivePicture.h"
#include "media/VoiceCodec.h"

namespace sim::device {

namespace proto = dravlink::proto;
using proto::Field;

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kPiLive = 3.14159265358979323846;
// A lagging watcher asks for a key frame at most this often.
constexpr auto kKeyRequestGap = std::chrono::seconds(1);
// Reason of a live stream's end: the device went offline, or the stream failed.
constexpr int kLiveEndedOffline = 3;
constexpr int kEndedFailed = 1;

// The drawn picture, encoded with libx264; a key frame every two seconds.
class PictureSource final : public LiveSource {
public:
    explicit PictureSource(const LiveSpec& s)
        : picture_(s.deviceId, s.name, s.channel, s.width, s.height),
          encoder_(picture_.Width(), picture_.Height(), s.fps, 2 * s.fps) {}
    bool Next(std::uint64_t elapsedMs, std::uint32_t utc, bool key, media::EncodedUnit& out) override {
        // A false result makes Run end the stream for its watchers.
        if (!encoder_.Ok() || !picture_.Draw(elapsedMs, utc, yuv_)) return false;
        if (key) encoder_.RequestKeyFrame();
        // The buffer holds the brightness plane and then two colour planes of a quarter its size.
        // At 640 x 480 they start at 307200 and 384000.
        const std::size_t luma = static_cast<std::size_t>(picture_.Width()) * picture_.Height();
        return encoder_.Encode(yuv_.data(), yuv_.data() + luma, yuv_.data() + luma + luma / 4, out);
    }

private:
    // Must stay declared before encoder_, whose constructor reads the picture's size.
    LivePicture picture_;
    media::H264Encoder encoder_;
    std::vector<std::uint8_t> yuv_;
};

}  // namespace

std::unique_ptr<LiveSource> DrawnSource(const LiveSpec& spec) { return std::make_unique<PictureSource>(spec); }

std::shared_ptr<const std::string> EventBytes(std::uint32_t code, std::vector<Field> fields) {
    proto::Frame f;
    f.kind = proto::Kind::Event;
    f.code = code;
    f.fields = std::move(fields);
    return std::make_shared<const std::string>(proto::EncodeFrame(f));
}

// The tone lies between 300 and 699 Hz: seed 1000 gives 500 Hz.
VoiceSignal::VoiceSignal(std::uint32_t seed, std::uint64_t firstSample)
    : frequency_(300 + seed % 400), n_(firstSample) {}

// n_ runs on from call to call, so consecutive frames join without a jump in the wave.
void VoiceSignal::Next(std::int16_t* samples, int count) {
    for (int i = 0; i < count; ++i, ++n_) {
        const double t = static_cast<double>(n_) / 8000.0;
        // The squared sine peaks three times a second and stays between 0 and 1, which keeps
        // samples within 9000 either way.
        const double envelope = std::pow(std::sin(kPiLive * 3.0 * t), 2);
        samples[i] = static_cast<std::int16_t>(9000 * envelope * std::sin(2 * kPiLive * frequency_ * t));
    }
}

// `extra` depends on the kind: the codec number for sound, the key frame flag or 0 for video.
std::shared_ptr<const std::string> MediaFrameBytes(std::uint32_t kind, const std::string& deviceId, int channel,
                                                   std::uint32_t stampMs, std::int32_t extra, std::string bytes) {
    proto::Frame f;
    f.kind = proto::Kind::Media;
    f.code = kind;
    f.fields = {Field::Of(deviceId), Field::Of(static_cast<std::int32_t>(channel)),
                Field::Of(static_cast<std::int32_t>(stampMs)), Field::Of(extra), Field::Of(std::move(bytes))};
    return std::make_shared<const std::string>(proto::EncodeFrame(f));
}

LiveHub::LiveHub(std::function<std::uint32_t()> utcNow, std::size_t mediaQueueBytes)
    : utcNow_(std::move(utcNow)), mediaQueueBytes_(mediaQueueBytes) {}

// Workers use this object, and destroying a std::thread that was not joined ends the process.
LiveHub::~LiveHub() { StopAll(); }

void LiveHub::SetSourceFactory(LiveSourceFactory factory) {
    std::lock_guard<std::mutex> lock(mutex_);
    factory_ = std::move(factory);
}

bool LiveHub::Watch(const ConnectionPtr& c, const LiveSpec& spec) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only workers that have returned from Run are joined. Any other may be waiting for mutex_,
    // held here, and joining it would deadlock.
    std::erase_if(ended_, [](const std::shared_ptr<Stream>& s) {
        if (!s->finished) return false;
        s->thread.join();
        return true;
    });
    const Key key{spec.deviceId, spec.channel};
    auto running = streams_.find(key);
    // Counts the connection's other streams only, so asking again for one it already watches does
    // not count against the limit.
    std::size_t watched = 0;
    for (auto& [k, stream] : streams_)
        for (const Watcher& w : stream->watchers) watched += w.id == c.get() && k != key;
    // Has to come before streams_[key] below, which would leave an empty entry behind on refusal.
    if (watched >= kMaxStreamsPerConnection || (running == streams_.end() && streams_.size() >= kMaxStreams))
        return false;
    std::shared_ptr<Stream>& s = streams_[key];
    if (!s) {
        // The stream takes the spec of its first watcher; one who joins later gets that same size
        // and frame rate.
        s = std::make_shared<Stream>();
        s->spec = spec;
        // The worker holds its own reference, so the Stream outlives its removal from the maps.
        // Run needs mutex_ before it can go on, so it cannot act before the watcher is added
        // below.
        std::shared_ptr<Stream> run = s;
        s->thread = std::thread([this, run] {
            Run(run);
            run->finished = true;
        });
    }
    bool known = false;
    for (Watcher& w : s->watchers) {
        if (w.id != c.get()) continue;
        known = true;
        // A repeated request adds no second entry; the watcher just starts over at the next key
        // frame.
        w.waitingKey = true;
    }
    if (!known) s->watchers.push_back(Watcher{c, c.get(), true});
    // The new watcher sees a picture at once.
    s->wantKey = true;
    s->cv.notify_all();
    return true;
}

// Needs mutex_ held. The stream ends with its last watcher, and nobody is left to tell.
void LiveHub::DropWatcherLocked(const Key& key, const DeviceSim::Connection* c) {
    auto it = streams_.find(key);
    if (it == streams_.end()) return;
    std::erase_if(it->second->watchers, [c](const Watcher& w) { return w.id == c; });
    if (it->second->watchers.empty()) EndLocked(key, false);
}

void LiveHub::Unwatch(const DeviceSim::Connection* c, const std::string& deviceId, int channel) {
    std::lock_guard<std::mutex> lock(mutex_);
    DropWatcherLocked(Key{deviceId, channel}, c);
}

void LiveHub::Forget(const DeviceSim::Connection* c) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The keys are copied first because dropping a watcher can erase entries from streams_ while
    // it is being walked.
    std::vector<Key> keys;
    for (auto& [key, s] : streams_) keys.push_back(key);
    for (const Key& key : keys) DropWatcherLocked(key, c);
}

// Needs mutex_ held. It does not join the thread: the worker needs mutex_ to finish, and Run calls
// this for its own stream. The key must be the caller's copy, as it is still read after the map
// entry is gone.
void LiveHub::EndLocked(const Key& key, bool tellWatchers) {
    auto it = streams_.find(key);
    if (it == streams_.end()) return;
    std::shared_ptr<Stream> s = std::move(it->second);
    streams_.erase(it);
    if (tellWatchers) {
        auto bytes = EventBytes(proto::kEvLiveEnded, {Field::Of(key.first), Field::Of(static_cast<std::int32_t>(key.second)),
                                                      Field::Of(kLiveEndedOffline)});
        for (Watcher& w : s->watchers)
            if (auto c = w.connection.lock()) c->Enqueue(bytes, SIZE_MAX);
    }
    s->watchers.clear();
    // Set under mutex_, so a worker about to wait cannot miss it.
    s->stop = true;
    s->cv.notify_all();
    ended_.push_back(std::move(s));
}

void LiveHub::EndDevice(const std::string& deviceId) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Key> keys;
    for (auto& [key, s] : streams_)
        if (key.first == deviceId) keys.push_back(key);
    for (const Key& key : keys) EndLocked(key, true);
}

void LiveHub::StopAll() {
    std::vector<std::shared_ptr<Stream>> all;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<Key> keys;
        for (auto& [key, s] : streams_) keys.push_back(key);
        for (const Key& key : keys) EndLocked(key, false);
        // The list is moved out and joined after the lock is released, because each worker has to
        // take mutex_ to see its stop flag.
        all = std::move(ended_);
        ended_.clear();
    }
    for (auto& s : all)
        if (s->thread.joinable()) s->thread.join();
}

LiveStreamStats LiveHub::StreamStats(const std::string& deviceId, int channel) {
    std::lock_guard<std::mutex> lock(mutex_);
    LiveStreamStats out;
    const Key key{deviceId, channel};
    if (auto it = streams_.find(key); it != streams_.end()) {
        out.running = true;
        out.watchers = static_cast<int>(it->second->watchers.size());
    }
    // Kept per channel rather than per stream: the count goes on when a channel is watched again
    // and is also reported while nothing runs.
    if (auto it = encoded_.find(key); it != encoded_.end()) out.encoded = it->second;
    return out;
}

int LiveHub::RunningStreams() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(streams_.size());
}

void LiveHub::SendVideo(Stream& s, const std::shared_ptr<const std::string>& bytes, bool key) {
    for (Watcher& w : s.watchers) {
        auto c = w.connection.lock();
        // Until a key frame comes, a watcher that missed a frame is sent nothing, since the
        // pictures between build on earlier ones.
        if (!c || (w.waitingKey && !key)) continue;
        // A frame that was not queued puts the watcher back to waiting; a queued key frame ends
        // the wait.
        w.waitingKey = !c->EnqueueDroppable(bytes, mediaQueueBytes_);
    }
}

void LiveHub::SendAudio(Stream& s, const std::shared_ptr<const std::string>& bytes) {
    for (Watcher& w : s.watchers)
        if (auto c = w.connection.lock()) c->EnqueueDroppable(bytes, mediaQueueBytes_);
}

void LiveHub::Run(const std::shared_ptr<Stream>& s) {
    // A copy, so the worker can read it without the lock.
    const LiveSpec spec = s->spec;
    std::unique_ptr<LiveSource> source;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (s->stop) return;  // ended before it began
        // The factory is called with mutex_ held, so it must not call back into the hub. If it
        // returns nothing, the drawn picture is used.
        if (factory_) source = factory_(spec);
    }
    if (!source) source = DrawnSource(spec);
    alignas(8) std::uint8_t voice[media::kVoiceStateBytes];
    media::VoiceReset(voice, kDeviceVoiceCodec);
    // The channel shifts the tone: with a hash of 1000, channel 0 sounds at 500 Hz and channel 1
    // at 597 Hz.
    VoiceSignal signal(Hash(spec.deviceId) + static_cast<std::uint32_t>(spec.channel) * 97);
    std::vector<std::int16_t> pcm(kVoiceFrameSamples);
    std::vector<std::uint8_t> voiceFrame(media::VoiceFrameBytes(kDeviceVoiceCodec, kVoiceFrameSamples));

    const auto start = Clock::now();
    // 25 frames a second give 40000 microseconds; fps must be above zero.
    const auto period = std::chrono::microseconds(1000000 / spec.fps);
    // A stream without sound never comes to its audio frames.
    auto dueVideo = start, dueAudio = spec.audio ? start : Clock::time_point::max();
    // Set back by the gap so that the first lagging watcher need not wait for its request.
    auto lastKeyRequest = start - kKeyRequestGap;
    const Key key{spec.deviceId, spec.channel};
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Only the stop flag ends the wait early; a request for a key frame is met with the next
        // picture due.
        if (s->cv.wait_until(lock, std::min(dueVideo, dueAudio), [&s] { return s->stop; })) return;
        const auto now = Clock::now();
        const auto stamp = static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count());
        if (now >= dueAudio) {
            // Encoding without the lock keeps callers such as Watch from waiting for it. The
            // stream can end meanwhile, hence the look at `stop` after locking again.
            lock.unlock();
            signal.Next(pcm.data(), kVoiceFrameSamples);
            int length = 0;
            std::shared_ptr<const std::string> bytes;
            // A failed encoding skips this sound frame only, unlike a failed picture, which ends
            // the stream.
            if (media::VoiceEncode(voice, pcm.data(), kVoiceFrameSamples, voiceFrame.data(), &length) == 0)
                bytes = MediaFrameBytes(proto::kMediaAudio, spec.deviceId, spec.channel, stamp, kDeviceVoiceCodec,
                                        std::string(voiceFrame.begin(), voiceFrame.begin() + length));
            lock.lock();
            if (bytes && !s->stop) SendAudio(*s, bytes);
            // Counted from the last due time, not from now, so delays do not add up: 320 samples
            // at 8000 a second are exactly 40 ms.
            dueAudio += std::chrono::milliseconds(kVoiceFrameMs);
        }
        if (now >= dueVideo && !s->stop) {
            const bool wantKey = s->wantKey;
            // Cleared before unlocking, so a request that arrives during encoding stays set for
            // the next picture.
            s->wantKey = false;
            lock.unlock();
            media::EncodedUnit unit;
            const bool made = source->Next(stamp, utcNow_(), wantKey, unit);
            auto bytes = made ? MediaFrameBytes(proto::kMediaVideo, spec.deviceId, spec.channel, stamp,
                                                unit.key ? proto::kMediaKeyFrame : 0,
                                                std::string(unit.data.begin(), unit.data.end()))
                              : nullptr;
            lock.lock();
            if (!made) {
                // A stream that cannot be made ends for its watchers.
                if (!s->stop) {
                    auto it = streams_.find(key);
                    // EndLocked goes by key alone, so the entry must be this very stream and not a
                    // later one for the same channel.
                    if (it != streams_.end() && it->second == s) {
                        auto ended = EventBytes(proto::kEvLiveEnded, {Field::Of(key.first),
                                                                      Field::Of(static_cast<std::int32_t>(key.second)),
                                                                      Field::Of(kEndedFailed)});
                        for (Watcher& w : s->watchers)
                            if (auto c = w.connection.lock()) c->Enqueue(ended, SIZE_MAX);
                        // The watchers were just told with the failure reason, so EndLocked must
                        // not send its offline event as well.
                        EndLocked(key, false);
                    }
                }
                return;
            }
            if (s->stop) return;
            ++encoded_[key];
            SendVideo(*s, bytes, unit.key);
            bool lagging = false;
            for (const Watcher& w : s->watchers) lagging = lagging || w.waitingKey;
            // One lagging watcher costs everyone a key frame, as the encoder is shared, so
            // requests are spaced out.
            if (lagging && now - lastKeyRequest >= kKeyRequestGap) {
                s->wantKey = true;
                lastKeyRequest = now;
            }
            dueVideo += period;
            // A worker that fell far behind (a loaded machine) starts afresh
            // rather than sending a burst.
            if (now - dueVideo > std::chrono::seconds(1)) dueVideo = now + period;
        }
    }
}

}  // namespace sim::device
