#include "devconfig/KvConfig.h"

#include "devconfig/KvDvrUpdate.h"

CKvConfig::~CKvConfig() { delete m_pConfigDlg; }

void CKvConfig::Create(CDravlink* control, CMainFrmDlg* pMainFrm) {
    m_pControl = control;
    m_pMainFrm = pMainFrm;
}

void CKvConfig::Show() {}

void CKvConfig::ShowRemoteControlPage() {}

void CKvConfig::StopAlarmLinkageActions() {}

void CKvConfig::OnAlarm(const std::wstring&, const std::wstring&, int, int, int) {}

void CKvConfig::SetDeviceOnline(const std::wstring&, int) {}

CKvDvrUpdate::~CKvDvrUpdate() = default;

void CKvDvrUpdate::Show(CMainFrmDlg*, HINSTANCE) { ++m_shows; }
