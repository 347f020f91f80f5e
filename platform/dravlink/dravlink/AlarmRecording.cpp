#include "dravlink/AlarmRecording.h"

#include "dravlink/Protocol.h"

#include <filesystem>
#include <system_error>

namespace dravlink {
namespace {

// A writer that falls this far behind drops what waits (the disk stalls);
// the recorder resumes at the next key frame.
constexpr std::size_t kMaxWriterFrames = 600;
constexpr std::size_t kMaxWriterBytes = 16u << 20;

}  // namespace

bool AlarmRecording::Open(const std::string& path, const LiveFormat& format) {
    if (worker_.joinable() || path.empty()) return false;
    std::error_code ec;
    // A path that names something already (a file, a link) is not written through.
    if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found) return false;
    if (!recorder_.Open(path, format)) return false;
    maxFrameBytes_ = MaxVideoFrameBytes(format);
    worker_ = std::thread([this] { Run(); });
    return true;
}

void AlarmRecording::Close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    cv_.notify_one();
    if (worker_.joinable()) worker_.join();
    recorder_.Close();
}

void AlarmRecording::OnMedia(const MediaFrame& frame) {
    if (!frame.bytes) return;
    // More than the channel's pictures can need is not recorded.
    if (frame.kind == proto::kMediaVideo && frame.bytes->size() > maxFrameBytes_) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_ || ended_) return;
        if (queue_.size() >= kMaxWriterFrames || queuedBytes_ + frame.bytes->size() > kMaxWriterBytes) {
            queue_.clear();
            queuedBytes_ = 0;
        }
        queue_.push_back(frame);
        queuedBytes_ += frame.bytes->size();
    }
    cv_.notify_one();
}

void AlarmRecording::OnEnded(int) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
    }
    cv_.notify_one();
}

void AlarmRecording::Run() {
    std::deque<MediaFrame> batch;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            batch.swap(queue_);
            queuedBytes_ = 0;
            if (batch.empty() && stop_) return;
        }
        for (const MediaFrame& f : batch) {
            if (recorder_.Write(f)) continue;
            // The file takes no more (a full disk): what follows is dropped.
            std::lock_guard<std::mutex> lock(mutex_);
            ended_ = true;
            queue_.clear();
            break;
        }
        batch.clear();
    }
}

}  // namespace dravlink
