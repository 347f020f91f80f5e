// Writing .ifv fixtures through the stream writer, and reading them back whole.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "media/ifv/custommp4.h"

namespace kvtest {

// Field order matters: the tests fill this with braces, as in {true, data, stamp, type}. WriteIfv
// passes type on for video frames only.
struct IfvFrame {
    bool video = true;
    std::vector<std::uint8_t> data;
    std::uint32_t stamp = 0;
    std::uint8_t type = 0;
};

struct IfvSpec {
    std::uint32_t startTime = 1700000000;
    std::uint16_t width = 176;
    std::uint16_t height = 144;
    std::vector<IfvFrame> frames;          // in file order
    std::set<std::size_t> segmentBreaks;   // a new segment begins before these frames
    int mode = CUSTOMMP4_CREATE;
    std::uint32_t byteOffset = 0;
};

inline bool WriteIfv(const std::string& path, const IfvSpec& spec) {
    custommp4_t* w = custommp4_open(path.c_str(), spec.mode, spec.byteOffset);
    if (w == nullptr) return false;
    // A failed setter skips the remaining ones and, through ok, the frames as well.
    bool ok = custommp4_set_start_time(w, spec.startTime) &&
              custommp4_set_video(w, spec.width, spec.height, 25.0f) &&
              custommp4_set_audio(w, custommp4_fourcc("PCMU"), 8, 8000, 240, 30);
    for (std::size_t i = 0; ok && i < spec.frames.size(); ++i) {
        // The index counts audio and video frames together. A break at 0 asks for a segment before
        // any frame is written.
        if (spec.segmentBreaks.count(i)) ok = custommp4_new_segment(w);
        const IfvFrame& f = spec.frames[i];
        const auto size = static_cast<std::uint32_t>(f.data.size());
        // ok is tested first, so a frame is not written after its segment failed to start.
        ok = ok && (f.video ? custommp4_write_video_frame(w, f.data.data(), size, f.stamp, f.type)
                            : custommp4_write_audio_frame(w, f.data.data(), size, f.stamp));
    }
    // Runs after a failed step too, so an opened writer is closed on both outcomes.
    custommp4_close(w);
    return ok;
}

struct ReadFrame {
    std::vector<std::uint8_t> data;
    std::uint32_t stamp = 0;
    std::uint32_t interval = 0;
    std::uint8_t type = 0;
};

// Collects frames until a read returns 0. r stays open for the caller to close.
inline std::vector<ReadFrame> ReadAllVideo(custommp4_t* r) {
    std::vector<ReadFrame> out;
    std::vector<std::uint8_t> buffer(2 * 1024 * 1024);
    ReadFrame f;
    while (int n = custommp4_read_video_frame(r, buffer.data(), static_cast<std::uint32_t>(buffer.size()),
                                              &f.stamp, &f.interval, &f.type)) {
        f.data.assign(buffer.begin(), buffer.begin() + n);
        // Stores a copy, so f can be reused for the next read.
        out.push_back(f);
    }
    return out;
}

inline std::vector<ReadFrame> ReadAllAudio(custommp4_t* r) {
    std::vector<ReadFrame> out;
    // Leaves ample room for the 240-byte frames that G711Frame makes.
    std::vector<std::uint8_t> buffer(1024);
    ReadFrame f;
    while (int n = custommp4_read_audio_frame(r, buffer.data(), 1024, &f.stamp, &f.interval)) {
        f.data.assign(buffer.begin(), buffer.begin() + n);
        out.push_back(f);
    }
    return out;
}

}  // namespace kvtest
