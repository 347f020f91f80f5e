// Filling the main window's two device trees after login: a fleet of 10,000
// vehicles with four channels each in 100 groups (10 top groups, 90 below
// them), as PopulateTree and PopulateMultiSelectTree do it on the UI thread.
#include <benchmark/benchmark.h>

#include <string>

#include "dui/UIlib.h"
#include "mainwnd/MainFrmDlg.h"
#include "shell/SystemDep.h"
#include "win/CodePage.h"
#include "win/Window.h"

namespace {

void MakeFleet(int vehicles) {
    GroupList.clear();
    DeviceList.clear();
    for (int g = 0; g < 100; ++g) {
        GroupRecord r;
        CopyText(r.groupName, L"Group-" + std::to_wstring(g));
        if (g >= 10) CopyText(r.parentGroup, L"Group-" + std::to_wstring(g % 10));
        GroupList.push_back(r);
    }
    for (int v = 0; v < vehicles; ++v) {
        DeviceInfoRecord d;
        CopyText(d.deviceId, std::to_wstring(100000 + v));
        CopyText(d.deviceName, L"Bus-" + std::to_wstring(v));
        CopyText(d.groupName, L"Group-" + std::to_wstring(v % 100));
        d.maxChannels = 4;
        d.state = v % 10 == 0 ? 0 : 1;
        d.recState = 5;
        DeviceList.push_back(d);
    }
}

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
BENCHMARK(BM_FillDeviceTrees)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
