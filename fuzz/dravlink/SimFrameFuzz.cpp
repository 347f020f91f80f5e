// The simulator's side of the wire: bytes from a client go through the frame
// parser and every request frame through the device service's answers.
#include <cstddef>
#include <cstdint>

#include "DeviceSim.h"
#include "dravlink/Protocol.h"

namespace {

const char* kScenario = R"(
[scenario]
seed = 1
start = 2026-11-01
days = 1
[groups]
1 = Fleet | 0
[users]
admin = pw | 1
[routes]
1 = 121.47,31.23 121.48,31.24
[vehicles]
D1 = BUS-1 | 1 | 4 | NV-M4 | 2.1.0 | bus | 1 | 4
D2 = BOAT-2 | 1 | 6 | NV-S6 | 1.4.0 | boat | 1 | 2
[device]
traffic = 0
)";

sim::device::DeviceSim& Sim() {
    static sim::device::DeviceSim* sim = [] {
        auto* s = new sim::device::DeviceSim;
        sim::device::Scenario scenario;
        std::string error;
        if (sim::device::ParseScenario(kScenario, scenario, error)) s->Load(scenario);
        return s;
    }();
    return *sim;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dravlink::proto::FrameParser parser;
    parser.Feed(data, size);
    int served = 0;
    while (auto frame = parser.Next()) {
        if (frame->kind == dravlink::proto::Kind::Request && ++served <= 8) Sim().Serve(*frame);
    }
    return 0;
}
