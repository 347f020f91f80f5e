/*
 * Passes work to one window's thread through a locked queue. Posting adds an entry and sends a
 * wake message unless one is already on its way; RunPending, called from the window procedure,
 * takes entries off the front and runs them one by one. m_woken links the two sides: it stays true
 * while a slice runs or its timer is pending, so work posted meanwhile joins the queue without
 * another message.
 */
#include "control/WindowExecutor.h"

#include <chrono>

#include "win/Window.h"

void CWindowExecutor::SetWindow(HWND hwnd) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hWnd = hwnd;
}

void CWindowExecutor::Post(std::function<void()> work) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // With no window to wake, the work is dropped, not kept for a later one.
    if (!m_hWnd) return;
    PushLocked({std::make_shared<std::function<void()>>(std::move(work)), {}, false});
}

void CWindowExecutor::PostEvent(const dravlink::EventTraits& traits, std::function<void()> work) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_hWnd) return;
    std::wstring key;
    if (!traits.coalesceKey.empty()) {
        key = std::to_wstring(traits.eventId) + L":" + traits.coalesceKey;
        // This comes before the limits, so a newer state replaces the waiting one even when the
        // queue is full, and it keeps the old one's place in the order.
        if (auto it = m_waiting.find(key); it != m_waiting.end()) {
            // The newer state takes the place of the one that still waits.
            *it->second = std::move(work);
            ++m_stats.coalesced;
            return;
        }
    }
    const bool keyed = !key.empty();
    const bool full = keyed ? m_waiting.size() >= kMaxDevicesWaiting : m_streams >= kMaxStreamEvents;
    if (traits.droppable && full) {
        ++m_stats.dropped;
        return;
    }
    Entry entry{std::make_shared<std::function<void()>>(std::move(work)), std::move(key), traits.droppable && !keyed};
    // Map and queue share one function object, so assigning through the map changes what the queue
    // will run.
    if (keyed) m_waiting.emplace(entry.key, entry.work);
    PushLocked(std::move(entry));
}

void CWindowExecutor::PushLocked(Entry entry) {
    if (entry.stream) ++m_streams;
    m_queue.push_back(std::move(entry));
    m_stats.peak = std::max(m_stats.peak, m_queue.size());
    WakeLocked();
}

// If PostMessage fails, m_woken stays false and the next push tries again.
void CWindowExecutor::WakeLocked() {
    // One wake at a time: it runs what is queued until then, slice by slice.
    if (!m_woken) m_woken = win::PostMessage(m_hWnd, kRunMessage, 0, 0) != FALSE;
}

bool CWindowExecutor::RunPending(UINT msg, WPARAM wParam) {
    const bool timer = msg == WM_TIMER && wParam == kSliceTimer;
    if (msg != kRunMessage && !timer) return false;
    HWND hwnd;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        hwnd = m_hWnd;
    }
    // A window timer repeats until killed; a slice that leaves work behind sets it anew.
    if (timer && hwnd) win::KillTimer(hwnd, kSliceTimer);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSliceMs);
    for (;;) {
        std::shared_ptr<std::function<void()>> work;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_queue.empty()) {
                m_woken = false;
                return true;
            }
            // The time is checked between entries only, so one long function can overrun the
            // slice.
            if (std::chrono::steady_clock::now() >= end) {
                // Input and painting go first; the timer comes after both.
                if (!m_hWnd || !win::SetTimer(m_hWnd, kSliceTimer, 1, nullptr)) m_woken = false;
                if (!m_woken) WakeLocked();
                return true;
            }
            Entry entry = std::move(m_queue.front());
            m_queue.pop_front();
            // From here on, a newer event with this key queues its own entry instead of
            // overwriting work that is about to run.
            if (!entry.key.empty()) m_waiting.erase(entry.key);
            if (entry.stream) --m_streams;
            // The work runs after the lock is released, because it may post again and std::mutex
            // is not recursive.
            work = std::move(entry.work);
        }
        (*work)();
    }
}

CWindowExecutor::Stats CWindowExecutor::GetStats() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    Stats s = m_stats;
    s.waiting = m_queue.size();
    return s;
}
