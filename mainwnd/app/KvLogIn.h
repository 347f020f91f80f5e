// CKvLogIn creates and runs the login window for the start-up.
//
// Threads: UI thread.
#pragma once

#include <memory>
#include <string>

#include "win/WinTypes.h"

class CLoginDlg;
class CMainFrmDlg;

class CKvLogIn {
public:
    CKvLogIn() = default;
    ~CKvLogIn();  // deletes the login window object
    CKvLogIn(const CKvLogIn&) = delete;
    CKvLogIn& operator=(const CKvLogIn&) = delete;

    // Creates the login window once, tells it and the main window of each
    // other, hands it the login values given before, then runs it modally
    // (modal) or leaves it hidden.
    void ShowLogin(HINSTANCE instance, CMainFrmDlg* mainDlg, BOOL modal);
    // Command-line login values for the login window; kept until the window
    // exists, so values given before ShowLogin fill its modal run.
    void SetLoginParams(const std::wstring& server, const std::wstring& port, const std::wstring& user,
                        const std::wstring& password);
    CLoginDlg* GetLoginDlg() const { return m_pLoginDlg.get(); }

private:
    std::unique_ptr<CLoginDlg> m_pLoginDlg;
    CMainFrmDlg* m_pMainDlg = nullptr;
    struct Params {
        std::wstring server, port, user, password;
    };
    std::unique_ptr<Params> m_pendingParams;
};
