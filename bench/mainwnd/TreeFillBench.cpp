// Filling the main window's two device trees after login, as PopulateTree
// and PopulateMultiSelectTree do it on the UI thread: fleets of 1,000 to
// 100,000 vehicles with four channels each, in 100 groups (a tenth of them
// top groups, the others below them), or one group per 250 vehicles in the
// larger fleets, as national operators have them. Targets: 10,000 vehicles
// under 0.2 s and 100,000 under 2 s for both trees together.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "dui/UIlib.h"
#include "bench/mainwnd/Fleet.h"
#include "mainwnd/MainFrmDlg.h"
#include "shell/SystemDep.h"
#include "win/CodePage.h"
#include "win/Window.h"

namespace {

void BM_FillDeviceTrees(benchmark::State& state) {
    dui::CPaintManagerUI::SetResourcePath(win::Utf8ToWide(NORVANE_SOURCE_DIR "/resources/skin/").c_str());
    MakeFleet(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto* main = new CMainFrmDlg(nullptr);
        main->Create(nullptr, L"bench", WS_OVERLAPPEDWINDOW, 0, 0, 0, 1280, 800);
        state.ResumeTiming();
        main->PopulateTree();
        main->PopulateMultiSelectTree();
        state.PauseTiming();
        if (main->OnlineCount() != state.range(0) * 9 / 10) state.SkipWithError("wrong online count");
        delete main;
        state.ResumeTiming();
    }
    state.counters["vehicles/s"] =
        benchmark::Counter(static_cast<double>(state.range(0)) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FillDeviceTrees)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
