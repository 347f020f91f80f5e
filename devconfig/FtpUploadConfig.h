// CFtpUploadConfig: the FTP upload page of the configuration window
// ("FtpUploadConfig.xml"): a recorder's own upload of alarm recordings: the
// server by address or domain name, port, user and password, the daily time
// window, the channels, the record time and the networks that may carry
// uploads. Block "FTPUPLOAD". The device part builds and initialises it but
// its tab starts or shows the upload tool instead, so it serves only where
// the device part makes it visible.
//
// Threads: UI thread; the read runs on the page's worker (CDevicePage).
#pragma once

#include <optional>

#include "devconfig/DevicePage.h"

class CFtpUploadConfigThread final : public CDevicePageThread {};

class CFtpUploadConfig : public CDevicePage {
public:
    CFtpUploadConfig(std::wstring skinFile, CDravlink* control);
    ~CFtpUploadConfig() override;

    void InitPage(CConfigDlg* owner);
    void Notify(dui::TNotifyUI& msg, dui::CTreeListUI* tree);
    void ClearFields() override;
    // 0 when the block was written and accepted; 1 for a refused time
    // window; none when a typed value was refused (its message shown).
    std::optional<long> WriteFtpUpload(const std::wstring& deviceId);

    struct Values {
        bool enable = false, domain = false;
        std::wstring address, port, user, password;
        int start = 0, end = 0, channels = 0, recordTime = 0, condition = 0;
    };
    static Values ParseFtpUpload(const std::wstring& answer);

    // The select-all state of the channel boxes, one for the program.
    static bool s_bSelectAll;

protected:
    std::function<void()> ReadDevice(const std::wstring& deviceId) override;

private:
    void Show(const Values& v);
    void SelectAll();
    void SetTexts();

    CFtpUploadConfigThread m_worker;
};
