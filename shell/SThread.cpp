/*
 * Runs a batch of threads that share a stop flag, a stop event and a wake event. Start fills the
 * slots, each thread calls Run once, and Stop signals, waits and empties the slots. An owner calls
 * Stop before starting again while a thread may still run.
 */
#include "shell/SThread.h"

#include "win/Sync.h"
#include "win/Thread.h"

#include <vector>

SThread::SThread() {
    m_stopEvent = win::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_wakeEvent = win::CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

SThread::~SThread() {
    Stop(2000);
    win::CloseHandle(m_stopEvent);
    win::CloseHandle(m_wakeEvent);
}

DWORD SThread::ThreadProc(void* param) {
    static_cast<SThread*>(param)->Run();
    return 0;
}

bool SThread::Start(int count) {
    if (count < 1 || count > kMaxThreads) return false;
    CLockerGuard guard(m_lock);
    for (const Slot& s : m_slots) {
        // A zero wait only polls: a thread handle is signalled once its thread has ended, so
        // finished slots can be reused.
        if (s.thread && win::WaitForSingleObject(s.thread, 0) != WAIT_OBJECT_0) return false;
    }
    // A new run must not see the stop request of the previous one.
    m_stop.store(false);
    win::ResetEvent(m_stopEvent);
    for (int i = 0; i < count; ++i) {
        Slot& slot = m_slots[i];
        if (slot.thread) win::CloseHandle(slot.thread);
        if (slot.aux) win::CloseHandle(slot.aux);
        bool wasOccupied = slot.thread != nullptr;
        slot = Slot{};
        DWORD id = 0;
        HANDLE h = win::CreateThread(nullptr, 0, &SThread::ThreadProc, this, 0, &id);
        if (!h) {
            // The old thread's slot is already emptied, so it leaves the count; threads started
            // earlier in this loop keep running.
            if (wasOccupied) --m_started;
            return false;
        }
        if (!wasOccupied) ++m_started;
        slot.threadId = id;
        slot.thread = h;
    }
    return true;
}

void SThread::Stop(DWORD ms) {
    m_stop.store(true);
    win::SetEvent(m_stopEvent);
    std::vector<HANDLE> threads;
    {
        CLockerGuard guard(m_lock);
        for (const Slot& s : m_slots)
            if (s.thread) threads.push_back(s.thread);
    }
    if (!threads.empty()) {
        // One budget for all threads together: count x ms.
        std::uint64_t budget = static_cast<std::uint64_t>(threads.size()) * ms;
        // Three threads at 2000 ms share 6000 ms; a product that reaches INFINITE is capped one
        // below it, so a finite wait never becomes endless.
        DWORD total = ms == INFINITE ? INFINITE
                      : budget >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(budget);
        win::WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, total);
    }
    CLockerGuard guard(m_lock);
    for (Slot& s : m_slots) {
        if (s.thread) win::CloseHandle(s.thread);
        if (s.aux) win::CloseHandle(s.aux);
        s = Slot{};
    }
    m_started = 0;
}

int SThread::StartedThreads() {
    CLockerGuard guard(m_lock);
    return m_started;
}

void SThread::Wake() { win::SetEvent(m_wakeEvent); }

void SThread::SetSlotAuxHandle(int slot, HANDLE handle) {
    if (slot < 0 || slot >= kMaxThreads) return;
    // Set the handle after Start, which closes and clears those in the slots it refills.
    CLockerGuard guard(m_lock);
    m_slots[slot].aux = handle;
}
