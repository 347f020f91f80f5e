// One pane's live video: the stream of a device channel that the pane shows,
// decoded on the pane's own worker (libavcodec through media/), scaled and
// converted once, straight to the size the window draws the pane at (asked of
// the window for each picture: a pane the window does not show, hidden or
// covered, gets no picture scaled), counted, recorded into a local file while
// asked, written as a snapshot, and its sound played while the pane is the one
// heard.
//
// Bad input from the stream is a dropped frame, never more: an access unit
// larger than the stream's pictures can need or one that does not decode, a
// picture of another size than the stream announced, frames the worker fell
// too far behind on (the queue is bounded by the stream's size). After a
// drop the pane waits for the next key frame.
//
// Threads: the login's reader thread feeds it (OnMedia and OnEnded never
// block); one worker thread decodes; every other call from any thread.
// mutex_ guards the queue, the jobs, the flags and the picture shown;
// recordMutex_ the recording and the frames kept since the last key frame.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dravlink/MediaSink.h"
#include "dravlink/PaneRecorder.h"

namespace media {
struct Picture;
}

namespace dravlink {

// A picture as the window draws it: BGRX, 4 bytes a pixel, rows of width x 4.
struct PaneImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgrx;
};

struct PaneStats {
    std::uint64_t decoded = 0;      // pictures decoded
    std::uint64_t dropped = 0;      // frames dropped (damaged, wrong size, too far behind)
    std::uint64_t shown = 0;        // pictures scaled for the window to show
    std::uint64_t voiceFrames = 0;  // voice frames received
    std::size_t peakQueuedBytes = 0;  // the most bytes the queue held
    std::size_t peakKeptBytes = 0;    // the most bytes kept for a recording
    int width = 0;                  // size of the last picture
    int height = 0;
    std::uint32_t stamp = 0;        // the last picture's stamp (ms into the stream or recording)
};

// The size a pane's picture is drawn at; 0 x 0 when the window does not show it.
struct ViewSize {
    int width = 0;
    int height = 0;
};

// The bytes a pane of a stream of `format` queues at most, and keeps at most
// for a recording since the last key frame.
std::size_t PaneQueueBytes(const LiveFormat& format);

class LivePane final : public MediaSink {
public:
    struct Hooks {
        std::function<ViewSize()> viewSize;    // worker: where the next picture goes (none: nowhere)
        std::function<void()> picture;         // worker: a new picture to show
        std::function<void()> recordingEnded;  // worker: the recording ended by itself
        std::function<void(int reason)> ended; // reader thread: the platform ended the stream
    };

    LivePane(std::string device, int channel, Hooks hooks);
    ~LivePane() override;
    LivePane(const LivePane&) = delete;
    LivePane& operator=(const LivePane&) = delete;

    // Starts decoding a stream of `format` (what came before is kept).
    void Start(const LiveFormat& format);
    // Ends the worker, the recording and the sound; frames that come later are ignored.
    void Stop();

    const std::string& Device() const { return device_; }
    int Channel() const { return channel_; }
    bool HasAudio() const;

    void OnMedia(const MediaFrame& frame) override;
    void OnEnded(int reason) override;

    // Records from the last key frame on into a new file at `path`
    // (file-system path): 0, or -1 when the file cannot be created.
    int StartRecord(const std::string& path);
    // Completes the recording; false when there was none.
    bool StopRecord();
    bool Recording() const { return recording_; }

    // Writes the picture the pane shows as JPEG or BMP (waiting up to
    // `timeoutMs` for a first picture): 0, or -1.
    int Snapshot(const std::string& path, bool bmp, int timeoutMs);
    // A copy of the picture the pane shows, tightly packed 4:2:0.
    bool Picture(std::vector<std::uint8_t>& i420, int& width, int& height, int timeoutMs);

    void SetSound(bool on);
    std::shared_ptr<const PaneImage> Image() const;
    PaneStats Stats() const;

private:
    struct Job {
        std::function<int(const media::Picture&)> run;
        int result = -1;
        bool done = false;
    };
    struct Worker;  // what the worker thread owns

    void Run();
    void Process(Worker& w, const MediaFrame& f);
    void Decode(Worker& w, const MediaFrame& f);
    void Record(const MediaFrame& f, bool key);
    void Show(Worker& w, const media::Picture& p);
    void Play(Worker& w, const MediaFrame& f);
    int RunJob(std::function<int(const media::Picture&)> fn, int timeoutMs);

    const std::string device_;
    const int channel_;
    const Hooks hooks_;
    LiveFormat format_;  // set before the worker starts
    // Bounds of a frame and of the queue (and of the frames kept for a
    // recording), from the stream's size; set before the worker starts.
    std::size_t maxFrameBytes_ = MaxVideoFrameBytes(LiveFormat{});
    std::size_t maxQueuedBytes_ = 2u << 20;

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<MediaFrame> queue_;
    std::size_t queuedVideo_ = 0;
    std::size_t queuedBytes_ = 0;
    std::vector<std::shared_ptr<Job>> jobs_;
    std::condition_variable jobsDone_;
    bool started_ = false;
    bool stop_ = false;
    bool havePicture_ = false;
    bool soundWanted_ = false;
    bool dropToKey_ = false;  // the queue overflowed: the worker waits for a key frame
    std::shared_ptr<const PaneImage> image_;
    PaneStats stats_;
    std::thread thread_;

    std::mutex recordMutex_;
    PaneRecorder recorder_;
    std::vector<MediaFrame> sinceKey_;  // frames from the last key frame on
    std::size_t sinceKeyBytes_ = 0;
    std::atomic<std::size_t> peakKeptBytes_{0};
    std::atomic<bool> recording_{false};
};

}  // namespace dravlink
