// Norvane at rest: the program as the run script starts it (its own folder,
// the direct login of the command line) against norvane-sim with the default
// scenario (52 vehicles with their GPS, status and alarm streams), left
// alone with no video open. After a settling time (NORVANE_IDLE_SETTLE_S,
// default 30 s: the login, the pages, the maps) its CPU time and the
// wake-ups of its threads are counted over NORVANE_IDLE_SECONDS (default
// 60). Figures:
//   cpu_percent    Norvane's CPU time over the window, in percent of one
//                  core (target under 2);
//   wakeups_per_s  the threads' context switches per second;
//   threads        its threads at the end;
//   web_cpu_percent  the CPU time of its child processes (the web views'
//                  engine: the pages' web processes, the network process).
// NORVANE_IDLE_RUN_DIR names another run folder whose program and files are
// measured (another build, side by side); the simulator stays this one's.
// Needs a display: run it under xvfb-run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench/mainwnd/SimProcess.h"

namespace {

namespace fs = std::filesystem;

double EnvSeconds(const char* name, double fallback) {
    const char* text = std::getenv(name);
    return text && std::atof(text) > 0 ? std::atof(text) : fallback;
}

// User and system time of a process, in clock ticks.
long long CpuTicks(pid_t pid) {
    std::string stat = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    if (paren == std::string::npos) return -1;
    std::istringstream fields(stat.substr(paren + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) utime = std::atoll(field.c_str());
        if (i == 15) {
            stime = std::atoll(field.c_str());
            break;
        }
    }
    return utime + stime;
}

// CPU time of the child processes of `pid`, in clock ticks.
long long ChildCpuTicks(pid_t pid) {
    long long total = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string stat = testsupport::ReadFile((entry.path() / "stat").string());
        const size_t paren = stat.rfind(')');
        if (paren == std::string::npos) continue;
        std::istringstream fields(stat.substr(paren + 2));
        std::string state;
        long long ppid = 0;
        fields >> state >> ppid;
        if (ppid == pid) total += CpuTicks(static_cast<pid_t>(std::atoll(entry.path().filename().c_str())));
    }
    return total;
}

// Context switches of every thread, and the thread count.
long long Switches(pid_t pid, int* threads) {
    long long total = 0;
    *threads = 0;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        ++*threads;
        std::istringstream lines(testsupport::ReadFile((task.path() / "status").string()));
        std::string line;
        while (std::getline(lines, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += std::atoll(line.c_str() + line.find(':') + 1);
    }
    return total;
}

void BM_IdleNorvane(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    const double settle = EnvSeconds("NORVANE_IDLE_SETTLE_S", 30);
    const double window = EnvSeconds("NORVANE_IDLE_SECONDS", 60);
    const char* otherRun = std::getenv("NORVANE_IDLE_RUN_DIR");
    const fs::path run = otherRun && *otherRun ? fs::path(otherRun) : fs::path(NORVANE_RUN_DIR);
    for (auto _ : state) {
        testsupport::TempDir dir;
        const fs::path app = fs::path(dir.path()) / "app";
        fs::create_directories(app);
        for (const char* item : {"Skin.tb", "Language", "map", "GPS", "libQuillet.so"})
            fs::copy(run / item, app / item, fs::copy_options::recursive);
        if (!testsupport::CopyProgram((run / "Norvane").string(), (app / "Norvane").string())) {
            state.SkipWithError("no Norvane in the run folder");
            return;
        }
        SimProcess sim;
        if (!sim.Start(NORVANE_RUN_DIR "/sim/default.ini", dir / "sim.log")) {
            state.SkipWithError("the simulated platform did not start");
            return;
        }
        // A window registry and shared blocks of its own, and the flow link
        // to this platform.
        const std::string runtime = dir / "runtime";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
        setenv("NORVANE_FLOW_PORT", std::to_string(sim.Port("flow")).c_str(), 1);
        if (::getuid() == 0) setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
        const pid_t norvane = testsupport::Spawn(
            (app / "Norvane").string(),
            {"/nologindlg", "/loginto", "127.0.0.1&" + std::to_string(sim.Port("device")) + "&admin&admin123"},
            dir / "norvane.log");
        std::this_thread::sleep_for(std::chrono::duration<double>(settle));
        if (!testsupport::StillRunning(norvane)) {
            state.SkipWithError("Norvane ended");
            return;
        }
        int threads = 0;
        const long long cpu0 = CpuTicks(norvane), switches0 = Switches(norvane, &threads);
        const long long web0 = ChildCpuTicks(norvane);
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(window));
        const long long cpu1 = CpuTicks(norvane), switches1 = Switches(norvane, &threads);
        const long long web1 = ChildCpuTicks(norvane);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        testsupport::Reap(norvane);
        const double cpu = static_cast<double>(cpu1 - cpu0) / static_cast<double>(sysconf(_SC_CLK_TCK));
        state.SetIterationTime(cpu);
        state.counters["cpu_percent"] = 100 * cpu / seconds;
        state.counters["wakeups_per_s"] = static_cast<double>(switches1 - switches0) / seconds;
        state.counters["threads"] = threads;
        state.counters["web_cpu_percent"] =
            100 * static_cast<double>(web1 - web0) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
    }
}
BENCHMARK(BM_IdleNorvane)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
