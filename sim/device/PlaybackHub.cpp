/*
 * Plays recordings to clients, with one worker thread per playback that makes pictures and sound
 * and queues them on the client's connection. Start registers a stream and launches its worker;
 * Control changes the stream's state under the hub's mutex and wakes the worker, which picks the
 * change up in Run. A stream that ends moves from the running map to a list of ended ones, and its
 * thread is joined later, by the next Start or by StopAll. The workers use the hub itself, so the
 * destructor waits for them.
 */
#include "PlaybackHub.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "DeviceSimInternal.h"
#include "LiveHub.h"
#include "media/VoiceCodec.h"
#include "win/Clock.h"

namespace sim::device {

namespace proto = dravlink::proto;
using proto::Field;

namespace {
// Speed is a power of two, so the range is from 1/16 of normal speed to 16 times.
constexpr int kMaxSpeedStep = 4;
constexpr int kPlayEndedOffline = 3;
}  // namespace

// Shared by the hub and the worker, so it outlives its removal from the map. The fields above the
// mutex note are set before the thread starts and not changed after; finished is atomic because
// the worker sets it without the lock.
struct PlaybackHub::Stream {
    PlaybackSpec spec;
    // Held weakly so that a playback doesn't keep a closed connection alive.
    std::weak_ptr<DeviceSim::Connection> connection;
    std::uint32_t id = 0;
    // mutex_
    std::uint64_t posMs = 0;  // place of the next picture, from the start of what plays
    int speed = 0;
    bool paused = false;
    bool moved = false;  // seeked, paused or sped: the worker takes the change at once
    std::uint64_t movedAtMs = 0;  // the clock when the change came: the new pace counts from it
    bool jump = false;   // seeked or resumed: the next picture goes at once
    bool wantKey = true;
    bool stop = false;
    std::condition_variable cv;
    std::thread thread;
    std::atomic<bool> finished{false};
};

PlaybackHub::~PlaybackHub() { StopAll(); }

void PlaybackHub::SetMediaQueueBytes(std::size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    mediaQueueBytes_ = bytes;
}

// Needs the mutex held, so it joins only threads that have left Run. Joining one still inside Run
// could deadlock, as that worker needs the same mutex to see its stop flag.
void PlaybackHub::JoinEndedLocked() {
    std::erase_if(ended_, [](const std::shared_ptr<Stream>& s) {
        if (!s->finished) return false;
        s->thread.join();
        return true;
    });
}

bool PlaybackHub::Start(const ConnectionPtr& c, std::uint32_t id, const PlaybackSpec& spec) {
    std::lock_guard<std::mutex> lock(mutex_);
    JoinEndedLocked();
    std::size_t mine = 0;
    for (auto& [key, s] : streams_) mine += key.first == c.get();
    // A frame rate of zero would make Run divide by zero when it works out the picture period.
    if (mine >= kMaxPlaybacksPerConnection || spec.picture.fps <= 0 || spec.lengthMs == 0) return false;
    auto s = std::make_shared<Stream>();
    s->spec = spec;
    s->connection = c;
    s->id = id;
    auto [it, added] = streams_.emplace(Key{c.get(), id}, s);
    if (!added) return false;
    // The mutex is still held here and Run takes it before its loop, so the worker can't finish
    // before its handle is stored in the stream.
    s->thread = std::thread([this, s] {
        Run(s);
        s->finished = true;
    });
    return true;
}

bool PlaybackHub::Control(const DeviceSim::Connection* c, std::uint32_t id, int op, std::int32_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = streams_.find(Key{c, id});
    if (it == streams_.end()) return false;
    Stream& s = *it->second;
    switch (op) {
    case proto::kPlaybackStop:
        EndLocked(it, -1);
        return true;
    case proto::kPlaybackPause:
        // Only a real resume asks for an immediate picture; a jump already pending from a seek is
        // kept.
        s.jump = s.jump || (s.paused && value == 0);
        s.paused = value != 0;
        break;
    case proto::kPlaybackSeek:
        // Negative places become 0 and those past the end become the length, which makes a running
        // playback end at its next step.
        s.posMs = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(value, 0)), s.spec.lengthMs);
        s.wantKey = true;
        s.jump = true;
        break;
    case proto::kPlaybackSpeed:
        s.speed = std::clamp(value, -kMaxSpeedStep, kMaxSpeedStep);
        break;
    default:
        return false;
    }
    s.moved = true;
    s.movedAtMs = win::GetClock().NowMs();
    s.cv.notify_all();
    return true;
}

// Needs the mutex held and invalidates the iterator, so loops fetch the next one first. A negative
// reason ends the stream silently; others are sent to the client if it is still there. The thread
// is left for a later join because the caller may be that very worker, which can't join itself.
void PlaybackHub::EndLocked(std::map<Key, std::shared_ptr<Stream>>::iterator it, int reason) {
    std::shared_ptr<Stream> s = std::move(it->second);
    streams_.erase(it);
    if (reason >= 0)
        if (auto c = s->connection.lock())
            c->Enqueue(EventBytes(proto::kEvPlaybackEnded, {Field::Of(s->spec.picture.deviceId),
                                                            Field::Of(static_cast<std::int32_t>(s->id)),
                                                            Field::Of(static_cast<std::int32_t>(reason))}),
                       SIZE_MAX);
    s->stop = true;
    s->cv.notify_all();
    ended_.push_back(std::move(s));
}

void PlaybackHub::Forget(const DeviceSim::Connection* c) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = streams_.begin(); it != streams_.end();) {
        auto next = std::next(it);
        if (it->first.first == c) EndLocked(it, -1);
        it = next;
    }
}

void PlaybackHub::EndDevice(const std::string& deviceId) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = streams_.begin(); it != streams_.end();) {
        auto next = std::next(it);
        if (it->second->spec.picture.deviceId == deviceId) EndLocked(it, kPlayEndedOffline);
        it = next;
    }
}

// The streams are taken out under the lock but joined after it is released, since each worker has
// to take the mutex once more to notice the stop.
void PlaybackHub::StopAll() {
    std::vector<std::shared_ptr<Stream>> all;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        while (!streams_.empty()) EndLocked(streams_.begin(), -1);
        all = std::move(ended_);
        ended_.clear();
    }
    for (auto& s : all)
        if (s->thread.joinable()) s->thread.join();
}

int PlaybackHub::Running() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(streams_.size());
}

// Holds the mutex except while it draws, encodes and packs a picture. The variable due is the
// clock time of the next picture and posMs its place in the recording; speed changes the first
// one's step but not the second's.
void PlaybackHub::Run(const std::shared_ptr<Stream>& s) {
    const PlaybackSpec spec = s->spec;
    const std::string& device = spec.picture.deviceId;
    const auto id = static_cast<std::int32_t>(s->id);
    std::unique_ptr<LiveSource> source = DrawnSource(spec.picture);
    alignas(8) std::uint8_t voice[media::kVoiceStateBytes];
    media::VoiceReset(voice, kDeviceVoiceCodec);
    VoiceSignal signal(Hash(device) + static_cast<std::uint32_t>(spec.picture.channel) * 97);
    std::vector<std::int16_t> pcm(kVoiceFrameSamples);
    std::vector<std::uint8_t> voiceFrame(media::VoiceFrameBytes(kDeviceVoiceCodec, kVoiceFrameSamples));
    const double periodMs = 1000.0 / spec.picture.fps;

    win::Clock& clock = win::GetClock();
    double due = static_cast<double>(clock.NowMs());
    std::uint64_t soundMs = 0;  // the recording's sound is sent up to here
    bool stalled = false;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // A paused or stalled stream has no deadline and wakes only for a stop or a control call.
        const std::uint64_t deadline =
            s->paused || stalled ? win::Clock::kForever : static_cast<std::uint64_t>(std::ceil(due));
        clock.WaitUntil(lock, s->cv, deadline, [&s] { return s->stop || s->moved; });
        if (s->stop) return;
        if (s->moved) {
            // A seek or a resume shows its picture at once; a new speed
            // takes effect from the next picture on.
            s->moved = false;
            due = static_cast<double>(s->movedAtMs);
            // At 10 pictures a second the step is 100 ms; speed 2 makes it 25 ms and speed -1
            // makes it 200 ms.
            if (!s->jump) due += periodMs / std::ldexp(1.0, s->speed);
            s->jump = false;
            soundMs = s->posMs;
            continue;
        }
        const double now = static_cast<double>(clock.NowMs());
        if (!s->paused && !stalled && now - due > 1000.0) {
            // Far behind the clock (a loaded machine, or a test's clock that
            // jumped): the recording's time keeps to the clock, the pictures
            // in between are left out.
            const double step = periodMs / std::ldexp(1.0, s->speed);
            // At normal speed and 10 pictures a second, being 2550 ms late skips 25 pictures:
            // place and due time both move on by 2500 ms, and the next picture, still 50 ms late,
            // goes out at once.
            const auto missed = static_cast<std::uint64_t>((now - due) / step);
            s->posMs = std::min<std::uint64_t>(s->posMs + missed * static_cast<std::uint64_t>(periodMs),
                                               spec.lengthMs);
            due += static_cast<double>(missed) * step;
            soundMs = s->posMs;
        }
        if (s->paused || stalled || now < due) continue;
        const std::uint64_t pos = s->posMs;
        if (pos >= spec.lengthMs) {
            // What plays is over: the client hears of the end.
            for (auto it = streams_.begin(); it != streams_.end(); ++it)
                if (it->second == s) {
                    EndLocked(it, 0);
                    break;
                }
            return;
        }
        const bool key = s->wantKey;
        // Cleared before the lock is released, so a seek that arrives during encoding can ask for
        // a key frame again.
        s->wantKey = false;
        const int speed = s->speed;
        const std::size_t limit = mediaQueueBytes_;
        // Drawing and encoding run unlocked so that control calls and other playbacks don't wait
        // for them; state needed meanwhile is copied first.
        lock.unlock();
        media::EncodedUnit unit;
        const std::uint32_t utc = spec.firstUtc + static_cast<std::uint32_t>(pos / 1000);
        std::vector<std::shared_ptr<const std::string>> frames;
        const bool made = source->Next(pos, utc, key, unit);
        if (made)
            frames.push_back(MediaFrameBytes(proto::kMediaPlayVideo, device, id, static_cast<std::uint32_t>(pos),
                                             unit.key ? proto::kMediaKeyFrame : 0,
                                             std::string(unit.data.begin(), unit.data.end())));
        // Sound plays at normal speed only, as a recorder's player does.
        const auto next = pos + static_cast<std::uint64_t>(periodMs);
        // Sends whole voice frames until the sound reaches the next picture's place; soundMs
        // carries any overshoot into the next round.
        for (; speed == 0 && soundMs < next; soundMs += kVoiceFrameMs) {
            signal.Next(pcm.data(), kVoiceFrameSamples);
            int length = 0;
            if (media::VoiceEncode(voice, pcm.data(), kVoiceFrameSamples, voiceFrame.data(), &length) == 0)
                frames.push_back(MediaFrameBytes(proto::kMediaPlaySound, device, id,
                                                 static_cast<std::uint32_t>(soundMs), kDeviceVoiceCodec,
                                                 std::string(voiceFrame.begin(), voiceFrame.begin() + length)));
        }
        if (speed != 0) soundMs = next;
        lock.lock();
        if (s->stop) return;
        // Leaving before posMs is advanced keeps the place a seek has just set.
        if (s->moved) continue;  // sought or paused meanwhile: this picture is stale
        auto c = s->connection.lock();
        bool pictureSent = false;
        for (std::size_t i = 0; c && i < frames.size(); ++i) {
            const bool queued = c->EnqueueDroppable(frames[i], limit);
            // The first entry is the picture only if one was made; otherwise it is sound and must
            // not count as a sent picture.
            if (i == 0 && made) pictureSent = queued;
        }
        // A picture the client did not get: the next one is a key frame.
        if (!pictureSent) s->wantKey = true;
        s->posMs = next;
        due += periodMs / std::ldexp(1.0, speed);
        // With spec.stall set, the stream goes quiet after its first round but stays registered
        // until it is ended from outside.
        stalled = spec.stall;
    }
}

}  // namespace sim::device
