/*
 * Adapts DeviceSim to the Service interface: Start turns the shared scenario into a device
 * scenario and hands it to the simulator, while Stop and Port pass straight through.
 */
#include "DeviceService.h"

#include <cstdio>

#include "DeviceSim.h"

namespace sim {
namespace {

class DeviceService final : public Service {
public:
    explicit DeviceService(const Scenario& scenario) : shared_(scenario) {}

    bool Start(const ServiceOptions& options) override {
        device::Scenario s;
        std::string error;
        if (!device::BuildDeviceScenario(shared_, s, error)) {
            std::fprintf(stderr, "device service: %s\n", error.c_str());
            return false;
        }
        // A loopback address would point a remote client at itself.
        if (s.webServiceHost == "127.0.0.1") s.webServiceHost = options.host;
        return sim_.Start(s, options.host, options.port);
    }
    void Stop() override { sim_.Stop(); }
    uint16_t Port() const override { return static_cast<uint16_t>(sim_.Port()); }

private:
    // Held by reference, so the caller's scenario must outlive the service.
    const Scenario& shared_;
    device::DeviceSim sim_;
};

}  // namespace

std::unique_ptr<Service> MakeDeviceService(const Scenario& scenario) {
    return std::make_unique<DeviceService>(scenario);
}

}  // namespace sim
