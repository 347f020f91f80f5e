// The program's command line: the flag "nologindlg" skips the login window,
// the flag "loginto" takes the next parameter as "server&port&user&password".
// An argument that begins with "/" or "-" is a flag (without that character);
// flags compare exactly and case-sensitively; other flags are ignored.
//
// Threads: UI thread at start-up.
#pragma once

#include "win/WinTypes.h"

#include <string>
#include <vector>

class CNorvane_CommandLineInfo {
public:
    int m_nShowLogin = 1;
    int m_nAutoLogin = 0;
    std::wstring m_strServer;
    std::wstring m_strPort;
    std::wstring m_strUser;
    std::wstring m_strPassword;

    // One argument: a flag to ParseFlag, anything else to ParseLoginArgs,
    // then CheckLoginArgs.
    void ParseParam(const wchar_t* param, BOOL bFlag, BOOL bLast);
    void ParseFlag(const char* flag);
    void ParseLoginArgs(const std::wstring& text);
    // At the last parameter: the auto-login flag is cleared when server, port
    // or user is empty.
    void CheckLoginArgs(BOOL bLast);

    // Every argument after the program name, as the framework hands them.
    void ParseCommandLine(const std::vector<std::wstring>& args);
    void ParseCommandLine(int argc, char** argv);

    // The direct login road: no login window and server, port, user given.
    bool DirectLogin() const;
};

// The port text's leading decimal digits as a number (0 without digits).
int PortFromText(const std::wstring& text);
