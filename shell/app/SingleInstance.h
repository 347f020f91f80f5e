// The single-instance steps of start-up: the state in block "KvNorvane", the
// marker property on the program's windows, and the lock file
// "Norvane.dat" in the program folder.
//
// Threads: UI thread at start-up.
#pragma once

#include "shell/SharedBlock.h"
#include "win/LockFile.h"
#include "win/WinTypes.h"

#include <string>

// EnumWindows callback: stores a window that carries the instance marker
// with value 1 in *(HWND*)lParam and stops the enumeration.
BOOL FindInstanceWindow(HWND hwnd, LPARAM lParam);

// Steps 2 to 5 of start-up: opens the block; state 2 (an instance hangs in
// its exit) ends the first other process named `exeName` that holds the
// block; writes state 1;
// false when a marked window of another instance exists or when the lock
// file cannot be opened into `lockFile` (kept open for the program's life).
// After ending a hung instance the check waits up to about a second for
// its windows and lock file to go.
bool CheckSingleInstance(SharedBlock& block, win::ExclusiveFile& lockFile,
                         const std::wstring& exeName);
// The program's own: block "KvNorvane", program::InstanceLockFile(),
// "Norvane.exe".
bool CheckSingleInstance();

// The lock file's Windows path: program folder + "\Norvane.dat".
std::wstring InstanceLockFilePath();

// Registration of the outside device control. The control is linked into
// the program, so there is nothing to register; kept for the start-up order.
void RegisterControlServer(const std::wstring& path);
