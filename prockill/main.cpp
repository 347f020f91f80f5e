// prockill NAME: ends every running process whose executable file name is
// exactly NAME (itself included). Prints nothing; always exits with 0.
#include "win/Process.h"
#include "win/Thread.h"

#include <unistd.h>

#include <string>

namespace {

void KillProcessesByName(const std::string& name) {
    const int self = static_cast<int>(win::GetCurrentProcessId());
    bool killSelf = false;
    for (const win::ProcessEntry& p : win::SnapshotProcesses()) {
        if (p.exeName != name) continue;
        if (p.pid == self) {
            killSelf = true;  // last, or the others would survive
            continue;
        }
        win::TerminateProcessById(p.pid);
    }
    if (killSelf) _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 0;
    KillProcessesByName(argv[1]);
    return 0;
}
