// The video worker of file playback: one body for every file kind, over a
// source that reads the kind's frames and carries out its seeks.
#include <algorithm>
#include <cstring>
#include <new>

#include "kvplay/FilePlayback.h"
#include "kvplay/FileWorkers.h"
#include "kvplay/PlayPort.h"
#include "media/files/avilib.h"
#include "media/ifv/custommp4.h"
#include "win/Clock.h"

namespace kvplay {
namespace {

// Plays the video of an opened record file on the worker's thread. VideoWorkerBody gets a source
// for the file kind from MakeSource, then loops: take a pending seek, fetch a frame, publish its
// position, show it through ShowFrame and sleep for the rest of its interval. A source must be
// opened before Next or Seek, and it hands out frames in one reused buffer, so a frame's data
// lasts only until the next fetch. The host steers the loop through port fields guarded by the
// video lock.
constexpr std::size_t kVideoBuffer = 2 * 1024 * 1024;

struct VideoFrame {
    const std::uint8_t* data = nullptr;
    std::size_t length = 0;
    std::uint32_t stamp = 0;     // ms from the file's start
    std::uint32_t interval = 0;
    int keyMark = 0;
    std::int32_t number = 0;
};

class VideoSource {
public:
    // Virtual because the worker owns the source through a base pointer, and the derived
    // destructors close the files.
    virtual ~VideoSource() = default;
    virtual bool Open(PlayPort& port) = 0;
    virtual bool Next(VideoFrame& f) = 0;
    // Moves for a seek request (1 = the very start); `f` is the frame shown there.
    virtual bool Seek(std::int32_t request, VideoFrame& f) = 0;

protected:
    // A failed allocation makes Open return false instead of throwing out of the worker's thread.
    bool AllocateBuffer() {
        buffer_.reset(new (std::nothrow) std::uint8_t[kVideoBuffer]);
        return buffer_ != nullptr;
    }
    std::unique_ptr<std::uint8_t[]> buffer_;
};

class IfvVideoSource final : public VideoSource {
public:
    ~IfvVideoSource() override { custommp4_close(r_); }
    bool Open(PlayPort& port) override {
        r_ = custommp4_open(port.filePath.c_str(), CUSTOMMP4_READ, static_cast<std::uint32_t>(port.byteOffset));
        if (r_ == nullptr) return false;
        start_ = r_->start_time;
        // The host's thread reads the length under this lock, for example in FilePosition.
        CLockerGuard guard(port.file->videoLock);
        port.fileStartTime = static_cast<std::int32_t>(start_);
        port.fileLength = static_cast<std::int32_t>(custommp4_get_duration(r_));
        return AllocateBuffer();
    }
    bool Next(VideoFrame& f) override {
        std::uint32_t stamp = 0, interval = 0;
        std::uint8_t type = 0;
        const int n = custommp4_read_video_frame(r_, buffer_.get(), kVideoBuffer, &stamp, &interval, &type);
        if (n <= 0) return false;
        f = {buffer_.get(), static_cast<std::size_t>(n), stamp, interval, type,
             static_cast<std::int32_t>(custommp4_video_position(r_))};
        return true;
    }
    // Seeks by whole seconds: with start_ 1000, a request of 30500 ms goes to second 1030. Frames
    // are then dropped until one with key mark 3 or more, since decoding cannot begin on a frame
    // that depends on earlier ones.
    bool Seek(std::int32_t request, VideoFrame& f) override {
        custommp4_seek_to_time(r_, request == 1 ? start_ : start_ + static_cast<std::uint32_t>(request) / 1000);
        while (Next(f))
            if (f.keyMark >= 3) return true;
        return false;
    }

private:
    custommp4_t* r_ = nullptr;
    std::uint32_t start_ = 0;
};

class AviVideoSource final : public VideoSource {
public:
    ~AviVideoSource() override { avi_release(r_); }
    bool Open(PlayPort& port) override {
        r_ = avi_open_for_reading(port.filePath.c_str(), 1);
        if (r_ == nullptr) return false;
        total_ = port.totalVideoFrames;
        length_ = port.fileLength;
        start_ = port.fileStartTime;
        fps_ = port.file->aviFps;
        return AllocateBuffer();
    }
    bool Next(VideoFrame& f) override {
        if (!Read(n_, f)) return false;
        // Stamped with the frame's end, so the last frame gets exactly the file length and the
        // worker's loop finishes after showing it. With 1500 frames in 60000 ms, the first frame
        // gets 40.
        f.stamp = Stamp(n_ + 1);
        ++n_;
        return true;
    }
    bool Seek(std::int32_t request, VideoFrame& f) override {
        n_ = request == 1 || length_ <= 0
                 ? 0
                 : static_cast<long>(static_cast<double>(request + start_) / length_ * total_);
        // The computed index is only an estimate from the time, so the scan moves forward to the
        // first frame that opens with kSpsStart. Reaching the end without one returns false, which
        // ends playback.
        for (;; ++n_) {
            if (!Read(n_, f)) return false;
            static const std::uint8_t kSpsStart[5] = {0, 0, 0, 1, 0x67};
            if (f.length >= 5 && std::memcmp(f.data, kSpsStart, 5) == 0) break;
        }
        f.stamp = Stamp(n_);
        ++n_;
        return true;
    }

private:
    bool Read(long n, VideoFrame& f) {
        int key = 0;
        // Seeking before each read keeps the result tied to `n` alone, so Next and the scan in
        // Seek can share this method.
        if (avi_seek_frame(r_, n) != 0) return false;
        const long size = avi_read_next_frame(r_, reinterpret_cast<char*>(buffer_.get()), kVideoBuffer, &key);
        if (size < 0) return false;
        f = {buffer_.get(), static_cast<std::size_t>(size), 0,
             fps_ > 0 ? static_cast<std::uint32_t>(1000 / fps_) : 0, key, static_cast<std::int32_t>(n + 1)};
        return true;
    }
    std::uint32_t Stamp(long n) const {
        return total_ > 0 ? static_cast<std::uint32_t>(static_cast<double>(n) / total_ * length_) : 0;
    }

    AviReader* r_ = nullptr;
    long n_ = 0;
    std::int32_t total_ = 0;
    std::int32_t length_ = 0;
    std::int32_t start_ = 0;
    double fps_ = 0;
};

// Walks the port's packet index, which also lists sound packets. i_ is the next entry to look at,
// and both Next and Seek move it.
class PacketVideoSource final : public VideoSource {
public:
    explicit PacketVideoSource(std::uint32_t lastInterval) : lastInterval_(lastInterval) {}
    bool Open(PlayPort& port) override { return in_.Open(port) && AllocateBuffer(); }
    bool Next(VideoFrame& f) override {
        const auto& frames = *in_.frames;
        for (; i_ < frames.size(); ++i_) {
            const PacketFrame& frame = frames[i_];
            // Sound packets, frames larger than the buffer and frames that cannot be read are
            // skipped without ending playback.
            if (!frame.video || PacketFrameSize(frame) > kVideoBuffer) continue;
            const long n = PacketFrameRead(in_.file, frame, buffer_.get(), kVideoBuffer);
            if (n < 0) continue;
            std::size_t next = i_ + 1;
            while (next < frames.size() && !frames[next].video) ++next;
            // A frame lasts until the next video frame: stamps 5000 and 5040 give 40 ms. The last
            // one has no successor and uses the average interval passed in by the worker.
            const std::uint32_t interval =
                next < frames.size() ? static_cast<std::uint32_t>(frames[next].stamp - frame.stamp) : lastInterval_;
            f = {buffer_.get(), static_cast<std::size_t>(n), static_cast<std::uint32_t>(frame.stamp - in_.first),
                 interval, frame.key ? 3 : 0, static_cast<std::int32_t>(frame.number + 1)};
            ++i_;
            return true;
        }
        return false;
    }
    bool Seek(std::int32_t request, VideoFrame& f) override {
        if (request == 1) {
            i_ = 0;
        } else {
            // Index stamps are absolute milliseconds, so the request is added to the file's start
            // second. The sum is 64-bit because seconds since 1970 times 1000 do not fit in 32
            // bits. With start 100 and request 2500, the target is 102000.
            const std::uint64_t target = (std::uint64_t{in_.start} + static_cast<std::uint32_t>(request) / 1000) * 1000;
            i_ = Find(target);
        }
        return Next(f);
    }

private:
    // The first video key frame at or after `target`, else the last one
    // before it, else the current frame.
    std::size_t Find(std::uint64_t target) const {
        const auto& frames = *in_.frames;
        for (std::size_t k = 0; k < frames.size(); ++k)
            if (frames[k].video && frames[k].key && frames[k].stamp >= target) return k;
        // Counts down without an unsigned underflow: k is tested before it is decremented, so the
        // body sees size - 1 down to 0.
        for (std::size_t k = frames.size(); k-- > 0;)
            if (frames[k].video && frames[k].key && frames[k].stamp < target) return k;
        return i_;
    }

    PacketFileReader in_;
    std::size_t i_ = 0;
    std::uint32_t lastInterval_;
};

// Decodes a frame into the worker's picture, then hands it to the port:
// picture copy, decode callback and renderer. False when nothing decoded.
bool ShowFrame(PlayPort& port, const VideoFrame& f, std::uint8_t* picture, std::int32_t frameRate) {
    std::size_t length = 0;
    const std::uint8_t keyByte = f.keyMark >= 3 ? 3 : 0;
    if (!port.decoder.DecodeAccessUnit(f.data, f.length, keyByte, picture, kPictureBytes, length)) return false;
    const int width = port.decoder.Width();
    const int height = port.decoder.Height();
    std::uint8_t* y = picture;
    // The planes lie back to back in the order Y, V, U. For 640 x 480, V starts at 307200 and U at
    // 384000.
    std::uint8_t* v = y + width * height;
    std::uint8_t* u = v + (width / 2) * (height / 2);
    {
        // The lock keeps the port's copy and its size in step for other threads. The colour
        // adjustment works in place, so the callback and the renderer get the adjusted picture
        // too.
        CLockerGuard guard(port.pictureLock);
        AdjustPicture(y, v, u, width, height, port.brightness, port.contrast, port.saturation, port.hue);
        std::memcpy(port.picture.get(), picture, length);
        port.pictureWidth = width;
        port.pictureHeight = height;
    }
    // Called outside the picture lock. The data pointer is the worker's own picture, which the
    // next frame overwrites, so a host must copy what it wants to keep.
    if (KvDecodeCallback cb = port.decodeCallback.load()) {
        KvFrameInfo info{width, height, static_cast<std::int32_t>(f.stamp), 11, frameRate};
        cb(reinterpret_cast<KvPort>(&port), reinterpret_cast<const char*>(picture),
           static_cast<std::int32_t>(length), &info, port.decodeUser.load());
    }
    port.renderer.HandOver(y, v, u, width, height);
    return true;
}

std::unique_ptr<VideoSource> MakeSource(PlayPort& port, std::uint32_t lastInterval) {
    switch (port.fileKind) {
    case kFileAvi: return std::make_unique<AviVideoSource>();
    case kFilePacketDump: return std::make_unique<PacketVideoSource>(lastInterval);
    default: return std::make_unique<IfvVideoSource>();
    }
}

}  // namespace

void VideoWorkerBody(PlayPort& port) {
    FilePlayback& file = *port.file;
    {
        CLockerGuard guard(file.videoLock);
        port.fileLength = file.openedLength;
    }
    const std::int32_t total = port.totalVideoFrames;
    // The average frame interval, at most 1000 ms: 60000 ms over 1500 frames gives 40. It stands
    // in for intervals that are missing or too long.
    const std::uint32_t cap =
        total > 0 ? std::min<std::uint32_t>(1000, static_cast<std::uint32_t>(port.fileLength) / total) : 1000;
    std::unique_ptr<VideoSource> source = MakeSource(port, cap);
    if (!source->Open(port)) return;
    std::int32_t length;
    {
        CLockerGuard guard(file.videoLock);
        port.positionInFile = 0;
        port.sleepFactor = 1;
        length = port.fileLength;
    }
    // Computed in 64 bits because total * 1000 can overflow 32: 1500 * 1000 / 60000 gives 25
    // frames per second.
    const std::int32_t frameRate = length > 0 ? static_cast<std::int32_t>(std::int64_t{total} * 1000 / length) : 0;
    std::unique_ptr<std::uint8_t[]> picture(new (std::nothrow) std::uint8_t[kPictureBytes]);
    {
        CLockerGuard guard(file.videoLock);
        port.filePlayState = picture ? 1 : 0;
    }
    if (!picture) return;

    std::int32_t position = 0;
    while (file.videoRunning.load() && position < length) {
        std::int32_t seek;
        {
            // Read and cleared under one lock, so a request is carried out once and one arriving
            // later waits for the next round.
            CLockerGuard guard(file.videoLock);
            seek = port.videoSeek;
            port.videoSeek = 0;
        }
        VideoFrame f;
        const bool got = seek != 0 ? source->Seek(seek, f) : source->Next(f);
        if (got && port.seiCallback.load()) {
            KvStreamFrameHeader h{};
            h.payloadLength = static_cast<std::uint32_t>(f.length);
            h.timeStamp = f.stamp;
            RunSeiStep(port, h, f.data);
        }
        if (!got) break;
        position = static_cast<std::int32_t>(f.stamp);
        {
            CLockerGuard guard(file.videoLock);
            port.positionInFile = position;
            port.playedFrames = f.number;
        }
        // A stamp equal to the length is still shown; the loop condition ends playback after it.
        if (f.stamp > static_cast<std::uint32_t>(length)) break;
        if (port.firstTimeStamp == kNoTimeStamp) port.firstTimeStamp = f.stamp;
        port.playedTime = f.stamp - port.firstTimeStamp;
        const std::uint32_t t0 = win::GetTickCount();
        // An undecodable frame is passed over with no wait. It also skips HoldWhilePaused, so it
        // does not use up a single step.
        if (!ShowFrame(port, f, picture.get(), frameRate)) continue;
        const std::uint32_t elapsed = win::GetTickCount() - t0;
        // Time spent decoding and showing counts towards the interval: 40 ms with 12 elapsed
        // leaves 28, and speed 2 halves that to 14. A gap of several seconds in the recording is
        // cut to the average interval.
        std::uint32_t wait = f.interval > elapsed ? f.interval - elapsed : 0;
        if (wait > 1000) wait = cap;
        SleepWhileRunning(static_cast<std::uint32_t>(wait * SleepFactor(port)), file.videoRunning);
        HoldWhilePaused(port, 40, true);
    }
    // Closes the file before the state is cleared and the end message sent. A stop leaves the loop
    // by this same path.
    source.reset();
    {
        CLockerGuard guard(file.videoLock);
        port.filePlayState = 0;
        port.fileLength = 0;
        port.positionInFile = 0;
    }
    PostFileEnd(port);
}

}  // namespace kvplay
