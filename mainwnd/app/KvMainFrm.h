// CKvMainFrm holds the main window during start-up: it creates it hidden,
// forwards the direct login, shows it and runs the message loop.
//
// Threads: UI thread.
#pragma once

#include <string>

#include "win/WinTypes.h"

class CMainFrmDlg;

class CKvMainFrm {
public:
    CKvMainFrm() = default;
    // Does not delete the main window: Close does, or the window itself.
    ~CKvMainFrm() = default;
    CKvMainFrm(const CKvMainFrm&) = delete;
    CKvMainFrm& operator=(const CKvMainFrm&) = delete;

    // Sets the language index from [LangList] Lang_Cur, then creates the main
    // window (its layout and every page) centred and hidden. 0 when it
    // already exists or cannot be created.
    int Create(HINSTANCE instance);
    // Shows the main window maximised and runs the message loop until it ends.
    void ShowAndRun(int show);
    CMainFrmDlg* GetMainDlg() const { return m_pMainDlg; }
    // Deletes the main window object.
    void Close();
    // 1 when the login request was accepted.
    int Login(const std::wstring& server, int port, const std::wstring& user, const std::wstring& password,
              int relogin);

private:
    CMainFrmDlg* m_pMainDlg = nullptr;
};
