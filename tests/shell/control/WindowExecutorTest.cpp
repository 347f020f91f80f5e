// The control host's executor under floods: slices that let other messages and
// painting in, device-info events coalesced per device, streams bounded, and
// the events that must always arrive.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "control/WindowExecutor.h"
#include "dravlink/DispatchTable.h"
#include "win/Clock.h"
#include "win/Window.h"

namespace {

// Represents any message that does not belong to the executor.
constexpr UINT kOther = WM_USER + 77;

// A window procedure is a plain function, so it reaches the fixture's executor through this
// pointer. It is null while the window is created and destroyed, and messages sent then bypass the
// executor.
CWindowExecutor* g_executor = nullptr;
std::vector<std::string> g_log;

// The executor is asked first, and true from RunPending means the message was its own and is
// finished. What remains is logged so that the tests can see where it fell among the queued work.
LRESULT Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (g_executor && g_executor->RunPending(msg, wp)) return 0;
    if (msg == kOther) g_log.push_back("other");
    if (msg == WM_PAINT) {
        g_log.push_back("paint");
        // Without this the window would stay invalid and WM_PAINT would be generated again and
        // again.
        win::ValidateRect(hwnd, nullptr);
        return 0;
    }
    return win::DefWindowProc(hwnd, msg, wp, lp);
}

// Tests the condition before pumping, so nothing is dispatched if it already holds. A timeout is
// not reported, so callers must check the result themselves.
void RunLoopUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done() && std::chrono::steady_clock::now() < end) {
        MSG m;
        while (win::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) win::DispatchMessage(&m);
        win::WaitForMessages(win::GetClock().NowMs() + 5, 5);
    }
}

class WindowExecutorTest : public ::testing::Test {
protected:
    void SetUp() override {
        const bool registered = win::EnsureClass(L"ExecutorTestWindow", Proc);
        ASSERT_TRUE(registered);
        hwnd = win::CreateWindowEx(0, L"ExecutorTestWindow", L"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                   nullptr, nullptr, nullptr);
        executor.SetWindow(hwnd);
        g_executor = &executor;
        g_log.clear();
    }
    void TearDown() override {
        // Cleared before the window goes, so that messages sent during its destruction do not
        // reach the executor.
        g_executor = nullptr;
        win::DestroyWindow(hwnd);
    }
    // The device id is put into the text because TraitsOf takes the coalescing key from there.
    static dravlink::EventTraits DeviceInfo(const std::wstring& id) {
        return dravlink::TraitsOf(dravlink::ev::DeviceInfo, {dravlink::Value::Text(L"DEVICEID:" + id + L" STATE:1")});
    }
    std::size_t Count(const std::string& what) { return static_cast<std::size_t>(std::count(g_log.begin(), g_log.end(), what)); }

    HWND hwnd = nullptr;
    CWindowExecutor executor;
};

}  // namespace

TEST(EventTraits, OnlyTheStreamsMayBeDroppedAndDeviceInfoCoalescesByDevice) {
    using namespace dravlink;
    const EventTraits info = TraitsOf(ev::DeviceInfo, {Value::Text(L"DEVICEID:10001 DEVICENAME:Bus STATE:1")});
    EXPECT_EQ(info.coalesceKey, L"10001");
    EXPECT_TRUE(info.droppable);
    // These may be dropped under load but are not merged, even for the same device, so their key
    // is empty.
    for (int id : {ev::Gps, ev::DeviceStatus, ev::AlarmText, ev::AlarmText2, ev::ZoneAlarm}) {
        const EventTraits t = TraitsOf(id, {Value::Text(L"DEVICEID:10001 GPS:x")});
        EXPECT_TRUE(t.droppable) << id;
        EXPECT_TRUE(t.coalesceKey.empty()) << id;
    }
    // The text carries a device id here too, which shows that the event's number decides and not
    // its wording.
    for (int id : {ev::ServerState, ev::RemoteUpdate, ev::FormatResult, ev::UploadProgress, ev::UpgradeState,
                   ev::UploadError, ev::EventDownloadProgress, ev::EventDownloadState, ev::VideoWndEvent,
                   ev::VideoWndRButton}) {
        const EventTraits t = TraitsOf(id, {Value::Text(L"DEVICEID:10001 STATE:4")});
        EXPECT_FALSE(t.droppable) << id;
        EXPECT_TRUE(t.coalesceKey.empty()) << id;
    }
}

TEST_F(WindowExecutorTest, SlicesLetOtherMessagesAndPaintingIn) {
    constexpr int kWork = 200;
    int ran = 0;
    // At 1 ms or more apiece this is at least 200 ms of work, queued before the other message and
    // the paint request, so both can only overtake it if the executor gives way between slices.
    for (int i = 0; i < kWork; ++i)
        executor.Post([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (++ran == kWork) g_log.push_back("done");
        });
    win::PostMessage(hwnd, kOther, 0, 0);
    win::InvalidateRect(hwnd, nullptr, FALSE);
    RunLoopUntil([&] { return ran == kWork; });
    ASSERT_EQ(ran, kWork);
    // Both came long before the last of the queued work.
    ASSERT_EQ(g_log.back(), "done");
    EXPECT_EQ(Count("other"), 1u);
    EXPECT_GE(Count("paint"), 1u);
    EXPECT_EQ(executor.GetStats().waiting, 0u);
}

TEST_F(WindowExecutorTest, DeviceInfoWaitsOncePerDeviceWithItsNewestText) {
    std::vector<std::wstring> delivered;
    // Nothing is pumped during the loop, so the queue only grows or merges. The ids run from 10 to
    // 19: device 10 starts with "10#0" and ends with "10#99990".
    for (int i = 0; i < 100000; ++i) {
        const std::wstring id = std::to_wstring(10 + i % 10);
        const std::wstring text = id + L"#" + std::to_wstring(i);
        executor.PostEvent(DeviceInfo(id), [&delivered, text] { delivered.push_back(text); });
    }
    const auto stats = executor.GetStats();
    // One entry per device remains, and the other 99990 posts replaced the text of a waiting one.
    EXPECT_EQ(stats.waiting, 10u);
    EXPECT_EQ(stats.coalesced, 100000u - 10u);
    RunLoopUntil([&] { return delivered.size() == 10; });
    std::vector<std::wstring> want;
    for (int i = 99990; i < 100000; ++i) want.push_back(std::to_wstring(10 + i % 10) + L"#" + std::to_wstring(i));
    EXPECT_EQ(delivered, want);  // the newest text of each, in the order the devices first came
}

TEST_F(WindowExecutorTest, StreamsAreBoundedButStatesAndResultsAlwaysArrive) {
    using namespace dravlink;
    int gps = 0, states = 0, results = 0;
    const EventTraits gpsTraits = TraitsOf(ev::Gps, {Value::Text(L"DEVICEID:1 GPS:")});
    // 500 more than the bound, with no pumping in between, so exactly 500 have to be dropped.
    for (std::size_t i = 0; i < CWindowExecutor::kMaxStreamEvents + 500; ++i)
        executor.PostEvent(gpsTraits, [&] { ++gps; });
    for (int i = 0; i < 50; ++i) {
        executor.PostEvent(TraitsOf(ev::ServerState, {Value::Text(L"STATE:4 ERRCODE:0")}), [&] { ++states; });
        executor.PostEvent(TraitsOf(ev::EventDownloadState, {}), [&] { ++results; });
    }
    EXPECT_EQ(executor.GetStats().dropped, 500u);
    // The 50 states and 50 results are queued on top of the full stream, hence the allowance of
    // 100.
    EXPECT_LE(executor.GetStats().peak, CWindowExecutor::kMaxStreamEvents + 100);
    // Results were posted last, so once they have run the earlier entries have had their turn as
    // well.
    RunLoopUntil([&] { return results == 50; });
    EXPECT_EQ(gps, static_cast<int>(CWindowExecutor::kMaxStreamEvents));
    EXPECT_EQ(states, 50);
    EXPECT_EQ(results, 50);
}
