// Packet dump indexer: index, join every frame, describe.
#include <vector>

#include "FuzzFile.h"
#include "media/files/MediaInfo.h"
#include "media/files/PacketDumpFile.h"

// Indexes the input as a .264 packet dump and, if that succeeds, reads each indexed frame through
// its own handle on the same file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = kvfuzz::PutInFile("264", data, size);
    std::vector<PacketFrame> frames;
    if (packet_dump_index(path.c_str(), frames) == 1) {
        // One buffer serves all frames and is kept for later inputs.
        static std::vector<std::uint8_t> buffer(2046);
        std::FILE* f = std::fopen(path.c_str(), "rb");
        for (const auto& frame : frames) PacketFrameRead(f, frame, buffer.data(), buffer.size());
        std::fclose(f);
    }
    MediaInfo info;
    GetFileMediaInfo(path.c_str(), 0, &info);
    return 0;
}
