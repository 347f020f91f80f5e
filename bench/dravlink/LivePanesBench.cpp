// Sixteen panes of D1 live video at 25 pictures a second, decoded and drawn
// in the GTK back end (run it under xvfb-run): the whole path from the
// simulated platform's sockets through the control's panes to the window,
// beside the same panes decoded with no window to show them. The platform
// runs in a process of its own and sends a ready-made clip (drawn and encoded
// once before the run), so this process's CPU time is the client's: it is
// reported per second of video, beside the pictures decoded, shown and
// dropped, and the drawing's share as a multiple of the decoding alone.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "DeviceSim.h"
#include "LivePicture.h"
#include "dravlink/Control.h"
#include "dravlink/DispatchTable.h"
#include "dravlink/PaneWindow.h"
#include "dui/GtkBackend.h"
#include "dui/test/DuiTest.h"
#include "media/H264Encoder.h"
#include "win/Window.h"

namespace {

using dravlink::Value;
namespace disp = dravlink::disp;

constexpr int kPanes = 16;
constexpr int kWidth = 704, kHeight = 576, kFps = 25;

// Two seconds of a drawn D1 picture, a key frame every second.
std::shared_ptr<const std::vector<media::EncodedUnit>> Clip() {
    static auto clip = [] {
        auto units = std::make_shared<std::vector<media::EncodedUnit>>();
        sim::device::LivePicture picture("bench", "BENCH-D1", 0, kWidth, kHeight);
        media::H264Encoder encoder(kWidth, kHeight, kFps, kFps);
        std::vector<std::uint8_t> yuv;
        const std::size_t luma = static_cast<std::size_t>(kWidth) * kHeight;
        for (int i = 0; i < 2 * kFps; ++i) {
            media::EncodedUnit u;
            if (picture.Draw(static_cast<std::uint64_t>(i) * 1000 / kFps, 1700000000 + i / kFps, yuv) &&
                encoder.Encode(yuv.data(), yuv.data() + luma, yuv.data() + luma + luma / 4, u))
                units->push_back(std::move(u));
        }
        return std::shared_ptr<const std::vector<media::EncodedUnit>>(units);
    }();
    return clip;
}

// Sends the clip round and round; a key frame asked for waits for the loop's next one.
class ClipSource final : public sim::device::LiveSource {
public:
    explicit ClipSource(std::shared_ptr<const std::vector<media::EncodedUnit>> clip) : clip_(std::move(clip)) {}
    bool Next(std::uint64_t, std::uint32_t, bool, media::EncodedUnit& out) override {
        if (clip_->empty()) return false;
        out = (*clip_)[next_++ % clip_->size()];
        return true;
    }

private:
    std::shared_ptr<const std::vector<media::EncodedUnit>> clip_;
    std::size_t next_ = 0;
};

sim::device::Scenario Fleet() {
    std::string text =
        "[scenario]\nseed = 1\nstart = 2026-11-01\n[groups]\n1 = Top | 0\n[users]\nadmin = pw | 1\n"
        "[routes]\n1 = 121.4,31.2 121.5,31.3\n[vehicles]\n";
    for (int v = 0; v < kPanes / 4; ++v) {
        const std::string n = std::to_string(v);
        text += "B";
        text += n + " = BUS-" + n + " | 1 | 4 | NV-M4 | 2.1.0 | bus | 1 | 1\n";
    }
    // The cameras' live pictures: D1 at 25 a second.
    text += "[device]\ntraffic = 0\nlive_resolution = 2\nlive_fps = 25\n";
    sim::device::Scenario s;
    std::string error;
    sim::device::ParseScenario(text, s, error);
    return s;
}

class NoEvents final : public dravlink::EventSink {
public:
    int OnControlEvent(int, const dravlink::Args&) override { return 0; }
};

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The calling thread's CPU time: the UI thread paints the panes.
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

Value Call(dravlink::Control& c, int dispid, dravlink::Args args = {}) {
    return c.Invoke(dispid, dravlink::InvokeKind::Method, args);
}

// The program's own message loop for a second (the test pump polls).
void PlayOneSecond(HWND host) {
    constexpr UINT_PTR kSecond = 1;
    win::SetTimer(host, kSecond, 1000, nullptr);
    MSG msg;
    while (win::GetMessage(&msg, nullptr, 0, 0)) {
        if (msg.message == WM_TIMER && msg.hwnd == host && msg.wParam == kSecond) break;
        win::TranslateMessage(&msg);
        win::DispatchMessage(&msg);
    }
    win::KillTimer(host, kSecond);
}

// The simulated platform's port (its process is started before the benchmarks).
int simPort = 0;

// What a second of video cost and came to.
struct Second {
    double cpu = 0, ui = 0, wall = 0;
    std::uint64_t decoded = 0, shown = 0, dropped = 0;
    void operator+=(const Second& o) {
        cpu += o.cpu, ui += o.ui, wall += o.wall;
        decoded += o.decoded, shown += o.shown, dropped += o.dropped;
    }
    double PerSecond(double v) const { return wall > 0 ? v / wall : 0; }
};

// Sixteen panes playing the clip, with the control's window (`window`) or
// without one. Each iteration measures one second of the panes shown; with
// a window also one second of it hidden, just after: the decoding alone, as
// the window shows no pane, to hold the drawing against. Shown and hidden
// seconds alternate, so both see the same machine.
void RunPanes(benchmark::State& state, bool withWindow) {
    if (!dui::GtkBackendActive() && !dui::StartGtkBackend()) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    const bool registered = win::EnsureClass(L"LivePanesBench", win::DefWindowProc);
    HWND host = registered ? win::CreateWindowEx(0, L"LivePanesBench", L"panes", WS_POPUP | WS_VISIBLE, 0, 0, 1280,
                                                 720, nullptr, nullptr, nullptr, nullptr)
                           : nullptr;
    NoEvents sink;
    dravlink::Control control;
    dravlink::PaneWindow window(control);
    control.SetHost(&sink, nullptr);
    if (!host || (withWindow && !window.Create(host, RECT{0, 0, 1280, 720}, 1001))) {
        state.SkipWithError("no window");
        return;
    }
    control.Invoke(disp::WndNum, dravlink::InvokeKind::PropertyPut, {Value::Short(kPanes)});
    Call(control, disp::LoginServer, {Value::Text(L"127.0.0.1"), Value::Long(simPort), Value::Text(L"admin"),
                                      Value::Text(L"pw")});
    bool opened = dui::test::PumpUntil([&] { return Call(control, disp::GetDeviceCount).i == kPanes / 4; }, 10000);
    for (int v = 0; opened && v < kPanes / 4; ++v) {
        const std::wstring device = L"B" + std::to_wstring(v);
        for (int ch = 0; opened && ch < 4; ++ch)
            opened = Call(control, disp::OpenVideoInWnd,
                          {Value::Text(device), Value::Short(static_cast<std::int16_t>(ch)),
                           Value::Short(static_cast<std::int16_t>(v * 4 + ch))})
                         .i == 0;
    }
    // Every pane plays before the measuring starts.
    opened = opened && dui::test::PumpUntil([&] {
        for (int i = 0; i < kPanes; ++i)
            if (control.PaneStats(i).decoded < kFps) return false;
        return true;
    }, 20000);
    if (!opened) {
        state.SkipWithError("the panes did not play");
        return;
    }
    auto measure = [&] {
        Second s;
        for (int i = 0; i < kPanes; ++i) {
            const auto c = control.PaneStats(i);
            s.decoded -= c.decoded, s.shown -= c.shown, s.dropped -= c.dropped;
        }
        const double cpu0 = CpuSeconds(), ui0 = ThreadCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        PlayOneSecond(host);
        s.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        s.cpu = CpuSeconds() - cpu0;
        s.ui = ThreadCpuSeconds() - ui0;
        for (int i = 0; i < kPanes; ++i) {
            const auto c = control.PaneStats(i);
            s.decoded += c.decoded, s.shown += c.shown, s.dropped += c.dropped;
        }
        return s;
    };
    Second shown, hidden;
    for (auto _ : state) {
        const Second s = measure();
        shown += s;
        state.SetIterationTime(s.wall);
        if (!withWindow) continue;
        win::ShowWindow(window.Hwnd(), SW_HIDE);
        hidden += measure();
        win::ShowWindow(window.Hwnd(), SW_SHOW);
    }
    state.counters["cpu_s_per_video_s"] = shown.PerSecond(shown.cpu);
    state.counters["ui_cpu_s_per_video_s"] = shown.PerSecond(shown.ui);
    state.counters["pictures/s"] = shown.PerSecond(static_cast<double>(shown.decoded));
    state.counters["shown/s"] = shown.PerSecond(static_cast<double>(shown.shown));
    state.counters["dropped/s"] = shown.PerSecond(static_cast<double>(shown.dropped + hidden.dropped));
    if (withWindow) {
        const double alone = hidden.PerSecond(hidden.cpu);
        state.counters["hidden_cpu_s_per_video_s"] = alone;
        state.counters["hidden_shown/s"] = hidden.PerSecond(static_cast<double>(hidden.shown));
        if (alone > 0) state.counters["drawing_x_decoding"] = (shown.PerSecond(shown.cpu) - alone) / alone;
    }
    Call(control, disp::LogoutServer);
    window.Destroy();
    win::DestroyWindow(host);
    dui::test::PumpPending();
}

// The decoding alone: no window to show the panes.
void BM_SixteenPanesDecodedOnly(benchmark::State& state) { RunPanes(state, false); }
BENCHMARK(BM_SixteenPanesDecodedOnly)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// Decoded and drawn, each second of it beside a second with the window hidden.
void BM_SixteenPanesOfD1(benchmark::State& state) { RunPanes(state, true); }
BENCHMARK(BM_SixteenPanesOfD1)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// Runs the simulated platform in a child process until this one ends;
// answers its port (0 when it did not start).
int StartPlatformProcess() {
    int portPipe[2], lifePipe[2];
    if (pipe(portPipe) != 0 || pipe(lifePipe) != 0) return 0;
    const pid_t pid = fork();
    if (pid < 0) return 0;
    if (pid == 0) {
        close(portPipe[0]);
        close(lifePipe[1]);
        sim::device::DeviceSim sim;
        auto clip = Clip();
        sim.SetLiveSourceFactory([clip](const sim::device::LiveSpec&) { return std::make_unique<ClipSource>(clip); });
        int port = sim.Start(Fleet()) ? sim.Port() : 0;
        if (write(portPipe[1], &port, sizeof port) != sizeof port) port = 0;
        close(portPipe[1]);
        // The benchmarks' process ending closes the pipe.
        char c;
        while (port && read(lifePipe[0], &c, 1) > 0) {
        }
        sim.Stop();
        _exit(0);
    }
    close(portPipe[1]);
    close(lifePipe[0]);
    int port = 0;
    if (read(portPipe[0], &port, sizeof port) != sizeof port) port = 0;
    close(portPipe[0]);
    return port;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Before any thread of this process starts.
    simPort = StartPlatformProcess();
    if (!simPort) {
        std::fprintf(stderr, "the simulated platform did not start\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
