// CKvPlayBack: the playback and recording-download page as the main window
// sees it. This build holds the page's skin and its side panel; the page's
// players and downloads come with the playback subsystem.
//
// Threads: UI thread only.
#pragma once

#include "dui/UIlib.h"

class CMainFrmDlg;

class CKvPlayBack {
public:
    // Builds the page from `skinFile`; its root joins `pm` when the main
    // window adds it to its page container, which then owns it.
    CKvPlayBack(LPCTSTR skinFile, dui::CPaintManagerUI* pm, HWND parent);
    ~CKvPlayBack();
    CKvPlayBack(const CKvPlayBack&) = delete;
    CKvPlayBack& operator=(const CKvPlayBack&) = delete;

    // The built page, or null when the skin could not be built.
    dui::CControlUI* GetRoot() const { return m_pRoot; }

    // Binds the page's controls; once, from the main window's initialisation.
    void InitWindow();
    void SetMainWindow(CMainFrmDlg* pMainFrm) { m_pMainFrm = pMainFrm; }

    // Every notification while the page is shown, and every tree click.
    void Notify(dui::TNotifyUI& msg);

    // The side panel "playback_VerticalLayout3".
    bool IsSidePanelVisible() const;
    void ToggleSidePanel();

private:
    dui::CPaintManagerUI* m_pPM;
    HWND m_hParent;
    dui::CControlUI* m_pRoot = nullptr;
    dui::CControlUI* m_pSidePanel = nullptr;
    CMainFrmDlg* m_pMainFrm = nullptr;
};
