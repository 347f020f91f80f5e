// CConfigSearchMenu: the result popup under the configuration window's
// device search box. The device part shows it while the operator types,
// fills its list with the matching vehicles and hides it when the box loses
// the focus; choosing an entry reports "itemselect" from the box.
//
// Threads: UI thread.
#pragma once

#include <string>
#include <vector>

#include "dui/UITreeList.h"
#include "shell/ui/PopupWnd.h"

class CConfigSearchMenu : public kvui::CSearchDeviceWnd {
public:
    // Moves the popup (and its shadow) to `pt` (screen), keeps it inside the
    // work area of its monitor and shows it without taking the focus.
    void ShowAt(POINT pt);
    void Hide() { HideWithShadow(); }
    // Fills the list with the devices whose name contains `text` (any letter
    // case); an empty text leaves the list as it was.
    void ShowContaining(DeviceList devices, const std::wstring& text);
    // Puts the chosen match's name into `box`; false when none is chosen.
    // The edits report typed changes only, so the copy raises no change.
    bool CopySelectionTo(dui::CControlUI* box);
};

// The popup's anchor: the box's left and bottom corner, each minus `offset`,
// in screen coordinates.
POINT SearchPopupAnchor(HWND window, const dui::CControlUI* box, int offset);

// Expands the collapsed ancestors of a found node, nearest first, and
// answers its row index in `tree` (0 when it has none) for the select timer.
int RevealTreeNode(dui::CTreeListUI* tree, dui::TreeListNode* node);
