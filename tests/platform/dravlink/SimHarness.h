// Shared pieces of the control's tests: a scenario, an in-process simulator on
// an ephemeral port, a UI thread that runs what the control posts, and a sink
// that records the events it receives.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "DeviceSim.h"
#include "win/Clock.h"
#include "dravlink/Control.h"

namespace dravtest {

// A text argument of a control call.
inline dravlink::Value T(const std::wstring& s) { return dravlink::Value::Text(s); }

inline const char* kScenario = R"(
[scenario]
seed = 5
start = 2026-11-01
days = 2
[services]
data = 8089
[groups]
1 = Fleet | 0
2 = City_Buses | 1
3 = Night | 2
4 = Harbour | 1
[users]
admin = secret1 | 1
viewer = view2 | 2
[routes]
1 = 121.47,31.23 121.48,31.24 121.49,31.25
2 = 121.50,31.20 121.52,31.21
[vehicles]
D001 = BUS-001 | 2 | 4 | NV-M4 | 2.1.0 | bus | 1 | 4
D002 = BUS-002 | 3 | 8 | NV-M8 | 3.0.2 | bus | 1 | 1
D003 = BOAT-003 | 4 | 6 | NV-S6 | 1.4.0 | boat | 2 | 2
D004 = BOAT-004 | 4 | 4 | NV-S4 | 1.4.1 | boat | 2 | 2
[device]
traffic = 0
time_scale = 10
offline = D004
[device_faults]
refuse_param = D002 | NETCONFIG
offline_during = D003 | download
)";

// A scenario text as the simulator reads it; fails the test on a bad text.
sim::device::Scenario LoadScenario(const std::string& text = kScenario);

// A thread that runs posted work in order, as a host's message loop would.
class UiThread final : public dravlink::Executor {
public:
    UiThread();
    ~UiThread() override;
    void Post(std::function<void()> work) override;
    std::thread::id Id() const { return thread_.get_id(); }
    // Runs `fn` on the UI thread and waits for it.
    void RunSync(std::function<void()> fn);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    bool stop_ = false;
    std::thread thread_;
};

struct Received {
    int id;
    dravlink::Args args;
    std::thread::id thread;
};

class RecordingSink final : public dravlink::EventSink {
public:
    int OnControlEvent(int eventId, const dravlink::Args& args) override;
    // Waits until an event with `id` whose first text contains `needle` arrived
    // (within a few seconds); answers it, or an event with id -1.
    Received WaitFor(int id, const std::wstring& needle = L"", int timeoutMs = 5000);
    std::vector<Received> All();
    void Clear();

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Received> events_;
};

// Calls a method of `c`, expecting the control to take the arguments.
dravlink::Value Call(dravlink::Control& c, int dispid, dravlink::Args args = {});

// A simulator with the test scenario and a control logged in as admin.
// A clock for fixtures whose simulator threads wait on it: as a fixture's
// first base it is made before the harness and outlives its threads.
struct WithManualClock {
    win::ManualClock clock;
};

class LoggedIn : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    dravlink::Value Call(int dispid, dravlink::Args args = {});

    sim::device::DeviceSim sim;
    UiThread ui;
    RecordingSink sink;
    dravlink::Control control;
};

}  // namespace dravtest
