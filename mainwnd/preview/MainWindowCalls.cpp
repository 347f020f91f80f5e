#include "preview/MainWindowCalls.h"

void MainWindowShowFrameParts(CMainFrmDlg*, bool) {}

bool MainWindowLocalSettings(CMainFrmDlg*, LocalSettingsRecord&) { return false; }
