// Scenario files of the simulator: any text through the shared reader and the
// device service's sections; a scenario that reads is loaded into the device
// service, whose lists are then asked for, and handed to the other services:
// the data service answers a page of its first vehicle's generated track.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "DeviceScenario.h"
#include "DeviceSim.h"
#include "core/Scenario.h"
#include "data/DataService.h"
#include "dravlink/Protocol.h"
#include "flow/FlowService.h"
#include "geo/GeoService.h"
#include "soap/Envelope.h"

namespace {

// A [fleet] rule may generate a million vehicles and groups, which takes one
// run most of a minute here: the target tries such rules with small numbers.
bool SmallFleet(const std::string& text) {
    bool inFleet = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t open = line.find_first_not_of(" \t\r");
        if (open != std::string::npos && line[open] == '[') inFleet = line.find("fleet") != std::string::npos;
        const std::size_t eq = line.find('=');
        if (!inFleet || eq == std::string::npos) continue;
        const bool count = line.find("regions") < eq || line.find("depots") < eq || line.find("vehicles") < eq;
        if (count && std::strtol(line.c_str() + eq + 1, nullptr, 10) > 200) return false;
    }
    return true;
}

// The device service's list answers for a scenario, as a logged-in client sees them.
void AskLists(const sim::device::Scenario& scenario) {
    sim::device::DeviceSim device;
    device.Load(scenario);
    for (std::uint32_t code : {dravlink::proto::kOpGroups, dravlink::proto::kOpDevices}) {
        dravlink::proto::Frame request;
        request.kind = dravlink::proto::Kind::Request;
        request.id = code;
        request.code = code;
        (void)device.Serve(request);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!SmallFleet(text)) return 0;
    sim::Scenario shared;
    std::string error;
    if (!sim::ParseScenario(text, shared, error)) return 0;
    sim::device::Scenario device;
    if (sim::device::BuildDeviceScenario(shared, device, error) && device.vehicles.size() <= 64) AskLists(device);
    sim::DataService service(shared);
    if (!shared.vehicles.empty()) {
        sim::HttpRequest request;
        request.method = "POST";
        request.target = sim::DataService::kPath;
        request.headers.emplace_back("soapaction", "\"http://tempuri.org/GetHistoryGPSData\"");
        request.body = "<Envelope><Body><GetHistoryGPSData xmlns=\"http://tempuri.org/\"><v_BusNo>" +
                       soap::EscapeXml(shared.vehicles.front().id) + "</v_BusNo><v_DBTimeStart>" + sim::FormatTime(shared.historyStart) +
                       "</v_DBTimeStart><v_DBTimeEnd>" + sim::FormatTime(shared.historyStart + 86399) +
                       "</v_DBTimeEnd><v_pagenum>1</v_pagenum><v_count>4</v_count></GetHistoryGPSData></Body></Envelope>";
        (void)service.Handle(request);
    }
    (void)sim::MakeFlowService(shared);
    sim::GeoService geo(shared.routes);
    (void)geo.Address(31.2304, 121.4737, "en");
    return 0;
}
