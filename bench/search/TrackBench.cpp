// A history track of 100,000 points fetched from the simulated data service
// and handed to the map page, as the history page does it: the count and ten
// data calls of 10,000 rows (service and parsing), the page's one call for
// the whole track (a point's display row is made when the replay reaches
// it), the call run in the real map page
// (WebKitGTK: run it under xvfb-run) to the track painted on its canvas, and
// the speed chart of all 100,000 points drawn: fetched, parsed and drawn, the
// time to the drawn track. Beside it, what the page was fed before: a path
// call per point, each handed to the UI thread, and the same calls as one
// script in the real page. The service alone (answers made without a socket)
// shows how much of the fetch is the simulator's and how much the client's.
#include <benchmark/benchmark.h>

#include <cairo.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/MapPageWindow.h"
#include "chart/ChartControl.h"
#include "core/Scenario.h"
#include "data/DataService.h"
#include "quillet/Quillet.h"
#include "search/HistoryTrack.h"
#include "search/SearchWnd.h"
#include "search/TrackFetch.h"
#include "win/CodePage.h"
#include "win/Path.h"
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

// As the history page fetches: the count, then the pages two at a time over
// two connections, into storage the count announced.
std::vector<HistoryGPS_t> Fetch() {
    Platform& p = TheService();
    CQuillet q, second;
    q.InitQuillet(p.endpoint.c_str(), p.hostPort.c_str(), "DataService");
    second.InitQuillet(p.endpoint.c_str(), p.hostPort.c_str(), "DataService");
    const int count = q.GetHistoryGPSDataCount("10001", kStart, kEnd);
    std::vector<HistoryGPS_t> track;
    track.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
    FetchTrackPages(q, &second, TrackQuery{"10001", kStart, kEnd, TrackPageCount(count)}, [] { return true; },
                    [&](std::vector<HistoryGPS_t>& rows) {
                        track.insert(track.end(), std::make_move_iterator(rows.begin()),
                                     std::make_move_iterator(rows.end()));
                        return true;
                    });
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

// The page's one call for the whole track, as the history page's replay
// makes it.
std::wstring PackedCall(const std::vector<HistoryGPS_t>& track) { return TrackPathScript(track, false); }

void BM_PackedCall(benchmark::State& state) {
    static const std::vector<HistoryGPS_t> track = Fetch();
    std::size_t chars = 0;
    for (auto _ : state) chars = PackedCall(track).size();
    state.counters["script_chars"] = static_cast<double>(chars);
}
BENCHMARK(BM_PackedCall)->Unit(benchmark::kMillisecond)->Iterations(3);

// The map page in WebKitGTK with the track's calls.
class MapPage : public MapPageWindow {
public:
    bool Open() { return MapPageWindow::Open("String(typeof AddHistoryPathPacked === 'function')"); }
    // Until the page painted a track of `points` points.
    bool WaitPainted(std::size_t points) {
        const std::string want = std::to_string(points);
        return WaitFor([&] { return Eval("String(JSON.parse(NorvaneMap.state()).trackPainted)") == want; });
    }
    // The track's call and its drawing run with the page's clock read
    // between the steps; `steps` gets the page's ms of the script's
    // transfer and parse, the call, the drawing and the paint.
    bool RunTimed(const std::wstring& call, std::size_t points, double (&steps)[4]) {
        Run(L"window.NorvaneBench = {sent: performance.now()}");
        Run(L"NorvaneBench.parsed = performance.now();" + call + L";NorvaneBench.added = performance.now()");
        Run(L"DrawHistoryPath(); NorvaneBench.drawn = performance.now()");
        const std::string want = std::to_string(points);
        if (!WaitFor([&] {
                return Eval("(function () { var s = String(JSON.parse(NorvaneMap.state()).trackPainted);"
                            "if (s === '" + want + "' && !NorvaneBench.painted) NorvaneBench.painted = "
                            "performance.now(); return s; })()") == want;
            }))
            return false;
        const char* marks[] = {"sent", "parsed", "added", "drawn", "painted"};
        for (int i = 0; i < 4; ++i)
            steps[i] = std::atof(Eval(std::string("String(NorvaneBench.") + marks[i + 1] + " - NorvaneBench." +
                                      marks[i] + ")").c_str());
        return true;
    }
};

MapPage* ThePage(benchmark::State& state) {
    static std::unique_ptr<MapPage> page = [] {
        auto p = std::make_unique<MapPage>();
        return p->Open() ? std::move(p) : nullptr;
    }();
    if (!page) state.SkipWithError("the map page did not open (run under xvfb-run)");
    return page.get();
}

// The speed chart of the whole track, drawn at the history page's size.
double DrawSpeedChart(const std::vector<HistoryGPS_t>& track) {
    const auto t0 = std::chrono::steady_clock::now();
    chart::ChartControl chart;
    const int s = chart.AddSeries(L"Series", chart::SeriesKind::FastLine);
    chart.GetSeries(s)->numericalArguments = true;
    GpsDisplayInfo first;
    FillDisplayRow(track.front(), false, first);
    for (const HistoryGPS_t& r : track) {
        GpsDisplayInfo row;
        FillDisplayRow(r, false, row);
        chart.AddPoint(s, {std::wstring(), static_cast<double>(row.timeSeconds - first.timeSeconds) / 60.0,
                           row.chartValue});
    }
    chart::ChartDiagram* diagram = chart.GetDiagram();
    diagram->axisY.SetRange(0, 200);
    diagram->axisY.autoRange = false;
    diagram->axisX.SetRange(0, chart.GetSeries(s)->points.back().x);
    diagram->axisX.autoRange = false;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1200, 240);
    cairo_t* cr = cairo_create(image);
    chart.Paint(cr, 1200, 240);
    cairo_destroy(cr);
    cairo_surface_flush(image);
    cairo_surface_destroy(image);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double Ms(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
}

// Before: the path calls of every point as one script in the real page.
void BM_PageOneScriptOfPathCalls(benchmark::State& state) {
    MapPage* page = ThePage(state);
    if (!page) return;
    static const std::vector<HistoryGPS_t> track = Fetch();
    std::wstring script;
    for (const std::wstring& call : PathCalls(track)) script += call + L";";
    script += L"DrawHistoryPath()";
    for (auto _ : state) {
        page->Run(L"CleanHistoryPath()");
        page->Run(script);
        if (!page->WaitPainted(track.size())) state.SkipWithError("the page did not draw the track");
    }
}
BENCHMARK(BM_PageOneScriptOfPathCalls)->Unit(benchmark::kMillisecond)->Iterations(1);

// The whole road: fetched from the service over loopback, parsed, turned
// into the page's one call, run in the real page and painted, and the speed
// chart of every point drawn (with the display rows its values come from).
void BM_TimeToDrawnTrack(benchmark::State& state) {
    MapPage* page = ThePage(state);
    if (!page) return;
    double fetch = 0, pack = 0, draw = 0, chart = 0, inPage[4] = {};
    for (auto _ : state) {
        page->Run(L"CleanHistoryPath()");
        auto t = std::chrono::steady_clock::now();
        const std::vector<HistoryGPS_t> track = Fetch();
        fetch += Ms(t);
        t = std::chrono::steady_clock::now();
        const std::wstring call = PackedCall(track);
        pack += Ms(t);
        t = std::chrono::steady_clock::now();
        double steps[4];
        if (!page->RunTimed(call, track.size(), steps)) state.SkipWithError("the page did not draw the track");
        draw += Ms(t);
        for (int i = 0; i < 4; ++i) inPage[i] += steps[i];
        chart += DrawSpeedChart(track);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["fetch_ms"] = fetch / n;
    state.counters["call_ms"] = pack / n;
    state.counters["page_ms"] = draw / n;
    // The page's share, by its own clock.
    state.counters["page_script_ms"] = inPage[0] / n;
    state.counters["page_add_ms"] = inPage[1] / n;
    state.counters["page_draw_ms"] = inPage[2] / n;
    state.counters["page_paint_ms"] = inPage[3] / n;
    state.counters["chart_ms"] = chart / n;
}
BENCHMARK(BM_TimeToDrawnTrack)->Unit(benchmark::kMillisecond)->Iterations(3);

// What the page draws after the whole track: points of the line at the
// track's zoom, after merging those closer than a pixel.
void BM_PageZoomAndReplayMarker(benchmark::State& state) {
    MapPage* page = ThePage(state);
    if (!page) return;
    static const std::vector<HistoryGPS_t> track = Fetch();
    page->Run(L"CleanHistoryPath()");
    page->Run(PackedCall(track));
    page->Run(L"DrawHistoryPath()");
    if (!page->WaitPainted(track.size())) state.SkipWithError("the page did not draw the track");
    for (auto _ : state) {
        // One zoom step in and out, and the marker moved to a far point.
        page->Eval("NorvaneMap.map.zoomIn(1, {animate: false}); NorvaneMap.map.zoomOut(1, {animate: false}); "
                   "ShowHistoryPoint('99999')");
    }
    state.counters["points_drawn"] = std::atof(page->Eval("String(JSON.parse(NorvaneMap.state()).trackShown)").c_str());
}
BENCHMARK(BM_PageZoomAndReplayMarker)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
