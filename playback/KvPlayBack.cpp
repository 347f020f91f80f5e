#include "playback/KvPlayBack.h"

#include "shell/SystemDep.h"

CKvPlayBack::CKvPlayBack(LPCTSTR skinFile, dui::CPaintManagerUI* pm, HWND parent) : m_pPM(pm), m_hParent(parent) {
    dui::CDialogBuilder builder;
    m_pRoot = builder.Create(skinFile);
}

CKvPlayBack::~CKvPlayBack() = default;

void CKvPlayBack::InitWindow() {
    if (!m_pPM) return;
    m_pSidePanel = m_pPM->FindControl(L"playback_VerticalLayout3");
    if (dui::CControlUI* title = m_pPM->FindControl(L"PlayBack_StTitle"))
        title->SetText(GetLangText(L"PlayBack_StTitle").c_str());
}

void CKvPlayBack::Notify(dui::TNotifyUI&) {}

bool CKvPlayBack::IsSidePanelVisible() const { return m_pSidePanel && m_pSidePanel->IsVisible(); }

void CKvPlayBack::ToggleSidePanel() {
    if (m_pSidePanel) m_pSidePanel->SetVisible(!m_pSidePanel->IsVisible());
}
