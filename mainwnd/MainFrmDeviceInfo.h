// CMainFrmDeviceInfo: the main window's device panel ("MainFrm_DeviceInfo.xml"):
// name, model, version, storage kind and storage state of a device.
//
// Threads: UI thread only.
#pragma once

#include <string>

#include "mainwnd/MainFrmPanel.h"
#include "shell/DeviceRecords.h"

class CMainFrmDeviceInfo : public CMainFrmPanel {
public:
    CMainFrmDeviceInfo(LPCTSTR skinFile, dui::CPaintManagerUI* pm) : CMainFrmPanel(skinFile, pm) {}

    void InitControls();
    void ShowDevice(DeviceInfoRecord device);

    // The language key of the storage kind; null leaves the control as it is.
    static const wchar_t* StorageKindKey(const DeviceInfoRecord& device);
    // The storage state text: the texts of the set flags of each storage the
    // device has, or the storage's "in order" text.
    static std::wstring StorageStateText(const DeviceInfoRecord& device);
};
