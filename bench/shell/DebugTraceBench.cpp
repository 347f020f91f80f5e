// The debug trace with its switch off, as every traced call of the program
// pays it: the switch is looked up in the language file at each call.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "shell/SystemDep.h"
#include "win/CodePage.h"
#include "win/Path.h"

namespace {

void BM_DebugLogSwitchedOff(benchmark::State& state) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("norvane-bench-trace-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "Language");
    // The shipped language file, whose switch is off.
    std::filesystem::copy_file(NORVANE_SOURCE_DIR "/resources/Language/SvrLanguage.ini",
                               dir / "Language/SvrLanguage.ini",
                               std::filesystem::copy_options::overwrite_existing);
    win::SetProgramFolder(win::Utf8ToWide(dir.string()) + L"/");
    // As in a running program, the file has not changed for a while.
    std::this_thread::sleep_for(std::chrono::milliseconds(3100));
    for (auto _ : state) DebugLogA("Bench[1]:Trace", "value %d", 1);
    win::SetProgramFolder(L"");
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_DebugLogSwitchedOff);

}  // namespace

BENCHMARK_MAIN();
