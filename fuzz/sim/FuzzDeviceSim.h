// The simulator's device service loaded with the fuzz scenario, for the fuzz
// targets that serve requests without a socket. Built once per process.
#pragma once

#include <cstdlib>
#include <string>

#include "DeviceScenario.h"
#include "DeviceSim.h"
#include "fuzz/sim/FuzzScenario.h"

namespace fuzzsim {

inline sim::device::DeviceSim& ScenarioDeviceSim() {
    static sim::device::DeviceSim* sim = [] {
        auto* s = new sim::device::DeviceSim;
        sim::device::Scenario scenario;
        std::string error;
        if (!sim::device::ParseScenario(kScenario, scenario, error)) std::abort();
        s->Load(scenario);
        return s;
    }();
    return *sim;
}

}  // namespace fuzzsim
