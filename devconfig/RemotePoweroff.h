// CRemotePoweroff: the confirmation window of cutting (mode 1) or restoring
// (mode 0) a vehicle's oil and power ("RemotePoweroff.xml"). The operator
// enters the user name and password of the current login again; only when
// both match exactly is the block "OILPOWERBREAK" written to the device. The
// window then reports what the device answered: a vehicle command shown as
// done when it was refused would mislead the operator.
//
// Threads: UI thread only; the write blocks it until the control answers.
#pragma once

#include <string>

#include "shell/ui/SmallWindow.h"
#include "shell/ui/WndShadow.h"

class CDravlink;

class CRemotePoweroff : public CSmallWindow {
public:
    // `vehicleName` is shown above the warning: the vehicle the write acts on.
    CRemotePoweroff(std::wstring deviceId, std::wstring vehicleName, CDravlink* control, int mode);
    void Notify(dui::TNotifyUI& msg) override;
    int Mode() const { return m_mode; }

    // The block's write text of a mode.
    static const wchar_t* WriteText(int mode) { return mode == 1 ? L"FLAG:1" : L"FLAG:0"; }

protected:
    LPCTSTR GetWindowClassName() const override { return L"Config"; }
    void InitWindow() override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

private:
    void OnOk();
    std::wstring EditText(const wchar_t* name);

    std::wstring m_deviceId;
    std::wstring m_vehicleName;
    CDravlink* m_pControl;
    int m_mode;
    kvui::CWndShadow m_shadow;
    bool m_bShadowCreated = false;
};
