// The playback of one recording in a pane: a local record file (.ifv, or an
// .avi file as the downloads write them) read frame by frame and decoded in the pane, or a recording that plays on a
// device, whose place the control follows by the clock. Pause, speed steps
// (1/16 to 16 times) and seeking act on the play position, which runs on the
// injectable clock, so that callers and tests see the same position.
//
// A local file's frames are read on the player's own thread as the position
// reaches their stamps and handed to the pane (LivePane), which decodes them;
// a damaged frame is the pane's dropped frame, a file that cannot be read
// fails the opening.
//
// Threads: every call from any thread; mutex_ guards the position and the
// reader; the reader thread is ended by Stop() or the destructor.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct custommp4_t;
struct AviReader;

namespace dravlink {

class LivePane;

class FilePlayer {
public:
    // Play sources as the pane state text names them.
    enum Source { kLocalFile = 2, kRemoteFile = 3 };

    ~FilePlayer();
    FilePlayer(const FilePlayer&) = delete;
    FilePlayer& operator=(const FilePlayer&) = delete;

    // Opens the .ifv or .avi file (by its extension, any case) at `path`
    // (file-system path) into `pane`; null when the file cannot be read or
    // holds no video.
    static std::shared_ptr<FilePlayer> OpenLocal(const std::string& path, std::shared_ptr<LivePane> pane);
    // A recording of `lengthMs` that plays on a device.
    static std::shared_ptr<FilePlayer> Remote(std::uint32_t lengthMs, std::shared_ptr<LivePane> pane);

    Source GetSource() const { return source_; }
    const std::shared_ptr<LivePane>& Pane() const { return pane_; }
    // The play position as a fraction 0..1 of the length.
    float Position();
    void Seek(float fraction);
    void Pause(bool pause);
    // Speed steps: one faster or slower (2, 4, 8, 16 or 1/2 .. 1/16), or normal.
    void Faster();
    void Slower();
    void Normal();
    // The speed as a power of two (-4 .. 4).
    int SpeedStep();
    void Stop();

private:
    FilePlayer(Source source, std::uint32_t lengthMs, std::shared_ptr<LivePane> pane);
    std::uint64_t PositionLocked();
    void Rebase();
    void Run();
    // The next frame of the reader: its size (0 or less at the end), stamp
    // in ms from the start and whether it is a key frame.
    int ReadFrame(std::uint8_t* buffer, std::uint32_t& stamp, bool& key);
    // The reader to the key frame at or before `ms`.
    void SeekReader(std::uint64_t ms);

    const Source source_;
    const std::uint32_t lengthMs_;
    std::shared_ptr<LivePane> pane_;
    std::mutex mutex_;
    std::condition_variable cv_;
    custommp4_t* reader_ = nullptr;
    AviReader* avi_ = nullptr;
    long aviFrame_ = 0;  // the next frame of avi_
    double aviFps_ = 0;
    std::uint64_t baseMs_ = 0;     // position at baseClock_
    std::uint64_t baseClock_ = 0;  // clock time of the last change
    int speed_ = 0;
    bool paused_ = false;
    bool seeked_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace dravlink
