// AVI reader: open with its index, read every frame, seek, describe.
#include <vector>

#include "FuzzFile.h"
#include "media/files/MediaInfo.h"
#include "media/files/avilib.h"

// Stores the input as this process's .avi file and drives the reader over it if it opens; the
// media info is asked for either way.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = kvfuzz::PutInFile("avi", data, size);
    AviReader* r = avi_open_for_reading(path.c_str(), 1);
    if (r != nullptr) {
        static std::vector<char> buffer(2 * 1024 * 1024);
        int key = 0;
        // The cap bounds the work of one input, whatever frame count its file yields.
        for (int i = 0; i < avi_get_frame_count(r) && i < 4096; ++i)
            avi_read_next_frame(r, buffer.data(), static_cast<long>(buffer.size()), &key);
        avi_seek_frame(r, avi_get_frame_count(r) / 2);
        // After the seek, one read gets no buffer and the next is told of only 16 bytes.
        avi_read_next_frame(r, nullptr, 0, &key);
        avi_read_next_frame(r, buffer.data(), 16, &key);
        avi_get_audio_bits(r);
        avi_release(r);
    }
    MediaInfo info;
    GetFileMediaInfo(path.c_str(), 0, &info);
    return 0;
}
