// The playback settings file "Info\PlaybackInfor.dat": the download folder,
// the snapshot folder and the picture download folder, kept program-wide.
//
// Threads: the UI thread reads and changes the folders; the download worker
// reads the download folder through DownloadFolder() (a copy under a lock).
#pragma once

#include <string>

inline constexpr const wchar_t* kPlaybackSettingsFile = L"PlaybackInfor.dat";
inline constexpr const wchar_t* kDefaultDownloadFolder = L"c:\\downloadfile\\";
inline constexpr const wchar_t* kDefaultSnapshotFolder = L"c:\\snapfile\\";

struct PlaybackFolders {
    std::wstring download = kDefaultDownloadFolder;
    std::wstring snapshot = kDefaultSnapshotFolder;
    std::string picture;  // narrow, as kept; empty until chosen or computed
};

// Reads the file's text over `folders`: each child element of the root, in
// order, sets the download and snapshot folders (a download folder it lacks
// falls back to the default; a snapshot folder it lacks becomes empty) and
// the picture folder when it has one. False when the text has no element.
bool ParsePlaybackSettings(const std::string& xml, PlaybackFolders& folders);
std::string FormatPlaybackSettings(const PlaybackFolders& folders);

// The program-wide folders.
PlaybackFolders GetPlaybackFolders();
void SetPlaybackFolders(const PlaybackFolders& folders);
std::wstring DownloadFolder();

// Reads the file into the program-wide folders (defaults stay when it is
// missing or unreadable); writes them back.
void ReadPlaybackSettings();
bool WritePlaybackSettings();
