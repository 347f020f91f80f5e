#include "fences/KvRegion.h"

#include "shell/SystemDep.h"

CKvRegion::CKvRegion(LPCTSTR skinFile, HWND parent, dui::CPaintManagerUI* pm, HINSTANCE instance)
    : m_skinFile(skinFile ? skinFile : L""), m_hParent(parent), m_pPM(pm), m_hInstance(instance) {}

CKvRegion::~CKvRegion() = default;

bool CKvRegion::Create(CDravlink* control) {
    m_pControl = control;
    dui::CDialogBuilder builder;
    m_pRoot = builder.Create(m_skinFile.c_str());
    return m_pRoot != nullptr;
}

void CKvRegion::InitPage() {
    if (dui::CControlUI* title = m_pPM ? m_pPM->FindControl(L"Region_StTitle") : nullptr)
        title->SetText(GetLangText(L"Region_StTitle").c_str());
}

void CKvRegion::LoadMap() {
    if (m_mapLoads == 0) ++m_mapLoads;
}

void CKvRegion::Notify(dui::TNotifyUI&) {}
