#include "preview/MainWindowCalls.h"

#include "mainwnd/MainFrmDlg.h"

void MainWindowShowFrameParts(CMainFrmDlg* pMainFrm, bool hide) {
    if (pMainFrm) pMainFrm->ShowFrameParts(hide ? 1 : 0);
}

bool MainWindowLocalSettings(CMainFrmDlg* pMainFrm, LocalSettingsRecord& out) {
    if (!pMainFrm) return false;
    out = pMainFrm->NativeConfig();
    return true;
}
