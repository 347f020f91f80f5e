#include "kvplay/KvWorker.h"

#include "win/Sync.h"

namespace kvplay {

KvWorker::KvWorker(std::function<void()> routine) : routine_(std::move(routine)) {
    finished_ = win::CreateEventW(nullptr, TRUE, TRUE, nullptr);
}

KvWorker::~KvWorker() {
    // No time limit: a thread the system has not run yet still calls Run on
    // this object. The routines end by their owner's running flag, which the
    // owner clears before it frees the worker, so this wait is short.
    Stop(INFINITE);
    win::CloseHandle(finished_);
}

bool KvWorker::Start(int count) {
    win::ResetEvent(finished_);
    active_ = count;
    if (SThread::Start(count)) return true;
    active_ = 0;
    win::SetEvent(finished_);
    return false;
}

void KvWorker::Run() {
    if (routine_) routine_();
    if (--active_ == 0) win::SetEvent(finished_);
}

void KvWorker::Stop(DWORD ms) {
    win::SetEvent(StopEvent());
    int threads = StartedThreads();
    if (threads > 0) {
        std::uint64_t budget = static_cast<std::uint64_t>(threads) * ms;
        DWORD total = ms == INFINITE ? INFINITE : budget >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(budget);
        win::WaitForSingleObject(finished_, total);
    }
    // The threads have returned (or used up their time): let the base close
    // their slots without waiting again.
    SThread::Stop(0);
}

}  // namespace kvplay
