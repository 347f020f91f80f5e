/*
 * Builds a page's controls from its skin, finds them by name and shows the page's message boxes.
 */
#include "shell/settings/SettingsPage.h"

#include "shell/SystemDep.h"
#include "shell/settings/UserFile.h"
#include "shell/ui/MessageDialog.h"

bool CSettingsPage::CreatePage(dui::CPaintManagerUI& pm) {
    m_pm = &pm;
    dui::CDialogBuilder builder;
    m_pRoot = builder.Create(m_skinFile.c_str());
    return m_pRoot != nullptr;
}

std::wstring CSettingsPage::GetInfoFolder() const { return settings::InfoFolder(); }

dui::CControlUI* CSettingsPage::Find(const wchar_t* name) const {
    // Null until CreatePage has succeeded, and the search starts at the page's own root, so
    // callers have to check the result.
    return m_pm && m_pRoot ? m_pm->FindSubControlByName(m_pRoot, name) : nullptr;
}

void CSettingsPage::ShowMessage(const wchar_t* textId) const { ShowMessageText(GetLangText(textId)); }

void CSettingsPage::ShowMessageText(const std::wstring& text) const {
    kvui::ShowMessageDialog(m_hMsgOwner, GetLangText(L"PathConfig_Message_ClueOn").c_str(), text.c_str(), 0,
                            kvui::MB_ICONKIND_EXCLAMATION);
}
