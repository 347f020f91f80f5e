// SThread: the one-shot worker. Start(n) starts n threads that each call Run
// once; Stop asks them to end (stop flag and stop event) and waits for them
// for a bounded time. Subclasses keep their queues under Lock() and signal
// new work through Wake().
//
// Threads: Start and Stop are called by the owner; Run runs on the worker
// threads; Lock(), Wake(), IsStopping() and the events may be used anywhere.
// Stop holds the lock only while it fills or clears the slots, never while it
// waits, so a Run body may take the lock while Stop waits for it.
//
// OWNERS' RULE: a class derived from SThread calls Stop() in its own
// destructor, before the members its Run uses are destroyed. The base's
// destructor stops too (2000 ms per thread), but by then the derived part is
// gone; a thread that outlives its timed wait keeps running, so Run must watch
// IsStopping() or StopEvent() and return promptly.
#pragma once

#include "shell/Locker.h"
#include "win/Handle.h"

#include <atomic>

class SThread {
public:
    static constexpr int kMaxThreads = 50;

    SThread();
    virtual ~SThread();
    SThread(const SThread&) = delete;
    SThread& operator=(const SThread&) = delete;

    // Starts `count` (1..50) threads; true when all started. Refused (false)
    // while a thread of an earlier run still runs: Stop that run first.
    virtual bool Start(int count = 1);
    // Sets the stop flag and event and waits until the started threads have
    // ended, at most count x `ms` in total; then empties the slots.
    virtual void Stop(DWORD ms);

    int StartedThreads();
    bool IsStopping() const { return m_stop.load(); }
    HANDLE StopEvent() const { return m_stopEvent; }  // manual reset
    HANDLE WakeEvent() const { return m_wakeEvent; }  // auto reset
    void Wake();
    Locker& Lock() { return m_lock; }
    // A handle a subclass keeps with slot `slot`; Stop closes it.
    void SetSlotAuxHandle(int slot, HANDLE handle);

protected:
    virtual void Run() = 0;

private:
    struct Slot {
        DWORD threadId = 0;
        HANDLE aux = nullptr;
        HANDLE thread = nullptr;
    };
    static DWORD ThreadProc(void* param);

    int m_started = 0;  // occupied slots; guarded by m_lock
    HANDLE m_stopEvent = nullptr;
    HANDLE m_wakeEvent = nullptr;
    Slot m_slots[kMaxThreads];
    Locker m_lock;
    std::atomic<bool> m_stop{false};
};
