// Named shared memory with Windows semantics over POSIX shm_open. The name is
// made safe and private to the user and to the user's runtime folder
// ("/norvane.<uid>.<hash of UserRuntimeFolder()>.<escaped name>": processes
// with another runtime folder, such as tests side by side, never meet), the
// object is created with mode 0600, and one that another user owns or that
// others may read is refused. As on Windows, the block lives while any
// process holds it: every holder keeps a shared flock on it, the last one to
// let go removes it, and an opener that finds no other holder starts from a
// zeroed block (a crashed holder leaves nothing behind).
//
// Thread-safety: every function may be called from any thread.
#pragma once

#include "win/Handle.h"

#include <string>

constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD FILE_MAP_WRITE = 0x0002;
constexpr DWORD FILE_MAP_READ = 0x0004;
constexpr DWORD FILE_MAP_ALL_ACCESS = 0xF001F;

namespace win {

// `file` must be INVALID_HANDLE_VALUE (paging-file backed) and `name` given.
// Answers the mapping handle (GetLastError() == ERROR_ALREADY_EXISTS when
// another holder had it) or nullptr.
HANDLE CreateFileMappingW(HANDLE file, void* attributes, DWORD protect, DWORD sizeHigh, DWORD sizeLow,
                          LPCWSTR name);
inline HANDLE CreateFileMapping(HANDLE file, void* attributes, DWORD protect, DWORD sizeHigh, DWORD sizeLow,
                                LPCWSTR name) {
    return CreateFileMappingW(file, attributes, protect, sizeHigh, sizeLow, name);
}
// Opens a mapping some process holds; nullptr (ERROR_FILE_NOT_FOUND) when none.
HANDLE OpenFileMappingW(DWORD access, BOOL inherit, LPCWSTR name);
inline HANDLE OpenFileMapping(DWORD access, BOOL inherit, LPCWSTR name) {
    return OpenFileMappingW(access, inherit, name);
}
// Maps `bytes` (0: the whole mapping) from the offset; the view keeps the
// mapping alive until UnmapViewOfFile.
LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, std::size_t bytes);
BOOL UnmapViewOfFile(LPCVOID view);

// The end of the process, which runs no destructors: every name of an
// object this process has held and that no other process holds now is
// removed, as the last holder's close would remove it. Views stay mapped.
// Call it last, right before the process ends: objects it leaves open are
// held exclusively from then on.
void ReleaseSharedMemoryAtExit();

// The POSIX object name that `name` maps to (for tests and diagnostics).
std::string SharedMemoryName(std::wstring_view name);
// Whether process `pid` has a view of the named mapping (of this session).
bool ProcessMapsSharedMemory(int pid, std::wstring_view name);

}  // namespace win
