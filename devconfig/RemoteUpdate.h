// CRemoteUpdate: the firmware update of one recorder ("RemoteUpdate.xml"),
// opened modally by the remote-control page for its device. The operator
// picks a ".bin" file and an update type; the control sends the file (it is
// only read, never run) and the recorder upgrades itself, reported by the
// control's update events, which the main window forwards here. The update
// button's enabled state is the window's state: enabled idle, disabled
// while an update runs; the window closes only while idle.
//
// Events name their device: those of another device are dropped, so an
// update started elsewhere cannot move this window's bars or end its run.
// A recorder or platform that falls silent mid-update would hold the window
// (it cannot close while an update runs): without an event of its device for
// the stall time the update counts as failed.
//
// Threads: UI thread only.
#pragma once

#include <string>

#include "control/ControlEvents.h"
#include "shell/ui/SmallWindow.h"

class CDravlink;

class CRemoteUpdate : public CSmallWindow {
public:
    // The title names `vehicleName`, the vehicle the update acts on.
    CRemoteUpdate(std::wstring deviceId, std::wstring vehicleName, CDravlink* control);
    void Notify(dui::TNotifyUI& msg) override;
    // An update event of the control (from the main window).
    void OnUpdateProgress(const RemoteUpdateRecord& event);
    bool IsRunning() const;
    const std::wstring& DeviceId() const { return m_deviceId; }
    // How long a running update may go without an event of its device (ms).
    static constexpr UINT kDefaultStallMs = 120000;
    static void SetStallTimeout(UINT ms);
    // The batch upload of the DVR update window keeps the same time.
    static UINT StallTimeout();
    // Whether the firmware file at `path` has content to send; otherwise a
    // box over `owner` says the file is empty or unreadable. Both update
    // windows check before they start.
    static bool CheckFirmwareFile(HWND owner, const std::wstring& path);

protected:
    LPCTSTR GetWindowClassName() const override { return L"Config"; }
    void InitWindow() override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

private:
    void ChooseFile();
    void StartUpdate();
    void SetBars(int load, int update);
    void Fail();
    void ArmStallTimer();

    std::wstring m_deviceId;
    std::wstring m_vehicleName;
    CDravlink* m_pControl;
    dui::CProgressUI* m_pLoad = nullptr;
    dui::CProgressUI* m_pUpdate = nullptr;
    dui::CControlUI* m_pFile = nullptr;
    dui::CControlUI* m_pButton = nullptr;
    dui::CComboUI* m_pType = nullptr;
};
