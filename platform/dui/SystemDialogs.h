// System dialogs and desktop services of the UI layer: the file open/save
// dialog with DuiLib-style filters, the folder chooser, window opacity and
// the desktop's file manager.
//
// Back ends: the headless one answers dialogs from a script that tests fill
// (dui::test below) and answers "cancelled" when the script is empty; the GTK
// back end shows GTK's file chooser. Threads: the UI thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dui/UIDefine.h"

namespace dui {

struct FileFilter {
    std::wstring name;                   // "csv File (*.csv)"
    std::vector<std::wstring> patterns;  // "*.csv"
};

// "csv File (*.csv)|*.csv|All Files (*.*)|*.*||": name and pattern list in
// turn, patterns separated by ';'. A name without patterns is dropped.
std::vector<FileFilter> ParseFileFilter(const std::wstring& filter);

struct FileDialogOptions {
    bool save = false;
    HWND owner = nullptr;
    std::wstring title;
    std::wstring filter;      // as ParseFileFilter reads it
    std::wstring defaultExt;  // without the dot: "csv"
    std::wstring fileName;    // proposed name (save) or path
    std::wstring folder;      // starting folder
    bool overwritePrompt = true;
};

// The extension a saved name gets when it has none: the chosen filter's
// first concrete pattern ("*.xls"), else `defaultExt`.
std::wstring ApplyDefaultExtension(const std::wstring& path, const FileFilter* chosen,
                                   const std::wstring& defaultExt);

// The chosen path; false when the user cancels.
bool ShowFileDialog(const FileDialogOptions& options, std::wstring* path);
bool ShowFolderDialog(HWND owner, const std::wstring& title, std::wstring* path);

// Opacity of a top-level window, 255 opaque.
void SetWindowOpacity(HWND hwnd, BYTE alpha);
BYTE GetWindowOpacity(HWND hwnd);

// The desktop's file manager on `folder`, or on the folder of `file` with
// the file selected. Paths go to the helper programs as single arguments,
// never through a shell.
bool OpenFolderInFileManager(const std::wstring& folder);
bool ShowFileInFileManager(const std::wstring& file);

// What a back end supplies.
class SystemDialogBackend {
public:
    virtual ~SystemDialogBackend() = default;
    // `chosenFilter` gets the index of the filter the user picked.
    virtual bool FileDialog(const FileDialogOptions& options, std::wstring* path,
                            int* chosenFilter) = 0;
    virtual bool FolderDialog(HWND owner, const std::wstring& title, std::wstring* path) = 0;
    virtual void Opacity(HWND, BYTE) {}
};
// nullptr restores the headless (scripted) one.
void SetSystemDialogBackend(SystemDialogBackend* backend);

// Runs a helper program: argv[0] looked up in PATH, no shell; true when it
// started and exited with 0. Tests replace it to see the arguments.
using CommandRunner = std::function<bool(const std::vector<std::string>& argv)>;
void SetCommandRunner(CommandRunner runner);

namespace test {
// The next headless dialog answers `path` (with filter `filterIndex`), or is
// cancelled for std::nullopt.
void ScriptDialogAnswer(std::optional<std::wstring> path, int filterIndex = 0);
// The options of the last file dialog shown (any back end) and the folder
// dialog's title.
FileDialogOptions LastFileDialog();
std::wstring LastFolderDialogTitle();
void ClearDialogScript();
}  // namespace test

}  // namespace dui
