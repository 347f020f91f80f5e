// Sixteen panes of D1 live video at 25 pictures a second, decoded and drawn
// in the GTK back end (run it under xvfb-run): the whole path from the
// simulated platform's sockets through the control's panes to the window.
// The platform sends a ready-made clip (drawn and encoded once before the
// run), so the process's CPU time is the client's: it is reported per second
// of video, beside the pictures decoded and dropped.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <time.h>

#include <chrono>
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
    for (int v = 0; v < kPanes / 4; ++v)
        text += "B" + std::to_string(v) + " = BUS-" + std::to_string(v) + " | 1 | 4 | NV-M4 | 2.1.0 | bus | 1 | 1\n";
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

void BM_SixteenPanesOfD1(benchmark::State& state) {
    if (!dui::GtkBackendActive() && !dui::StartGtkBackend()) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    sim::device::DeviceSim sim;
    auto clip = Clip();
    sim.SetLiveSourceFactory([clip](const sim::device::LiveSpec&) { return std::make_unique<ClipSource>(clip); });
    sim.Start(Fleet());

    const bool registered = win::EnsureClass(L"LivePanesBench", win::DefWindowProc);
    HWND host = registered ? win::CreateWindowEx(0, L"LivePanesBench", L"panes", WS_POPUP | WS_VISIBLE, 0, 0, 1280,
                                                 720, nullptr, nullptr, nullptr, nullptr)
                           : nullptr;
    NoEvents sink;
    dravlink::Control control;
    dravlink::PaneWindow window(control);
    control.SetHost(&sink, nullptr);
    if (!host || !window.Create(host, RECT{0, 0, 1280, 720}, 1001)) {
        state.SkipWithError("no window");
        return;
    }
    control.Invoke(disp::WndNum, dravlink::InvokeKind::PropertyPut, {Value::Short(kPanes)});
    Call(control, disp::LoginServer, {Value::Text(L"127.0.0.1"), Value::Long(sim.Port()), Value::Text(L"admin"),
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
    auto decoded = [&] {
        std::uint64_t n = 0;
        for (int i = 0; i < kPanes; ++i) n += control.PaneStats(i).decoded;
        return n;
    };
    auto dropped = [&] {
        std::uint64_t n = 0;
        for (int i = 0; i < kPanes; ++i) n += control.PaneStats(i).dropped;
        return n;
    };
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
    double cpu = 0, wall = 0, ui = 0;
    const std::uint64_t decodedBefore = decoded(), droppedBefore = dropped();
    for (auto _ : state) {
        const double cpu0 = CpuSeconds(), ui0 = ThreadCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        dui::test::PumpUntil([] { return false; }, 1000);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu += CpuSeconds() - cpu0;
        ui += ThreadCpuSeconds() - ui0;
        wall += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["cpu_s_per_video_s"] = wall > 0 ? cpu / wall : 0;
    state.counters["ui_cpu_s_per_video_s"] = wall > 0 ? ui / wall : 0;
    state.counters["pictures/s"] = wall > 0 ? static_cast<double>(decoded() - decodedBefore) / wall : 0;
    state.counters["dropped/s"] = wall > 0 ? static_cast<double>(dropped() - droppedBefore) / wall : 0;
    Call(control, disp::LogoutServer);
    window.Destroy();
    win::DestroyWindow(host);
    dui::test::PumpPending();
    sim.Stop();
}
BENCHMARK(BM_SixteenPanesOfD1)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
