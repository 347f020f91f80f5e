/*
 * Lists, starts, watches and kills processes through /proc and POSIX calls, keeping no state
 * between calls. StartProcess returns a pid that the other functions accept. WaitForProcessEnd
 * only observes, so a child that has ended stays a zombie until ReleaseProcess collects it.
 * ProcessRuntimeFolder applies the rule of UserRuntimeFolder to another process's environment.
 */
#include "win/Process.h"

#include "win/Clock.h"
#include "win/CodePage.h"
#include "win/Path.h"

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cwctype>
#include <fstream>

extern char** environ;

namespace win {

std::vector<ProcessEntry> SnapshotProcesses() {
    std::vector<ProcessEntry> out;
    DIR* proc = opendir("/proc");
    if (!proc) return out;
    while (dirent* e = readdir(proc)) {
        const char* n = e->d_name;
        // Only all-digit names are pids. The empty test is needed because all_of is true for an
        // empty range.
        if (!*n || !std::all_of(n, n + std::char_traits<char>::length(n), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        std::string link = std::string("/proc/") + n + "/exe";
        char buf[4096];
        ssize_t len = readlink(link.c_str(), buf, sizeof(buf) - 1);
        // The link can be unreadable or the process may have ended since readdir; such an entry is
        // skipped and the listing goes on.
        if (len <= 0) continue;
        std::string path(buf, static_cast<size_t>(len));
        // A replaced or removed executable still names the program.
        static constexpr std::string_view kDeleted = " (deleted)";
        if (path.size() > kDeleted.size() && path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
            path.resize(path.size() - kDeleted.size());
        out.push_back({std::atoi(n), path.substr(path.find_last_of('/') + 1)});
    }
    closedir(proc);
    // readdir promises no order, so the ascending pids come from this sort.
    std::sort(out.begin(), out.end(), [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
    return out;
}

int StartProcess(std::wstring_view windowsPath) {
    const std::string path = MapPath(windowsPath);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return 0;
    // Descriptors from 3 up are closed in the child, so it cannot keep the caller's files, pipes
    // or locks open.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? static_cast<int>(pid) : 0;
}

bool ReleaseProcess(int pid) {
    // waitpid reads 0 and negative values as groups of children, so they are refused before they
    // could reap another child.
    if (pid <= 0) return false;
    int status = 0;
    // WNOHANG gives 0 while the child runs and -1 when it is not ours or already reaped; both
    // answer false.
    return waitpid(pid, &status, WNOHANG) == pid;
}

std::string ProcessRuntimeFolder(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    if (!in) return {};
    std::string entry;
    bool any = false;
    while (std::getline(in, entry, '\0')) {
        any = true;
        // 16 is the length of "XDG_RUNTIME_DIR=", so the pointer starts at the value:
        // "/run/user/1000" gives "/run/user/1000/norvane".
        if (entry.rfind("XDG_RUNTIME_DIR=", 0) == 0) return UserRuntimeFolder(entry.c_str() + 16);
    }
    // Entries without the variable mean the default folder; reading no entry at all gives an empty
    // text.
    return any ? UserRuntimeFolder(nullptr) : std::string();
}

// kill treats 0 and negative pids as process groups, hence the check.
bool TerminateProcessById(int pid) { return pid > 0 && kill(pid, SIGKILL) == 0; }

namespace {

bool ProcessEnded(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return true;
    // The state follows the command name, whose parentheses close last.
    const std::size_t close = stat.rfind(')');
    // In "42 (a) b) S 1" the last parenthesis is followed by a space, then the state. A line too
    // short to hold one counts as ended.
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z' ||
           stat[close + 2] == 'X';
}

}  // namespace

bool WaitForProcessEnd(int pid, std::uint32_t ms) {
    constexpr std::uint32_t kStep = 10;
    // The state is checked before the time, so 0 ms still checks once. With 25 ms the checks come
    // at 0, 10, 20 and 30.
    for (std::uint32_t waited = 0;; waited += kStep) {
        if (ProcessEnded(pid)) return true;
        if (waited >= ms) return false;
        Sleep(kStep);
    }
}

std::string ExecutableFileName(std::wstring_view windowsName) {
    std::wstring_view name = windowsName;
    // A name that is only ".exe" is kept, while "Tool.EXE" becomes "Tool".
    if (name.size() > 4) {
        std::wstring_view ext = name.substr(name.size() - 4);
        if (ext[0] == L'.' && std::towlower(ext[1]) == L'e' && std::towlower(ext[2]) == L'x' &&
            std::towlower(ext[3]) == L'e')
            name.remove_suffix(4);
    }
    return WideToUtf8(name);
}

}  // namespace win
