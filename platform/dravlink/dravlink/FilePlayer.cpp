/*
 * Plays one recording into a LivePane, either by reading a local file at the pace of a computed
 * position or by relaying a device's stream. A local position is a base point plus elapsed clock
 * time times the speed, and Run hands over the frames whose stamps it has passed. For a device
 * recording, Feed takes the position from the stamps that arrive, Watch looks for silence and Tell
 * sends commands through the session. Both open functions fill in the player before starting its
 * thread, because that thread reads those members from its first step.
 */
#include "dravlink/FilePlayer.h"

#include <algorithm>
#include <cmath>
#include <strings.h>
#include <vector>

#include "dravlink/LivePane.h"
#include "dravlink/MediaSink.h"
#include "dravlink/Protocol.h"
#include "dravlink/Session.h"
#include "media/files/avilib.h"
#include "media/VoiceCodec.h"
#include "media/ifv/custommp4.h"
#include "win/Clock.h"

namespace dravlink {
namespace {
// Size of the read buffer in Run and the limit given to both file readers, so a read has to fit in
// 4 MiB.
constexpr std::uint32_t kMaxFrameBytes = 4u << 20;
constexpr std::uint64_t kTickMs = 10;
constexpr int kMaxStep = 4;  // 2^4 = 16 times
// How often Watch looks at the stream; a stall is therefore noticed up to half a second after
// kStallMs has passed.
constexpr std::uint64_t kWatchTickMs = 500;
// A picture after a seek counts as the new place when it is a key frame this
// close after it (pictures still under way from before are not).
constexpr std::uint32_t kSeekWindowMs = 5000;
constexpr int kStreamFailed = 1;
}  // namespace

// The device stream's frames go to the pane; the feed keeps the recording's
// time of the last picture, and when a picture last came.
class FilePlayer::Feed final : public MediaSink {
public:
    // The silence clock starts now, so a device that never sends a picture is also reported as
    // stalled once the limit has passed.
    Feed(std::shared_ptr<LivePane> pane, std::function<void(int)> ended)
        : pane_(std::move(pane)), ended_(std::move(ended)), lastFrameMs_(win::GetClock().NowMs()) {}

    void OnMedia(const MediaFrame& f) override {
        if (f.kind == proto::kMediaVideo) {
            std::lock_guard<std::mutex> lock(mutex_);
            lastFrameMs_ = win::GetClock().NowMs();
            const bool key = (f.extra & proto::kMediaKeyFrame) != 0;
            // After Await(60000) a key frame stamped 60400 ends the wait, while one stamped 65000
            // or 59900, or a picture at 60100 that is no key frame, leaves the position at 60000.
            // The lower bound is tested first because the unsigned subtraction would wrap for an
            // earlier stamp.
            if (awaiting_ < 0 || (key && f.stamp >= static_cast<std::uint32_t>(awaiting_) &&
                                  f.stamp - static_cast<std::uint32_t>(awaiting_) < kSeekWindowMs)) {
                awaiting_ = -1;
                stampMs_ = f.stamp;
            }
        }
        // The pane gets each frame, also those that do not move the position, and gets it after
        // mutex_ is released.
        if (pane_) pane_->OnMedia(f);
    }
    // The first end wins: over_ turns later calls away, whether the session or Watch makes them.
    // Reason 0 is the normal end, which sets the position to the full length and does not call
    // `ended`. Other reasons call it once, outside the lock, so that the callback may come back
    // into this feed, for example through Stop and Close.
    void OnEnded(int reason) override {
        std::function<void(int)> ended;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (over_) return;
            over_ = true;
            atEnd_ = reason == 0;
            if (!atEnd_) ended = std::move(ended_);
        }
        if (ended) ended(reason);
    }
    // The place the player moved to, until the device's picture from there comes.
    void Await(std::uint32_t ms) {
        // Restarting the silence clock as well gives the device the whole stall limit to deliver
        // from the new place.
        std::lock_guard<std::mutex> lock(mutex_);
        awaiting_ = ms;
        lastFrameMs_ = win::GetClock().NowMs();
    }
    // The stream resumes: its silence so far does not count.
    void Touch() {
        std::lock_guard<std::mutex> lock(mutex_);
        lastFrameMs_ = win::GetClock().NowMs();
    }
    std::uint64_t Position(std::uint32_t lengthMs) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (atEnd_) return lengthMs;
        return awaiting_ >= 0 ? static_cast<std::uint64_t>(awaiting_) : stampMs_;
    }
    // True once when the stream has been silent for `ms`.
    bool Stalled(std::uint64_t ms) {
        std::lock_guard<std::mutex> lock(mutex_);
        return !over_ && win::GetClock().NowMs() - lastFrameMs_ >= ms;
    }
    // After this no end is reported and Stalled stays false. Frames that still arrive are passed
    // on to the pane, which discards them once it has stopped.
    void Close() {
        std::lock_guard<std::mutex> lock(mutex_);
        over_ = true;
        ended_ = nullptr;
    }

private:
    const std::shared_ptr<LivePane> pane_;
    std::mutex mutex_;
    std::function<void(int)> ended_;
    std::uint64_t lastFrameMs_;
    std::uint32_t stampMs_ = 0;
    // The place sought in ms, or -1 when none is awaited; it is wider than the 32-bit stamps so
    // that -1 cannot be mistaken for a place.
    std::int64_t awaiting_ = -1;
    bool over_ = false;
    bool atEnd_ = false;
};

FilePlayer::FilePlayer(Source source, std::uint32_t lengthMs, std::shared_ptr<LivePane> pane)
    : source_(source), lengthMs_(lengthMs), pane_(std::move(pane)), baseClock_(win::GetClock().NowMs()) {}

FilePlayer::~FilePlayer() {
    Stop();
}

std::shared_ptr<FilePlayer> FilePlayer::OpenLocal(const std::string& path, std::shared_ptr<LivePane> pane) {
    if (path.size() > 4 && ::strcasecmp(path.c_str() + path.size() - 4, ".avi") == 0) {
        AviReader* a = avi_open_for_reading(path.c_str(), 1);
        if (!a) return nullptr;
        const int frames = avi_get_frame_count(a);
        const double fps = avi_get_fps(a);
        // The length and the stamps divide by fps, so a rate of zero is refused here; the negated
        // comparison refuses NaN too.
        if (frames <= 0 || avi_get_width(a) <= 0 || avi_get_height(a) <= 0 || !(fps > 0)) {
            avi_release(a);
            return nullptr;
        }
        LiveFormat format;
        format.width = avi_get_width(a);
        format.height = avi_get_height(a);
        format.fps = std::max(1, static_cast<int>(std::lround(fps)));
        // For example, 250 frames at 25 frames per second give 10000 ms.
        const auto length = static_cast<std::uint32_t>(std::lround(frames * 1000.0 / fps));
        std::shared_ptr<FilePlayer> p(new FilePlayer(kLocalFile, length, std::move(pane)));
        // From here the player owns the reader, and Stop releases it.
        p->avi_ = a;
        p->aviFps_ = fps;
        // The pane must be started before the thread, since Run asks it once, at its beginning,
        // whether there is sound.
        if (p->pane_) p->pane_->Start(format);
        p->thread_ = std::thread([raw = p.get()] { raw->Run(); });
        return p;
    }
    custommp4_t* r = custommp4_open(path.c_str(), CUSTOMMP4_READ, 0);
    if (!r) return nullptr;
    if (custommp4_video_frame_count(r) == 0 || custommp4_video_width(r) == 0 || custommp4_video_height(r) == 0) {
        custommp4_destroy(r);
        return nullptr;
    }
    LiveFormat format;
    format.width = custommp4_video_width(r);
    format.height = custommp4_video_height(r);
    format.fps = std::max(1, static_cast<int>(std::lround(custommp4_video_frame_rate(r))));
    // The devices' voice as recorded: G.726 frames with their voice header.
    const std::uint32_t codec = custommp4_has_audio(r) ? custommp4_audio_codec(r) : 0;
    // Voice frames larger than Run's voice buffer leave the format without a codec, and the file
    // then plays silently.
    if (custommp4_audio_frame_count(r) > 0 && custommp4_audio_frame_size(r) <= media::kMaxVoiceFrameBytes) {
        if (codec == custommp4_fourcc("G726")) format.audioCodec = media::kG726_32;
        else if (codec == custommp4_fourcc("726B")) format.audioCodec = media::kG726_16;
    }
    std::shared_ptr<FilePlayer> p(new FilePlayer(kLocalFile, custommp4_get_duration(r), std::move(pane)));
    p->reader_ = r;
    if (p->pane_) p->pane_->Start(format);
    p->thread_ = std::thread([raw = p.get()] { raw->Run(); });
    return p;
}

std::shared_ptr<FilePlayer> FilePlayer::OpenRemote(std::vector<proto::Field> request, std::shared_ptr<LivePane> pane,
                                                   std::function<void(int)> ended, int& result) {
    result = -1;
    auto session = Session::Current();
    if (!session || request.empty()) return nullptr;
    // Copied before the request is moved away, because the later commands and the closing need the
    // device name.
    const std::string device = request[0].s;
    auto feed = std::make_shared<Feed>(pane, std::move(ended));
    proto::Frame answer;
    std::uint32_t id = 0;
    result = session->OpenPlayback(std::move(request), feed, answer, id);
    if (result != 0) return nullptr;
    // first start, seconds, width, height, frame rate, voice codec
    LiveFormat format{answer.Int(2), answer.Int(3), answer.Int(4), answer.Int(5)};
    // The limit of 31 days keeps the length within 32 bits once it is in milliseconds: 31 * 86400
    // * 1000 is 2678400000, below 4294967296. An answer that fails these checks belongs to a
    // playback already open on the device, so it is closed there, after the feed is closed to keep
    // `ended` from being called for an opening that returns null.
    if (answer.fields.size() < 6 || answer.Int(1) <= 0 || answer.Int(1) > 31 * 86400 || format.width <= 0 ||
        format.height <= 0 || format.fps <= 0) {
        feed->Close();
        session->ClosePlayback(device, id);
        result = -1;
        return nullptr;
    }
    std::shared_ptr<FilePlayer> p(
        new FilePlayer(kRemoteFile, static_cast<std::uint32_t>(answer.Int(1)) * 1000u, std::move(pane)));
    p->feed_ = std::move(feed);
    p->session_ = session;
    p->device_ = device;
    p->playbackId_ = id;
    if (p->pane_) p->pane_->Start(format);
    p->thread_ = std::thread([raw = p.get()] { raw->Watch(); });
    return p;
}

void FilePlayer::Tell(std::int32_t op, std::int32_t value) {
    // The session is held weakly, so a player does not keep a login alive; once the session is
    // gone the command is dropped.
    if (auto s = session_.lock()) s->ControlPlayback(device_, playbackId_, op, value);
}

void FilePlayer::Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        win::GetClock().WaitUntil(lock, cv_, win::GetClock().NowMs() + kWatchTickMs, [this] { return stopping_; });
        if (stopping_ || paused_ || !feed_->Stalled(kStallMs)) continue;
        // OnEnded may run the `ended` callback on this thread, and that callback may call Stop or
        // Position, which take mutex_. After it the feed counts as over, so Stalled stays false
        // and the loop merely waits for stopping_.
        lock.unlock();
        feed_->OnEnded(kStreamFailed);
        lock.lock();
    }
}

// The caller holds mutex_. The speed is a power of two: 500 ms of clock time add 2000 ms at step 2
// and 250 ms at step -1. While paused the position is baseMs_ itself, and it does not run past the
// length.
std::uint64_t FilePlayer::PositionLocked() {
    std::uint64_t pos = baseMs_;
    if (!paused_) {
        const double elapsed = static_cast<double>(win::GetClock().NowMs() - baseClock_);
        pos += static_cast<std::uint64_t>(elapsed * std::ldexp(1.0, speed_));
    }
    return std::min<std::uint64_t>(pos, lengthMs_);
}

// Fixes the position reached so far and restarts the elapsed time. It has to run before paused_ or
// speed_ changes, or the time already played would be counted under the new setting: after 1000 ms
// at normal speed, a step to double speed would jump to 2000. The caller holds mutex_.
void FilePlayer::Rebase() {
    baseMs_ = PositionLocked();
    baseClock_ = win::GetClock().NowMs();
}

float FilePlayer::Position() {
    std::lock_guard<std::mutex> lock(mutex_);
    // A device's stamps may run past the length it announced, so they are capped to keep the
    // fraction within 0..1.
    const std::uint64_t pos = feed_ ? std::min<std::uint64_t>(feed_->Position(lengthMs_), lengthMs_) : PositionLocked();
    return lengthMs_ ? static_cast<float>(pos) / static_cast<float>(lengthMs_) : 0.0f;
}

void FilePlayer::Seek(float fraction) {
    std::uint64_t target = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!(fraction >= 0.0f)) fraction = 0.0f;  // also NaN
        baseMs_ = static_cast<std::uint64_t>(std::min(fraction, 1.0f) * static_cast<float>(lengthMs_));
        baseClock_ = win::GetClock().NowMs();
        seeked_ = true;
        target = baseMs_;
        // Wakes Run, which moves the reader itself; in Watch the wait goes on, as it looks at
        // stopping_ alone.
        cv_.notify_all();
    }
    if (!feed_) return;
    // The wait is set before the command goes out, so the first picture from the new place already
    // finds it.
    feed_->Await(static_cast<std::uint32_t>(target));
    Tell(proto::kPlaybackSeek, static_cast<std::int32_t>(target));
}

void FilePlayer::Pause(bool pause) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Rebase();
        paused_ = pause;
        cv_.notify_all();
    }
    if (!feed_) return;
    // The device sends nothing during a pause, and without this a long pause would look like a
    // stall as soon as play resumes.
    feed_->Touch();
    Tell(proto::kPlaybackPause, pause ? 1 : 0);
}

void FilePlayer::Step(int change) {
    int speed = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Rebase();
        // The step stays within -4 and 4, so one more Faster at 16 times changes nothing.
        speed_ = change == 0 ? 0 : std::clamp(speed_ + change, -kMaxStep, kMaxStep);
        speed = speed_;
    }
    if (feed_) Tell(proto::kPlaybackSpeed, speed);
}

void FilePlayer::Faster() { Step(1); }

void FilePlayer::Slower() { Step(-1); }

void FilePlayer::Normal() { Step(0); }

int FilePlayer::SpeedStep() {
    std::lock_guard<std::mutex> lock(mutex_);
    return speed_;
}

// May be called again, as the destructor does: the thread is joined once and the readers are null
// after the first call. The thread has to end before the readers are released, since Run reads
// through them.
void FilePlayer::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        cv_.notify_all();
    }
    // `ended` can run on the player's thread and call Stop; a thread that joined itself would
    // fail.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    if (feed_) {
        feed_->Close();
        if (auto s = session_.lock()) s->ClosePlayback(device_, playbackId_);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (reader_) custommp4_destroy(reader_);
    reader_ = nullptr;
    if (avi_) avi_release(avi_);
    avi_ = nullptr;
    if (pane_) pane_->Stop();
}

// mutex_ is held for the whole round and given up in the wait at its end, so seeks, pauses and
// speed changes take effect between rounds.
void FilePlayer::Run() {
    std::vector<std::uint8_t> buffer(kMaxFrameBytes);
    std::uint32_t nextStamp = 0;
    bool havePending = false;
    bool pendingKey = false;
    int pendingSize = 0;
    const bool sound = pane_ && pane_->HasAudio();
    std::vector<std::uint8_t> voice(media::kMaxVoiceFrameBytes);
    std::uint32_t voiceStamp = 0;
    int voiceSize = 0;  // the voice frame read ahead; 0 none, below 0 the end
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        // What was read ahead belongs to the old place and is discarded. Setting voiceSize to 0
        // also clears the end mark, so that voice is read again after a seek back from the end of
        // the file.
        if (seeked_) {
            seeked_ = false;
            havePending = false;
            voiceSize = 0;
            // The reader goes to the key frame at or before the place.
            SeekReader(baseMs_);
        }
        // Taken once per round, so that voice and pictures are measured against the same position.
        const std::uint64_t pos = PositionLocked();
        // Voice frames whose time has come are heard at normal speed only.
        while (sound && !stopping_) {
            if (voiceSize == 0) voiceSize = ReadVoiceFrame(voice.data(), voice.size(), voiceStamp);
            if (voiceSize <= 0) {
                // The end mark stops further reads on each tick; a seek resets it.
                voiceSize = -1;
                break;
            }
            if (voiceStamp > pos) break;
            // A due voice frame is used up whether it is heard or not, so sound keeps pace at
            // other speeds. At position 5000 a frame stamped 4200 is heard and one stamped 3900 is
            // passed over, as happens with those between the key frame and the place after a seek.
            if (speed_ == 0 && pos - voiceStamp < 1000) {
                MediaFrame f;
                f.kind = proto::kMediaAudio;
                f.stamp = voiceStamp;
                f.bytes = std::make_shared<const std::string>(reinterpret_cast<const char*>(voice.data()),
                                                              static_cast<std::size_t>(voiceSize));
                pane_->OnMedia(f);
            }
            voiceSize = 0;
        }
        // Every frame whose time has come goes to the pane.
        while (!stopping_) {
            if (!havePending) {
                pendingSize = ReadFrame(buffer.data(), nextStamp, pendingKey);
                if (pendingSize <= 0) break;  // the end, or a frame that cannot be read
                havePending = true;
            }
            // A frame that is not yet due stays in the buffer for a later round. After a seek to
            // 12000 with a key frame at 10000, the frames from 10000 to 12000 are due at once and
            // go out in one round, also during a pause, which lets the pane decode up to the
            // place.
            if (nextStamp > pos) break;
            MediaFrame f;
            f.kind = proto::kMediaVideo;
            f.stamp = nextStamp;
            f.extra = pendingKey ? proto::kMediaKeyFrame : 0;
            f.bytes = std::make_shared<const std::string>(reinterpret_cast<const char*>(buffer.data()),
                                                          static_cast<std::size_t>(pendingSize));
            havePending = false;
            if (pane_) pane_->OnMedia(f);
        }
        win::GetClock().WaitUntil(lock, cv_, win::GetClock().NowMs() + kTickMs,
                                  [this] { return stopping_ || seeked_; });
    }
}

int FilePlayer::ReadFrame(std::uint8_t* buffer, std::uint32_t& stamp, bool& key) {
    if (reader_) {
        std::uint32_t interval = 0;
        std::uint8_t type = 0;
        const int n = custommp4_read_video_frame(reader_, buffer, kMaxFrameBytes, &stamp, &interval, &type);
        key = type == 3 || type == 5;
        return n;
    }
    // aviFrame_ is the one record of the place in the file; the reader is positioned from it
    // before each read, so SeekReader only has to change that number.
    if (!avi_ || avi_seek_frame(avi_, aviFrame_) != 0) return 0;
    int mark = 0;
    const long n = avi_read_next_frame(avi_, reinterpret_cast<char*>(buffer), kMaxFrameBytes, &mark);
    if (n <= 0) return 0;
    // An AVI file has no stamps: its frames follow at its frame rate.
    stamp = static_cast<std::uint32_t>(std::lround(aviFrame_ * 1000.0 / aviFps_));
    key = mark >= 3 || avi_->video_index[static_cast<std::size_t>(aviFrame_)].key != 0;
    ++aviFrame_;
    return static_cast<int>(n);
}

int FilePlayer::ReadVoiceFrame(std::uint8_t* buffer, std::size_t capacity, std::uint32_t& stamp) {
    // AVI files are played without sound; Run takes the 0 as the end of the voice.
    if (!reader_) return 0;
    std::uint32_t interval = 0;
    return custommp4_read_audio_frame(reader_, buffer, static_cast<std::uint32_t>(capacity), &stamp, &interval);
}

void FilePlayer::SeekReader(std::uint64_t ms) {
    if (reader_) {
        custommp4_seek_to_time_stamp(reader_, static_cast<std::uint32_t>(ms));
        return;
    }
    if (!avi_ || avi_->video_index.empty()) return;
    const auto last = static_cast<long>(avi_->video_index.size()) - 1;
    // At 25 frames per second 12000 ms is frame 300; if the last key frame before it is 275,
    // reading goes on from 275. A place past the end is held to the last frame, and frame 0 is
    // accepted even when it is not marked as a key frame.
    long frame = std::min(last, static_cast<long>(static_cast<double>(ms) * aviFps_ / 1000.0));
    while (frame > 0 && avi_->video_index[static_cast<std::size_t>(frame)].key == 0) --frame;
    aviFrame_ = frame;
}

}  // namespace dravlink
