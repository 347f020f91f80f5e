// CKvThread: the worker base. One thread calls Run(user value) again and
// again until Stop; between two calls it sleeps until it is woken (Wake, by
// the owner that gives it something to do, or Stop) or its loop interval
// has passed. By default the interval never passes: an idle worker costs
// nothing. Owners whose worker keeps time set the interval (a check every
// 10 s, a timer of 1 s); a Run that has more to do than one call does
// wakes its own thread.
//
// Threads: Start, Stop, SetLoopInterval and SetJoinTimeout are called by the
// owner (as a rule the UI thread); Wake from any thread; Run runs on the
// worker thread only.
//
// OWNERS' RULE: a class derived from CKvThread calls Stop() in its own
// destructor, before the members its Run uses are destroyed. The base's
// destructor stops too, but by then the derived part is gone; and when the
// join times out (SetJoinTimeout) the thread may still be inside Run, so the
// owner must also keep whatever Run touches alive until Run can return.
#pragma once

#include "win/Handle.h"

#include <atomic>
#include <memory>

class CKvThread {
public:
    // The loop interval of a worker that sleeps until it is woken.
    static constexpr DWORD kUntilWoken = INFINITE;

    CKvThread();
    virtual ~CKvThread();
    CKvThread(const CKvThread&) = delete;
    CKvThread& operator=(const CKvThread&) = delete;

    // Counts the call; when the worker already runs answers 0 and changes
    // nothing else. Otherwise starts the thread with `user` handed to every
    // Run and answers its id (0 when the thread cannot be created). The
    // thread calls Run once at once.
    DWORD Start(void* user);
    // Stops and joins the thread (for at most the join time-out), then leaves
    // the worker idle and ready to start again, its interval back to
    // kUntilWoken. Returns at once when idle.
    void Stop();
    // Has Run called again soon: at once when the thread sleeps, right
    // after the current call when it is inside Run. Nothing when idle.
    void Wake();

    // Longest wait between two calls of Run, read before each wait; default
    // kUntilWoken. Set it before Start: the first wait follows the first Run
    // at once, and a worker asleep with no limit reads no new interval.
    void SetLoopInterval(DWORD ms) { m_loopInterval.store(ms); }
    DWORD LoopInterval() const { return m_loopInterval.load(); }
    // How long Stop waits for the thread; default INFINITE, reset by Stop.
    void SetJoinTimeout(DWORD ms) { m_joinTimeout = ms; }
    DWORD JoinTimeout() const { return m_joinTimeout; }

    int StartCount() const { return m_startCount.load(); }
    DWORD ThreadId() const { return m_threadId; }
    void* UserValue() const { return m_user; }
    // True once Stop has been asked; a long Run may return early on it.
    bool IsStopping() const;

protected:
    virtual void Run(void* user) = 0;

private:
    struct RunState;
    static DWORD ThreadProc(void* param);

    std::atomic<int> m_startCount{0};
    DWORD m_threadId = 0;
    void* m_user = nullptr;
    DWORD m_joinTimeout = INFINITE;
    std::atomic<DWORD> m_loopInterval{kUntilWoken};
    // The running thread's state: its stop flag and its exit and wake events,
    // which live as long as anyone holds it (a thread left running by a
    // timed-out join keeps seeing its stop request after Stop has reset the
    // worker; a Wake racing with Stop signals a live event).
    std::shared_ptr<RunState> m_run;
};
