// Threads with Windows semantics: a thread handle is waitable and becomes
// signaled when the thread has ended; its exit code stays readable until the
// last handle is closed. Closing the handle does not stop the thread.
//
// Thread-safety: every function may be called from any thread.
#pragma once

#include "win/Handle.h"

namespace win {

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);

constexpr DWORD STILL_ACTIVE = 259;

// Starts `start(parameter)` on a new thread. Answers its handle, or nullptr
// when the system refuses another thread. `stackSize` and `flags` are ignored
// (CREATE_SUSPENDED is not supported).
HANDLE CreateThread(void* attributes, std::size_t stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD flags, DWORD* threadId);
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);

// Small per-process numbers, never 0: a non-zero id means "started" to callers.
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

}  // namespace win
