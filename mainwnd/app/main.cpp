// Norvane, the operator's client: picks the display back end and runs the
// application's start-up.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dui/GtkBackend.h"
#include "mainwnd/app/NorvaneApp.h"
#include "shell/SystemDep.h"
#include "win/CodePage.h"
#include "win/DebugOutput.h"
#include "win/SharedMemory.h"

int main(int argc, char** argv) {
    // Debugger output lands in the operator's terminal: only with the debug switch on.
    win::SetDebugOutputSwitch([] { return IsDebugEnabled() != FALSE; });
    dui::StartDisplayBackend();
    std::vector<std::wstring> args;
    for (int i = 1; i < argc; ++i) args.push_back(win::Utf8ToWide(argv[i]));
    CNorvaneApp app(std::move(args));
    app.InitInstance();
    // The main window outlives the loop on purpose (its holder does not
    // delete it), and so do its pages' workers: the process ends here, as
    // the operator's exit ends it, without running static destructors under
    // threads that still use them. The display back end goes with it; the
    // shared blocks of this run are let go first.
    win::ReleaseSharedMemoryAtExit();
    std::fflush(nullptr);
    ::_exit(0);
}
