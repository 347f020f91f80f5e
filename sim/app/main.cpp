// norvane-sim: the simulated platform. Starts every service of the scenario on
// loopback (or the given address) and runs until SIGINT or SIGTERM.
//   norvane-sim [--scenario FILE] [--host ADDRESS] [--port SERVICE=PORT]...
#include "app/Services.h"
#include "core/Scenario.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string ProgramFolder() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "./";
    std::string path(buf, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/') + 1);
}

int Usage() {
    std::fprintf(stderr, "usage: norvane-sim [--scenario FILE] [--host ADDRESS] [--port SERVICE=PORT]...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string scenarioPath = ProgramFolder() + "sim/default.ini";
    std::string host = "127.0.0.1";
    std::map<std::string, int> ports;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc) return Usage();
        std::string value = argv[++i];
        if (arg == "--scenario") scenarioPath = value;
        else if (arg == "--host") host = value;
        else if (arg == "--port" && value.find('=') != std::string::npos)
            ports[value.substr(0, value.find('='))] = std::atoi(value.c_str() + value.find('=') + 1);
        else return Usage();
    }

    sim::Scenario scenario;
    std::string error;
    if (!sim::LoadScenario(scenarioPath, scenario, error)) {
        std::fprintf(stderr, "norvane-sim: %s\n", error.c_str());
        return 1;
    }

    // Block the stop signals before any service thread starts, so that only
    // the wait below receives them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    std::vector<std::unique_ptr<sim::Service>> running;
    for (const sim::ServiceEntry& entry : sim::Services()) {
        sim::ServiceOptions options;
        options.host = host;
        int port = entry.defaultPort;
        if (auto it = scenario.ports.find(entry.name); it != scenario.ports.end()) port = it->second;
        if (auto it = ports.find(entry.name); it != ports.end()) port = it->second;
        options.port = static_cast<uint16_t>(port);
        std::unique_ptr<sim::Service> service = entry.make(scenario);
        if (!service->Start(options)) {
            std::fprintf(stderr, "norvane-sim: cannot start %s on %s:%d\n", entry.name, host.c_str(), port);
            return 1;
        }
        std::printf("%s %s:%u\n", entry.name, host.c_str(), service->Port());
        // Services made later (the device service answers the data service's
        // address) see the port this one took, also an ephemeral one.
        scenario.ports[entry.name] = service->Port();
        running.push_back(std::move(service));
    }
    std::fflush(stdout);

    int sig = 0;
    sigwait(&stop, &sig);
    for (auto it = running.rbegin(); it != running.rend(); ++it) (*it)->Stop();
    return 0;
}
