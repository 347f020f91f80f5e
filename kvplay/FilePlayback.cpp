// File playback: opening record files on a port, the controls, and the
// file-end message.
#include "kvplay/FilePlayback.h"

#include <algorithm>
#include <cstring>

#include "kvplay/PlayPort.h"
#include "media/files/MediaInfo.h"
#include "media/ifv/custommp4.h"
#include "win/Clock.h"

namespace kvplay {
namespace {

// Opens record files for playback and applies the host's controls to them. OpenRecordFile picks an
// opener by extension, which stores start time, length, frame count and sound flag in the port;
// the workers later open the path for themselves. The controls work through port fields that are
// changed under the video or audio lock and picked up by the workers between frames. The end
// message goes out through a sink that can be replaced.
void PostX11ClientMessage(KvWindow window, std::uint32_t message, KvPort port) {
    DDrawRenderer::PostFileEnd(window, message, port);
}

// Atomic because the video worker's thread loads it while another thread may be setting a
// different sink.
std::atomic<FileEndSink> g_endSink{PostX11ClientMessage};

// Creates the playback state on first use. Controls that test port.file instead treat a port
// without it as having nothing to control.
FilePlayback& State(PlayPort& port) {
    if (!port.file) port.file = std::make_shared<FilePlayback>();
    return *port.file;
}

int OpenIfv(PlayPort& port, const std::uint32_t* startSecond) {
    custommp4_t* r = custommp4_open(port.filePath.c_str(), CUSTOMMP4_READ,
                                    static_cast<std::uint32_t>(port.byteOffset));
    if (r == nullptr) {
        port.Fail(KV_ERR_OPEN_FILE);
        return 0;
    }
    port.fileStartTime = static_cast<std::int32_t>(r->start_time);
    port.fileLength = static_cast<std::int32_t>(custommp4_get_duration(r));
    port.totalVideoFrames = static_cast<std::int32_t>(custommp4_video_frame_count(r));
    port.fileHasAudio = custommp4_has_audio(r);
    // Copied out because the reader is closed before the range check below; closing it here also
    // covers the no-video return.
    const std::uint32_t start = r->start_time;
    const std::uint32_t end = r->end_time;
    custommp4_close(r);
    if (port.totalVideoFrames == 0) {
        port.Fail(KV_ERR_NO_VIDEO);
        return 0;
    }
    // Both ends are inclusive, and a second outside the recording is ignored rather than failing
    // the open. With start 1000, end 1060 and *startSecond 1030, both seeks become 30000 ms.
    if (startSecond != nullptr && start <= *startSecond && *startSecond <= end) {
        const auto ms = static_cast<std::int32_t>((*startSecond - start) * 1000u);
        port.videoSeek = ms;
        port.audioSeek = ms;
    }
    port.fileKind = kFileIfv;
    return 1;
}

int OpenAvi(PlayPort& port) {
    FilePlayback& file = State(port);
    MediaInfo info;
    if (GetFileMediaInfo(port.filePath.c_str(), 0, &info)) {
        file.aviWidth = static_cast<int>(info.width);
        file.aviHeight = static_cast<int>(info.height);
        file.aviFps = info.fps;
        port.fileStartTime = static_cast<std::int32_t>(info.start_time);
        port.fileLength = static_cast<std::int32_t>(info.length_ms);
        port.totalVideoFrames = static_cast<std::int32_t>(info.video_frames);
        if (info.video_frames == 0) {
            port.Fail(KV_ERR_NO_VIDEO);
            return 0;
        }
    }
    // An AVI file is played without sound; StartFileWorkers creates no audio worker for this kind.
    port.fileHasAudio = 0;
    port.fileKind = kFileAvi;
    return 1;
}

int OpenPacketDump(PlayPort& port) {
    FilePlayback& file = State(port);
    if (!packet_dump_index(port.filePath.c_str(), file.packets)) {
        port.Fail(KV_ERR_OPEN_FILE);
        return 0;
    }
    std::int32_t video = 0;
    for (const auto& f : file.packets) video += f.video;
    if (!file.packets.empty()) {
        port.fileStartTime = static_cast<std::int32_t>(file.packets.front().stamp / 1000);
        // Stamps are in milliseconds. Subtracting their low 32 bits still gives the right length
        // when those bits wrap between the first and last packet, as unsigned arithmetic is modulo
        // 2^32.
        port.fileLength = static_cast<std::int32_t>(static_cast<std::uint32_t>(file.packets.back().stamp) -
                                                    static_cast<std::uint32_t>(file.packets.front().stamp));
    }
    port.totalVideoFrames = video;
    // Any packet not counted as video means sound: 100 packets with 80 video frames give 1.
    port.fileHasAudio = static_cast<std::size_t>(video) != file.packets.size() ? 1 : 0;
    port.fileKind = kFilePacketDump;
    return 1;
}

}  // namespace

int OpenRecordFile(PlayPort& port, const std::string& ext, const std::uint32_t* startSecond) {
    State(port);
    int ok = 0;
    try {
        if (ext == "ifv") ok = OpenIfv(port, startSecond);
        else if (ext == "avi") ok = OpenAvi(port);
        else ok = OpenPacketDump(port);
    } catch (const std::bad_alloc&) {
        port.Fail(KV_ERR_NO_MEMORY);
        return 0;
    }
    if (!ok) return 0;
    // The video worker sets port.fileLength to 0 when it ends, so this copy is what lets the same
    // open file be played again.
    port.file->openedLength = port.fileLength;
    port.file->recordOpen = true;
    port.opened = 1;
    port.Fail(KV_ERR_OK);
    return 1;
}

// Stop the workers first: a packet reader holds a pointer to this index while it plays.
void CloseRecordFile(PlayPort& port) {
    if (!port.file) return;
    port.file->packets.clear();
    port.file->recordOpen = false;
}

void SetFileEndSink(FileEndSink sink) { g_endSink = sink != nullptr ? sink : PostX11ClientMessage; }

void PostFileEnd(PlayPort& port) {
    if (port.endWindow != 0)
        g_endSink.load()(port.endWindow, port.endMessage, reinterpret_cast<KvPort>(&port));
}

void FileSpeed(PlayPort& port, double value) {
    if (!port.file) return;
    FilePlayback& file = *port.file;
    CLockerGuard guard(file.videoLock);
    if (port.filePlayState == 1 && file.videoWorker) {
        // The factor scales the worker's waits, so speed 2 gives 0.5 and halves them. The value
        // must not be zero.
        port.sleepFactor = 1.0 / value;
        port.fileSpeed = value;
    }
}

// Only 1 to 2 and 2 to 1 are allowed, so a pending single step (3) is left alone; HoldWhilePaused
// turns it into a pause itself.
void FilePause(PlayPort& port, bool pause) {
    if (!port.file) return;
    CLockerGuard guard(port.file->videoLock);
    if (!port.file->videoWorker) return;
    if (pause && port.filePlayState == 1) port.filePlayState = 2;
    else if (!pause && port.filePlayState == 2) port.filePlayState = 1;
}

void FileStep(PlayPort& port) {
    if (!port.file) return;
    CLockerGuard guard(port.file->videoLock);
    if (port.file->videoWorker) port.filePlayState = 3;
}

int FilePlayState(PlayPort& port) {
    if (!port.file) return port.filePlayState;
    CLockerGuard guard(port.file->videoLock);
    return port.filePlayState;
}

// A paused worker sits in HoldWhilePaused and would not see the request, so playback is released,
// given time to show a frame at the new place, then paused again.
void FileSetPosition(PlayPort& port, float position) {
    FilePlayback& file = State(port);
    const bool paused = FilePlayState(port) == 2;
    if (paused) {
        FilePause(port, false);
        win::Sleep(100);
    }
    std::int32_t target;
    {
        CLockerGuard guard(file.videoLock);
        target = static_cast<std::int32_t>(position * static_cast<float>(port.fileLength));
    }
    // A seek value of 0 means no request, so the start of the file is asked for as 1.
    if (target == 0) target = 1;
    {
        CLockerGuard guard(file.videoLock);
        port.videoSeek = target;
    }
    {
        CLockerGuard guard(file.audioLock);
        port.audioSeek = target;
    }
    if (paused) {
        win::Sleep(100);
        FilePause(port, true);
    }
}

float FilePosition(PlayPort& port) {
    FilePlayback& file = State(port);
    CLockerGuard guard(file.videoLock);
    if (port.filePlayState == 0 || port.fileLength == 0) return -1;
    return static_cast<float>(port.positionInFile) / static_cast<float>(port.fileLength);
}

bool FilePictureSize(PlayPort& port, int& width, int& height) {
    custommp4_t* r = custommp4_open(port.filePath.c_str(), CUSTOMMP4_READ,
                                    static_cast<std::uint32_t>(port.byteOffset));
    if (r == nullptr) return false;
    width = custommp4_video_width(r);
    height = custommp4_video_height(r);
    custommp4_close(r);
    return true;
}

}  // namespace kvplay
