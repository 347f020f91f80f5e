// What the live-preview page asks of the main window, in one place so the
// page's library needs the main window's declaration only here.
//
// Threads: UI thread only.
#pragma once

#include "shell/ProgramState.h"

class CMainFrmDlg;

// Hides (true) or shows (false) the main window's frame around the page.
void MainWindowShowFrameParts(CMainFrmDlg* pMainFrm, bool hide);
// The main window's local settings; false when it has none to give.
bool MainWindowLocalSettings(CMainFrmDlg* pMainFrm, LocalSettingsRecord& out);
