// File playback (mode 2): opening a record file on a port, the video and
// audio workers that read, decode, show, sound and pace its frames, and the
// controls (pause, speed, single step, position) the exports apply to them.
//
// Threads: the open, start, stop and control functions run on the host's
// calling thread (the exports); each worker runs on its own thread. The
// control fields of the port (play state, speed, seek requests) change under
// the port's video or audio lock and the workers read them under the same
// locks. A worker sleeps in short slices and watches its running flag, so a
// stop never leaves it running on a freed port.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kvplay/KvPlay.h"
#include "media/files/PacketDumpFile.h"
#include "kvplay/KvWorker.h"
#include "shell/Locker.h"

namespace kvplay {

struct PlayPort;

// What a port keeps for file playback beside its own file fields.
struct FilePlayback {
    Locker videoLock;
    Locker audioLock;
    std::atomic<int> videoRunning{0};
    std::atomic<int> audioRunning{0};
    std::unique_ptr<KvWorker> videoWorker;
    std::unique_ptr<KvWorker> audioWorker;
    // Set from a worker's start until its body returns.
    std::atomic<bool> videoBusy{false};
    std::atomic<bool> audioBusy{false};
    std::vector<PacketFrame> packets;  // the packet index of a packet dump
    std::int32_t openedLength = 0;     // file length at opening; a new play starts from it
    bool recordOpen = false;           // a record file is open (not another extension)
    int aviWidth = 0;
    int aviHeight = 0;
    double aviFps = 0;
};

enum FileKind { kFileIfv = 0, kFileAvi = 1, kFilePacketDump = 2 };

// Opens the port's stored path (and byte offset) as a record file of the kind
// `ext` names ("ifv", "avi", "rtp", "264"). With `startSecond` (the .ifv
// offset form) both seek requests move to that second when it lies inside
// the recording. 1, or 0 with the port's error set.
int OpenRecordFile(PlayPort& port, const std::string& ext, const std::uint32_t* startSecond);
// Empties what an open left (packet index) for KvPlay_Close.
void CloseRecordFile(PlayPort& port);

// KvPlay_Play and KvPlay_Stop in mode 2.
void StartFileWorkers(PlayPort& port);
void StopFileWorkers(PlayPort& port);

// The controls, after the exports' own checks.
void FileSpeed(PlayPort& port, double value);  // value already clamped
void FilePause(PlayPort& port, bool pause);
void FileStep(PlayPort& port);
void FileSetPosition(PlayPort& port, float position);  // state checked: not 0
int FilePlayState(PlayPort& port);
float FilePosition(PlayPort& port);  // position / length; 0 when not running
// Picture size of the opened .ifv stream at the port's byte offset.
bool FilePictureSize(PlayPort& port, int& width, int& height);

// Where the file-end message goes: by default an X11 ClientMessage to the
// window (format 32, data.l[0] = message, data.l[1] and data.l[2] = the low
// and high 32 bits of the port handle). Tests replace it.
using FileEndSink = void (*)(KvWindow window, std::uint32_t message, KvPort port);
void SetFileEndSink(FileEndSink sink);
// Sends the end message when the port has an end window (video worker's end).
void PostFileEnd(PlayPort& port);

}  // namespace kvplay
