// The control's side of the wire: bytes from the platform go through the frame
// parser and every event frame through the event decoding.
#include <cstddef>
#include <cstdint>

#include "dravlink/EventDecode.h"
#include "dravlink/Protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dravlink::proto::FrameParser parser;
    // Split the input in two feeds so partial frames are exercised too.
    const std::size_t half = size / 2;
    parser.Feed(data, half);
    for (int round = 0; round < 2; ++round) {
        while (auto frame = parser.Next()) {
            dravlink::Args args;
            dravlink::DecodeEvent(*frame, args);
        }
        if (round == 0) parser.Feed(data + half, size - half);
    }
    return 0;
}
