// The three popup menus of live monitoring: the layout menu of the button
// "Preview_BtWnd" (how many panes show), the pane menu of a right click in a
// video pane, and the context menu of the main device tree. A chosen item
// reaches the page as a notification named after the item (CKvPreview::Notify).
//
// Threads: UI thread. Each menu is created with new when it opens and frees
// itself with its window.
#pragma once

#include "shell/ui/PopupWnd.h"

class CKvPreview;

// "Preview_menu_Wnd.xml".
class CPreviewWndMenu : public kvui::CKvMenuWnd {
public:
    void InitMenuText() override;
};

// "Preview_menu_rbutton.xml": its entries follow the selected pane's state.
class CPreviewRBMenu : public kvui::CKvMenuWnd {
public:
    explicit CPreviewRBMenu(CKvPreview* page) : m_pPage(page) {}
    void InitMenuText() override;

private:
    CKvPreview* m_pPage;
};

// "mainfrm_menu.xml": the menu of a vehicle row, with the vehicle's talk
// flag, online flag and node kind taken when it opens.
class CMainFrmTreeMenu : public kvui::CKvMenuWnd {
public:
    CMainFrmTreeMenu(bool talking, int kind) : m_bTalking(talking), m_nKind(kind) {}
    void SetOnline(int online) { m_nOnline = online; }
    int Kind() const { return m_nKind; }
    void InitMenuText() override;

private:
    bool m_bTalking;
    int m_nOnline = 0;
    int m_nKind;
};
