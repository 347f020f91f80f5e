#include "shell/KvThread.h"

#include "win/Sync.h"
#include "win/Thread.h"

struct CKvThread::RunState {
    ~RunState() {
        if (wake) win::CloseHandle(wake);
        if (exit) win::CloseHandle(exit);
    }
    CKvThread* owner = nullptr;
    void* user = nullptr;
    std::atomic<bool> stop{false};
    // A wake came since the thread last looked; the thread is at or in its
    // wait. A wake signals the event only for a thread that may sleep: a
    // busy worker's wakes (a push per GPS text) cost two atomic steps.
    std::atomic<bool> pending{false};
    std::atomic<bool> idle{false};
    HANDLE wake = nullptr;  // manual reset
    HANDLE exit = nullptr;  // manual reset
};

CKvThread::CKvThread() = default;

CKvThread::~CKvThread() { Stop(); }

bool CKvThread::IsStopping() const {
    auto run = std::atomic_load(&m_run);
    return run && run->stop.load();
}

DWORD CKvThread::Start(void* user) {
    ++m_startCount;
    if (m_threadId != 0) return 0;
    auto run = std::make_shared<RunState>();
    run->owner = this;
    run->exit = win::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    run->wake = win::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_user = user;
    run->user = user;
    std::atomic_store(&m_run, run);
    // The thread owns one reference to its state until it ends.
    auto* param = new std::shared_ptr<RunState>(run);
    DWORD id = 0;
    HANDLE thread = win::CreateThread(nullptr, 0, &CKvThread::ThreadProc, param, 0, &id);
    if (!thread) {
        delete param;
        m_user = nullptr;
        std::atomic_store(&m_run, std::shared_ptr<RunState>());
        return 0;
    }
    win::CloseHandle(thread);  // the exit event tells when the loop has ended
    m_threadId = id;
    return id;
}

DWORD CKvThread::ThreadProc(void* param) {
    std::shared_ptr<RunState> run = std::move(*static_cast<std::shared_ptr<RunState>*>(param));
    delete static_cast<std::shared_ptr<RunState>*>(param);
    // The owner is touched only while no stop has been asked: once it has,
    // the owner may be gone after a timed-out join.
    while (!run->stop.load()) {
        CKvThread* self = run->owner;
        // Cleared before Run looks for work: a wake from here on, also one
        // during Run, keeps the next wait from sleeping.
        run->pending.store(false);
        self->Run(run->user);
        if (run->stop.load()) break;
        run->idle.store(true);
        if (!run->pending.load()) win::WaitForSingleObject(run->wake, self->m_loopInterval.load());
        run->idle.store(false);
        win::ResetEvent(run->wake);
    }
    win::SetEvent(run->exit);
    return 0;
}

void CKvThread::Wake() {
    auto run = std::atomic_load(&m_run);
    if (!run) return;
    run->pending.store(true);
    if (run->idle.load()) win::SetEvent(run->wake);
}

void CKvThread::Stop() {
    if (auto run = std::atomic_load(&m_run); run && m_threadId != 0) {
        run->stop.store(true);
        win::SetEvent(run->wake);
        win::WaitForSingleObject(run->exit, m_joinTimeout);
        m_threadId = 0;
        m_user = nullptr;
        m_joinTimeout = INFINITE;
    }
    m_loopInterval.store(kUntilWoken);
    std::atomic_store(&m_run, std::shared_ptr<RunState>());
}
