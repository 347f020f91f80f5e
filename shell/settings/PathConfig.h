// CPathConfig: the page of the client path settings (skin "PathConfig.xml"),
// hosted by the configuration window's client tab. It shows and saves the
// record folder, the picture folder and the web service's address and port.
//
// Threads: UI thread.
#pragma once

#include "dui/UIlib.h"
#include "shell/settings/PathConfigFile.h"

#include <string>

class ISettingsOwner;

class CPathConfig : public dui::INotifyUI {
public:
    // `owner` is the main window (may be null in a page without one).
    CPathConfig(std::wstring skinFile, ISettingsOwner* owner);
    ~CPathConfig() override = default;

    // Builds the page from its skin into `pm`; the root belongs to the
    // container the caller adds it to. false when the skin did not build.
    bool CreatePage(dui::CPaintManagerUI& pm);
    dui::CControlUI* GetRoot() const { return m_pRoot; }
    // Texts, values from the file; `msgOwner` receives the page's message
    // boxes (null: none are shown).
    void InitPage(HWND msgOwner);
    void OnNotify(dui::TNotifyUI& msg);
    void Notify(dui::TNotifyUI& msg) override { OnNotify(msg); }
    bool ReadConfig();
    void SaveConfig();
    std::wstring GetInfoFolder() const;
    void BrowseRecordFolder();
    void BrowseJpgFolder();

    const PathConfigValues& Values() const { return m_values; }

private:
    void Browse(dui::CControlUI* edit);
    dui::CControlUI* Find(const wchar_t* name) const;

    std::wstring m_skinFile;
    ISettingsOwner* m_pOwner;
    HWND m_hMsgOwner = nullptr;
    dui::CPaintManagerUI* m_pm = nullptr;
    dui::CControlUI* m_pRoot = nullptr;
    std::wstring m_infoFolder;
    PathConfigValues m_values;
};
