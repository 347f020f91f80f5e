// A login with a national operator's fleet: the control connects to the
// simulated platform, reads the group list and the device list in pages and
// reports the connected state; then a host reads every device text, as the
// device list of the main window does. Fleets of 10,000 and 100,000 vehicles.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <string>

#include "DeviceSim.h"
#include "dravlink/Control.h"
#include "dravlink/DispatchTable.h"

namespace {

// Carries the state text from the control's event to the benchmark's thread. It holds one text at
// most: an empty state_ means none is waiting, and a newer text replaces one not yet taken.
class StateSink final : public dravlink::EventSink {
public:
    int OnControlEvent(int eventId, const dravlink::Args& args) override {
        if (eventId != dravlink::ev::ServerState) return 0;
        std::lock_guard<std::mutex> lock(mutex_);
        state_ = args.at(0).s;
        cv_.notify_all();
        return 0;
    }
    // Blocks with no time limit. The swap leaves state_ empty, so the next login's Wait needs an
    // event of its own and cannot return this text again.
    std::wstring Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [this] { return !state_.empty(); });
        std::wstring s;
        s.swap(state_);
        return s;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::wstring state_;
};

sim::device::Scenario Fleet(long vehicles) {
    const std::string text =
        "[scenario]\nseed = 1\nstart = 2026-11-01\n[groups]\n1 = Top | 0\n[users]\nadmin = pw | 1\n"
        "[routes]\n1 = 121.4,31.2 121.5,31.3\n[fleet]\nregions = 20\ndepots = 15\nvehicles = " +
        std::to_string(vehicles) + "\n[device]\ntraffic = 0\n";
    sim::device::Scenario s;
    std::string error;
    sim::device::ParseScenario(text, s, error);
    return s;
}

dravlink::Value Call(dravlink::Control& c, int dispid, dravlink::Args args = {}) {
    return c.Invoke(dispid, dravlink::InvokeKind::Method, args);
}

// The platform and its fleet are set up once, outside the loop; each iteration times a login, the
// reading of the texts and the logout.
void BM_LoginWithDeviceList(benchmark::State& state) {
    sim::device::DeviceSim sim;
    sim.Start(Fleet(state.range(0)));
    // Declared before the control, so it is destroyed after it and outlives the pointer given to
    // SetHost.
    StateSink sink;
    dravlink::Control control;
    control.SetHost(&sink, nullptr);
    std::size_t texts = 0, bytes = 0;
    for (auto _ : state) {
        Call(control, dravlink::disp::LoginServer,
             {dravlink::Value::Text(L"127.0.0.1"), dravlink::Value::Long(sim.Port()), dravlink::Value::Text(L"admin"),
              dravlink::Value::Text(L"pw")});
        if (sink.Wait() != L"STATE:4 ERRCODE:0") {
            state.SkipWithError("login failed");
            break;
        }
        const int n = Call(control, dravlink::disp::GetDeviceCount).i;
        for (int i = 0; i < n; ++i) bytes += Call(control, dravlink::disp::GetNextDeviceInfo).s.size();
        texts += static_cast<std::size_t>(n);
        Call(control, dravlink::disp::LogoutServer);
    }
    // Devices over the whole run's wall time, login and logout included: 10,000 read in an
    // iteration of 0.5 s give 20,000/s.
    state.counters["devices/s"] = benchmark::Counter(static_cast<double>(texts), benchmark::Counter::kIsRate);
    // The sizes summed are those of wide strings, so this counts characters, not bytes.
    state.counters["chars/device"] = texts ? static_cast<double>(bytes) / static_cast<double>(texts) : 0;
    sim.Stop();
}
// Wall time, because this thread sleeps in Wait during the login and its CPU time would miss that.
BENCHMARK(BM_LoginWithDeviceList)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
