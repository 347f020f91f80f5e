// CAlarmLinkage: the alarm-linkage page as the configuration window's
// device part hosts it ("AlarmLinkage.xml", reached by the window's
// alarm-linkage button with the multi-select tree). The rules, their file
// and the actions they set off come with the alarm linkage itself; until
// then the page shows nothing, keeps no rules and sets nothing off, and
// its stop requests are only remembered.
//
// Threads: UI thread; the two stop requests may be read from any thread.
#pragma once

#include <atomic>
#include <string>

#include "dui/UIlib.h"

class CMainFrmDlg;
class CConfigDlg;

class CAlarmLinkage {
public:
    CAlarmLinkage(std::wstring skinFile, CMainFrmDlg* pMainFrm, dui::CPaintManagerUI* pm);

    bool CreatePage();
    void InitPage(CConfigDlg* owner);
    void Notify(dui::TNotifyUI& msg);
    void OnAlarm(const std::wstring& deviceId, const std::wstring& vehicleName, int channelCount, int alarmType,
                 int alarmState);
    void OnDeviceOffline(const std::wstring& vehicleName);
    dui::CControlUI* GetRoot() const { return m_pRoot; }

    // Requests to stop the alarm sound and the flashing vehicle icons.
    std::atomic<bool> m_bStopSound{false};
    std::atomic<bool> m_bStopFlash{false};

private:
    std::wstring m_skinFile;
    CMainFrmDlg* m_pMainFrm;
    dui::CPaintManagerUI* m_pm;
    CConfigDlg* m_pOwner = nullptr;
    dui::CControlUI* m_pRoot = nullptr;
};
