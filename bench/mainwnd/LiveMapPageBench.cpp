// The live map page under the large fleet's feed, in the real web view
// (WebKitGTK: run under xvfb-run): 20,000 or 100,000 vehicles placed, then
// one second's fixes of the large scenario (every vehicle reports every
// 10 s: every tenth vehicle moves) until the page has drawn them (two
// animation frames after the calls). Two feeds: the moves packed into one
// MoveCars call (kvweb::PackFields, as the map control sends them), and one
// script of guarded MoveCar calls per 2,000 moves, as the control sent them
// before. Times from the bench's clock, the page's work included:
//   place_ms   the first pass, every vehicle new to the page;
//   second_ms  a second's moves (the time of one iteration);
//   place_call_ms, second_call_ms
//              of these, the page's time in the calls themselves (its
//              clock), the rest being the scripts' way there and the frame;
//   dots       the dots the page drew last (0: markers).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/MapPageWindow.h"
#include "web/JsText.h"

namespace {

constexpr size_t kMovesPerScript = 2000;

double Ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// Vehicle i's move at second `t`: spread evenly over the simulated city
// (a low-discrepancy sequence, every vehicle in a place of its own), a few
// metres further each time.
std::vector<std::wstring> Move(int i, int t) {
    const double lat = 31.18 + 0.1 * std::fmod(i * 0.7548776662466927, 1.0) + 0.00002 * t;
    const double lon = 121.42 + 0.12 * std::fmod(i * 0.5698402909980532, 1.0) + 0.00002 * t;
    return {L"Bus-" + std::to_wstring(300001 + i), std::to_wstring(lat), std::to_wstring(lon), L"90",
            L"2026-12-17 08:00:" + std::to_wstring(10 + t % 50), L"35 km/h", L"0", L"", L""};
}

// The calls of the moves of vehicles [from, to) stepping by `step`.
std::vector<std::wstring> Calls(bool packed, int from, int to, int step, int t) {
    std::vector<std::wstring> calls;
    std::wstring call;
    size_t n = 0;
    for (int i = from; i < to; i += step, ++n) {
        const std::vector<std::wstring> move = Move(i, t);
        if (packed) {
            if (n % 20000 == 0) {
                if (!call.empty()) calls.push_back(call + L"')");
                call = L"MoveCars('";
            } else {
                call += kvweb::kPackedRecord;
            }
            std::wstring record;
            kvweb::PackFields(record, move);
            kvweb::JsEscapeTo(call, record);
        } else {
            if (n % kMovesPerScript == 0 && !call.empty()) {
                calls.push_back(call);
                call.clear();
            }
            call += L"try{MoveCar(";
            for (size_t f = 0; f < move.size(); ++f) call += (f ? L"," : L"") + kvweb::JsQuote(move[f]);
            call += L")}catch(e){}";
        }
    }
    if (!call.empty()) calls.push_back(packed ? call + L"')" : call);
    return calls;
}

// The map page in WebKitGTK with the live map's calls.
class LivePage : public MapPageWindow {
public:
    bool Open() { return MapPageWindow::Open("String(typeof MoveCar === 'function')"); }
    // Runs the calls and waits until the page has drawn a frame after them;
    // `inPage`: the page's own ms in the calls, by its clock.
    bool Feed(const std::vector<std::wstring>& calls, int limitS, double& inPage) {
        Run(L"window.fed = false; window.feedMs = 0");
        for (const std::wstring& call : calls)
            Run(L"var feedStart = performance.now();" + call + L";feedMs += performance.now() - feedStart");
        Run(L"requestAnimationFrame(function () { requestAnimationFrame(function () { fed = true; }); })");
        if (!WaitFor([&] { return Eval("String(window.fed)") == "true"; }, limitS)) return false;
        inPage = std::atof(Eval("String(feedMs)").c_str());
        return true;
    }
};

void BM_LiveMapFeed(benchmark::State& state) {
    const bool packed = state.range(0) == 1;
    const int fleet = static_cast<int>(state.range(1));
    LivePage page;
    if (!page.Open()) {
        state.SkipWithError("the map page did not open (run under xvfb-run)");
        return;
    }
    if (packed && page.Eval("typeof MoveCars") != "function") {
        state.SkipWithError("the page has no MoveCars");
        return;
    }
    const char* limitText = std::getenv("NORVANE_LIVE_MAP_LIMIT_S");
    const int limitS = limitText ? std::atoi(limitText) : 600;
    auto t = std::chrono::steady_clock::now();
    double inPage = 0, callMs = 0;
    if (!page.Feed(Calls(packed, 0, fleet, 1, 0), limitS, inPage)) {
        state.SkipWithError("the fleet was not placed within the limit");
        return;
    }
    state.counters["place_ms"] = Ms(t);
    state.counters["place_call_ms"] = inPage;
    int second = 1;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<std::wstring> calls = Calls(packed, second % 10, fleet, 10, second);
        ++second;
        state.ResumeTiming();
        if (!page.Feed(calls, limitS, inPage)) {
            state.SkipWithError("a second's moves were not drawn within the limit");
            return;
        }
        callMs += inPage;
    }
    state.counters["second_call_ms"] = callMs / static_cast<double>(state.iterations());
    state.counters["dots"] = std::atof(page.Eval("String(JSON.parse(NorvaneMap.state()).dots)").c_str());
}
BENCHMARK(BM_LiveMapFeed)
    ->ArgNames({"packed", "vehicles"})
    ->ArgsProduct({{1, 0}, {20000, 100000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
