// A linked alarm recording: one device channel's live stream written into an
// .ifv file without a pane and without decoding. The login feeds it; a worker
// of its own writes, so the reader thread never waits on the disk.
//
// Threads: OnMedia and OnEnded on the login's reader thread; Open and Close
// on the caller's thread (the control's); the writing on the worker.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "dravlink/MediaSink.h"
#include "dravlink/PaneRecorder.h"

namespace dravlink {

class AlarmRecording final : public MediaSink {
public:
    AlarmRecording() = default;
    ~AlarmRecording() override { Close(); }
    AlarmRecording(const AlarmRecording&) = delete;
    AlarmRecording& operator=(const AlarmRecording&) = delete;

    // Creates the file at `path` (file-system path; never over an existing
    // file or link) and starts the writer; false when it cannot.
    bool Open(const std::string& path, const LiveFormat& format);
    // Writes what is queued, completes the file and ends the writer.
    void Close();

    void OnMedia(const MediaFrame& frame) override;
    void OnEnded(int reason) override;

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<MediaFrame> queue_;
    std::size_t queuedBytes_ = 0;
    std::atomic<std::size_t> maxFrameBytes_{MaxVideoFrameBytes(LiveFormat{})};  // from the stream's size
    bool stop_ = false;
    bool ended_ = false;  // the stream ended or the file takes no more
    PaneRecorder recorder_;  // the worker's while it runs
    std::thread worker_;
};

}  // namespace dravlink
