// CKvThread: the polling worker. One thread calls Run(user value) again and
// again, waiting the loop interval between calls, until Stop.
//
// Threads: Start, Stop, SetLoopInterval and SetJoinTimeout are called by the
// owner (as a rule the UI thread); Run runs on the worker thread only.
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
    CKvThread();
    virtual ~CKvThread();
    CKvThread(const CKvThread&) = delete;
    CKvThread& operator=(const CKvThread&) = delete;

    // Counts the call; when the worker already runs answers 0 and changes
    // nothing else. Otherwise starts the thread with `user` handed to every
    // Run and answers its id (0 when the thread cannot be created).
    DWORD Start(void* user);
    // Stops and joins the thread (for at most the join time-out), then leaves
    // the worker idle and ready to start again. Returns at once when idle.
    void Stop();

    // Wait between two calls of Run, read before each wait; default 1 ms.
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
    std::atomic<DWORD> m_loopInterval{1};
    HANDLE m_exitEvent = nullptr;
    HANDLE m_wakeEvent = nullptr;
    // The running thread's own stop flag: a thread left running by a timed-out
    // join keeps seeing its stop request after Stop has reset the worker.
    std::shared_ptr<RunState> m_run;
};
