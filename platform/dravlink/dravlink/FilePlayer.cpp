#include "dravlink/FilePlayer.h"

#include <algorithm>
#include <cmath>
#include <strings.h>
#include <vector>

#include "dravlink/LivePane.h"
#include "dravlink/Protocol.h"
#include "media/files/avilib.h"
#include "media/ifv/custommp4.h"
#include "win/Clock.h"

namespace dravlink {
namespace {
constexpr std::uint32_t kMaxFrameBytes = 4u << 20;
constexpr std::uint64_t kTickMs = 10;
constexpr int kMaxStep = 4;  // 2^4 = 16 times
}  // namespace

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
        if (frames <= 0 || avi_get_width(a) <= 0 || avi_get_height(a) <= 0 || !(fps > 0)) {
            avi_release(a);
            return nullptr;
        }
        LiveFormat format;
        format.width = avi_get_width(a);
        format.height = avi_get_height(a);
        format.fps = std::max(1, static_cast<int>(std::lround(fps)));
        const auto length = static_cast<std::uint32_t>(std::lround(frames * 1000.0 / fps));
        std::shared_ptr<FilePlayer> p(new FilePlayer(kLocalFile, length, std::move(pane)));
        p->avi_ = a;
        p->aviFps_ = fps;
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
    std::shared_ptr<FilePlayer> p(new FilePlayer(kLocalFile, custommp4_get_duration(r), std::move(pane)));
    p->reader_ = r;
    if (p->pane_) p->pane_->Start(format);
    p->thread_ = std::thread([raw = p.get()] { raw->Run(); });
    return p;
}

std::shared_ptr<FilePlayer> FilePlayer::Remote(std::uint32_t lengthMs, std::shared_ptr<LivePane> pane) {
    return std::shared_ptr<FilePlayer>(new FilePlayer(kRemoteFile, lengthMs, std::move(pane)));
}

std::uint64_t FilePlayer::PositionLocked() {
    std::uint64_t pos = baseMs_;
    if (!paused_) {
        const double elapsed = static_cast<double>(win::GetClock().NowMs() - baseClock_);
        pos += static_cast<std::uint64_t>(elapsed * std::ldexp(1.0, speed_));
    }
    return std::min<std::uint64_t>(pos, lengthMs_);
}

void FilePlayer::Rebase() {
    baseMs_ = PositionLocked();
    baseClock_ = win::GetClock().NowMs();
}

float FilePlayer::Position() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lengthMs_ ? static_cast<float>(PositionLocked()) / static_cast<float>(lengthMs_) : 0.0f;
}

void FilePlayer::Seek(float fraction) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!(fraction >= 0.0f)) fraction = 0.0f;  // also NaN
    baseMs_ = static_cast<std::uint64_t>(std::min(fraction, 1.0f) * static_cast<float>(lengthMs_));
    baseClock_ = win::GetClock().NowMs();
    seeked_ = true;
    cv_.notify_all();
}

void FilePlayer::Pause(bool pause) {
    std::lock_guard<std::mutex> lock(mutex_);
    Rebase();
    paused_ = pause;
    cv_.notify_all();
}

void FilePlayer::Faster() {
    std::lock_guard<std::mutex> lock(mutex_);
    Rebase();
    speed_ = std::min(speed_ + 1, kMaxStep);
}

void FilePlayer::Slower() {
    std::lock_guard<std::mutex> lock(mutex_);
    Rebase();
    speed_ = std::max(speed_ - 1, -kMaxStep);
}

void FilePlayer::Normal() {
    std::lock_guard<std::mutex> lock(mutex_);
    Rebase();
    speed_ = 0;
}

int FilePlayer::SpeedStep() {
    std::lock_guard<std::mutex> lock(mutex_);
    return speed_;
}

void FilePlayer::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        cv_.notify_all();
    }
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    if (reader_) custommp4_destroy(reader_);
    reader_ = nullptr;
    if (avi_) avi_release(avi_);
    avi_ = nullptr;
    if (pane_) pane_->Stop();
}

void FilePlayer::Run() {
    std::vector<std::uint8_t> buffer(kMaxFrameBytes);
    std::uint32_t nextStamp = 0;
    bool havePending = false;
    bool pendingKey = false;
    int pendingSize = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (seeked_) {
            seeked_ = false;
            havePending = false;
            // The reader goes to the key frame at or before the place.
            SeekReader(baseMs_);
        }
        const std::uint64_t pos = PositionLocked();
        // Every frame whose time has come goes to the pane.
        while (!stopping_) {
            if (!havePending) {
                pendingSize = ReadFrame(buffer.data(), nextStamp, pendingKey);
                if (pendingSize <= 0) break;  // the end, or a frame that cannot be read
                havePending = true;
            }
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

void FilePlayer::SeekReader(std::uint64_t ms) {
    if (reader_) {
        custommp4_seek_to_time_stamp(reader_, static_cast<std::uint32_t>(ms));
        return;
    }
    if (!avi_ || avi_->video_index.empty()) return;
    const auto last = static_cast<long>(avi_->video_index.size()) - 1;
    long frame = std::min(last, static_cast<long>(static_cast<double>(ms) * aviFps_ / 1000.0));
    while (frame > 0 && avi_->video_index[static_cast<std::size_t>(frame)].key == 0) --frame;
    aviFrame_ = frame;
}

}  // namespace dravlink
