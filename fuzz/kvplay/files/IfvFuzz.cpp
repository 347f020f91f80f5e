// .ifv reader: open, read every frame, seek, describe.
#include <vector>

#include "FuzzFile.h"
#include "media/files/MediaInfo.h"
#include "media/ifv/custommp4.h"

// Stores the input as this process's .ifv file and, if it opens, reads video and audio in order,
// then again after seeks. The media info is asked for whether or not the reader opened it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = kvfuzz::PutInFile("ifv", data, size);
    custommp4_t* r = custommp4_open(path.c_str(), CUSTOMMP4_READ, 0);
    if (r != nullptr) {
        static std::vector<std::uint8_t> video(2 * 1024 * 1024);
        static std::vector<std::uint8_t> audio(1024);
        std::uint32_t stamp = 0;
        std::uint32_t interval = 0;
        std::uint8_t type = 0;
        // The count comes from the reader of an arbitrary file, so 4096 bounds the passes.
        for (std::uint32_t i = 0; i < custommp4_video_frame_count(r) && i < 4096; ++i)
            custommp4_read_video_frame(r, video.data(), static_cast<std::uint32_t>(video.size()), &stamp,
                                       &interval, &type);
        for (std::uint32_t i = 0; i < custommp4_audio_frame_count(r) && i < 4096; ++i)
            custommp4_read_audio_frame(r, audio.data(), static_cast<std::uint32_t>(audio.size()), &stamp,
                                       &interval);
        const std::uint32_t duration = custommp4_get_duration(r);
        // Start, middle and end: a duration of 9 gives 0, 4 and 9, while 0 gives the start three
        // times.
        for (std::uint32_t t : {0u, duration / 2, duration}) {
            if (custommp4_seek_to_time_stamp(r, t) == 1) {
                // Only 64 bytes are offered here, though the buffer holds 2 MiB.
                custommp4_read_video_frame(r, video.data(), 64, &stamp, &interval, &type);
                custommp4_read_audio_frame(r, audio.data(), 1024, &stamp, &interval);
            }
        }
        // Reads a field of the open reader, so it must come before the close.
        custommp4_seek_to_time(r, r->start_time + 1);
        custommp4_close(r);
    }
    MediaInfo info;
    GetFileMediaInfo(path.c_str(), 0, &info);
    return 0;
}
