/*
 * Builds a panel from its skin and fills its controls by name; Create must succeed first, because
 * Find answers null until a root exists and SetText then does nothing.
 */
#include "mainwnd/MainFrmPanel.h"

#include "shell/SystemDep.h"

bool CMainFrmPanel::Create() {
    dui::CDialogBuilder builder;
    m_pRoot = builder.Create(m_skinFile.c_str());
    return m_pRoot != nullptr;
}

dui::CControlUI* CMainFrmPanel::Find(LPCTSTR name) const {
    return m_pPM && m_pRoot ? m_pPM->FindSubControlByName(m_pRoot, name) : nullptr;
}

void CMainFrmPanel::SetLabel(LPCTSTR name, LPCTSTR key) { SetText(Find(name), GetLangText(key)); }

void CMainFrmPanel::SetText(dui::CControlUI* control, const std::wstring& text) {
    if (control) control->SetText(text.c_str());
}
