/*
 * Sets the texts of three popup menus in the current language and adapts the entries to the state
 * found when InitMenuText runs. The layout menu has fixed labels, the pane menu reads the selected
 * pane, the audio state and the loop view flag from the page and program, and the tree menu uses
 * the talk and online values given to it beforehand. Nothing here updates a menu after that.
 */
#include "preview/PreviewMenus.h"

#include "preview/KvPreview.h"
#include "shell/SystemDep.h"

using dui::CControlUI;

namespace {

// A name missing from the skin is skipped without an error.
void SetText(dui::CPaintManagerUI& pm, LPCTSTR name, LPCTSTR textId) {
    if (CControlUI* c = pm.FindControl(name)) c->SetText(GetLangText(textId).c_str());
}

void SetEnabled(dui::CPaintManagerUI& pm, LPCTSTR name, bool enabled) {
    if (CControlUI* c = pm.FindControl(name)) c->SetEnabled(enabled);
}

}  // namespace

void CPreviewWndMenu::InitMenuText() {
    static const wchar_t* const kLabels[][2] = {
        {L"Preview_Label_1Wnd", L"PreView_Menu1Wnd"},   {L"Preview_Label_4Wnd", L"PreView_Menu4Wnd"},
        {L"Preview_Label_6Wnd", L"PreView_Menu6Wnd"},   {L"Preview_Label_8Wnd", L"PreView_Menu8Wnd"},
        {L"Preview_Label_9Wnd", L"PreView_Menu9Wnd"},   {L"Preview_Label_13Wnd", L"PreView_Menu13Wnd"},
        {L"Preview_Label_16Wnd", L"PreView_Menu16Wnd"}, {L"Preview_Label_36Wnd", L"PreView_Menu36Wnd"},
        {L"Preview_Label_64Wnd", L"PreView_Menu64Wnd"},
    };
    for (const auto& label : kLabels) SetText(m_pm, label[0], label[1]);
}

void CPreviewRBMenu::InitMenuText() {
    // The start texts go in first; the checks further down replace the audio and record texts when
    // that function is already running.
    SetText(m_pm, L"Preview_Label_ClosePreview", L"PreView_MenuStopVideo");
    SetText(m_pm, L"Preview_Label_StartRecord", L"PreView_BtOpenRecord");
    SetText(m_pm, L"Preview_Label_StartAudio", L"PreView_MenuOpenAudio");
    SetText(m_pm, L"Preview_Label_Snap", L"PreView_MenuSnap");
    if (!m_pPage) return;
    PaneState pane;
    m_pPage->GetSelectedPaneState(pane);
    // Without live video all four actions are disabled, labels as well as items, and the start
    // texts stay.
    if (!pane.live) {
        for (LPCTSTR name : {L"Preview_Label_ClosePreview", L"Preview_Label_StartRecord", L"Preview_Label_StartAudio",
                             L"Preview_Label_Snap", L"Preview_Menu_ClosePreview", L"Preview_Menu_OpenRecord",
                             L"Preview_Menu_OpenAudio", L"Preview_Menu_Snap"})
            SetEnabled(m_pm, name, false);
        return;
    }
    // Sound counts as this pane's only if state, vehicle and pane all match. With sound on pane 2
    // and pane 3 selected, the entry still offers to open audio.
    const AudioStateRecord audio = GetAudioState();
    if (audio.state == kAudioPreview && audio.deviceId == pane.deviceId &&
        audio.soundPane == m_pPage->SelectedPane())
        SetText(m_pm, L"Preview_Label_StartAudio", L"PreView_MenuCloseAudio");
    if (pane.recordState == 1) SetText(m_pm, L"Preview_Label_StartRecord", L"PreView_BtCloseRecord");
    if (LoopViewActive.load()) {
        // The snapshot stays available.
        for (LPCTSTR name : {L"Preview_Label_ClosePreview", L"Preview_Label_StartRecord", L"Preview_Label_StartAudio"})
            SetEnabled(m_pm, name, false);
    }
}

void CMainFrmTreeMenu::InitMenuText() {
    SetText(m_pm, L"Mainfrm_Label_AllOpen", L"MainFrm_MenuAllOpenVideo");
    SetText(m_pm, L"Mainfrm_Label_AllClose", L"MainFrm_MenuAllCloseVideo");
    auto* list = static_cast<dui::CListUI*>(m_pm.FindControl(L"Mainfrm_Menu_TreeList"));
    if (!list) return;
    // Only the value 1 counts as online and the member starts at 0, so SetOnline must come before
    // this call or the entries are disabled.
    const bool online = m_nOnline == 1;
    // An offline vehicle gets the start text even if its talk flag is set.
    SetText(m_pm, L"Mainfrm_Label_Voip", m_bTalking && online ? L"PreView_BtCloseVoip" : L"PreView_Btvoip");
    if (online) return;
    // A row's label draws its own state: it is disabled with its row, so the
    // offline vehicle's entries look as they act.
    for (int i = 0; i < list->GetCount(); ++i) {
        // Disables the row and its direct children; controls nested deeper are not visited here.
        dui::CControlUI* row = list->GetItemAt(i);
        row->SetEnabled(false);
        if (auto* items = dynamic_cast<dui::CContainerUI*>(row))
            for (int j = 0; j < items->GetCount(); ++j) items->GetItemAt(j)->SetEnabled(false);
    }
    for (LPCTSTR name : {L"Mainfrm_Menu_AllOpen", L"Mainfrm_Menu_Voip"}) SetEnabled(m_pm, name, false);
}
