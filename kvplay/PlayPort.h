// The play port record, the global port list and the helpers the exports
// share. A port handle is the record's address.
//
// Locks, in the order they nest: the list lock, a port's queue lock, its
// source buffer's lock; the picture and sound locks are innermost. Every
// Locker is recursive for its holder, so callbacks may call back into the
// exports from the decoding thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "kvplay/AudioGraphPlayer.h"
#include "kvplay/Decoding.h"
#include "kvplay/DDrawRenderer.h"
#include "kvplay/FilePlayback.h"
#include "kvplay/KvPlay.h"
#include "kvplay/SourceBuffer.h"
#include "shell/Locker.h"

namespace kvplay {

constexpr std::uint8_t kVideoPayload = 98;
constexpr std::uint32_t kNoTimeStamp = 0xFFFFFFFF;
constexpr std::uint32_t kMinStreamBuffer = 66560;
constexpr std::uint32_t kMaxStreamBuffer = 102400000;

struct PlayPort {
    std::atomic<int> mode{KV_MODE_DIRECT};
    KvWindow window = 0;
    DDrawRenderer renderer;
    AudioGraphPlayer sound;
    Locker soundLock;
    std::uint16_t volume = 65535;
    std::int16_t soundBits = 0;
    std::int32_t soundRate = 0;  // wider than the record's i16: 16000 Hz and up fit
    H264DecoderContext decoder;
    VoiceCodecContext voice;
    Locker pictureLock;
    std::unique_ptr<std::uint8_t[]> picture;  // kPictureBytes, planes Y, V, U
    int pictureWidth = 0;
    int pictureHeight = 0;
    std::atomic<int> playing{0};
    int opened = 0;
    std::atomic<int> lastError{0};
    std::uint8_t brightness = 64, contrast = 64, saturation = 64, hue = 64;
    std::atomic<KvDrawCallback> drawCallback{nullptr};  // read by the render thread
    std::atomic<KvUserValue> drawUser{0};
    std::uint32_t lastVideoSequence = 0;
    bool waitingForKeyFrame = false;
    std::uint32_t firstTimeStamp = kNoTimeStamp;
    std::uint32_t playedTime = 0;
    std::int32_t preBufferDelay = 0;
    int displayDevice = 0;
    std::atomic<KvDecodeCallback> decodeCallback{nullptr};  // read by the decoding thread
    std::atomic<KvUserValue> decodeUser{0};
    std::atomic<KvSeiCallback> seiCallback{nullptr};
    std::atomic<KvUserValue> seiUser{0};

    // File playback (mode 2).
    int filePlayState = 0;
    std::string filePath;
    std::int32_t byteOffset = 0;
    std::int32_t fileStartTime = 0;
    std::int32_t fileLength = 0;
    std::int32_t totalVideoFrames = 0;
    std::int32_t positionInFile = 0;
    std::int32_t playedFrames = 0;
    double sleepFactor = 0;
    double fileSpeed = 1;
    std::int32_t videoSeek = 0, audioSeek = 0;
    int fileHasAudio = 0;
    KvWindow endWindow = 0;
    std::uint32_t endMessage = 0;
    int fileKind = 0;
    std::shared_ptr<FilePlayback> file;  // workers, locks and packet index; made at the first open

    // Buffered live mode (mode 1).
    std::unique_ptr<std::deque<std::uint8_t*>> queue;  // header copies in the source buffer
    Locker queueLock;  // lives with the port, so the scheduler never sees it vanish
    std::uint32_t lastScheduledSequence = 0;
    std::uint32_t videoBaseStamp = 0, videoBaseTick = 0, lastVideoOffset = 0;
    std::uint32_t audioBaseStamp = 0, audioBaseTick = 0;
    SourceBuffer source;
    int livePlayState = 0;
    double liveSpeed = 1;
    int preBuffered = 0;
    int initialDepth = 0;

    PlayPort* next = nullptr;  // port list link, guarded by the list lock
    // Calls inside the library that use this port right now (see PortRef).
    std::atomic<int> users{0};

    void Fail(int code) { lastError = code; }
};

// Finds a port in the list and keeps it from being freed while held. The
// lookup takes the list lock, so a port freed by another thread is never used.
class PortRef {
public:
    explicit PortRef(KvPort handle);
    ~PortRef();
    PortRef(const PortRef&) = delete;
    PortRef& operator=(const PortRef&) = delete;
    explicit operator bool() const { return port_ != nullptr; }
    PlayPort* operator->() const { return port_; }
    PlayPort& operator*() const { return *port_; }
    PlayPort* get() const { return port_; }

private:
    PlayPort* port_ = nullptr;
};

// The global list: allocation with scheduler start, unlinking with its stop.
bool NewPort(PlayPort*& out);
// Unlinks the port and waits until no call uses it; false when not listed.
bool UnlinkPort(PlayPort* port);
void DeletePort(PlayPort* port);
bool IsValidPort(const PlayPort* port);
// Runs `visit` on every port under the list lock (the scheduler's walk).
template <typename F>
void ForEachPort(F&& visit);
Locker& ListLock();
PlayPort* ListHead();
PlayPort* NextPort(PlayPort* port);

// The port whose sound is heard (none at load).
std::atomic<PlayPort*>& AudiblePort();

// Shared by the exports and the scheduler.
int DirectVideoDecode(PlayPort& port, const KvStreamFrameHeader& header, const std::uint8_t* payload);
int DirectAudioDecode(PlayPort& port, const KvStreamFrameHeader& header, const std::uint8_t* payload);
void RunSeiStep(PlayPort& port, const KvStreamFrameHeader& header, const std::uint8_t* payload);
// Drops every queued frame back into the source buffer (queue lock held).
void DrainQueue(PlayPort& port);
// Speed rule of the pause/fast/slow controls.
void ApplySpeed(PlayPort& port, double value);
// Starts/stops the scheduler thread (with the first/last port).
bool StartScheduler();
void StopScheduler();
// Rounds the scheduler has finished (tests wait on it).
std::uint64_t SchedulerRounds();

template <typename F>
void ForEachPort(F&& visit) {
    CLockerGuard guard(ListLock());
    for (PlayPort* p = ListHead(); p; p = NextPort(p)) visit(*p);
}

}  // namespace kvplay
