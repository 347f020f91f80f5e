// The client path settings file "Info\PathConfigInfo.dat": record folder,
// picture folder and the web service's address and port. Loading it sets
// the program-wide RecordFolder, PictureFolder and WebServiceAddress.
//
// Threads: UI thread (the program-wide values are the UI thread's).
#pragma once

#include <string>

inline constexpr const wchar_t* kPathConfigFile = L"PathConfigInfo.dat";

struct PathConfigValues {
    std::wstring RecordFileSavePath;
    std::wstring JPGEPath;
    std::wstring ServerAddress;
    std::wstring ServerPort;
};

// Values of the file's text; false when it has no element (a root without a
// child answers true and leaves `out` empty, `hasUser` false).
bool ParsePathConfig(const std::string& xml, PathConfigValues& out, bool* hasUser = nullptr);
// The document as written: root "PathConfigInfo", child "User" with
// RecordFileSavePath, JPGEPath, ServerAddress, ServerPort.
std::string FormatPathConfig(const PathConfigValues& values);

// "host:port" split at its first colon; a text without one is all host.
void SplitWebServiceAddress(const std::wstring& text, std::wstring& host, std::wstring& port);
// True when an address and port name no web service of the operator's own:
// no address (empty or "0.0.0.0") and no port (empty, "0", or the old
// default "80"). The platform's announced address then applies.
bool IsUnsetWebService(const std::wstring& host, const std::wstring& port);

// True when the path settings file holds a web-service address of the
// operator's own (what the client settings page shows decides nothing).
bool HasOwnWebService();

// At the start of a login: reads the file into the program-wide values, or
// writes the default folders (ProgramFolder + "RecordFile", + "PictureFile")
// when the file is missing or has no root element.
void LoadPathConfigInfo();
// The two folders of the file (left as they are when the file has none).
void ReadPathConfigInfo(std::wstring& recordFolder, std::wstring& pictureFolder);
// Writes a new file with these values; no program-wide value changes.
void WritePathConfigInfo(const std::wstring& address, const std::wstring& port,
                         const std::wstring& recordFolder, const std::wstring& pictureFolder);
