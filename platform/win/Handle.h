// Kernel-object handles: events, threads and file mappings live in one
// process-wide table and are reached through opaque HANDLE values, so a stale
// or closed handle is refused (WAIT_FAILED, FALSE) instead of touching freed
// memory. Waitable objects share one kernel lock, which keeps
// WaitForMultipleObjects simple and exact; each wait has a condition variable
// of its own, so that signalling an object wakes only the threads waiting on
// it.
//
// Thread-safety: every function may be called from any thread.
#pragma once

#include "win/WinTypes.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;

namespace win {

struct KernelObject {
    virtual ~KernelObject() = default;
};

// An object a wait can be satisfied by. All its members are guarded by
// KernelMutex(); whoever sets `signaled` calls Notify() under it.
struct Waitable : KernelObject {
    bool signaled = false;
    bool autoReset = false;
    // The waits under way on this object, by their condition variables.
    std::vector<std::condition_variable*> waiters;
    void Notify() {
        for (std::condition_variable* cv : waiters) cv->notify_one();
    }
};

std::mutex& KernelMutex();

HANDLE RegisterHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);

template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

// Releases the handle; the object lives on while other handles or users hold it.
BOOL CloseHandle(HANDLE handle);

// Per-thread last error, as the Windows calls of this layer set it.
DWORD GetLastError();
void SetLastError(DWORD error);

}  // namespace win
