// The simulator's side of the wire: bytes from a client go through the frame
// parser and every request frame through the device service's answers.
#include <cstddef>
#include <cstdint>

#include "dravlink/Protocol.h"
#include "fuzz/sim/FuzzDeviceSim.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dravlink::proto::FrameParser parser;
    parser.Feed(data, size);
    int served = 0;
    while (auto frame = parser.Next()) {
        if (frame->kind == dravlink::proto::Kind::Request && ++served <= 8) fuzzsim::ScenarioDeviceSim().Serve(*frame);
    }
    return 0;
}
