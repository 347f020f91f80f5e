// CMainFrmAlarmInfo: the main window's alarm information panel
// ("MainFrm_AlarmInfo.xml"): the linkage alarms of the selected vehicle
// that are raised and not yet ended, and a button that stops that
// vehicle's alarm sound and flashing icon.
//
// Threads: UI thread only.
#pragma once

#include <string>

#include "mainwnd/MainFrmPanel.h"

class CAlarmLinkage;

class CMainFrmAlarmInfo : public CMainFrmPanel {
public:
    CMainFrmAlarmInfo(LPCTSTR skinFile, dui::CPaintManagerUI* pm) : CMainFrmPanel(skinFile, pm) {}

    // The alarm-linkage page the panel reads (null: no linkage alarms).
    void SetLinkage(CAlarmLinkage* linkage) { m_pLinkage = linkage; }
    void InitTexts();
    void ShowVehicle(const std::wstring& vehicleName);
    void ClearAlarm();

private:
    static constexpr DWORD kAlarmColour = 0xFFC0392B, kNoAlarmColour = 0xFF1F2D3D;
    // The alarm line: the raised alarms' names, or that there is none.
    void ShowAlarmList(const std::wstring& list);

    CAlarmLinkage* m_pLinkage = nullptr;
};
