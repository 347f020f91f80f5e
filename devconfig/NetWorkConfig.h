// CNetWorkConfig: the network page of the configuration window
// ("NetWorkConfig.xml", tab "Config_Device_Net"): where a recorder connects
// (platform server by domain name or address with control and data ports,
// the server over WiFi, the GPS report server, quality or frame-rate
// priority, the media transport) and the server of a second platform.
// Blocks "NETCONFIG" and "ALTSVRINFO".
//
// Threads: UI thread; the reads run on the page's worker (CDevicePage).
#pragma once

#include <optional>

#include "devconfig/DevicePage.h"

class CNetWorkConfigThread final : public CDevicePageThread {};

class CNetWorkConfig : public CDevicePage {
public:
    CNetWorkConfig(std::wstring skinFile, CDravlink* control);
    ~CNetWorkConfig() override;

    void InitPage(CConfigDlg* owner);
    void Notify(dui::TNotifyUI& msg, dui::CTreeListUI* tree);

    // What the two reads found; an empty answer leaves its part unset.
    struct NetValues {
        bool domain = false;
        std::wstring server, ctrlPort, dataPort, wifiHost, wifiCtrlPort, wifiDataPort, gpsHost, gpsPort;
        std::optional<int> qualityFirst, mediaTransport;
        std::wstring qualitySent;  // the quality choice as the device sent it
    };
    struct AltValues {
        int enable = 0;
        std::wstring ip;
        int port = 0;
        std::wstring url;
    };
    // The positional and comma-part reading of a "NETCONFIG" answer.
    static NetValues ParseNetConfig(const std::wstring& answer);
    // The fixed-format reading of an "ALTSVRINFO" answer.
    static AltValues ParseAltServer(const std::wstring& answer);

    void ClearFields() override;

protected:
    std::function<void()> ReadDevice(const std::wstring& deviceId) override;

private:
    void Save();
    void ShowNetConfig(const NetValues& v);
    void ShowAltServer(const AltValues& v);

    CNetWorkConfigThread m_worker;
    int m_nMediaTransport = 0;
    // The quality choice the device last sent: an unselected list writes it back.
    std::wstring m_qualityDevice, m_qualitySent;
};
