// CKvFTPClientApp: the start-up and the end of KvFTPClient. InitInstance runs
// the whole tool: its own lock file "KvFTPClient.dat" (a second copy ends at
// once), Norvane's lock file "Norvane.dat" (without a running Norvane the
// tool ends), the skin, the main window with its first login, and the
// message loop until a system close of one of its windows.
//
// Threads: UI thread.
#pragma once

#include <string>

#include "win/WinTypes.h"

class CKvFTPClientApp {
public:
    // Tests name blocks of their own; the tool uses the defaults.
    CKvFTPClientApp();
    CKvFTPClientApp(std::wstring handOverName, std::wstring showRequestName);
    // Always FALSE: the process ends when it returns.
    BOOL InitInstance();

private:
    std::wstring m_handOverName;
    std::wstring m_showRequestName;
};
