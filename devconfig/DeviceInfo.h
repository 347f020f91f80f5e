// CDeviceInfo: the device information page of the configuration window
// ("DeviceInfoConfig.xml", tab "Config_Device_Info"): the recorder's device
// id, name, licence plate, line number and product number, which the
// operator may change and write back ("BUSINFO"), and its model and
// firmware version, which are only shown ("SYSVER").
//
// Threads: UI thread; the reads run on the page's worker (CDevicePage).
#pragma once

#include <optional>

#include "devconfig/DevicePage.h"

class CDeviceInfoThread final : public CDevicePageThread {};

class CDeviceInfo : public CDevicePage {
public:
    CDeviceInfo(std::wstring skinFile, CDravlink* control);
    ~CDeviceInfo() override;

    void InitPage(CConfigDlg* owner);
    void Notify(dui::TNotifyUI& msg, dui::CTreeListUI* tree);
    void ClearFields() override;

    // The five "BUSINFO" values, positionally.
    static std::vector<std::wstring> ParseBusInfo(const std::wstring& answer);
    // Model (item 1) and version (item 3 to the end) of a "SYSVER" answer.
    static std::pair<std::wstring, std::wstring> ParseSysVer(const std::wstring& answer);

protected:
    std::function<void()> ReadDevice(const std::wstring& deviceId) override;

private:
    void Save();

    CDeviceInfoThread m_worker;
};
