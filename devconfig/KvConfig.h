// CKvConfig: the opener of the configuration window. The main window owns
// it from its initialisation until its destruction, creates the window
// through it once and then only shows it, switches its part or page, and
// hands it online changes and alarms of the vehicles. Before Create every
// operation that reaches through the window does nothing.
//
// Threads: UI thread only.
#pragma once

#include <string>

#include "devconfig/ConfigDlg.h"

class CAlarmLinkage;
class CDravlink;
class IPageHost;

class CKvConfig {
public:
    CKvConfig() = default;
    ~CKvConfig();
    CKvConfig(const CKvConfig&) = delete;
    CKvConfig& operator=(const CKvConfig&) = delete;

    // Creates the configuration window hidden and initialises both parts;
    // `settingsOwner` gets the client part's saved settings.
    void Create(CDravlink* control, IPageHost* pMainFrm, ISettingsOwner* settingsOwner);
    // The configuration window, or null.
    CConfigDlg* GetConfigDlg() const { return m_pConfigDlg; }
    // The alarm-linkage page, or null.
    CAlarmLinkage* GetAlarmLinkage() const;

    void Show();
    void ShowRemoteControlPage();
    void StopAlarmLinkageActions();
    void OnAlarm(const std::wstring& deviceId, const std::wstring& vehicleName, int channelCount, int alarmType,
                 int alarmState);
    void SetDeviceOnline(const std::wstring& vehicleName, int online);
    // The login has read the group and device lists.
    void OnListsLoaded();

private:
    CConfigDlg* m_pConfigDlg = nullptr;
};
