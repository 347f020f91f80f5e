// CMainFrmSearchMenu: the result popup under the main window's device
// search box. The main window shows it while the operator types, fills its
// list with the matching vehicles and hides it when the box loses focus.
//
// Threads: UI thread.
#pragma once

#include "shell/ui/PopupWnd.h"

class CMainFrmSearchMenu : public kvui::CSearchDeviceWnd {};
