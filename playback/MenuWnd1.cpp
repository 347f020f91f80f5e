/*
 * Fills in the menu's captions and enables the entries that suit the clicked row. Open stores the
 * list and mode, and InitMenuText works from both.
 */
#include "playback/MenuWnd1.h"

#include <string>

#include "shell/SystemDep.h"

void CMenuWnd1::Open(dui::CListUI* list, int mode, POINT pt) {
    m_pList = list;
    // Stored before Init, so that InitMenuText finds the list and mode in place.
    m_mode = mode;
    Init(list, kSkin, pt);
}

void CMenuWnd1::EnableEntry(const wchar_t* item, bool enabled) {
    if (dui::CControlUI* entry = m_pm.FindControl(item)) entry->SetEnabled(enabled);
    if (dui::CControlUI* label = m_pm.FindControl((std::wstring(item) + L"Label").c_str())) label->SetEnabled(enabled);
}

void CMenuWnd1::InitMenuText() {
    for (const wchar_t* item : kItems)
        if (dui::CControlUI* label = m_pm.FindControl((std::wstring(item) + L"Label").c_str()))
            label->SetText(GetLangText(item).c_str());
    if (m_mode == kModeFinished) {
        EnableEntry(L"PlayBackFrm_BtPlay", true);
    } else if (m_mode == kModeFailed) {
        EnableEntry(L"PlayBackFrm_BtnReDownlaod", true);
    } else {
        EnableEntry(L"PlayBackFrm_MenuDelete", true);
        // A transfer that has stalled is started again as well.
        EnableEntry(L"PlayBackFrm_BtnReDownlaod", true);
    }
    // Comes after the mode's choice so that it wins: with no row selected, delete ends up disabled
    // even where the mode has just enabled it.
    if (!m_pList || m_pList->GetCurSel() < 0) {
        if (dui::CControlUI* del = m_pm.FindControl(L"menu_Delete")) del->SetEnabled(false);
        EnableEntry(L"PlayBackFrm_MenuDelete", false);
    }
}
