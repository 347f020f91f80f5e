#include "control/WindowExecutor.h"

#include "win/Window.h"

void CWindowExecutor::SetWindow(HWND hwnd) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hWnd = hwnd;
}

void CWindowExecutor::Post(std::function<void()> work) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_hWnd) return;
    m_queue.push_back(std::move(work));
    // One wake message at a time: it runs everything queued until then.
    if (!m_woken) m_woken = win::PostMessage(m_hWnd, kRunMessage, 0, 0) != FALSE;
}

bool CWindowExecutor::RunPending(UINT msg) {
    if (msg != kRunMessage) return false;
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_queue.empty()) {
                m_woken = false;
                return true;
            }
            work = std::move(m_queue.front());
            m_queue.pop_front();
        }
        work();
    }
}
