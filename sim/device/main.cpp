// norvane-sim-device: serves the device control's protocol for a scenario
// until it is interrupted.
//   norvane-sim-device [--scenario FILE] [--address ADDR] [--port N]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "DeviceSim.h"
#include "win/Path.h"
#include "win/CodePage.h"

namespace {
// The handler does nothing but set this flag, because few other actions are allowed inside a
// signal handler; the actual shutdown runs in main.
volatile std::sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }
}  // namespace

int main(int argc, char** argv) {
    std::string scenarioPath = win::WideToUtf8(win::ProgramFolder()) + "sim/default.scn";
    std::string address = "127.0.0.1";
    int port = 6601;
    for (int i = 1; i < argc; ++i) {
        // An option that stands last without its value falls through to the usage text and exit
        // code 2; a scenario or listen failure exits with 1.
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--scenario") && hasValue) scenarioPath = argv[++i];
        else if (!std::strcmp(argv[i], "--address") && hasValue) address = argv[++i];
        else if (!std::strcmp(argv[i], "--port") && hasValue) port = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: %s [--scenario FILE] [--address ADDR] [--port N]\n", argv[0]);
            return 2;
        }
    }
    sim::device::Scenario scenario;
    std::string error;
    if (!sim::device::LoadScenarioFile(scenarioPath, scenario, error)) {
        std::fprintf(stderr, "scenario %s: %s\n", scenarioPath.c_str(), error.c_str());
        return 1;
    }
    sim::device::DeviceSim sim;
    if (!sim.Start(scenario, address, port)) {
        std::fprintf(stderr, "cannot listen on %s:%d\n", address.c_str(), port);
        return 1;
    }
    // Installed only after Start has succeeded, so during loading and startup a signal still has
    // its default effect and ends the process.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::printf("device platform: %zu vehicles on %s:%d\n", scenario.vehicles.size(), address.c_str(), sim.Port());
    // Output to a pipe or file is buffered in full, so without the flush a waiting parent process
    // wouldn't see this line while main sits in pause.
    std::fflush(stdout);
    while (!gStop) pause();
    sim.Stop();
    return 0;
}
