#include "devconfig/AlarmLinkage.h"

CAlarmLinkage::CAlarmLinkage(std::wstring skinFile, CMainFrmDlg* pMainFrm, dui::CPaintManagerUI* pm)
    : m_skinFile(std::move(skinFile)), m_pMainFrm(pMainFrm), m_pm(pm) {}

bool CAlarmLinkage::CreatePage() {
    dui::CDialogBuilder builder;
    m_pRoot = builder.Create(m_skinFile.c_str(), nullptr, nullptr, m_pm);
    return m_pRoot != nullptr;
}

void CAlarmLinkage::InitPage(CConfigDlg* owner) { m_pOwner = owner; }

void CAlarmLinkage::Notify(dui::TNotifyUI&) {}

void CAlarmLinkage::OnAlarm(const std::wstring&, const std::wstring&, int, int, int) {}

void CAlarmLinkage::OnDeviceOffline(const std::wstring&) {}
