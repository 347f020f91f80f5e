// CMainFrmPanel: what the main window's information panels share: a skin
// built into a root control that the main window adds to its tab layout
// "Mainfrm_TabDevice", found controls, and the label texts from the
// language file. A control the skin lacks stays null and is skipped.
//
// Threads: UI thread only.
#pragma once

#include <string>

#include "dui/UIlib.h"

class CMainFrmPanel {
public:
    CMainFrmPanel(LPCTSTR skinFile, dui::CPaintManagerUI* pm) : m_skinFile(skinFile ? skinFile : L""), m_pPM(pm) {}
    virtual ~CMainFrmPanel() = default;
    CMainFrmPanel(const CMainFrmPanel&) = delete;
    CMainFrmPanel& operator=(const CMainFrmPanel&) = delete;

    // Builds the root from the skin; false when it cannot be built. The
    // container the root is added to owns it.
    bool Create();
    dui::CControlUI* GetRoot() const { return m_pRoot; }

protected:
    dui::CControlUI* Find(LPCTSTR name) const;
    // Sets a label's text to the language text of `key`.
    void SetLabel(LPCTSTR name, LPCTSTR key);
    static void SetText(dui::CControlUI* control, const std::wstring& text);

    std::wstring m_skinFile;
    dui::CPaintManagerUI* m_pPM;
    dui::CControlUI* m_pRoot = nullptr;
};
