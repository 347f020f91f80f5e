// CMainFrmGPS: the main window's GPS panel ("MainFrm_GPS.xml"): the last fix
// of the selected vehicle. It also turns a vehicle's GpsStatusRecord into
// the display texts of a GpsDisplayInfo (speed unit, decimal degrees,
// coordinate correction, local time) for the live map and the GPS lists.
//
// Threads: UI thread only.
#pragma once

#include "mainwnd/MainFrmPanel.h"
#include "shell/DeviceRecords.h"
#include "shell/ProgramState.h"

class CMainFrmDlg;

class CMainFrmGPS : public CMainFrmPanel {
public:
    CMainFrmGPS(LPCTSTR skinFile, dui::CPaintManagerUI* pm) : CMainFrmPanel(skinFile, pm) {}

    void InitControls(CMainFrmDlg* owner);
    // For a valid fix ('A'): fills `point` and rewrites `fix` (decimal
    // degrees, corrected map coordinates, converted speed).
    void FormatGps(GpsStatusRecord& fix, GpsDisplayInfo& point, const std::wstring& vehicleName);
    void SetPoint(const GpsDisplayInfo& point) { m_point = point; }
    const GpsDisplayInfo& GetPoint() const { return m_point; }
    // A clicked offline vehicle: its id and name, no fix.
    void ShowVehicle(const std::wstring& deviceId, const std::wstring& vehicleName);
    // Shows the kept point while it belongs to the selected vehicle.
    void Refresh();

private:
    CMainFrmDlg* m_pOwner = nullptr;
    LocalSettingsRecord m_settings;
    GpsDisplayInfo m_point;
};
