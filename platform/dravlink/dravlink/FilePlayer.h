// The playback of one recording in a pane: a local record file (.ifv, or an
// .avi file as the downloads write them) read frame by frame and decoded in
// the pane, or a recording that plays on a device and streams its frames to
// the pane as live video does. Pause, speed steps (1/16 to 16 times) and
// seeking act on the play position.
//
// A local file's position runs on the injectable clock; its frames are read
// on the player's own thread as the position reaches their stamps and handed
// to the pane (LivePane), which decodes them; a damaged frame is the pane's
// dropped frame, a file that cannot be read fails the opening. The voice
// frames of an .ifv file with sound (G.726, as the devices send it) go to
// the pane the same way, at normal speed only, as a recorder's player plays.
//
// A device recording's position is the recording's own clock: the stamp of
// the last picture the device sent. Pause, seek and speed go to the device;
// the player's thread watches the stream, and a stream that stays silent
// while it plays (kStallMs on the injectable clock), a lost connection or
// the device's failure end the playback through the `ended` callback.
//
// Threads: every call from any thread; mutex_ guards the position and the
// reader; the player's thread is ended by Stop() or the destructor. The
// stream's frames arrive on the login's reader thread (Feed), and `ended`
// is called there or on the player's thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dravlink/Protocol.h"

struct custommp4_t;
struct AviReader;

namespace dravlink {

class LivePane;
class Session;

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
    // A device recording: `request` is the play request's fields (device
    // first). Null with the platform's failure code in `result` (-1 without
    // an answer). `ended` hears of a playback that failed (reason: 3 offline
    // or lost connection, 1 the stream failed or stalled); at the normal end
    // the last picture stays and the position is 1.
    static std::shared_ptr<FilePlayer> OpenRemote(std::vector<proto::Field> request, std::shared_ptr<LivePane> pane,
                                                  std::function<void(int reason)> ended, int& result);
    // A device stream silent this long while it plays has failed.
    static constexpr std::uint64_t kStallMs = 10000;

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
    class Feed;  // the device stream's sink

    FilePlayer(Source source, std::uint32_t lengthMs, std::shared_ptr<LivePane> pane);
    std::uint64_t PositionLocked();
    void Watch();  // the thread of a device recording
    void Tell(std::int32_t op, std::int32_t value);
    void Step(int change);  // 0: normal speed
    void Rebase();
    void Run();
    // The next frame of the reader: its size (0 or less at the end), stamp
    // in ms from the start and whether it is a key frame.
    int ReadFrame(std::uint8_t* buffer, std::uint32_t& stamp, bool& key);
    // The next voice frame of an .ifv file with sound: its size (0 or less
    // at the end) and stamp in ms from the start.
    int ReadVoiceFrame(std::uint8_t* buffer, std::size_t capacity, std::uint32_t& stamp);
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
    // A device recording.
    std::shared_ptr<Feed> feed_;
    std::weak_ptr<Session> session_;
    std::string device_;
    std::uint32_t playbackId_ = 0;
};

}  // namespace dravlink
