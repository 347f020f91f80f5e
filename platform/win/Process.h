// The process list and termination. A process is known by the base name of
// its executable as /proc/<pid>/exe shows it (the full name, never the
// 15-character comm); processes of other users that cannot be read are not
// listed.
//
// Thread-safety: every function may be called from any thread.
#pragma once

#include "win/WinTypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace win {

struct ProcessEntry {
    int pid = 0;
    std::string exeName;  // base name of the executable, bytes as the file system has them
};

// Every readable process, in ascending pid order.
std::vector<ProcessEntry> SnapshotProcesses();
// The UserRuntimeFolder() that the process was started with (from its
// environment); empty when its environment cannot be read.
std::string ProcessRuntimeFolder(int pid);
// Ends the process at once (SIGKILL), as TerminateProcess does.
bool TerminateProcessById(int pid);
// Waits up to `ms` (on win::GetClock()) until the process has ended: gone,
// or a zombie, whose files and locks are let go already. True when it has.
bool WaitForProcessEnd(int pid, std::uint32_t ms);

// Starts a program as CreateProcess does with an empty command line: the
// program at the Windows path, no arguments, the caller's environment and
// current folder, and no descriptors of the caller but the standard three.
// Answers the new process's id, or 0 when it could not be started.
int StartProcess(std::wstring_view windowsPath);
// Releases a process that StartProcess started (its "handles"): reaps it when
// it has ended; a process still running is left to run. True when reaped.
bool ReleaseProcess(int pid);

// The built file name of one of the system's programs: the names the
// system's code uses ("Norvane.exe", "KvFTPClient.exe") lose their ".exe".
std::string ExecutableFileName(std::wstring_view windowsName);

}  // namespace win
