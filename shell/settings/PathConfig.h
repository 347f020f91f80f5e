// CPathConfig: the page of the client path settings (skin "PathConfig.xml"),
// hosted by the configuration window's client tab. It shows and saves the
// record folder, the picture folder and the web service's address and port.
//
// Threads: UI thread.
#pragma once

#include "shell/settings/PathConfigFile.h"
#include "shell/settings/SettingsPage.h"

#include <string>

class CPathConfig : public CSettingsPage {
public:
    // `owner` is the main window (may be null in a page without one).
    CPathConfig(std::wstring skinFile, ISettingsOwner* owner) : CSettingsPage(std::move(skinFile), owner) {}

    // Texts, values from the file; `msgOwner` receives the page's message
    // boxes (null: none are shown).
    void InitPage(HWND msgOwner);
    void OnNotify(dui::TNotifyUI& msg) override;
    bool ReadConfig();
    void SaveConfig();
    void BrowseRecordFolder();
    void BrowseJpgFolder();

    const PathConfigValues& Values() const { return m_values; }

private:
    void Browse(dui::CControlUI* edit);

    PathConfigValues m_values;
};
