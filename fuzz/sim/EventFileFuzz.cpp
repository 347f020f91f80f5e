// The simulator's side of the event-file download (request 111): the input is
// what a logged-in client sends, cut into frames; every request frame is
// served as request 111 (device, channel, start, end), so the device service
// checks the range and prepares the file it will send.
#include <cstddef>
#include <cstdint>

#include "dravlink/Protocol.h"
#include "fuzz/sim/FuzzDeviceSim.h"

namespace {

constexpr std::uint32_t kDownloadEventFile = 111;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dravlink::proto::FrameParser parser;
    parser.Feed(data, size);
    for (int served = 0; served < 4;) {
        std::optional<dravlink::proto::Frame> frame = parser.Next();
        if (!frame) break;
        if (frame->kind != dravlink::proto::Kind::Request) continue;
        frame->code = kDownloadEventFile;
        (void)fuzzsim::ScenarioDeviceSim().Serve(*frame);
        ++served;
    }
    return 0;
}
