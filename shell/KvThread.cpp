#include "shell/KvThread.h"

#include "win/Sync.h"
#include "win/Thread.h"

struct CKvThread::RunState {
    CKvThread* owner = nullptr;
    void* user = nullptr;
    std::atomic<bool> stop{false};
    HANDLE wake = nullptr;
    HANDLE exit = nullptr;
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
    m_exitEvent = win::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_wakeEvent = win::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    run->wake = m_wakeEvent;
    run->exit = m_exitEvent;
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
        win::CloseHandle(m_exitEvent);
        win::CloseHandle(m_wakeEvent);
        m_exitEvent = m_wakeEvent = nullptr;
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
        self->Run(run->user);
        if (run->stop.load()) break;
        win::WaitForSingleObject(run->wake, self->m_loopInterval.load());
    }
    win::SetEvent(run->exit);
    return 0;
}

void CKvThread::Stop() {
    if (m_threadId != 0) {
        auto run = std::atomic_load(&m_run);
        run->stop.store(true);
        win::SetEvent(m_wakeEvent);
        m_loopInterval.store(1);
        win::WaitForSingleObject(m_exitEvent, m_joinTimeout);
        m_threadId = 0;
        m_user = nullptr;
        m_joinTimeout = INFINITE;
    }
    std::atomic_store(&m_run, std::shared_ptr<RunState>());
    if (m_exitEvent) win::CloseHandle(m_exitEvent);
    if (m_wakeEvent) win::CloseHandle(m_wakeEvent);
    m_exitEvent = m_wakeEvent = nullptr;
}
