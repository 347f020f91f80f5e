/*
 * Translates Windows-style paths into local ones and works out the per-user folders from the
 * environment. ProgramFolder prefers an override, shared under a mutex, and otherwise uses the
 * executable's location, found once and cached. A caller joins a relative path to that folder and
 * passes the whole through MapPath, which converts separators and drive roots. HomeFolder supplies
 * the base for both drive roots and the default configuration folder.
 */
#include "win/Path.h"

#include "win/CodePage.h"

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <mutex>

namespace win {
namespace {

std::mutex g_folderMutex;
std::wstring g_folderOverride;

// An empty HOME counts as unset; the password entry comes next, then /tmp.
std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

bool IsDriveRoot(std::wstring_view p) {
    return p.size() >= 2 && p[1] == L':' &&
           ((p[0] >= L'a' && p[0] <= L'z') || (p[0] >= L'A' && p[0] <= L'Z'));
}

}  // namespace

std::wstring ProgramFolder() {
    {
        // The lock covers the copy of the override, and is released before the first call resolves
        // the executable.
        std::lock_guard<std::mutex> g(g_folderMutex);
        if (!g_folderOverride.empty()) return g_folderOverride;
    }
    static const std::wstring exeFolder = [] {
        char buf[4096];
        ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
        if (n <= 0) return std::wstring(L"./");
        std::string path(buf, static_cast<size_t>(n));
        // "/opt/app/tool" becomes "/opt/app/". Without a slash, npos + 1 wraps to 0 and the whole
        // text goes.
        path.erase(path.find_last_of('/') + 1);
        return Utf8ToWide(path);
    }();
    return exeFolder;
}

void SetProgramFolder(std::wstring folder) {
    // An empty folder must stay empty, since ProgramFolder reads that as no override.
    if (!folder.empty() && folder.back() != L'/' && folder.back() != L'\\') folder.push_back(L'/');
    std::lock_guard<std::mutex> g(g_folderMutex);
    g_folderOverride = std::move(folder);
}

std::string MapPath(std::wstring_view windowsPath) {
    std::wstring_view rest = windowsPath;
    std::string out;
    if (IsDriveRoot(rest)) {
        out = HomeFolder();
        // With home "/home/u", "C:\\Data\\\\x.dat" leaves the tail "/Data/x.dat" and gives
        // "/home/u/Data/x.dat".
        rest.remove_prefix(2);
        if (rest.empty()) return out;
    }
    std::wstring tail;
    tail.reserve(rest.size());
    for (wchar_t c : rest) {
        if (c == L'\\') c = L'/';
        if (c == L'/' && !tail.empty() && tail.back() == L'/') continue;
        tail.push_back(c);
    }
    // "c:x.dat" has no separator after the colon, so one is added. Without a drive `out` is empty,
    // and a relative path stays relative.
    if (!out.empty() && !tail.empty() && tail.front() != L'/') out.push_back('/');
    out += WideToUtf8(tail);
    return out;
}

std::string MapPath(std::string_view windowsPathUtf8) { return MapPath(Utf8ToWide(windowsPathUtf8)); }

std::string UserRuntimeFolder() { return UserRuntimeFolder(std::getenv("XDG_RUNTIME_DIR")); }

std::string UserRuntimeFolder(const char* runtimeDir) {
    if (runtimeDir && runtimeDir[0] == '/') return std::string(runtimeDir) + "/norvane";
    return "/tmp/norvane-" + std::to_string(::getuid());
}

std::string UserConfigFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return std::string(config) + "/norvane";
    return HomeFolder() + "/.config/norvane";
}

std::wstring SafePathComponent(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        bool bad = c < 0x20 || c == 0x7F || c == L'/' || c == L'\\' || c == L':' || c == L'*' ||
                   c == L'?' || c == L'"' || c == L'<' || c == L'>' || c == L'|';
        out.push_back(bad ? L'_' : c);
    }
    // Length is kept: "." becomes "_" and ".." becomes "__".
    if (out.empty() || out == L"." || out == L"..") return std::wstring(out.size() ? out.size() : 1, L'_');
    return out;
}

std::string EncodeUrlPath(std::string_view path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned bytes keep isalnum in its valid range and the hex index within 0 to 15: a space,
    // 0x20, becomes "%20".
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace win
