// The device service as norvane-sim starts it (sim/app/Services.cpp).
#pragma once

#include <memory>

#include "core/Service.h"

namespace sim {

// Serves the device control's protocol for the scenario's fleet. An invalid
// device section of the scenario makes Start fail with a message on stderr.
std::unique_ptr<Service> MakeDeviceService(const Scenario& scenario);

}  // namespace sim
