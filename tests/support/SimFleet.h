// The simulated platform's default fleet for tests that log in to it: the
// scenario file's groups and vehicles without background traffic (each test
// makes the events it waits for), with operations stepping ten times faster.
// The test target defines NORVANE_SIM_SCENARIOS, the scenario folder.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "DeviceScenario.h"

inline sim::device::Scenario DefaultFleet() {
    sim::device::Scenario s;
    std::string error;
    EXPECT_TRUE(sim::device::LoadScenarioFile(std::string(NORVANE_SIM_SCENARIOS) + "/default.ini", s, error))
        << error;
    s.traffic = false;
    s.timeScale = 10;
    return s;
}
