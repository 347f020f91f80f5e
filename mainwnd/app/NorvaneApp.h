// CNorvaneApp: the start-up and the end of Norvane. InitInstance runs the
// whole program: single-instance check, skin, language, the main window, the
// login (window or command line) and the message loop.
//
// Threads: UI thread.
#pragma once

#include <string>
#include <vector>

#include "win/WinTypes.h"

class CNorvaneApp {
public:
    // `args`: the command line after the program name.
    explicit CNorvaneApp(std::vector<std::wstring> args) : m_args(std::move(args)) {}
    // Always FALSE once the program's own message loop has ended (or the
    // start-up ended early); the process then ends.
    BOOL InitInstance();
    static void RegisterControlServer(const std::wstring& path);

private:
    std::vector<std::wstring> m_args;
};
