// KvFTPClient, the upload-rule and uploaded-record tool started by Norvane:
// picks the display back end and runs the tool's start-up.
#include "dui/GtkBackend.h"
#include "kvftpclient/app/KvFTPClientApp.h"

int main() {
    dui::StartDisplayBackend();
    CKvFTPClientApp app;
    app.InitInstance();
    return 0;
}
