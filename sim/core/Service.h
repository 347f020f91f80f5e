// One service of the simulated platform, as the norvane-sim program and the
// tests start it. Each service library offers a factory; the program keeps a
// table of them (sim/app/Services.cpp), one line per service.
#pragma once

#include "Scenario.h"

#include <cstdint>
#include <memory>
#include <string>

namespace sim {

struct ServiceOptions {
    std::string host = "127.0.0.1";
    uint16_t port = 0;  // 0: an ephemeral port (tests)
};

// Start and Stop from the owning thread; the service serves on its own threads.
class Service {
public:
    virtual ~Service() = default;
    virtual bool Start(const ServiceOptions& options) = 0;
    virtual void Stop() = 0;
    virtual uint16_t Port() const = 0;
};

using ServiceFactory = std::unique_ptr<Service> (*)(const Scenario& scenario);

struct ServiceEntry {
    const char* name;      // also the key of its port in the scenario's [services]
    uint16_t defaultPort;  // when the scenario names no port
    ServiceFactory make;
};

}  // namespace sim
