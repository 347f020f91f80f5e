// The per-user registry of top-level windows: one file per process in a
// folder only the user can enter, rewritten whenever a top-level window, its
// title, visibility or properties change. Other processes read it for
// EnumWindows, IsWindow and GetProp. A file whose process is gone (or whose
// process id was reused by a later process) does not count and is removed.
//
// File "<pid>.win", UTF-8 lines, fields separated by one space, texts
// percent-escaped:
//   N <pid> <start time>
//   W <hwnd hex> <visible 0|1> <class> <title>
//   P <hwnd hex> <name> <value hex>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "win/CodePage.h"
#include "win/Path.h"
#include "win/Window.h"
#include "win/WindowState.h"

namespace win {

using namespace detail;

namespace {

// Guards folderOverride and keeps publishing to one thread at a time. RegistryPublish takes the
// window state's mutex while holding this one, so code that already holds the state's mutex must
// not call into the registry. Lookups hold it only while they work out the folder and read the
// files after releasing it.
std::mutex registryMutex;
std::string folderOverride;  // guarded by registryMutex

// One W line of a process's file together with the P lines that follow it. The handle is just a
// number here and belongs to the process that wrote the file.
struct ForeignWindow {
    HWND hwnd = nullptr;
    bool visible = false;
    std::wstring className;
    std::wstring title;
    std::vector<std::pair<std::wstring, HANDLE>> props;
};

// A folder that exists, is ours and admits nobody else; empty when unusable.
bool PrivateFolder(const std::string& path) {
    // An existing folder is acceptable, so EEXIST goes on to the checks below. Only the last path
    // component is created; its parent must exist.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat sb;
    // lstat does not follow a symbolic link, so a link at this path fails the S_ISDIR test even
    // when it leads to a private folder. The mask refuses any group or other bit: 0700 passes,
    // 0750 does not.
    if (::lstat(path.c_str(), &sb) != 0) return false;
    return S_ISDIR(sb.st_mode) && sb.st_uid == ::getuid() && (sb.st_mode & 077) == 0;
}

// The caller holds registryMutex. An unusable override yields an empty text rather than falling
// back to the default folder. The checks run again on every call, which also recreates a folder
// that has been deleted.
std::string FolderLocked() {
    if (!folderOverride.empty()) {
        return PrivateFolder(folderOverride) ? folderOverride : std::string();
    }
    const std::string base = UserRuntimeFolder();
    if (!PrivateFolder(base)) return {};
    std::string folder = base + "/windows";
    return PrivateFolder(folder) ? folder : std::string();
}

// Start time of a live process (clock ticks since boot), or 0 when the
// process is gone or a zombie.
unsigned long long ProcessStart(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return 0;
    // The second field is the program name in parentheses and may itself hold spaces or
    // parentheses. Cutting after the last one makes the state, field 3, the first thing to read.
    auto close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(line.substr(close + 1));
    std::string field;
    char state = 0;
    rest >> state;
    if (state == 'Z' || state == 'X' || state == 'x') return 0;
    // fields 4..21 precede the start time (field 22)
    for (int i = 4; i <= 21 && rest >> field; ++i) {
    }
    // Stays 0 when the line has too few fields, which callers treat like a dead process.
    unsigned long long start = 0;
    rest >> start;
    return start;
}

// Keeps a text in one space-separated field on one line: "a b%" becomes "a%20b%25". Since a real
// percent sign is written as "%25", the lone "%" for an empty text cannot be mistaken for one.
std::string Escape(const std::wstring& text) {
    std::string utf8 = WideToUtf8(text), out;
    for (unsigned char c : utf8) {
        if (c <= 0x20 || c == '%' || c == 0x7F) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out.empty() ? "%" : out;  // a lone "%" stands for the empty text
}

std::wstring Unescape(const std::string& field) {
    if (field == "%") return {};
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // Needs two characters after the percent sign; a cut-off "%4" is copied as it stands.
        // Bytes are gathered first and converted at the end, because one character may span
        // several UTF-8 bytes.
        if (field[i] == '%' && i + 2 < field.size()) {
            out += static_cast<char>(std::strtol(field.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += field[i];
        }
    }
    return Utf8ToWide(out);
}

std::string FileOf(const std::string& folder, long pid) {
    return folder + "/" + std::to_string(pid) + ".win";
}

// Reads one process's file; false when it is missing, malformed or stale.
bool Load(const std::string& folder, long pid, std::vector<ForeignWindow>* windows) {
    std::ifstream in(FileOf(folder, pid));
    if (!in) return false;
    std::string line;
    if (!std::getline(in, line)) return false;
    std::istringstream head(line);
    std::string tag;
    long filePid = 0;
    unsigned long long start = 0;
    if (!(head >> tag >> filePid >> start) || tag != "N" || filePid != pid) return false;
    // A reused process id shows a different start time. The test for 0 is needed because
    // ProcessStart also answers 0 for a dead process, and the two would otherwise match.
    if (start == 0 || ProcessStart(pid) != start) {
        ::unlink(FileOf(folder, pid).c_str());  // its process is gone
        return false;
    }
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind, handle;
        if (!(fields >> kind >> handle)) continue;
        auto hwnd = reinterpret_cast<HWND>(std::strtoull(handle.c_str(), nullptr, 16));
        // The upper half of a handle is its process id: 4d200000001 shifted right by 32 bits gives
        // 0x4d2, which is process 1234.
        if ((reinterpret_cast<std::uintptr_t>(hwnd) >> 32) != static_cast<std::uintptr_t>(pid)) {
            continue;  // a process only speaks for its own handles
        }
        if (kind == "W") {
            ForeignWindow w;
            std::string visible, cls, title;
            fields >> visible >> cls >> title;
            w.hwnd = hwnd;
            w.visible = visible == "1";
            w.className = Unescape(cls);
            w.title = Unescape(title);
            windows->push_back(std::move(w));
        } else if (kind == "P" && !windows->empty() && windows->back().hwnd == hwnd) {
            std::string name, value;
            if (fields >> name >> value) {
                windows->back().props.emplace_back(
                    Unescape(name),
                    reinterpret_cast<HANDLE>(std::strtoull(value.c_str(), nullptr, 16)));
            }
        }
    }
    return true;
}

// Takes the process id from the handle itself, so one file is read instead of the whole folder.
// The file is parsed afresh on each call, and a handle with an empty upper half has no owner.
bool LoadOwner(HWND hwnd, ForeignWindow* out) {
    long pid = static_cast<long>(reinterpret_cast<std::uintptr_t>(hwnd) >> 32);
    if (pid <= 0) return false;
    std::string folder;
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        folder = FolderLocked();
    }
    if (folder.empty()) return false;
    std::vector<ForeignWindow> windows;
    if (!Load(folder, pid, &windows)) return false;
    for (auto& w : windows) {
        if (w.hwnd == hwnd) {
            *out = std::move(w);
            return true;
        }
    }
    return false;
}

void RemoveOwnFile() {
    std::lock_guard<std::mutex> lock(registryMutex);
    std::string folder = FolderLocked();
    if (!folder.empty()) ::unlink(FileOf(folder, ::getpid()).c_str());
}

}  // namespace

namespace detail {

// Rewrites this process's file from the current window state. registryMutex is held from the
// snapshot to the rename, so threads cannot share the temporary file or replace a newer snapshot
// with an older one. The state's mutex is released before any file is written.
void RegistryPublish() {
    static std::once_flag cleanup;
    std::call_once(cleanup, [] { std::atexit(RemoveOwnFile); });
    std::lock_guard<std::mutex> regLock(registryMutex);
    std::string folder = FolderLocked();
    if (folder.empty()) return;
    long pid = ::getpid();
    std::ostringstream out;
    size_t count = 0;
    out << "N " << pid << ' ' << ProcessStart(pid) << '\n';
    {
        auto& st = GetState();
        std::lock_guard<std::mutex> lock(st.mutex);
        // Windows are written in this order, and readers keep it. One being destroyed is left out
        // even while it is still in the list.
        for (HWND h : st.zorder) {
            auto w = FindWindowLocked(h);
            if (!w || w->destroying) continue;
            char handle[32];
            std::snprintf(handle, sizeof handle, "%llx",
                          static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(h)));
            out << "W " << handle << ' ' << (w->visible ? 1 : 0) << ' ' << Escape(w->className)
                << ' ' << Escape(w->title) << '\n';
            for (const auto& [name, value] : w->props) {
                out << "P " << handle << ' ' << Escape(name) << ' ' << std::hex
                    << reinterpret_cast<std::uintptr_t>(value) << std::dec << '\n';
            }
            ++count;
        }
    }
    std::string file = FileOf(folder, pid);
    // A process without listed windows leaves no file behind.
    if (count == 0) {
        ::unlink(file.c_str());
        return;
    }
    // The name ends in ".tmp", so folder scans pass over it. The rename then swaps the finished
    // file in as one step, and a reader sees either the old or the new content. If writing fails,
    // the previous file stays in place.
    std::string tmp = file + ".tmp";
    {
        std::ofstream f(tmp, std::ios::trunc);
        if (!f) return;
        f << out.str();
        if (!f.flush()) return;
    }
    std::rename(tmp.c_str(), file.c_str());
}

bool RegistryIsWindow(HWND hwnd) {
    ForeignWindow w;
    return LoadOwner(hwnd, &w);
}

// Empty when the window is not found or lacks the property; a property stored as null comes back
// as a value holding null.
std::optional<HANDLE> RegistryGetProp(HWND hwnd, const std::wstring& name) {
    ForeignWindow w;
    if (!LoadOwner(hwnd, &w)) return std::nullopt;
    for (const auto& [n, v] : w.props) {
        if (n == name) return v;
    }
    return std::nullopt;
}

// Each output pointer may be null, and none is written when the window is not found.
bool RegistryWindowInfo(HWND hwnd, std::wstring* className, std::wstring* title, bool* visible) {
    ForeignWindow w;
    if (!LoadOwner(hwnd, &w)) return false;
    if (className) *className = w.className;
    if (title) *title = w.title;
    if (visible) *visible = w.visible;
    return true;
}

std::vector<HWND> RegistryForeignWindows() {
    std::string folder;
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        folder = FolderLocked();
    }
    std::vector<HWND> out;
    if (folder.empty()) return out;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return out;
    // Ids are collected before any file is loaded, since Load may delete stale files and that
    // should not happen during the directory scan.
    std::vector<long> pids;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name.size() < 5 || name.compare(name.size() - 4, 4, ".win") != 0) continue;
        char* end = nullptr;
        long pid = std::strtol(name.c_str(), &end, 10);
        // The number must be followed by exactly ".win": "12.win" counts, "12x.win" does not. This
        // process's own file is skipped.
        if (pid > 0 && end && std::string(end) == ".win" && pid != ::getpid()) pids.push_back(pid);
    }
    ::closedir(dir);
    for (long pid : pids) {
        std::vector<ForeignWindow> windows;
        if (!Load(folder, pid, &windows)) continue;
        for (const auto& w : windows) out.push_back(w.hwnd);
    }
    return out;
}

}  // namespace detail

std::string WindowRegistryFolder() {
    std::lock_guard<std::mutex> lock(registryMutex);
    return FolderLocked();
}

// The lock ends before RegistryPublish, which takes the same non-recursive mutex and would
// otherwise deadlock. Publishing at once makes the current windows visible in the new folder
// without waiting for the next change.
void SetWindowRegistryFolder(std::string folder) {
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        folderOverride = std::move(folder);
    }
    RegistryPublish();
}

}  // namespace win
