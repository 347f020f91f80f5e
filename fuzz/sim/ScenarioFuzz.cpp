// Scenario files of the simulator: any text through the shared reader and the
// device service's sections; a scenario that reads is loaded into the device
// service, whose lists are then asked for, and handed to the other services:
// the data service answers a page of its first vehicle's generated track.
#include <cstddef>
#include <cstdint>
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
