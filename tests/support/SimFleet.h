// The simulated platform's default fleet for tests that log in to it: the
// scenario file's groups and vehicles without background traffic (each test
// makes the events it waits for), with operations stepping ten times faster;
// and its lists as a scripted platform answers them.
// The test target defines NORVANE_SIM_SCENARIOS, the scenario folder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeviceScenario.h"
#include "DeviceSim.h"

inline sim::device::Scenario DefaultFleet() {
    sim::device::Scenario s;
    std::string error;
    EXPECT_TRUE(sim::device::LoadScenarioFile(std::string(NORVANE_SIM_SCENARIOS) + "/default.ini", s, error))
        << error;
    s.traffic = false;
    s.timeScale = 10;
    return s;
}

// The fleet's group and device texts as the platform sends them, for a
// scripted platform.
inline void FleetTexts(const sim::device::Scenario& scenario, std::vector<std::string>& groups,
                       std::vector<std::string>& devices) {
    sim::device::DeviceSim fleet;
    fleet.Load(scenario);
    for (std::uint32_t code : {dravlink::proto::kOpGroups, dravlink::proto::kOpDevices}) {
        dravlink::proto::Frame req;
        req.code = code;
        req.fields = {dravlink::proto::Field::Of(0), dravlink::proto::Field::Of(1000000)};
        const auto answer = fleet.Serve(req);
        for (std::size_t i = 1; i < answer.at(0).fields.size(); ++i)
            (code == dravlink::proto::kOpGroups ? groups : devices).push_back(answer[0].fields[i].s);
    }
}
