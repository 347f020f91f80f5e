/*
 * Owns the single configuration window and passes calls on to it or to its device and client
 * parts. Create builds the window hidden and then initialises both parts; the other calls do
 * nothing, or return null, while the window or the part they need is absent. Alarms go to the
 * window itself, online changes and loaded lists to the device part.
 */
#include "devconfig/KvConfig.h"

#include "devconfig/AlarmLinkage.h"
#include "devconfig/DeviceConfig.h"
#include "devconfig/ClientConfig.h"
#include "shell/SystemDep.h"
#include "win/Window.h"

CKvConfig::~CKvConfig() { delete m_pConfigDlg; }

void CKvConfig::Create(CDravlink* control, IPageHost* pMainFrm, ISettingsOwner* settingsOwner) {
    // A second call leaves the existing window and its pages as they are.
    if (m_pConfigDlg) return;
    m_pConfigDlg = new CConfigDlg(control, pMainFrm, settingsOwner);
    if (!m_pConfigDlg->Create(nullptr, GetLangText(L"MainFrm_BtConfig").c_str(), 0x96C80000, 0, RECT{})) {
        // A window that could not be built has deleted itself.
        m_pConfigDlg = nullptr;
        return;
    }
    m_pConfigDlg->CenterWindow();
    m_pConfigDlg->ShowWindow(false, false);
    if (CDeviceConfig* device = m_pConfigDlg->GetDeviceConfig()) device->InitPage(m_pConfigDlg);
    if (CClientConfig* client = m_pConfigDlg->GetClientConfig()) client->InitPage(m_pConfigDlg);
}

void CKvConfig::Show() {
    if (!m_pConfigDlg) return;
    // Hiding comes first so that a window already open is not seen moving to the centre.
    m_pConfigDlg->ShowWindow(false, false);
    m_pConfigDlg->CenterWindow();
    m_pConfigDlg->StartShadowOnce();
    m_pConfigDlg->ShowWindow(true, true);
}

void CKvConfig::ShowRemoteControlPage() {
    if (!m_pConfigDlg) return;
    CDeviceConfig* device = m_pConfigDlg->GetDeviceConfig();
    if (device) {
        // The two parts take turns: the device root is shown and the client root hidden before the
        // page is switched. The window itself is not brought up here; that takes a call to Show.
        if (device->GetRoot()) device->GetRoot()->SetVisible(true);
        if (CClientConfig* client = m_pConfigDlg->GetClientConfig())
            if (client->GetRoot()) client->GetRoot()->SetVisible(false);
        device->ShowRemoteControlPage();
    }
    // The option is selected as well, so that the part switch agrees with the part now visible.
    if (dui::CControlUI* c = m_pConfigDlg->m_PaintManager.FindControl(L"Config_DeviceConfig")) {
        if (auto* option = static_cast<dui::COptionUI*>(c->GetInterface(L"Option"))) option->Selected(true);
    }
}

CAlarmLinkage* CKvConfig::GetAlarmLinkage() const {
    if (!m_pConfigDlg || !m_pConfigDlg->GetDeviceConfig()) return nullptr;
    return m_pConfigDlg->GetDeviceConfig()->GetAlarmLinkage();
}

void CKvConfig::StopAlarmLinkageActions() {
    if (CAlarmLinkage* linkage = GetAlarmLinkage()) linkage->RequestStopActions();
}

void CKvConfig::OnAlarm(const std::wstring& deviceId, const std::wstring& vehicleName, int channelCount,
                        int alarmType, int alarmState) {
    if (m_pConfigDlg) m_pConfigDlg->OnAlarm(deviceId, vehicleName, channelCount, alarmType, alarmState);
}

void CKvConfig::SetDeviceOnline(const std::wstring& vehicleName, int online) {
    if (m_pConfigDlg && m_pConfigDlg->GetDeviceConfig())
        m_pConfigDlg->GetDeviceConfig()->SetDeviceOnline(vehicleName, online);
}

void CKvConfig::OnListsLoaded() {
    if (m_pConfigDlg && m_pConfigDlg->GetDeviceConfig()) m_pConfigDlg->GetDeviceConfig()->FillTrees();
}
