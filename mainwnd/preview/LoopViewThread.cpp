/*
 * Cycles a list of channels through the preview panes, closing each one when its interval is up
 * and opening the next. Start loads the list and starts the worker; each Run does one Round and
 * then sets the sleep that NextRoundMs works out from the open log. A round first closes what has
 * expired, then calls OpenNextDevice or FillPanes depending on mode. The helpers that close and
 * open panes expect the caller to hold m_lock, and they keep m_paneBusy and m_openLog in step.
 */
#include "preview/LoopViewThread.h"

#include <algorithm>

#include "win/Clock.h"

// Ends the thread without touching the host, which may already be partly destroyed at this point.
LoopViewThread::~LoopViewThread() { CKvThread::Stop(); }

// Picks the smallest of three layouts that holds the device: 4 channels give 4 panes, 6 give 9,
// and 9 or more give 16.
int LoopViewThread::PanesFor(int channels) { return channels <= 4 ? 4 : (channels <= 8 ? 9 : 16); }

void LoopViewThread::Start(std::vector<LoopViewItem> items, bool thread) {
    // Cleared before taking the lock, so that a round in progress leaves its loop at the next item
    // and releases the lock soon.
    m_running = false;
    {
        CLockerGuard lock(m_lock);
        CloseExpired(true);
        m_items = std::move(items);
        for (std::int32_t& busy : m_paneBusy) busy = 0;
    }
    if (m_host) m_host->CloseAllPanes();
    // Called after the lock is released, since the old worker may need it to finish its round.
    // Stop also clears LoopViewActive, which is why that is set at the very end.
    Stop();
    {
        CLockerGuard lock(m_lock);
        // The index is reset once the old worker is gone and can no longer move it.
        m_index = 0;
    }
    m_running = true;
    if (thread) CKvThread::Start(nullptr);
    LoopViewActive = true;
}

void LoopViewThread::Stop() {
    m_running = false;
    {
        CLockerGuard lock(m_lock);
        CloseExpired(true);
    }
    CKvThread::Stop();
    LoopViewActive = false;
}

void LoopViewThread::Run(void*) {
    Round();
    SetLoopInterval(NextRoundMs());
}

// The worker sleeps until the first open pane's time is up. While a pane is
// free (vehicles offline) it looks again every second; one-device mode goes
// on to the next device at once when this one showed nothing.
DWORD LoopViewThread::NextRoundMs() {
    CLockerGuard lock(m_lock);
    if (!m_running) return kUntilWoken;
    const std::uint32_t now = win::GetTickCount();
    const std::uint32_t limit = static_cast<std::uint32_t>(interval < 0 ? 0 : interval) * 1000u;
    DWORD wait = kUntilWoken;
    for (const openLog& e : m_openLog) {
        // Unsigned subtraction stays right when the tick counter wraps: opened at 0xFFFFFF00 and
        // read at 0x100, the age is 512 ms.
        const std::uint32_t age = now - e.openTick;
        // The earliest expiry wins. With a 10 second interval and panes aged 3000 and 7500 ms,
        // 7000 and 2500 are left, so the wait is 2500.
        wait = std::min<DWORD>(wait, age >= limit ? 0 : limit - age);
    }
    if (mode) {
        // At the end of the list the worker pauses for a second, so a cycle of nothing but offline
        // devices does not spin.
        if (m_openLog.empty()) wait = m_index < static_cast<std::int32_t>(m_items.size()) ? 0 : kRetryMs;
    } else if (static_cast<std::int32_t>(m_openLog.size()) < std::min(paneCount, 16)) {
        wait = std::min(wait, kRetryMs);
    }
    return wait;
}

void LoopViewThread::Round() {
    if (!m_running) return;
    CLockerGuard lock(m_lock);
    // Expired panes are closed first so that the same round can fill them again.
    CloseExpired(false);
    if (mode) {
        if (m_openLog.empty()) OpenNextDevice();
    } else {
        FillPanes();
    }
}

std::vector<LoopViewThread::openLog> LoopViewThread::OpenLog() {
    CLockerGuard lock(m_lock);
    return m_openLog;
}

// The caller holds m_lock. With all set, age is ignored and every logged pane is closed.
void LoopViewThread::CloseExpired(bool all) {
    const std::uint32_t now = win::GetTickCount();
    const std::uint32_t limit = static_cast<std::uint32_t>(interval < 0 ? 0 : interval) * 1000u;
    for (auto it = m_openLog.begin(); it != m_openLog.end();) {
        if (!all && now - it->openTick < limit) {
            ++it;
            continue;
        }
        if (m_host) {
            m_host->CloseWnd(it->pane);
            m_host->SetChannelNode(it->node, false, -1);
        }
        if (it->pane >= 0 && it->pane < 16) m_paneBusy[it->pane] = 0;
        it = m_openLog.erase(it);
    }
}

// The entry written here is what CloseExpired later uses to close the pane and reset the node. The
// range check keeps a pane number from writing outside m_paneBusy.
void LoopViewThread::Open(const LoopViewItem& item, int pane) {
    if (m_host) {
        m_host->OpenVideoInWnd(item.deviceId, item.channel, pane);
        m_host->SetChannelNode(item.node, true, pane);
    }
    if (pane >= 0 && pane < 16) m_paneBusy[pane] = 1;
    openLog entry;
    entry.pane = pane;
    entry.openTick = win::GetTickCount();
    entry.deviceName = item.deviceName;
    entry.channel = item.channel;
    entry.node = item.node;
    m_openLog.push_back(entry);
}

void LoopViewThread::OpenNextDevice() {
    const std::int32_t count = static_cast<std::int32_t>(m_items.size());
    if (m_index >= count) m_index = 0;
    if (count == 0) return;
    const std::wstring device = m_items[static_cast<size_t>(m_index)].deviceId;
    bool layoutSet = false;
    // Takes the run of items that share this device id. For an offline device the index still
    // moves past them all, so the next round tries the next device.
    while (m_index < count && m_running && m_items[static_cast<size_t>(m_index)].deviceId == device) {
        const LoopViewItem& item = m_items[static_cast<size_t>(m_index)];
        int state = 0, channels = 0;
        if (m_host && m_host->DeviceState(item.deviceId, state, channels) && state == 1) {
            if (!layoutSet) {
                // The layout is set once, before the device's first channel opens, and not at all
                // if the device is offline.
                m_host->SetWndNum(PanesFor(channels));
                layoutSet = true;
            }
            Open(item, item.channel);
        }
        ++m_index;
    }
}

void LoopViewThread::FillPanes() {
    const std::int32_t count = static_cast<std::int32_t>(m_items.size());
    if (m_index >= count) m_index = 0;
    if (paneCount <= 0) return;
    // A pane is left behind when it is busy or has been filled, an item when it was opened or
    // skipped. The index wraps at the start of a round, so one round does not go past the end of
    // the list.
    for (std::int32_t p = 0; p < paneCount && p < 16 && m_index < count && m_running;) {
        if (m_paneBusy[p]) {
            ++p;
            continue;
        }
        const LoopViewItem& item = m_items[static_cast<size_t>(m_index)];
        int state = 0, channels = 0;
        if (!m_host || !m_host->DeviceState(item.deviceId, state, channels) || state != 1) {
            ++m_index;
            continue;
        }
        bool open = false;
        // Keeps a short cycle from showing a channel twice. With 3 items and 4 panes, the first
        // round fills panes 0 to 2; the next wraps to item 0, finds all three open and leaves pane
        // 3 empty.
        for (const openLog& e : m_openLog)
            if (e.deviceName == item.deviceName && e.channel == item.channel) open = true;
        if (open) {
            ++m_index;
            continue;
        }
        Open(item, p);
        ++m_index;
        ++p;
    }
}
