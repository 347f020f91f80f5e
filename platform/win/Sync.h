// Events, waits with time-outs and critical sections with Windows semantics.
// Every wait runs on win::GetClock(), so a test's ManualClock decides when a
// time-out has passed.
//
// Named events are process-wide: a second CreateEvent with the same name
// answers a new handle to the same event (GetLastError() == ERROR_ALREADY_EXISTS);
// they are not shared with other processes.
//
// Thread-safety: every function may be called from any thread.
#pragma once

#include "win/Handle.h"

#include <mutex>

namespace win {

HANDLE CreateEventW(void* attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
inline HANDLE CreateEvent(void* attributes, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    return CreateEventW(attributes, manualReset, initialState, name);
}
// Opens an existing named event; nullptr (ERROR_FILE_NOT_FOUND) when none.
HANDLE OpenEventW(DWORD access, BOOL inherit, LPCWSTR name);
inline HANDLE OpenEvent(DWORD access, BOOL inherit, LPCWSTR name) { return OpenEventW(access, inherit, name); }
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// WAIT_OBJECT_0 (+ index), WAIT_TIMEOUT or WAIT_FAILED (a handle that is not
// waitable). A satisfied wait consumes the signal of an auto-reset event.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

// A recursive lock: the owning thread may enter it again and leaves it as
// often as it entered.
struct CRITICAL_SECTION {
    std::recursive_mutex* impl = nullptr;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(CRITICAL_SECTION* cs);
void EnterCriticalSection(CRITICAL_SECTION* cs);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs);
void LeaveCriticalSection(CRITICAL_SECTION* cs);
void DeleteCriticalSection(CRITICAL_SECTION* cs);

constexpr DWORD EVENT_ALL_ACCESS = 0x1F0003;
constexpr DWORD EVENT_MODIFY_STATE = 0x0002;
constexpr DWORD SYNCHRONIZE = 0x00100000;

}  // namespace win
