// CInnertimeConfig: the inner-time page of the configuration window
// ("InnertimeConfig.xml", tab "Config_Innertime_Info"): the interval at
// which a recorder reports its GPS position, block "GPSINNERTIME2" with the
// one item "TIME".
//
// Threads: UI thread; the read runs on the page's worker (CDevicePage).
#pragma once

#include "devconfig/DevicePage.h"

class CInnertimeConfigThread final : public CDevicePageThread {};

class CInnertimeConfig : public CDevicePage {
public:
    CInnertimeConfig(std::wstring skinFile, CDravlink* control);
    ~CInnertimeConfig() override;

    void InitPage(CConfigDlg* owner);
    void Notify(dui::TNotifyUI& msg, dui::CTreeListUI* tree);
    // The page never empties its field.
    void ClearFields() override {}

protected:
    std::function<void()> ReadDevice(const std::wstring& deviceId) override;
    bool ClearsWhenOffline() const override { return false; }

private:
    void WriteInnerTime(const std::wstring& deviceId);

    CInnertimeConfigThread m_worker;
};
