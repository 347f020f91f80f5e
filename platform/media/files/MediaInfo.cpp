/*
 * Describes a record file by handing it to the reader that its extension selects and copying what
 * that reader reports into one zeroed record. The ifv and avi paths open a reader, query it and
 * close it again before returning. The packet dump path has no header to ask, so it indexes the
 * whole file and derives length, frame rate and sound from the frame list, then opens the file a
 * second time to get the picture size out of a key frame. Running out of memory in any of these
 * paths is reported as 0.
 */
#include "media/files/MediaInfo.h"

#include <strings.h>

#include <cstring>
#include <new>
#include <vector>

#include "media/files/PacketDumpFile.h"
#include "media/files/SpsSize.h"
#include "media/files/avilib.h"
#include "media/ifv/custommp4.h"

namespace {

constexpr std::size_t kMaxExtension = 19;
constexpr std::size_t kKeyFrameBuffer = 2 * 1024 * 1024;
// Five 32-bit fields take bytes 0 to 19, the double follows at 20 because of the 4-byte packing,
// and has_sound is byte 28, which makes 29 bytes without the reserved tail.
constexpr std::size_t kHostPart = 29;

bool DescribeIfv(const char* path, int byteOffset, MediaInfo* info) {
    custommp4_t* r = custommp4_open(path, CUSTOMMP4_READ, static_cast<std::uint32_t>(byteOffset));
    if (r == nullptr) return false;
    info->width = custommp4_video_width(r);
    info->height = custommp4_video_height(r);
    info->start_time = r->start_time;
    info->fps = custommp4_video_frame_rate(r);
    info->length_ms = custommp4_get_duration(r);
    info->has_sound = custommp4_has_audio(r) ? 1 : 0;
    info->video_frames = custommp4_video_frame_count(r);
    custommp4_close(r);
    return true;
}

bool DescribeAvi(const char* path, MediaInfo* info) {
    AviReader* r = avi_open_for_reading(path, 1);
    if (r == nullptr) return false;
    info->video_frames = static_cast<std::uint32_t>(avi_get_frame_count(r));
    info->width = static_cast<std::uint32_t>(avi_get_width(r));
    info->height = static_cast<std::uint32_t>(avi_get_height(r));
    info->fps = avi_get_fps(r);
    info->start_time = 0;
    // At 25 fps, 50 frames give 1000 / 25 * 50 = 2000 ms. A rate of zero gives length 0 instead of
    // a division by zero, and the next line caps the value because converting a double beyond 32
    // bits would be undefined.
    const double length = info->fps > 0 ? 1000.0 / info->fps * info->video_frames : 0.0;
    info->length_ms = length < 4294967295.0 ? static_cast<std::uint32_t>(length) : UINT32_MAX;
    info->has_sound = avi_get_audio_bits(r) > 0 ? 1 : 0;
    avi_release(r);
    return true;
}

// The picture size of the first video key frame, joined from its fragments.
void PacketPictureSize(const char* path, const std::vector<PacketFrame>& frames, MediaInfo* info) {
    // Only the first video key frame is tried. If it cannot be read or parsed, the size set by the
    // caller stays.
    for (const auto& frame : frames) {
        if (!frame.video || !frame.key) continue;
        std::FILE* f = std::fopen(path, "rb");
        if (f == nullptr) return;
        std::vector<std::uint8_t> buffer(kKeyFrameBuffer, 0);
        const long joined = PacketFrameRead(f, frame, buffer.data(), buffer.size());
        std::fclose(f);
        int width = 0;
        int height = 0;
        if (joined > 0 &&
            kvfiles::KeyFramePictureSize(buffer.data(), static_cast<std::size_t>(joined), &width, &height)) {
            info->width = static_cast<std::uint16_t>(width);
            info->height = static_cast<std::uint16_t>(height);
        }
        return;
    }
}

bool DescribePacketDump(const char* path, MediaInfo* info) {
    std::vector<PacketFrame> frames;
    if (!packet_dump_index(path, frames)) return false;
    // This size is the fallback for a dump whose key frame yields none, so it must be set before
    // PacketPictureSize runs.
    info->width = 352;
    info->height = 288;
    PacketPictureSize(path, frames, info);
    std::uint32_t video = 0;
    for (const auto& frame : frames) video += frame.video;
    info->video_frames = video;
    if (!frames.empty()) {
        info->start_time = static_cast<std::uint32_t>(frames.front().stamp / 1000);
        info->length_ms = static_cast<std::uint32_t>(frames.back().stamp) -
                          static_cast<std::uint32_t>(frames.front().stamp);
    }
    const std::uint32_t seconds = info->length_ms / 1000;
    // Both steps are whole-number divisions: 130 frames in 5200 ms count as 130 / 5 = 26 fps, and
    // a dump shorter than one second reports 0.
    info->fps = seconds != 0 ? static_cast<double>(video / seconds) : 0.0;
    info->has_sound = video != frames.size() ? 1 : 0;
    return true;
}

}  // namespace

int GetFileMediaInfo(const char* path, int byteOffset, MediaInfo* info) {
    if (path == nullptr || info == nullptr) return 0;
    const char* dot = std::strrchr(path, '.');
    if (dot == nullptr || std::strlen(dot + 1) > kMaxExtension) return 0;
    const char* ext = dot + 1;
    // Clearing comes after the extension check, so a path without a usable extension leaves the
    // caller's record untouched, while a reader that fails later leaves it zeroed.
    std::memset(info, 0, sizeof *info);
    try {
        if (strcasecmp(ext, "ifv") == 0) return DescribeIfv(path, byteOffset, info) ? 1 : 0;
        if (strcasecmp(ext, "avi") == 0) return DescribeAvi(path, info) ? 1 : 0;
        if (strcasecmp(ext, "rtp") == 0 || strcasecmp(ext, "264") == 0)
            return DescribePacketDump(path, info) ? 1 : 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 0;
}

int FillMediaInfo(const char* path, int byteOffset, MediaInfo* out) {
    if (path == nullptr || out == nullptr) return 0;
    // A full local record takes the description first, so `out` is not written at all on failure.
    MediaInfo info;
    if (!GetFileMediaInfo(path, byteOffset, &info)) return 0;
    std::memcpy(out, &info, kHostPart);
    return 1;
}
