/*
 * Runs a routine on a detached std::thread and reports its end through a ThreadObject shared by
 * the handle and the thread. Exit code and signal are stored together under KernelMutex(), so a
 * waiter that wakes reads the final code. Ids come from one counter: a thread started here has its
 * id before the routine runs, another gets one when it first asks.
 */
#include "win/Thread.h"

#include <unistd.h>

#include <atomic>
#include <system_error>
#include <thread>

namespace win {
namespace {

struct ThreadObject : Waitable {
    DWORD exitCode = STILL_ACTIVE;  // guarded by KernelMutex()
};

std::atomic<DWORD> g_nextThreadId{1};
// 0 marks a thread without an id, which works because the counter starts at 1.
thread_local DWORD t_threadId = 0;

}  // namespace

DWORD GetCurrentThreadId() {
    if (t_threadId == 0) t_threadId = g_nextThreadId.fetch_add(1);
    return t_threadId;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

HANDLE CreateThread(void*, std::size_t, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD,
                    DWORD* threadId) {
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto object = std::make_shared<ThreadObject>();
    DWORD id = g_nextThreadId.fetch_add(1);
    try {
        std::thread([object, start, parameter, id] {
            t_threadId = id;
            DWORD code = start(parameter);
            {
                std::lock_guard<std::mutex> g(KernelMutex());
                object->exitCode = code;
                object->signaled = true;
                object->Notify();
            }
        }).detach();
    } catch (const std::system_error&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (threadId) *threadId = id;
    // A short routine may have ended by now; its object is then signaled already, and a wait on
    // the handle returns at once.
    return RegisterHandle(object);
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
    auto object = LookupHandleAs<ThreadObject>(thread);
    if (!object || !exitCode) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> g(KernelMutex());
    *exitCode = object->exitCode;
    return TRUE;
}

}  // namespace win
