/*
 * Keeps one program-wide set of folders behind a mutex and moves it between memory and the
 * settings file. Callers get and set whole copies, so the lock is held only for the copying and
 * not during file access or parsing. Download and snapshot folders are wide in memory and code
 * page 936 in the file; the picture folder passes through as bytes.
 */
#include "playback/PlaybackSettings.h"

#include <mutex>

#include "shell/settings/UserFile.h"
#include "win/CodePage.h"

namespace {

std::mutex g_mutex;
PlaybackFolders g_folders;

}  // namespace

bool ParsePlaybackSettings(const std::string& xml, PlaybackFolders& folders) {
    std::vector<settings::Attributes> infos;
    if (!settings::ParseUserElements(xml, infos, 64)) return false;
    // With several elements the last one decides the download and snapshot folders.
    for (const settings::Attributes& info : infos) {
        // Without a download folder downloads go to the default one, never to
        // whatever the working folder is.
        const std::string download = settings::AttributeOf(info, "downloadsavepath");
        folders.download = download.empty() ? kDefaultDownloadFolder : win::Cp936ToWide(download);
        folders.snapshot = win::Cp936ToWide(settings::AttributeOf(info, "snapsavepath"));
        // Unlike the other two, an absent picture folder leaves the caller's value as it was.
        if (settings::HasAttribute(info, "picdownloadpath"))
            folders.picture = settings::AttributeOf(info, "picdownloadpath");
    }
    return true;
}

std::string FormatPlaybackSettings(const PlaybackFolders& f) {
    return settings::FormatUserFile("kvplayback",
                                    {{{"downloadsavepath", win::WideToCp936(f.download)},
                                      {"snapsavepath", win::WideToCp936(f.snapshot)},
                                      {"picdownloadpath", f.picture}}},
                                    "info");
}

PlaybackFolders GetPlaybackFolders() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_folders;
}

void SetPlaybackFolders(const PlaybackFolders& folders) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_folders = folders;
}

std::wstring DownloadFolder() { return GetPlaybackFolders().download; }

void ReadPlaybackSettings() {
    std::string text;
    // Parsing works on a copy of the current folders, which is stored only after both reading and
    // parsing succeed.
    PlaybackFolders folders = GetPlaybackFolders();
    if (settings::ReadSettingsText(settings::InfoFile(kPlaybackSettingsFile), text) &&
        ParsePlaybackSettings(text, folders))
        SetPlaybackFolders(folders);
}

bool WritePlaybackSettings() {
    return settings::WriteSettingsText(settings::InfoFile(kPlaybackSettingsFile),
                                       FormatPlaybackSettings(GetPlaybackFolders()));
}
