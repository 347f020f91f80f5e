// CConfigSearchMenu: the result popup under the configuration window's
// device search box. The device part shows it while the operator types,
// fills its list with the matching vehicles and hides it when the box loses
// the focus; choosing an entry reports "itemselect" from the box.
//
// Threads: UI thread.
#pragma once

#include "shell/ui/PopupWnd.h"

class CConfigSearchMenu : public kvui::CSearchDeviceWnd {
public:
    // Moves the popup (and its shadow) to `pt` (screen), keeps it inside the
    // work area of its monitor and shows it without taking the focus.
    void ShowAt(POINT pt);
    void Hide() { HideWithShadow(); }
};
