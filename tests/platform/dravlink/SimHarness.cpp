/*
 * Logs a control in to an in-process simulator and collects what it reports. SetUp starts the
 * simulator, gives the control its sink and UI thread, and only then logs in, so that the login's
 * own events are caught. Tests then act through Call, which fails the test if the control rejects
 * the invocation, and read the outcome from the sink. The UI thread and the sink each guard their
 * queue or list with a mutex, as the control may use them from other threads.
 */
#include "SimHarness.h"

#include <gtest/gtest.h>

namespace dravtest {

sim::device::Scenario LoadScenario(const std::string& text) {
    sim::device::Scenario s;
    std::string error;
    EXPECT_TRUE(sim::device::ParseScenario(text, s, error)) << error;
    return s;
}

// The members this loop uses are declared before thread_, so they exist when it starts.
UiThread::UiThread() : thread_([this] {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            cv_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            // Reached only on stop with nothing left: work posted earlier still runs.
            if (queue_.empty()) return;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        // Runs without the lock, so the work may itself call Post.
        work();
    }
}) {}

UiThread::~UiThread() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

void UiThread::Post(std::function<void()> work) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(work));
    }
    cv_.notify_all();
}

// Must not be called on the UI thread, which would wait for work that only it can run.
void UiThread::RunSync(std::function<void()> fn) {
    std::mutex m;
    std::condition_variable done;
    bool finished = false;
    Post([&] {
        fn();
        std::lock_guard<std::mutex> lock(m);
        finished = true;
        // Notifies under the lock, so the caller can't return and destroy `done` during the call.
        done.notify_all();
    });
    std::unique_lock<std::mutex> lock(m);
    done.wait(lock, [&] { return finished; });
}

int RecordingSink::OnControlEvent(int eventId, const dravlink::Args& args) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back({eventId, args, std::this_thread::get_id()});
    cv_.notify_all();
    return 0;
}

Received RecordingSink::WaitFor(int id, const std::wstring& needle, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    Received found{-1, {}, {}};
    // Looks at events already held first and answers the earliest match.
    cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (const Received& r : events_) {
            if (r.id != id) continue;
            const std::wstring first = !r.args.empty() ? r.args[0].s : L"";
            if (needle.empty() || first.find(needle) != std::wstring::npos) {
                found = r;
                return true;
            }
        }
        return false;
    });
    return found;
}

std::vector<Received> RecordingSink::All() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

void RecordingSink::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
}

void LoggedIn::SetUp() {
    ASSERT_TRUE(sim.Start(LoadScenario()));
    control.SetHost(&sink, &ui);
    Call(dravlink::disp::LoginServer, {dravlink::Value::Text(L"127.0.0.1"), dravlink::Value::Long(sim.Port()),
                                       dravlink::Value::Text(L"admin"), dravlink::Value::Text(L"secret1")});
    ASSERT_EQ(sink.WaitFor(dravlink::ev::ServerState).args[0].s, L"STATE:4 ERRCODE:0");
}

void LoggedIn::TearDown() { Call(dravlink::disp::LogoutServer); }

dravlink::Value Call(dravlink::Control& c, int dispid, dravlink::Args args) {
    int error = 0;
    dravlink::Value v = c.Invoke(dispid, dravlink::InvokeKind::Method, args, &error);
    EXPECT_EQ(error, dravlink::kInvokeOk) << dispid;
    return v;
}

dravlink::Value LoggedIn::Call(int dispid, dravlink::Args args) { return dravtest::Call(control, dispid, std::move(args)); }

}  // namespace dravtest
