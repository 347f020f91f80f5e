// Runs the device control's event work on a window's thread: work is queued
// here and the window is woken with a private message, whose handling in the
// window's procedure runs what is queued. Work still queued when the executor
// goes is dropped with it.
//
// A server that sends faster than the window handles its events must not
// freeze the window or grow its memory without bound: the queue is run in
// slices of a few milliseconds, and between slices the window's input and
// painting come first (the next slice waits for a short timer, which the
// message loop serves after both). A device-info event replaces one of the
// same device that still waits; the event streams (device info, status, GPS,
// alarms) are dropped while too many of them wait. Server states, operation
// results, pane events and plain work are never dropped.
//
// Threads: Post and PostEvent may be called from any thread; RunPending runs
// on the window's thread inside its procedure. m_mutex guards the queue.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "dravlink/Control.h"
#include "win/WinMessages.h"

class CWindowExecutor final : public dravlink::Executor {
public:
    // The private message that wakes the window, and the timer of the next slice.
    static constexpr UINT kRunMessage = WM_APP + 0x0D1;
    static constexpr UINT_PTR kSliceTimer = 0x0D1;
    // How long one slice runs queued work.
    static constexpr int kSliceMs = 8;
    // Stream events that may wait at once (beyond, new ones are dropped), and
    // devices whose device-info event may wait at once.
    static constexpr std::size_t kMaxStreamEvents = 20000;
    static constexpr std::size_t kMaxDevicesWaiting = 200000;

    explicit CWindowExecutor(HWND hwnd = nullptr) : m_hWnd(hwnd) {}
    void SetWindow(HWND hwnd);
    void Post(std::function<void()> work) override;
    void PostEvent(const dravlink::EventTraits& traits, std::function<void()> work) override;
    // For kRunMessage and the slice timer's WM_TIMER: runs one slice of the
    // queued work in order and answers true; false for other messages.
    bool RunPending(UINT msg, WPARAM wParam = 0);

    struct Stats {
        std::size_t waiting = 0;    // entries in the queue now
        std::size_t peak = 0;       // the most that ever waited
        std::size_t coalesced = 0;  // device-info events that replaced a waiting one
        std::size_t dropped = 0;    // stream events dropped while the queue was full
    };
    Stats GetStats() const;

private:
    struct Entry {
        std::shared_ptr<std::function<void()>> work;
        std::wstring key;     // non-empty: the entry of a coalescing event
        bool stream = false;  // counts against kMaxStreamEvents
    };
    void PushLocked(Entry entry);
    void WakeLocked();

    mutable std::mutex m_mutex;
    HWND m_hWnd;
    std::deque<Entry> m_queue;
    std::unordered_map<std::wstring, std::shared_ptr<std::function<void()>>> m_waiting;  // key -> its queued work
    std::size_t m_streams = 0;
    Stats m_stats;
    bool m_woken = false;  // a wake message or the slice timer is on its way
};
