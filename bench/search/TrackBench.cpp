// A history track of 100,000 points fetched from the simulated data service
// and handed to the map page, as the history page does it: the count and ten
// data calls of 10,000 rows (service and parsing), the display rows and path
// calls of every point, and one path call per point run on the UI thread
// while the worker waits (the page's script hand-over), to the drawn track.
// The service alone (answers made without a socket) shows how much of the
// fetch is the simulator's and how much the client's parsing.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/Scenario.h"
#include "data/DataService.h"
#include "quillet/Quillet.h"
#include "search/HistoryTrack.h"
#include "search/SearchWnd.h"
#include "win/Thread.h"
#include "win/Window.h"

namespace {

// 2026-11-20 06:00:00 .. 2026-11-21 17:46:38 every second while the vehicle
// runs (06:00 to 22:00): 100,000 points.
constexpr const char* kStart = "2026-11-20 06:00:00";
constexpr const char* kEnd = "2026-11-21 17:46:38";
constexpr int kPoints = 100000;

struct Platform {
    sim::Scenario scenario;
    std::unique_ptr<sim::DataService> data;
    std::string endpoint, hostPort;
    Platform() {
        setenv("TZ", "UTC", 1);
        tzset();
        std::string error;
        if (!sim::LoadScenario(NORVANE_SIM_SCENARIOS "/default.ini", scenario, error)) std::abort();
        scenario.gpsIntervalSec = 1;
        data = std::make_unique<sim::DataService>(scenario);
        if (!data->Start(sim::ServiceOptions{})) std::abort();
        hostPort = "127.0.0.1:" + std::to_string(data->Port());
        endpoint = "http://" + hostPort + "//DataService//DataService.asmx";
    }
};
Platform& TheService() {
    static Platform p;
    return p;
}

std::vector<HistoryGPS_t> Fetch() {
    Platform& p = TheService();
    CQuillet q;
    q.InitQuillet(p.endpoint.c_str(), p.hostPort.c_str(), "DataService");
    const int count = q.GetHistoryGPSDataCount("10001", kStart, kEnd);
    std::vector<HistoryGPS_t> track;
    for (int page = 1; page <= TrackPageCount(count); ++page) {
        std::vector<HistoryGPS_t> rows;
        q.GetHistoryGPSData("10001", std::to_string(page).c_str(), "10000", kStart, kEnd, rows);
        track.insert(track.end(), rows.begin(), rows.end());
    }
    return track;
}

std::vector<std::wstring> PathCalls(const std::vector<HistoryGPS_t>& track) {
    std::vector<std::wstring> calls;
    calls.reserve(track.size());
    GpsDisplayInfo last;
    FillDisplayRow(track.back(), false, last);
    for (const HistoryGPS_t& r : track) {
        GpsDisplayInfo row;
        FillDisplayRow(r, false, row);
        std::string lat = r.latitude, lon = r.longitude;
        ConvertCoordinates(lat, lon, false);
        calls.push_back(AddHistoryPathScript(L"Bus-101", std::wstring(lat.begin(), lat.end()),
                                             std::wstring(lon.begin(), lon.end()), L"90", row.timeText,
                                             row.speedText, row.extraText1 + L"/" + last.extraText1));
    }
    return calls;
}

// A UI thread with the page's task window; the "view" keeps the scripts.
struct UiThread {
    CPageTasks tasks;
    std::vector<std::wstring> drawn;
    std::thread thread;
    std::atomic<bool> ready{false};
    UiThread() {
        thread = std::thread([this] {
            tasks.Create(nullptr);
            ready = true;
            MSG msg;
            while (win::GetMessage(&msg, nullptr, 0, 0)) win::DispatchMessage(&msg);
        });
        while (!ready) std::this_thread::yield();
    }
    ~UiThread() {
        tasks.Post([] { win::PostQuitMessage(0); });
        thread.join();
    }
};

void BM_FetchTrack(benchmark::State& state) {
    size_t rows = 0;
    for (auto _ : state) rows = Fetch().size();
    if (rows != kPoints) state.SkipWithError("the service did not answer 100,000 points");
    state.counters["points"] = static_cast<double>(rows);
}
BENCHMARK(BM_FetchTrack)->Unit(benchmark::kMillisecond)->Iterations(3);

// The simulator's share of the fetch: the same eleven answers made in
// process, without a socket or the client's parsing.
void BM_ServiceAnswersOnly(benchmark::State& state) {
    Platform& p = TheService();
    auto request = [&](const std::string& method, const std::string& params) {
        sim::HttpRequest r;
        r.method = "POST";
        r.target = sim::DataService::kPath;
        r.version = "HTTP/1.1";
        r.headers.emplace_back("soapaction", "\"http://" + p.hostPort + "/DataService/" + method + "\"");
        r.body = "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                 "<soap:Body><" + method + " xmlns=\"http://" + p.hostPort + "/DataService/\">" + params + "</" +
                 method + "></soap:Body></soap:Envelope>";
        return r;
    };
    const std::string bus = "<v_BusNo>10001</v_BusNo>";
    const std::string times = std::string("<v_DBTimeStart>") + kStart + "</v_DBTimeStart><v_DBTimeEnd>" + kEnd +
                              "</v_DBTimeEnd>";
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = p.data->Handle(request("GetHistoryGPSDataCount", bus + times)).body.size();
        for (int page = 1; page <= 10; ++page) {
            const std::string paging =
                "<v_pagenum>" + std::to_string(page) + "</v_pagenum><v_count>10000</v_count>";
            bytes += p.data->Handle(request("GetHistoryGPSData", bus + paging + times)).body.size();
        }
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ServiceAnswersOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PathCalls(benchmark::State& state) {
    static const std::vector<HistoryGPS_t> track = Fetch();
    for (auto _ : state) benchmark::DoNotOptimize(PathCalls(track));
}
BENCHMARK(BM_PathCalls)->Unit(benchmark::kMillisecond)->Iterations(3);

// One path call per point handed to the UI thread and waited for.
void BM_ScriptPerPoint(benchmark::State& state) {
    static const std::vector<std::wstring> calls = PathCalls(Fetch());
    UiThread ui;
    std::atomic<bool> never{false};
    for (auto _ : state) {
        ui.drawn.clear();
        for (const std::wstring& s : calls) ui.tasks.Call([&] { ui.drawn.push_back(s); }, never);
    }
    if (ui.drawn.size() != calls.size()) state.SkipWithError("scripts lost");
}
BENCHMARK(BM_ScriptPerPoint)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole road: fetched, parsed, turned into path calls and drawn.
void BM_TimeToDrawnTrack(benchmark::State& state) {
    UiThread ui;
    std::atomic<bool> never{false};
    for (auto _ : state) {
        const std::vector<std::wstring> calls = PathCalls(Fetch());
        ui.drawn.clear();
        for (const std::wstring& s : calls) ui.tasks.Call([&] { ui.drawn.push_back(s); }, never);
        ui.tasks.Call([&] { ui.drawn.push_back(L"DrawHistoryPath()"); }, never);
    }
}
BENCHMARK(BM_TimeToDrawnTrack)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
