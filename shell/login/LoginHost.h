// What the login window needs of the main window. The main window
// implements it; the shell does not depend on the main window's code.
//
// Threads: UI thread only.
#pragma once

#include "shell/ProgramState.h"

#include <string>

class CLoginDlg;

class ILoginHost {
public:
    virtual ~ILoginHost() = default;

    // Starts a login request; a re-login (from the login window) answers 0
    // and the outcome arrives later as the server state.
    virtual int Login(const std::wstring& server, int port, const std::wstring& user,
                      const std::wstring& password, int relogin) = 0;

    // The main window keeps the local-settings record and the language
    // index the default settings file depends on.
    virtual LocalSettingsRecord& NativeConfig() = 0;

    // The login window the main window closes after a successful login.
    virtual void SetLoginDlg(CLoginDlg* dlg) = 0;
};
