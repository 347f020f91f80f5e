// CLoginDlg: the login window. The operator enters server, port, user and
// password and chooses the language; the window remembers earlier logins in
// the "Info" folder and hands a login to the main window (ILoginHost), whose
// server answer later either reports an error here or saves the login list
// and closes the window.
//
// Threads: UI thread.
#pragma once

#include "dui/UIlib.h"
#include "shell/login/LoginHost.h"
#include "shell/login/SavedLogins.h"

#include <string>

class CLoginDlg : public dui::WindowImplBase {
public:
    // Finds or creates the "Info" folder and reads the login list.
    CLoginDlg();
    ~CLoginDlg() override;

    void SetMainWnd(ILoginHost* mainWnd) { m_pMainWnd = mainWnd; }
    ILoginHost* GetMainWnd() const { return m_pMainWnd; }

    void LoadLoginInfo();
    void InitWindow() override;
    void LoadSavedPasswords();
    // After a successful login: puts the current login first and writes both
    // files.
    void SaveLoginInfo();
    void SaveSavedPasswords();
    void EnableInputs(bool enable);
    void ShowLoginError(const std::wstring& text);
    void SetCommandLineLogin(const std::wstring& server, const std::wstring& port,
                             const std::wstring& user, const std::wstring& password);

    // Runs a login from the window's edits: the button and Return in an edit
    // load the client settings first; Enter elsewhere in the window does not.
    void DoLogin(bool loadSettings);
    // True once the window has been shown and its shadow created.
    bool IsShown() const { return m_bShown; }

    const SavedLoginList& SavedLogins() const { return m_logins; }
    const std::wstring& InfoFolder() const { return m_infoFolder; }
    // The current login (code page 936).
    const std::string& CurrentUser() const { return m_user; }
    const std::string& CurrentPassword() const { return m_password; }
    const std::string& CurrentServer() const { return m_server; }
    const std::string& CurrentPort() const { return m_port; }

protected:
    dui::CDuiString GetSkinFolder() override { return L""; }
    dui::CDuiString GetSkinFile() override { return L"Login.xml"; }
    LPCTSTR GetWindowClassName() const override { return L"Login"; }
    void OnFinalMessage(HWND) override {}
    void Notify(dui::TNotifyUI& msg) override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;

private:
    void SetTexts();
    void OnLanguageSelected(int index);
    void OnUserSelected(int index);
    void SetCheck(bool checked);
    void ApplyCommandLineLogin();

    std::wstring m_infoFolder;
    std::string m_user, m_password, m_server, m_port;
    std::wstring m_cmdServer, m_cmdPort, m_cmdUser, m_cmdPassword;
    ILoginHost* m_pMainWnd = nullptr;
    SavedLoginList m_logins;
    int m_lastIsSave = 0;

    dui::CButtonUI* m_pBtClose = nullptr;
    dui::CButtonUI* m_pBtMin = nullptr;
    dui::CButtonUI* m_pBtLogin = nullptr;
    dui::CButtonUI* m_pBtCancel = nullptr;
    dui::CButtonUI* m_pBtSet = nullptr;
    dui::CEditUI* m_pEtIP = nullptr;
    dui::CEditUI* m_pEtPort = nullptr;
    dui::CEditUI* m_pEtUserName = nullptr;
    dui::CEditUI* m_pEtPassWord = nullptr;
    dui::CComboUI* m_pComIP = nullptr;
    dui::CComboUI* m_pComUserName = nullptr;
    dui::CCheckBoxUI* m_pChkPassWord = nullptr;
    dui::CComboUI* m_pCombo = nullptr;
    dui::CLabelUI* m_pSchedule = nullptr;
    dui::CLabelUI* m_pError = nullptr;

    dui::CShadowUI m_shadow;
    bool m_bShown = false;
};
