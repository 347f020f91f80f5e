// The loop-view rotation on a manual clock, told by what the device control
// is asked.
#include <gtest/gtest.h>

#include <map>

#include "preview/LoopViewThread.h"
#include "win/Clock.h"

namespace {

// Turns each request into a line of text, so a test can compare both what was asked and in which
// order. Channel-node updates are not recorded.
class FakeControl : public ILoopViewHost {
public:
    void SetWndNum(int panes) override { calls.push_back(L"panes " + std::to_wstring(panes)); }
    void OpenVideoInWnd(const std::wstring& id, int channel, int pane) override {
        calls.push_back(L"open " + id + L"/" + std::to_wstring(channel) + L" in " + std::to_wstring(pane));
    }
    void CloseWnd(int pane) override { calls.push_back(L"close " + std::to_wstring(pane)); }
    void CloseAllPanes() override { calls.push_back(L"close all"); }
    void SetChannelNode(dui::TreeListNode*, bool, int) override {}
    // An unknown id gives false and leaves both outputs untouched. State 1 stands for online and 0
    // for offline in these tests.
    bool DeviceState(const std::wstring& id, int& state, int& channels) override {
        auto it = devices.find(id);
        if (it == devices.end()) return false;
        state = it->second.first;
        channels = it->second.second;
        return true;
    }
    // Hands over the calls and empties the record, so each check sees only what happened since the
    // previous one.
    std::vector<std::wstring> Take() {
        std::vector<std::wstring> out;
        out.swap(calls);
        return out;
    }
    std::map<std::wstring, std::pair<int, int>> devices;  // id -> state, channels
    std::vector<std::wstring> calls;
};

class LoopViewTest : public ::testing::Test {
protected:
    void SetUp() override { win::SetClock(&clock); }
    void TearDown() override {
        // Stopped first, while the manual clock is still installed and the fake control can take
        // the closing calls.
        loop.Stop();
        win::SetClock(nullptr);
    }
    static LoopViewItem Item(const wchar_t* id, int channel) { return LoopViewItem{id, id, channel, nullptr}; }

    win::ManualClock clock;
    FakeControl control;
    // Declared after the control it points to, so it is destroyed before it.
    LoopViewThread loop{&control};
};

TEST_F(LoopViewTest, FiveItemsRotateThroughFourPanesInOrder) {
    control.devices = {{L"A", {1, 4}}, {L"B", {1, 4}}};
    loop.paneCount = 4;
    loop.interval = 10;
    loop.Start({Item(L"A", 0), Item(L"A", 1), Item(L"A", 2), Item(L"A", 3), Item(L"B", 0)}, false);
    EXPECT_TRUE(LoopViewActive.load());
    // Drops whatever Start asked for; the checks follow the rounds, which the test runs by hand.
    control.Take();
    loop.Round();
    EXPECT_EQ(control.Take(), (std::vector<std::wstring>{L"open A/0 in 0", L"open A/1 in 1", L"open A/2 in 2",
                                                         L"open A/3 in 3"}));
    clock.Advance(9999);
    loop.Round();
    EXPECT_TRUE(control.Take().empty());  // not yet: the interval is 10 s
    clock.Advance(1);
    loop.Round();
    // The freed panes show item 5, then items 1 to 3: every item in turn.
    EXPECT_EQ(control.Take(),
              (std::vector<std::wstring>{L"close 0", L"close 1", L"close 2", L"close 3", L"open B/0 in 0"}));
    // Needs no clock step: the round before stopped at the end of the list with one pane filled,
    // so this one starts over at A/0 in pane 1. A/3 finds no free pane and waits.
    loop.Round();
    EXPECT_EQ(control.Take(), (std::vector<std::wstring>{L"open A/0 in 1", L"open A/1 in 2", L"open A/2 in 3"}));
    loop.Stop();
    EXPECT_FALSE(LoopViewActive.load());
    // Stopping closes the panes still showing video.
    EXPECT_EQ(control.Take(), (std::vector<std::wstring>{L"close 0", L"close 1", L"close 2", L"close 3"}));
}

TEST_F(LoopViewTest, OneDeviceModeUsesALayoutThatFitsAndSkipsOfflineDevices) {
    control.devices = {{L"Four", {1, 4}}, {L"Off", {0, 4}}, {L"Nine", {1, 6}}, {L"Sixteen", {1, 12}}};
    loop.mode = true;
    loop.interval = 10;
    loop.Start({Item(L"Four", 0), Item(L"Four", 3), Item(L"Off", 0), Item(L"Nine", 1), Item(L"Nine", 5),
                Item(L"Sixteen", 11)},
               false);
    control.Take();
    loop.Round();
    // In this mode the channel number is also the pane number: channel 3 opens in pane 3, and
    // panes 1 and 2 stay empty.
    EXPECT_EQ(control.Take(), (std::vector<std::wstring>{L"panes 4", L"open Four/0 in 0", L"open Four/3 in 3"}));
    clock.Advance(10000);
    loop.Round();  // closes Four, then the offline device opens nothing
    EXPECT_EQ(control.Take(), (std::vector<std::wstring>{L"close 0", L"close 3"}));
    // The offline device costs one round but no interval: Nine opens without the clock moving. Its
    // 6 channels need the 9-pane layout.
    loop.Round();
    EXPECT_EQ(control.Take(), (std::vector<std::wstring>{L"panes 9", L"open Nine/1 in 1", L"open Nine/5 in 5"}));
    clock.Advance(10000);
    loop.Round();
    // An online device is next, so closing, the new layout and opening all happen in one round; 12
    // channels take 16 panes.
    EXPECT_EQ(control.Take(), (std::vector<std::wstring>{L"close 1", L"close 5", L"panes 16", L"open Sixteen/11 in 11"}));
    // The step to 16 panes comes at nine channels; eight still get 9.
    EXPECT_EQ(LoopViewThread::PanesFor(8), 9);
    EXPECT_EQ(LoopViewThread::PanesFor(9), 16);
}

}  // namespace
