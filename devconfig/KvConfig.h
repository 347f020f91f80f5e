// CKvConfig: the opener of the configuration window. The window itself comes
// with the configuration subsystem; until then the opener has no window, so
// every operation that reaches through it does nothing.
//
// Threads: UI thread only.
#pragma once

#include <string>

#include "devconfig/ConfigDlg.h"

class CDravlink;
class CMainFrmDlg;

class CKvConfig {
public:
    CKvConfig() = default;
    ~CKvConfig();
    CKvConfig(const CKvConfig&) = delete;
    CKvConfig& operator=(const CKvConfig&) = delete;

    // Creates the configuration window hidden.
    void Create(CDravlink* control, CMainFrmDlg* pMainFrm);
    // The configuration window, or null.
    CConfigDlg* GetConfigDlg() const { return m_pConfigDlg; }

    void Show();
    void ShowRemoteControlPage();
    void StopAlarmLinkageActions();
    void OnAlarm(const std::wstring& deviceId, const std::wstring& vehicleName, int channelCount, int alarmState,
                 int alarmType);
    void SetDeviceOnline(const std::wstring& vehicleName, int online);

private:
    CConfigDlg* m_pConfigDlg = nullptr;
    CDravlink* m_pControl = nullptr;
    CMainFrmDlg* m_pMainFrm = nullptr;
};
