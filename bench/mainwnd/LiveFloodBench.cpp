// Live monitoring under the large fleet's load, as the program runs it: a
// fleet of 100,000 vehicles in the trees, every vehicle reporting a GPS text
// every 10 s (10,000 texts a second) and 1,000 alarm texts a second, sent to
// the main window as the control host relays them; the GPS and alarm
// workers parse them and post the results, which the UI thread applies
// (trees, panels, map scripts, the alarm router). One iteration is one
// second of that load in 10 ms slices; after each slice the UI thread
// handles what was posted. Figures:
//   ui_stretch_max_ms  the longest the UI thread was busy with one slice's
//                      relays and posted results: the longest a posted
//                      message waits for it (target under 100 ms);
//   relay_ms, apply_ms the UI thread's time per second of load spent
//                      relaying texts and applying the workers' results;
//   drain_ms           what was still queued after the second, worked off.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "bench/mainwnd/Fleet.h"
#include "dui/UIlib.h"
#include "dui/test/DuiTest.h"
#include "mainwnd/DeviceGPSThread.h"
#include "mainwnd/MainFrmDlg.h"
#include "mainwnd/MainFrmMessageIds.h"
#include "mainwnd/preview/KvPreview.h"
#include "shell/SystemDep.h"
#include "win/CodePage.h"
#include "win/Format.h"
#include "win/Window.h"
#include "wke/FakeWebView.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_LiveFlood(benchmark::State& state) {
    constexpr int kVehicles = 100000;
    constexpr int kGpsPerSecond = kVehicles / 10;
    constexpr int kAlarmsPerSecond = 1000;
    constexpr int kSlices = 100;
    dui::CPaintManagerUI::SetResourcePath(win::Utf8ToWide(NORVANE_RUN_DIR "/").c_str());
    dui::CPaintManagerUI::SetResourceZip(L"Skin.tb");
    SetLangIniPath(win::Utf8ToWide(NORVANE_SOURCE_DIR "/resources/Language/SvrLanguage.ini"));
    MakeFleet(kVehicles);
    wke::FakeViews views;
    auto* main = new CMainFrmDlg(nullptr);
    main->Create(nullptr, L"bench", WS_OVERLAPPEDWINDOW, 0, 0, 0, 1280, 800);
    // The first paint initialises the window and its pages (as after a login).
    main->ShowWindow(true, false);
    dui::test::PumpUntil([&] { return main->GetGpsThread() != nullptr; });
    main->PopulateTree();
    main->PopulateMultiSelectTree();
    CKvPreview* page = main->GetPreview();
    if (!page || !main->GetGpsThread()) {
        state.SkipWithError(!page ? "the live page is missing" : "the GPS worker is missing");
        delete main;
        return;
    }
    const HWND hwnd = main->GetHWND();

    double stretchMax = 0, relay = 0, apply = 0, drain = 0;
    long second = 0;
    for (auto _ : state) {
        for (int slice = 0; slice < kSlices; ++slice) {
            const auto start = Clock::now();
            const int t = static_cast<int>(second % 86400);
            for (int i = 0; i < kGpsPerSecond / kSlices; ++i) {
                const int v = (slice * (kGpsPerSecond / kSlices) + i + static_cast<int>(second % 10) * kGpsPerSecond) %
                              kVehicles;
                const std::wstring text = win::Format(
                    L"DEVICEID:%d GPS:%02d%02d%02d-A-3112.%04d-N-12130.%04d-E-10.0-90.0-170626-0", 1000000 + v,
                    t / 3600, t / 60 % 60, t % 60, v % 10000, (v * 7) % 10000);
                win::SendMessage(hwnd, WM_GPS_NOTIFY, reinterpret_cast<WPARAM>(text.c_str()), 0);
            }
            for (int i = 0; i < kAlarmsPerSecond / kSlices; ++i) {
                const int v = (slice * 97 + i * 1009 + static_cast<int>(second) * 31) % kVehicles;
                static const int kTypes[] = {13, 19, 14, 5, 11, 20, 22, 0};
                const std::wstring text = win::Format(L"DEVICEID:%d ALARM:TYPE:%d STATE:%d ID:%d TIME:%ld",
                                                      1000000 + v, kTypes[i % 8], 1 + i % 2, 1 + i % 3,
                                                      1780000000L + second);
                win::SendMessage(hwnd, WM_ALARM_TEXT, reinterpret_cast<WPARAM>(text.c_str()), 0);
            }
            const auto relayed = Clock::now();
            dui::test::PumpPending();
            const auto done = Clock::now();
            relay += Ms(relayed - start);
            apply += Ms(done - relayed);
            stretchMax = std::max(stretchMax, Ms(done - start));
        }
        ++second;
        const auto drainStart = Clock::now();
        dui::test::PumpUntil(
            [&] { return main->GetGpsThread()->QueuedCount() == 0 && page->GetAlarmThread().QueuedCount() == 0; },
            60000);
        dui::test::PumpPending();
        drain += Ms(Clock::now() - drainStart);
    }
    const double seconds = static_cast<double>(state.iterations());
    state.counters["ui_stretch_max_ms"] = stretchMax;
    state.counters["relay_ms"] = relay / seconds;
    state.counters["apply_ms"] = apply / seconds;
    state.counters["drain_ms"] = drain / seconds;
    state.counters["texts/s"] = benchmark::Counter((kGpsPerSecond + kAlarmsPerSecond) * seconds,
                                                   benchmark::Counter::kIsRate);
    delete main;
}
BENCHMARK(BM_LiveFlood)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
