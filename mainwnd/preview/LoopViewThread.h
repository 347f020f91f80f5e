// LoopViewThread: the rotation of loop view. Channel mode fills the panes
// with the next channels of the cycle and closes each after the interval;
// one-device mode opens one device's chosen channels together, each in the
// pane of its channel number, in a layout that fits the device. The worker
// calls the device control itself and hands the channel nodes' changes to
// the UI thread in the order it made them.
//
// Threads: Start and Stop on the UI thread; Run on the worker thread. The
// lock guards items, index, busy flags and the open log; Stop releases it
// before it joins the worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "shell/KvThread.h"
#include "shell/Locker.h"
#include "shell/ProgramState.h"

namespace dui {
struct TreeListNode;
}

// What the rotation asks of the device control and the UI thread.
class ILoopViewHost {
public:
    virtual ~ILoopViewHost() = default;
    virtual void SetWndNum(int panes) = 0;
    virtual void OpenVideoInWnd(const std::wstring& deviceId, int channel, int pane) = 0;
    virtual void CloseWnd(int pane) = 0;
    // Closes every pane of the preview page (UI thread).
    virtual void CloseAllPanes() = 0;
    // Applies a channel node's new state on the UI thread: open (pane) or
    // closed (pane -1). Any thread.
    virtual void SetChannelNode(dui::TreeListNode* node, bool open, int pane) = 0;
    // The device's state (1 online) and channel count; false when it is not
    // in the device map. Any thread.
    virtual bool DeviceState(const std::wstring& deviceId, int& state, int& channels) = 0;
};

struct LoopViewItem {
    std::wstring deviceId;
    std::wstring deviceName;
    std::int32_t channel = 0;
    dui::TreeListNode* node = nullptr;
};

class LoopViewThread : public CKvThread {
public:
    struct openLog {
        virtual ~openLog() = default;
        std::int32_t pane = 0;
        std::uint32_t openTick = 0;
        std::wstring deviceName;
        std::int32_t channel = 0;
        dui::TreeListNode* node = nullptr;
    };

    explicit LoopViewThread(ILoopViewHost* host) : m_host(host) {}
    ~LoopViewThread() override;

    // Set before Start.
    bool mode = false;  // true: one-device mode
    std::int32_t channelFlags[16] = {};
    std::int32_t paneCount = 4;
    std::int32_t interval = 60;  // seconds

    // Rebuilds the cycle from `items` and starts the rotation; without
    // `thread` the caller runs the rounds itself.
    void Start(std::vector<LoopViewItem> items, bool thread = true);
    void Stop();
    bool IsRunning() const { return m_running.load(); }

    // One round; Run calls it.
    void Round();
    std::vector<openLog> OpenLog();
    // The one-device layout of a device with `channels` channels.
    static int PanesFor(int channels);

protected:
    void Run(void*) override;

private:
    // How often a round looks again for a pane it could not fill.
    static constexpr DWORD kRetryMs = 1000;
    // How long the worker may sleep after a round.
    DWORD NextRoundMs();
    void CloseExpired(bool all);
    void OpenNextDevice();
    void FillPanes();
    void Open(const LoopViewItem& item, int pane);

    ILoopViewHost* m_host;
    std::vector<LoopViewItem> m_items;
    std::int32_t m_index = 0;
    std::atomic<bool> m_running{false};
    std::int32_t m_paneBusy[16] = {};
    std::vector<openLog> m_openLog;
    Locker m_lock;
};
