/*
 * Builds folder paths level by level on the mapped file system, using the error-code calls of
 * std::filesystem so that a file system failure gives false instead of an exception.
 */
#include "shell/SavePaths.h"

#include <filesystem>

#include "shell/ProgramState.h"
#include "win/Path.h"

namespace {

bool IsFolder(const std::wstring& windowsPath) {
    std::error_code ec;
    return std::filesystem::is_directory(win::MapPath(windowsPath), ec);
}

bool MakeFolder(const std::wstring& windowsPath) {
    std::error_code ec;
    std::filesystem::create_directory(win::MapPath(windowsPath), ec);
    // Asks again because create_directory also answers false when the folder was made by someone
    // else meanwhile.
    return IsFolder(windowsPath);
}

}  // namespace

bool CreateFolderPath(const std::wstring& path) {
    constexpr std::size_t kMaxPath = 259;
    if (path.empty() || path.size() > kMaxPath) return false;
    // Starting at 1 avoids an empty first level, and running to size() takes in the last: "C:\a\b"
    // gives "C:", which is skipped, then "C:\a" and "C:\a\b".
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != L'\\' && path[i] != L'/') continue;
        const std::wstring level = path.substr(0, i);
        // A drive root or the file system's root is no level of its own.
        if (level.back() == L':' || level == L"/") continue;
        if (!IsFolder(level) && !MakeFolder(level)) return false;
    }
    return true;
}

std::wstring GetRecordSavePath() {
    std::wstring folder = program::GetRecordFolder();
    // The path is returned even when it could not be created.
    CreateFolderPath(folder);
    return folder;
}

std::wstring GetPictureSavePath() {
    std::wstring folder = program::GetPictureFolder();
    CreateFolderPath(folder);
    return folder;
}
