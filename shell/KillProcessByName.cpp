/*
 * Walks one snapshot of the running processes and ends the first that passes every test; the
 * caller's predicate is asked last, only about processes that match otherwise. A failed
 * termination skips the wait.
 */
#include "shell/KillProcessByName.h"

#include "win/Path.h"
#include "win/Process.h"
#include "win/Thread.h"

void KillProcessByName(std::wstring_view exeName, const std::function<bool(int pid)>& also) {
    const std::string name = win::ExecutableFileName(exeName);
    const int self = static_cast<int>(win::GetCurrentProcessId());
    const std::string scope = win::UserRuntimeFolder();
    for (const win::ProcessEntry& p : win::SnapshotProcesses()) {
        if (p.pid == self || p.exeName != name || win::ProcessRuntimeFolder(p.pid) != scope ||
            (also && !also(p.pid)))
            continue;
        if (win::TerminateProcessById(p.pid)) win::WaitForProcessEnd(p.pid, 1000);
        return;
    }
}
