// KvFTPClient, the upload-rule and uploaded-record tool started by Norvane:
// picks the display back end and runs the tool's start-up.
#include "dui/GtkBackend.h"
#include "kvftpclient/app/KvFTPClientApp.h"
#include "shell/SystemDep.h"
#include "win/DebugOutput.h"

int main() {
    // Debugger output lands in the operator's terminal: only with the debug switch on.
    win::SetDebugOutputSwitch([] { return IsDebugEnabled() != FALSE; });
    dui::StartDisplayBackend();
    CKvFTPClientApp app;
    app.InitInstance();
    return 0;
}
