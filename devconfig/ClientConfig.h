// CClientConfig: the client part of the configuration window
// ("Config_Client.xml"): the local settings page and the path settings page
// of the client, one tab each, one page shown at a time.
//
// Threads: UI thread only.
#pragma once

#include <string>

#include "dui/UIlib.h"

class CConfigDlg;
class CNativeConfig;
class CPathConfig;
class ISettingsOwner;
class CClientConfig;

// The container of both page roots (skin element "ConfigClientChild").
class CConfigClientChildPage : public dui::CContainerUI {
public:
    LPCTSTR GetClass() const override { return L"ConfigClientChildPageUI"; }
};

// Builder callback of "Config_Client.xml".
class CConfigClientBuilderCallbackEx : public dui::IDialogBuilderCallback {
public:
    explicit CConfigClientBuilderCallbackEx(CClientConfig* part) : m_pPart(part) {}
    dui::CControlUI* CreateControl(LPCTSTR pstrClass) override;

private:
    CClientConfig* m_pPart;
};

class CClientConfig {
public:
    // `settingsOwner` is the main window, which takes the saved local settings.
    CClientConfig(std::wstring skinFile, ISettingsOwner* settingsOwner);
    ~CClientConfig();
    CClientConfig(const CClientConfig&) = delete;
    CClientConfig& operator=(const CClientConfig&) = delete;

    bool CreatePage(dui::CPaintManagerUI* pm);
    void InitPage(CConfigDlg* owner);
    void ShowPathPage();
    void Notify(dui::TNotifyUI& msg);

    dui::CControlUI* GetRoot() const { return m_pRoot; }
    CNativeConfig* GetNativeConfig() const { return m_pNative; }
    CPathConfig* GetPathConfig() const { return m_pPath; }

private:
    friend class CConfigClientBuilderCallbackEx;
    void CreatePages(CConfigClientChildPage* container);
    void CheckTab(const wchar_t* name, bool checked);

    std::wstring m_skinFile;
    ISettingsOwner* m_pSettingsOwner;
    dui::CPaintManagerUI* m_pm = nullptr;
    dui::CControlUI* m_pRoot = nullptr;
    CNativeConfig* m_pNative = nullptr;
    CPathConfig* m_pPath = nullptr;
    bool m_bInit = false;
};
