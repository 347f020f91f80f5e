// The simulated platform as a process of its own for the benchmarks that
// run the program as it runs: norvane-sim of the run folder with a scenario,
// every service on an ephemeral port, its output in a log beside it.
#pragma once

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>

#include "tests/support/TestProcess.h"

class SimProcess {
public:
    ~SimProcess() { Stop(); }
    // Starts it and waits until every service listens.
    bool Start(const std::string& scenario, const std::string& log) {
        log_ = log;
        std::vector<std::string> args = {"--scenario", scenario};
        for (const char* service : {"device", "data", "flow", "geo", "upload", "tiles"})
            args.insert(args.end(), {"--port", std::string(service) + "=0"});
        pid_ = testsupport::Spawn(NORVANE_RUN_DIR "/norvane-sim", args, log);
        return pid_ > 0 && testsupport::WaitFor([&] { return Port("tiles") > 0; }, std::chrono::minutes(5));
    }
    // The port of a service from the lines "<service> <address>:<port>".
    int Port(const std::string& service) const {
        std::istringstream lines(testsupport::ReadFile(log_));
        std::string line;
        while (std::getline(lines, line))
            if (line.rfind(service + " ", 0) == 0 && line.find(':') != std::string::npos)
                return std::atoi(line.c_str() + line.rfind(':') + 1);
        return 0;
    }
    void Stop() {
        testsupport::Reap(pid_);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    std::string log_;
};
