// CConfigDlg: the configuration window as the main window reaches it. The
// window, its device part and its client part come with the configuration
// subsystem; these operations are its entry points.
//
// Threads: UI thread only.
#pragma once

#include <string>

#include "dui/UIlib.h"

class CConfigDlg {
public:
    virtual ~CConfigDlg() = default;
    virtual void OnDeviceOffline(const std::wstring& vehicleName, const std::wstring& deviceName) = 0;
    virtual void ShowAlarmLinkagePage() = 0;
    virtual void ShowClientConfigPage() = 0;
    virtual void Notify(dui::TNotifyUI& msg) = 0;
};
