#include "win/Process.h"

#include "win/CodePage.h"
#include "win/Path.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cwctype>
#include <fstream>

namespace win {

std::vector<ProcessEntry> SnapshotProcesses() {
    std::vector<ProcessEntry> out;
    DIR* proc = opendir("/proc");
    if (!proc) return out;
    while (dirent* e = readdir(proc)) {
        const char* n = e->d_name;
        if (!*n || !std::all_of(n, n + std::char_traits<char>::length(n), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        std::string link = std::string("/proc/") + n + "/exe";
        char buf[4096];
        ssize_t len = readlink(link.c_str(), buf, sizeof(buf) - 1);
        if (len <= 0) continue;
        std::string path(buf, static_cast<size_t>(len));
        // A replaced or removed executable still names the program.
        static constexpr std::string_view kDeleted = " (deleted)";
        if (path.size() > kDeleted.size() && path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
            path.resize(path.size() - kDeleted.size());
        out.push_back({std::atoi(n), path.substr(path.find_last_of('/') + 1)});
    }
    closedir(proc);
    std::sort(out.begin(), out.end(), [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
    return out;
}

std::string ProcessRuntimeFolder(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    if (!in) return {};
    std::string entry;
    bool any = false;
    while (std::getline(in, entry, '\0')) {
        any = true;
        if (entry.rfind("XDG_RUNTIME_DIR=", 0) == 0) return UserRuntimeFolder(entry.c_str() + 16);
    }
    return any ? UserRuntimeFolder(nullptr) : std::string();
}

bool TerminateProcessById(int pid) { return pid > 0 && kill(pid, SIGKILL) == 0; }

std::string ExecutableFileName(std::wstring_view windowsName) {
    std::wstring_view name = windowsName;
    if (name.size() > 4) {
        std::wstring_view ext = name.substr(name.size() - 4);
        if (ext[0] == L'.' && std::towlower(ext[1]) == L'e' && std::towlower(ext[2]) == L'x' &&
            std::towlower(ext[3]) == L'e')
            name.remove_suffix(4);
    }
    return WideToUtf8(name);
}

}  // namespace win
