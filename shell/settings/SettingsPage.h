// What the two client settings pages share: the skin they are built from,
// the main window that owns them, the window their message boxes belong to,
// and finding their controls once their root is in a window.
//
// Threads: UI thread.
#pragma once

#include "dui/UIlib.h"

#include <string>

class ISettingsOwner;

class CSettingsPage : public dui::INotifyUI {
public:
    CSettingsPage(std::wstring skinFile, ISettingsOwner* owner)
        : m_skinFile(std::move(skinFile)), m_pOwner(owner) {}
    ~CSettingsPage() override = default;

    // Builds the page from its skin for the window of `pm`; the root belongs
    // to the container the caller adds it to. false when the skin did not
    // build.
    bool CreatePage(dui::CPaintManagerUI& pm);
    dui::CControlUI* GetRoot() const { return m_pRoot; }
    // ProgramFolder + "Info", created when missing.
    std::wstring GetInfoFolder() const;

    virtual void OnNotify(dui::TNotifyUI& msg) = 0;
    void Notify(dui::TNotifyUI& msg) override { OnNotify(msg); }

protected:
    dui::CControlUI* Find(const wchar_t* name) const;
    // The page's message box: caption "PathConfig_Message_ClueOn", OK only.
    void ShowMessage(const wchar_t* textId) const;
    // The same box with a text of its own.
    void ShowMessageText(const std::wstring& text) const;

    std::wstring m_skinFile;
    ISettingsOwner* m_pOwner;
    HWND m_hMsgOwner = nullptr;
    dui::CPaintManagerUI* m_pm = nullptr;
    dui::CControlUI* m_pRoot = nullptr;
    std::wstring m_infoFolder;
};
