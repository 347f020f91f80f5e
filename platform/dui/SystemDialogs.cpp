// System dialogs: filters, the scripted headless back end, opacity and the
// desktop's file manager.
#include "dui/SystemDialogs.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <deque>
#include <map>
#include <mutex>

#include "win/CodePage.h"
#include "win/Path.h"

// The environment of this process, which SpawnAndWait passes on so that helper programs find the
// same PATH, display and session bus.
extern char** environ;

namespace dui {

namespace {

// One queued dialog answer. An unset path means the user cancelled; filter is an index into the
// list that ParseFileFilter returns.
struct Scripted {
    std::optional<std::wstring> path;
    int filter = 0;
};

// Guards the script, the remembered options and title, the opacity map and the runner. It is not
// recursive, so it is released before a back end or helper program is called; either may then call
// back into these functions.
std::mutex mutex;
std::deque<Scripted> script;
FileDialogOptions lastFile;
std::wstring lastFolderTitle;
// Holds only windows that are not fully opaque; a window without an entry reads as 255.
std::map<HWND, BYTE> opacity;
SystemDialogBackend* backend = nullptr;
CommandRunner runner;

// Takes the oldest answer off the queue. A scripted cancel is used up too, and on false neither
// output is written. File and folder dialogs draw from the same queue, so a test must queue
// answers in the order the dialogs open.
bool NextScripted(std::wstring* path, int* filter) {
    std::lock_guard<std::mutex> lock(mutex);
    if (script.empty()) return false;
    Scripted s = script.front();
    script.pop_front();
    if (!s.path) return false;
    *path = *s.path;
    if (filter) *filter = s.filter;
    return true;
}

// Starts the program and blocks the calling thread until it ends.
bool SpawnAndWait(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    std::vector<char*> args;
    // posix_spawnp wants a null-terminated array of char*. The pointers borrow from argv, whose
    // strings must stay unchanged until the call returns.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    // A program killed by a signal has no exit code and counts as failed, like one with a non-zero
    // code.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Copies the runner under the lock and calls the copy outside it, so a runner may replace itself
// or take a long time without blocking the other functions.
bool Run(const std::vector<std::string>& argv) {
    CommandRunner r;
    {
        std::lock_guard<std::mutex> lock(mutex);
        r = runner;
    }
    return r ? r(argv) : SpawnAndWait(argv);
}

// A file URI for the file manager's D-Bus call: every byte outside the
// unreserved set is percent-encoded, so commas (dbus-send's array separator)
// and spaces stay inside the one item.
std::string FileUri(const std::string& path) { return "file://" + win::EncodeUrlPath(path); }

std::wstring Trim(const std::wstring& s) {
    // For "  a b " b is 2 and e is 4, which gives the three characters "a b"; blanks inside stay.
    // Text of blanks only has no b and gives an empty string.
    size_t b = s.find_first_not_of(L" \t");
    size_t e = s.find_last_not_of(L" \t");
    return b == std::wstring::npos ? std::wstring() : s.substr(b, e - b + 1);
}

}  // namespace

// Splits at every bar first, then reads the parts in pairs. "A|*.a;*.b||" gives the four parts
// "A", "*.a;*.b" and two empty ones: the first pair becomes a filter, the empty pair is dropped. A
// last part without a partner is ignored.
std::vector<FileFilter> ParseFileFilter(const std::wstring& filter) {
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (;;) {
        size_t bar = filter.find(L'|', start);
        parts.push_back(filter.substr(start, bar == std::wstring::npos ? bar : bar - start));
        if (bar == std::wstring::npos) break;
        start = bar + 1;
    }
    std::vector<FileFilter> out;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        FileFilter f;
        f.name = Trim(parts[i]);
        std::wstring list = parts[i + 1];
        size_t p = 0;
        for (;;) {
            size_t semi = list.find(L';', p);
            std::wstring pattern = Trim(list.substr(p, semi == std::wstring::npos ? semi : semi - p));
            if (!pattern.empty()) f.patterns.push_back(pattern);
            if (semi == std::wstring::npos) break;
            p = semi + 1;
        }
        // A dropped pair takes no place in the result, so filter indexes count only the entries
        // that are kept.
        if (f.name.empty() || f.patterns.empty()) continue;
        out.push_back(f);
    }
    return out;
}

std::wstring ApplyDefaultExtension(const std::wstring& path, const FileFilter* chosen,
                                   const std::wstring& defaultExt) {
    // Only the part after the last separator is looked at, so a dot in a folder name ("/a.b/file")
    // does not pass for an extension.
    size_t slash = path.find_last_of(L"/\\");
    std::wstring name = path.substr(slash == std::wstring::npos ? 0 : slash + 1);
    // Any dot in the name counts as an extension, so "v1.2" stays as it is; so does a path that
    // ends in a separator.
    if (name.empty() || name.find(L'.') != std::wstring::npos) return path;
    std::wstring ext;
    if (chosen) {
        for (const auto& p : chosen->patterns) {
            // Accepts "*.xls" but not "*.*" or "*.x?". The search starts at 2 to step over the
            // leading star and dot.
            if (p.rfind(L"*.", 0) == 0 && p.find_first_of(L"*?", 2) == std::wstring::npos) {
                ext = p.substr(2);
                break;
            }
        }
    }
    if (ext.empty()) ext = defaultExt;
    if (!ext.empty() && ext[0] == L'.') ext.erase(0, 1);
    return ext.empty() ? path : path + L"." + ext;
}

bool ShowFileDialog(const FileDialogOptions& options, std::wstring* path) {
    if (!path) return false;
    {
        // Recorded before the dialog runs, so LastFileDialog also reports a dialog that was
        // cancelled.
        std::lock_guard<std::mutex> lock(mutex);
        lastFile = options;
    }
    std::wstring chosen;
    int filter = 0;
    bool ok = backend ? backend->FileDialog(options, &chosen, &filter)
                      : NextScripted(&chosen, &filter);
    if (!ok || chosen.empty()) return false;
    if (options.save) {
        // The index is looked up in a fresh parse of the same filter text; one out of range leaves
        // no chosen filter, and the default extension applies.
        auto filters = ParseFileFilter(options.filter);
        const FileFilter* f =
            filter >= 0 && filter < static_cast<int>(filters.size()) ? &filters[filter] : nullptr;
        chosen = ApplyDefaultExtension(chosen, f, options.defaultExt);
    }
    *path = chosen;
    return true;
}

bool ShowFolderDialog(HWND owner, const std::wstring& title, std::wstring* path) {
    if (!path) return false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        lastFolderTitle = title;
    }
    std::wstring chosen;
    bool ok = backend ? backend->FolderDialog(owner, title, &chosen) : NextScripted(&chosen, nullptr);
    if (!ok || chosen.empty()) return false;
    *path = chosen;
    return true;
}

void SetWindowOpacity(HWND hwnd, BYTE alpha) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (alpha == 255) {
            opacity.erase(hwnd);
        } else {
            opacity[hwnd] = alpha;
        }
    }
    // Told about every call, also for 255, so that the back end can make a window opaque again.
    if (backend) backend->Opacity(hwnd, alpha);
}

BYTE GetWindowOpacity(HWND hwnd) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = opacity.find(hwnd);
    return it == opacity.end() ? 255 : it->second;
}

bool OpenFolderInFileManager(const std::wstring& folder) {
    if (folder.empty()) return false;
    return Run({"xdg-open", win::WideToUtf8(folder)});
}

bool ShowFileInFileManager(const std::wstring& file) {
    if (file.empty()) return false;
    std::string path = win::WideToUtf8(file);
    // With --print-reply dbus-send waits for the answer, so its exit code tells whether a file
    // manager took the call.
    if (Run({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.FileManager1",
             "--type=method_call", "/org/freedesktop/FileManager1",
             "org.freedesktop.FileManager1.ShowItems", "array:string:" + FileUri(path),
             "string:"})) {
        return true;
    }
    // No file manager service: open the folder that holds the file.
    size_t slash = path.find_last_of('/');
    // "/home/x/a.txt" gives "/home/x", "/a.txt" gives "/", and a bare "a.txt" gives the current
    // folder.
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return Run({"xdg-open", folder});
}

// The back end is borrowed, not owned: the caller keeps it alive until another one or nullptr is
// set.
void SetSystemDialogBackend(SystemDialogBackend* b) { backend = b; }

// An empty runner brings back SpawnAndWait.
void SetCommandRunner(CommandRunner r) {
    std::lock_guard<std::mutex> lock(mutex);
    runner = std::move(r);
}

namespace test {

void ScriptDialogAnswer(std::optional<std::wstring> path, int filterIndex) {
    std::lock_guard<std::mutex> lock(mutex);
    script.push_back(Scripted{std::move(path), filterIndex});
}

FileDialogOptions LastFileDialog() {
    std::lock_guard<std::mutex> lock(mutex);
    return lastFile;
}

std::wstring LastFolderDialogTitle() {
    std::lock_guard<std::mutex> lock(mutex);
    return lastFolderTitle;
}

// Drops the queued answers only; the last options and title remain.
void ClearDialogScript() {
    std::lock_guard<std::mutex> lock(mutex);
    script.clear();
}

}  // namespace test

}  // namespace dui

