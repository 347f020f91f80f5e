/*
 * Fills the channel state panel by control name, with InitTexts setting the captions and
 * ShowChannel replacing the four values.
 */
#include "mainwnd/MainFrmStateInfo.h"

#include <utility>

#include "shell/SystemDep.h"
#include "win/Format.h"

void CMainFrmStateInfo::InitTexts() {
    // Each control name doubles as the key of its language text.
    for (LPCTSTR name : {L"MainFrm_StateInfo_StID", L"MainFrm_StateInfo_StChn", L"MainFrm_StateInfo_StRecord",
                         L"MainFrm_StateInfo_StVideoLoss"})
        SetLabel(name, name);
}

void CMainFrmStateInfo::ShowChannel(const std::wstring& vehicleName, int channel, int videoLoss, int recording) {
    if (!m_pRoot) return;
    // Channel index 0 is shown as CH1. A flag other than 1 gives the text for the unset state.
    const std::pair<LPCTSTR, std::wstring> values[] = {
        {L"MainFrm_StateInfo_EtID", vehicleName},
        {L"MainFrm_StateInfo_EtChn", win::Format(L"CH%d", channel + 1)},
        {L"MainFrm_StateInfo_EtRecord", GetLangText(recording == 1 ? L"MainFrm_Record" : L"MainFrm_NORecord")},
        {L"MainFrm_StateInfo_EtVideoLoss", GetLangText(videoLoss == 1 ? L"MainFrm_VideoLoss" : L"MainFrm_NoVideoLoss")},
    };
    for (const auto& [name, text] : values) {
        dui::CControlUI* c = Find(name);
        SetText(c, text);
        // GetInterface gives null for a control that is not an edit.
        if (auto* edit = c ? static_cast<dui::CEditUI*>(c->GetInterface(L"Edit")) : nullptr) edit->SetReadOnly(true);
    }
}
