/*
 * Decodes one stream on a worker thread and turns it into window images, sound, recordings and
 * snapshots. OnMedia queues frames under mutex_; Run takes the whole queue at once and works
 * through it unlocked, so a slow decode does not hold up the thread that delivers. Callers reach
 * the latest decoded picture by giving Run a job and waiting for it. The recorder has its own
 * mutex, apart from the queue's. Start works once, and after Stop the pane stays stopped.
 */
#include "dravlink/LivePane.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "dravlink/Protocol.h"
#include "media/BmpWriter.h"
#include "media/H264Decoder.h"
#include "media/JpegWriter.h"
#include "media/SoundOut.h"
#include "media/VoiceCodec.h"
#include "media/YuvScale.h"

namespace dravlink {
namespace {

// A worker this far behind drops what waits and starts again at a key frame.
constexpr std::size_t kMaxQueuedVideo = 50;
// Counts voice and pictures together, so a stream of voice alone is bounded too.
constexpr std::size_t kMaxQueuedFrames = 200;

}  // namespace

// Seconds of an honest stream, two of its largest frames, at least 2 MiB.
// With the worker's batch a pane holds three times this at most, so 64 panes
// of D1 streams stay under 400 MB whatever a platform sends.
std::size_t PaneQueueBytes(const LiveFormat& format) {
    return std::max<std::size_t>(2u << 20, 2 * MaxVideoFrameBytes(format));
}

namespace {
constexpr int kJpegQuality = 90;
// One image is the latest published and one may still be held by the window, which leaves a third
// to draw into.
constexpr int kImages = 3;

// Carries over the plane pointers and strides without copying pixels, so the result is good for as
// long as the picture is.
media::Yuv420 AsYuv(const media::Picture& p) {
    media::Yuv420 y{p.y, p.u, p.v, p.width, p.height};
    y.lumaStride = p.lumaStride;
    y.chromaStride = p.chromaStride;
    return y;
}

}  // namespace

// Belongs to Run and is used on its thread alone, so its members need no lock.
struct LivePane::Worker {
    media::H264Decoder decoder{1};
    media::Picture last;  // valid until the next decode
    // True at the start and after each failure: pictures that build on a missing one are skipped
    // until a key frame comes.
    bool needKey = true;
    media::YuvScaler scaler;
    std::shared_ptr<PaneImage> images[kImages];
    std::unique_ptr<media::SoundSink> sound;
    alignas(8) std::uint8_t voice[media::kVoiceStateBytes];
    std::vector<std::int16_t> pcm = std::vector<std::int16_t>(2048);
};

LivePane::LivePane(std::string device, int channel, Hooks hooks)
    : device_(std::move(device)), channel_(channel), hooks_(std::move(hooks)) {}

LivePane::~LivePane() { Stop(); }

bool LivePane::HasAudio() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return format_.audioCodec != 0;
}

void LivePane::Start(const LiveFormat& format) {
    std::lock_guard<std::mutex> lock(mutex_);
    // format_ and the byte limits are written this once, before the thread exists, which is why
    // the worker reads them without the lock.
    if (started_ || stop_) return;
    format_ = format;
    maxFrameBytes_ = MaxVideoFrameBytes(format);
    maxQueuedBytes_ = PaneQueueBytes(format);
    started_ = true;
    thread_ = std::thread([this] { Run(); });
}

void LivePane::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // stop_ is set under the lock so that neither the worker nor a caller in RunJob can miss
        // it between its check and its wait. The recording is closed after the join, when the
        // worker can write no more frames to it.
        stop_ = true;
        queue_.clear();
        queuedVideo_ = 0;
        queuedBytes_ = 0;
    }
    cv_.notify_all();
    jobsDone_.notify_all();
    if (thread_.joinable()) thread_.join();
    StopRecord();
}

void LivePane::OnMedia(const MediaFrame& f) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) return;
        const bool video = f.kind == proto::kMediaVideo;
        if (!video && f.bytes->size() > media::kMaxVoiceFrameBytes) return;
        if (video && f.bytes->size() > maxFrameBytes_) {
            // More than the channel's pictures can need: damaged, and what
            // follows it waits for the next key frame.
            ++stats_.dropped;
            dropToKey_ = true;
            return;
        }
        // With 50 pictures waiting, the next one adds 50 to the dropped count, empties the queue,
        // voice included, and is then queued itself. Unless it is a key frame, Decode will refuse
        // it.
        if ((video && queuedVideo_ >= kMaxQueuedVideo) || queue_.size() >= kMaxQueuedFrames ||
            queuedBytes_ + f.bytes->size() > maxQueuedBytes_) {
            // Too far behind: what waits goes, and decoding resumes at a key frame.
            stats_.dropped += queuedVideo_;
            queue_.clear();
            queuedVideo_ = 0;
            queuedBytes_ = 0;
            dropToKey_ = true;
        }
        queue_.push_back(f);
        queuedVideo_ += video ? 1 : 0;
        queuedBytes_ += f.bytes->size();
        stats_.peakQueuedBytes = std::max(stats_.peakQueuedBytes, queuedBytes_);
    }
    cv_.notify_one();
}

void LivePane::OnEnded(int reason) {
    // Called on the thread that reports the end; frames still queued are decoded as usual.
    if (hooks_.ended) hooks_.ended(reason);
}

void LivePane::Run() {
    auto w = std::make_unique<Worker>();
    std::deque<MediaFrame> batch;
    std::vector<std::shared_ptr<Job>> jobs;
    for (;;) {
        bool soundWanted;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Jobs wake the worker only once there is a picture to run them on; until then they
            // stay in jobs_ and their callers wait. The last condition wakes it when the sound is
            // to be opened or closed.
            cv_.wait(lock, [&] {
                return stop_ || !queue_.empty() || (havePicture_ && !jobs_.empty()) ||
                       soundWanted_ != (w->sound != nullptr);
            });
            if (stop_) break;
            // The batch is empty here, so the swap leaves an empty queue and its counts go back to
            // zero with it.
            batch.swap(queue_);
            queuedVideo_ = 0;
            queuedBytes_ = 0;
            // Taken over before the batch is decoded, so it holds for the whole batch: frames
            // queued before the gap are skipped as well unless a key frame comes first.
            if (dropToKey_) w->needKey = true;
            dropToKey_ = false;
            if (havePicture_) jobs.swap(jobs_);
            soundWanted = soundWanted_;
        }
        if (soundWanted && !w->sound) {
            w->sound = media::CreateSoundSink();
            media::VoiceReset(w->voice, format_.audioCodec);
            // A pane whose sound cannot play stays silent.
            if (!w->sound->Open(16, 8000)) w->sound.reset();
            if (!w->sound) {
                std::lock_guard<std::mutex> lock(mutex_);
                // The wish is withdrawn because the wait above would otherwise find it unmet each
                // time and the loop would spin.
                soundWanted_ = false;
            }
        } else if (!soundWanted && w->sound) {
            w->sound->Close();
            w->sound.reset();
        }
        for (const MediaFrame& f : batch) Process(*w, f);
        batch.clear();
        if (jobs.empty()) continue;
        // Jobs run after the batch, so they see its newest picture, and before the next decode,
        // which ends the life of w->last. The result is written before `done` is set under the
        // lock, so a caller that sees `done` also sees the result.
        for (auto& job : jobs) job->result = job->run(w->last);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (auto& job : jobs) job->done = true;
        }
        jobs.clear();
        jobsDone_.notify_all();
    }
    if (w->sound) w->sound->Close();
}

void LivePane::Process(Worker& w, const MediaFrame& f) {
    if (f.kind == proto::kMediaVideo) return Decode(w, f);
    if (f.kind != proto::kMediaAudio) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++stats_.voiceFrames;
    }
    // Voice is recorded whether or not the pane's sound is on.
    Record(f, false);
    Play(w, f);
}

void LivePane::Decode(Worker& w, const MediaFrame& f) {
    const bool key = (f.extra & proto::kMediaKeyFrame) != 0;
    media::Picture p;
    // While a key frame is needed, other pictures do not reach the decoder at all. Each one
    // skipped counts as dropped, as does a failed decode.
    bool ok = !(w.needKey && !key) &&
              w.decoder.DecodeAccessUnit(reinterpret_cast<const std::uint8_t*>(f.bytes->data()), f.bytes->size(), p);
    // A picture of another size than the stream's is not this stream's.
    ok = ok && p.width == format_.width && p.height == format_.height;
    if (!ok) {
        w.needKey = true;
        std::lock_guard<std::mutex> lock(mutex_);
        ++stats_.dropped;
        return;
    }
    w.needKey = false;
    w.last = p;
    // Reached only by pictures that were decoded, so damaged frames are not written to the
    // recording.
    Record(f, key);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        havePicture_ = true;
        ++stats_.decoded;
        stats_.width = p.width;
        stats_.height = p.height;
        stats_.stamp = f.stamp;
    }
    Show(w, p);
}

void LivePane::Record(const MediaFrame& f, bool key) {
    std::lock_guard<std::mutex> lock(recordMutex_);
    // Keep what a recording started now would begin with.
    if (key) {
        sinceKey_.clear();
        sinceKeyBytes_ = 0;
    }
    // Nothing is kept before the first key frame, since a recording could not begin with it. The
    // byte limit bounds this store when key frames are far apart.
    if ((key || !sinceKey_.empty()) && sinceKeyBytes_ + f.bytes->size() <= maxQueuedBytes_) {
        sinceKey_.push_back(f);
        sinceKeyBytes_ += f.bytes->size();
        if (sinceKeyBytes_ > peakKeptBytes_) peakKeptBytes_ = sinceKeyBytes_;
    }
    if (!recorder_.IsOpen() || recorder_.Write(f)) return;
    // The file takes no more (a full disk): the recording ends.
    recorder_.Close();
    // The hook runs with recordMutex_ held, so it must not call StartRecord or StopRecord on this
    // pane.
    recording_ = false;
    if (hooks_.recordingEnded) hooks_.recordingEnded();
}

void LivePane::Show(Worker& w, const media::Picture& p) {
    const ViewSize view = hooks_.viewSize ? hooks_.viewSize() : ViewSize{};
    // The picture is already decoded and recorded by now, so a hidden pane keeps up with its
    // stream and can show the next picture at once.
    if (view.width <= 0 || view.height <= 0) return;  // nowhere to show it
    // A buffer the window holds no more.
    PaneImage* free = nullptr;
    for (auto& image : w.images) {
        if (!image) image = std::make_shared<PaneImage>();
        // A count of one means the worker alone holds the buffer. Others get a reference through
        // image_, which holds one itself, so the count cannot rise while the buffer is filled.
        if (image.use_count() == 1) {
            free = image.get();
            break;
        }
    }
    // With each buffer in use this picture is not shown; decoding goes on with the next.
    if (!free) return;
    free->width = view.width;
    free->height = view.height;
    // Four bytes a pixel: a view of 704 by 576 takes 1622016 bytes.
    free->bgrx.resize(static_cast<std::size_t>(view.width) * view.height * 4);
    if (!w.scaler.ToBgrx(p.y, p.u, p.v, p.width, p.height, p.lumaStride, p.chromaStride, free->bgrx.data(),
                         view.width, view.height, view.width * 4))
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Publishing drops the reference to the previous image, whose buffer becomes free once the
        // window lets go of it.
        for (auto& image : w.images)
            if (image.get() == free) image_ = image;
        ++stats_.shown;
    }
    // Called after the lock is released, so the hook may call Image().
    if (hooks_.picture) hooks_.picture();
}

void LivePane::Play(Worker& w, const MediaFrame& f) {
    if (!w.sound) return;
    int samples = 0;
    if (media::VoiceDecode(w.voice, reinterpret_cast<const std::uint8_t*>(f.bytes->data()), f.bytes->size(),
                           w.pcm.data(), w.pcm.size(), &samples) != 0)
        return;  // a damaged voice frame is not heard
    // Samples are 16 bits wide, so 320 samples are 640 bytes.
    w.sound->Push(reinterpret_cast<const std::uint8_t*>(w.pcm.data()), static_cast<std::size_t>(samples) * 2);
}

int LivePane::StartRecord(const std::string& path) {
    LiveFormat format;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_ || !started_) return -1;
        // Copied so that mutex_ is free again before recordMutex_ is taken; the two are not held
        // together here.
        format = format_;
    }
    // Held until the kept frames are written, so the worker's next frame follows them in the file
    // instead of landing among them.
    std::lock_guard<std::mutex> lock(recordMutex_);
    if (!recorder_.Open(path, format)) return -1;
    // The recording begins with the frames since the last key frame.
    for (const MediaFrame& f : sinceKey_) {
        if (!recorder_.Write(f)) {
            recorder_.Close();
            return -1;
        }
    }
    recording_ = true;
    return 0;
}

bool LivePane::StopRecord() {
    std::lock_guard<std::mutex> lock(recordMutex_);
    if (!recorder_.IsOpen()) return false;
    recorder_.Close();
    recording_ = false;
    return true;
}

// Runs `fn` on the worker's thread and waits for its result, at most timeoutMs, including the wait
// for a first picture. Gives -1 if the pane is not running, stops meanwhile or takes too long. A
// hook that runs on the worker must not call it: the worker would be waiting for itself until the
// time is up.
int LivePane::RunJob(std::function<int(const media::Picture&)> fn, int timeoutMs) {
    auto job = std::make_shared<Job>();
    job->run = std::move(fn);
    std::unique_lock<std::mutex> lock(mutex_);
    if (stop_ || !started_) return -1;
    jobs_.push_back(job);
    cv_.notify_one();
    const bool done = jobsDone_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return job->done || stop_; });
    if (!done || !job->done) {
        // Given up: the worker will not run it.
        std::erase(jobs_, job);
        return -1;
    }
    return job->result;
}

int LivePane::Snapshot(const std::string& path, bool bmp, int timeoutMs) {
    return RunJob([path, bmp](const media::Picture& p) {
        const media::Yuv420 yuv = AsYuv(p);
        const bool ok = bmp ? media::WriteBmp420(path, yuv) : media::WriteJpeg420(path, kJpegQuality, yuv);
        return ok ? 0 : -1;
    }, timeoutMs);
}

bool LivePane::Picture(std::vector<std::uint8_t>& i420, int& width, int& height, int timeoutMs) {
    return RunJob([&](const media::Picture& p) {
        width = p.width;
        height = p.height;
        // Packs the planes without the decoder's row padding. For 704 by 576 the luma takes 405504
        // bytes, U starts there, V starts at 506880 and the whole is 608256 bytes.
        const std::size_t luma = static_cast<std::size_t>(p.width) * p.height;
        i420.resize(luma + luma / 2);
        for (int r = 0; r < p.height; ++r)
            std::memcpy(i420.data() + static_cast<std::size_t>(r) * p.width, p.y + static_cast<std::size_t>(r) * p.lumaStride,
                        p.width);
        for (int r = 0; r < p.height / 2; ++r) {
            const std::size_t at = static_cast<std::size_t>(r) * (p.width / 2);
            std::memcpy(i420.data() + luma + at, p.u + static_cast<std::size_t>(r) * p.chromaStride, p.width / 2);
            std::memcpy(i420.data() + luma + luma / 4 + at, p.v + static_cast<std::size_t>(r) * p.chromaStride,
                        p.width / 2);
        }
        return 0;
    }, timeoutMs) == 0;
}

void LivePane::SetSound(bool on) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Records the wish alone; the worker opens or closes the sound, so a sink that fails to
        // open is not reported here.
        soundWanted_ = on;
    }
    cv_.notify_one();
}

std::shared_ptr<const PaneImage> LivePane::Image() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The returned reference keeps the worker from drawing into that buffer, so a caller that
    // holds images for long leaves it fewer to use.
    return image_;
}

PaneStats LivePane::Stats() const {
    std::lock_guard<std::mutex> lock(mutex_);
    PaneStats s = stats_;
    s.peakKeptBytes = peakKeptBytes_;
    return s;
}

}  // namespace dravlink
