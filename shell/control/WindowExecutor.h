// Runs the device control's event work on a window's thread: work is queued
// here and the window is woken with a private message, whose handling in the
// window's procedure runs everything queued. Work still queued when the
// executor goes is dropped with it.
//
// Threads: Post may be called from any thread; RunPending runs on the window's
// thread inside its procedure.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include "dravlink/Control.h"
#include "win/WinMessages.h"

class CWindowExecutor final : public dravlink::Executor {
public:
    // The private message that wakes the window.
    static constexpr UINT kRunMessage = WM_APP + 0x0D1;

    explicit CWindowExecutor(HWND hwnd = nullptr) : m_hWnd(hwnd) {}
    void SetWindow(HWND hwnd);
    void Post(std::function<void()> work) override;
    // For kRunMessage: runs the queued work in order and answers true.
    bool RunPending(UINT msg);

private:
    std::mutex m_mutex;
    HWND m_hWnd;
    std::deque<std::function<void()>> m_queue;
    bool m_woken = false;  // a wake message is on its way
};
