// A pane's local recording: the live stream's access units and voice frames
// as they arrive, in an .ifv record stream (platform/media/ifv) that KvPlay
// plays. The recording starts with a key frame; stamps count from it.
//
// Threads: one thread at a time (the pane serialises its calls).
#pragma once

#include <cstdint>
#include <string>

#include "dravlink/MediaSink.h"

struct custommp4_t;

namespace dravlink {

class PaneRecorder {
public:
    PaneRecorder() = default;
    ~PaneRecorder() { Close(); }
    PaneRecorder(const PaneRecorder&) = delete;
    PaneRecorder& operator=(const PaneRecorder&) = delete;

    // Creates the file at `path` (file-system path) for a stream of
    // `format`; false when it cannot be created.
    bool Open(const std::string& path, const LiveFormat& format);
    // Appends a frame; frames before the first key frame are passed over.
    // False when the file takes no more (the recording should end).
    bool Write(const MediaFrame& frame);
    // Completes the file.
    void Close();
    bool IsOpen() const { return file_ != nullptr; }

private:
    custommp4_t* file_ = nullptr;
    bool started_ = false;
    std::uint32_t origin_ = 0;  // stream stamp of the first key frame
    std::uint32_t voiceBytes_ = 0;
};

}  // namespace dravlink
