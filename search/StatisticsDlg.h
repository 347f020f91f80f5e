// CStatisticsDlg: the statistics shell: its page skin and texts.
//
// Threads: UI thread only.
#pragma once

#include "dui/UIlib.h"

class CKvSearch;

class CStatisticsDlg {
public:
    CStatisticsDlg(dui::CPaintManagerUI* pm, HWND parent);
    ~CStatisticsDlg();
    bool Create(LPCTSTR skinFile);
    dui::CControlUI* GetRoot() const { return m_pRoot; }
    // Sets the shell's texts from the language file; once, at initialisation.
    void SetTabTexts();
    void Notify(dui::TNotifyUI& msg, CKvSearch* owner, dui::CTreeListUI* tree);

private:
    dui::CPaintManagerUI* m_pPM;
    HWND m_hParent;
    dui::CControlUI* m_pRoot = nullptr;
};
