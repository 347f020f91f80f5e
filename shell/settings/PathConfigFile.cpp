/*
 * Turns the path settings into code page 936 attributes and back, and moves them between the file
 * on disk and the program-wide values. Reading goes from LoadUserElements through FromAttributes
 * and writing through ToAttributes, so both directions must use the same four attribute names.
 * LoadPathConfigInfo publishes what it reads or falls back to default folders, while
 * HasOwnWebService and ReadPathConfigInfo read the file afresh and leave the program-wide values
 * alone.
 */
#include "shell/settings/PathConfigFile.h"

#include "shell/ProgramState.h"
#include "shell/settings/UserFile.h"
#include "win/CodePage.h"
#include "win/Path.h"

#include <filesystem>

#include <strings.h>
#include <wchar.h>

namespace {

PathConfigValues FromAttributes(const settings::Attributes& user) {
    PathConfigValues v;
    v.RecordFileSavePath = win::Cp936ToWide(settings::AttributeOf(user, "RecordFileSavePath"));
    v.JPGEPath = win::Cp936ToWide(settings::AttributeOf(user, "JPGEPath"));
    v.ServerAddress = win::Cp936ToWide(settings::AttributeOf(user, "ServerAddress"));
    v.ServerPort = win::Cp936ToWide(settings::AttributeOf(user, "ServerPort"));
    return v;
}

settings::Attributes ToAttributes(const PathConfigValues& v) {
    return {
        {"RecordFileSavePath", win::WideToCp936(v.RecordFileSavePath)},
        {"JPGEPath", win::WideToCp936(v.JPGEPath)},
        {"ServerAddress", win::WideToCp936(v.ServerAddress)},
        {"ServerPort", win::WideToCp936(v.ServerPort)},
    };
}

// The program folder without its trailing separator, as the defaults use it.
std::wstring ProgramFolderBare() {
    // The defaults append a name that starts with a backslash, so "C:\App\" is cut to "C:\App" to
    // avoid a doubled separator.
    std::wstring folder = win::ProgramFolder();
    while (!folder.empty() && (folder.back() == L'/' || folder.back() == L'\\')) folder.pop_back();
    return folder;
}

// One folder level, as CreateDirectory makes it; true when it was created.
bool CreateOneFolder(const std::wstring& windowsPath) {
    // With the error_code overload a failure gives false instead of an exception; a folder that
    // already exists also gives false.
    std::error_code ec;
    return std::filesystem::create_directory(win::MapPath(windowsPath), ec) && !ec;
}

bool FolderExists(const std::wstring& windowsPath) {
    std::error_code ec;
    return std::filesystem::is_directory(win::MapPath(windowsPath), ec);
}

std::wstring PathConfigPath() { return settings::InfoFile(kPathConfigFile); }

}  // namespace

void SplitWebServiceAddress(const std::wstring& text, std::wstring& host, std::wstring& port) {
    const size_t colon = text.find(L':');
    host = text.substr(0, colon);
    port = colon == std::wstring::npos ? std::wstring() : text.substr(colon + 1);
}

bool IsUnsetWebService(const std::wstring& host, const std::wstring& port) {
    return (host.empty() || wcscasecmp(host.c_str(), L"0.0.0.0") == 0) &&
           (port.empty() || port == L"0" || port == L"80");
}

bool ParsePathConfig(const std::string& xml, PathConfigValues& out, bool* hasUser) {
    std::vector<settings::Attributes> users;
    // Cleared before parsing so that a failed parse also reports false.
    if (hasUser) *hasUser = false;
    if (!settings::ParseUserElements(xml, users, 1)) return false;
    if (!users.empty()) {
        out = FromAttributes(users.front());
        if (hasUser) *hasUser = true;
    }
    return true;
}

std::string FormatPathConfig(const PathConfigValues& values) {
    return settings::FormatUserFile("PathConfigInfo", {ToAttributes(values)});
}

void LoadPathConfigInfo() {
    std::vector<settings::Attributes> users;
    if (settings::LoadUserElements(PathConfigPath(), users, 1)) {
        // A root without a child is still a readable file: nothing is published and no defaults
        // are written over it.
        if (users.empty()) return;
        PathConfigValues v = FromAttributes(users.front());
        program::SetSaveFolders(v.RecordFileSavePath, v.JPGEPath);
        // Empty address and port are published as ":", which SplitWebServiceAddress turns back
        // into two empty texts.
        program::SetWebServiceAddress(v.ServerAddress + L":" + v.ServerPort);
        return;
    }
    // No usable file: default folders; the web-service address stays as it is.
    const std::wstring folder = ProgramFolderBare();
    program::SetSaveFolders(folder + L"\\RecordFile", folder + L"\\PictureFile");
    // Must follow SetSaveFolders, because the folders written are the program-wide values it has
    // just set.
    WritePathConfigInfo(L"", L"", program::RecordFolder, program::PictureFolder);
    if (!FolderExists(program::PictureFolder) && CreateOneFolder(program::PictureFolder) &&
        !FolderExists(program::RecordFolder)) {
        CreateOneFolder(program::RecordFolder);
    }
}

bool HasOwnWebService() {
    std::vector<settings::Attributes> users;
    if (!settings::LoadUserElements(PathConfigPath(), users, 1) || users.empty()) return false;
    const PathConfigValues v = FromAttributes(users.front());
    return !IsUnsetWebService(v.ServerAddress, v.ServerPort);
}

void ReadPathConfigInfo(std::wstring& recordFolder, std::wstring& pictureFolder) {
    std::vector<settings::Attributes> users;
    if (!settings::LoadUserElements(PathConfigPath(), users, 1) || users.empty()) return;
    PathConfigValues v = FromAttributes(users.front());
    // Once a child exists both folders are overwritten, with an empty text where its attribute is
    // missing.
    recordFolder = v.RecordFileSavePath;
    pictureFolder = v.JPGEPath;
}

void WritePathConfigInfo(const std::wstring& address, const std::wstring& port,
                         const std::wstring& recordFolder, const std::wstring& pictureFolder) {
    // The struct holds the folders first while the parameters start with the address; all four are
    // wstrings, so a swapped order would still compile.
    PathConfigValues v{recordFolder, pictureFolder, address, port};
    // Write failures are not reported: the next login writes the file again.
    settings::WriteUserFile(PathConfigPath(), "PathConfigInfo", {ToAttributes(v)});
}
