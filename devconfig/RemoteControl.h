// CRemoteControl: the remote-control page of the configuration window's
// device part ("RemoteControl.xml", tab "Config_Device_Control"). For the
// recorder chosen in the tree it lists the storage media and formats the
// ticked disks one after the other, shows and sets manual recording of up to
// eight channels, sends reboot, factory settings and calibration, and opens
// the power-cut window (CRemotePoweroff) and the remote update window
// (CRemoteUpdate) modally.
//
// Every command acts on the vehicle highlighted in the tree when it is
// pressed, and its confirmation names that vehicle; the page follows the
// tree's selection ("itemselect": a find, the arrow keys) as it follows a
// click on a row.
//
// A format run belongs to the device it was started on: the control's format
// results name no device, so results that arrive after the operator chose
// another recorder, or after the disk list was read again, are dropped.
//
// Threads: UI thread; the two blocks are read on the page's worker, which
// hands the parsed disk records and the record-state text to the UI thread.
// The format queue and its copy are touched on the UI thread only.
#pragma once

#include <string>
#include <vector>

#include "control/ControlEvents.h"
#include "devconfig/DevicePage.h"

class CRemoteUpdate;
class CRemotePoweroff;

// One row of the disk list.
struct FormatDiskRow {
    int diskIndex = 0;
    dui::COptionUI* check = nullptr;        // "RemoteFormat_Option1": format this disk
    dui::CProgressUI* formatBar = nullptr;  // "RemoteFormat_Progress2"
    dui::CControlUI* status = nullptr;      // "RemoteFormat_Label4"
    dui::CControlUI* usedText = nullptr;    // "RemoteFormat_Label2": used and total size
    dui::CProgressUI* usedBar = nullptr;    // "RemoteFormat_Progress": used space
    long long capacity = 0;                 // MB
};

// One disk of a "DISKINFO" answer.
struct DiskRecord {
    wchar_t index = L'0';  // the index digit as the device sends it
    long long capacity = 0;  // MB
    long long freeSize = 0;  // MB
};

class CRemoteControlThread final : public CDevicePageThread {};

class CRemoteControl : public CDevicePage {
public:
    CRemoteControl(std::wstring skinFile, CDravlink* control);
    ~CRemoteControl() override;

    void InitPage(CConfigDlg* owner);
    void Notify(dui::TNotifyUI& msg, dui::CTreeListUI* tree);
    // A format result of the control (UI thread, from the main window).
    void OnFormatProgress(const FormatResultRecord& result);
    // The remote update window while it runs, else null.
    CRemoteUpdate* GetRemoteUpdate() const { return m_pRemoteUpdate; }
    CRemotePoweroff* GetPoweroff() const { return m_pPoweroff; }
    // The device the current format run was started on; empty when no run.
    const std::wstring& FormatDevice() const { return m_formatDevice; }

    // The disk records of a "DISKINFO" answer that describe an existing
    // disk; malformed records are left out.
    static std::vector<DiskRecord> ParseDiskInfo(const std::wstring& answer);
    // The manual-recording text of `channels` boxes: "1" ticked, "0" not,
    // joined by "&".
    static std::wstring RecordStateText(const std::vector<bool>& ticked);

    void ClearFields() override;

    // A command's confirmation text: the vehicle named on a line of its own, then the question.
    static std::wstring VehicleText(const std::wstring& name, const wchar_t* textId);

protected:
    std::function<void()> ReadDevice(const std::wstring& deviceId) override;
    bool ReportsOfflineClick() const override { return false; }
    void OnTakingDevice(const dui::TreeListNode& node) override;

private:
    // The vehicle a command acts on: the tree's selected row when it was pressed.
    struct Vehicle {
        std::wstring id, name;
    };
    bool CheckSelection(dui::CTreeListUI* tree);
    void OnClick(const std::wstring& name, dui::CTreeListUI* tree);
    // OK and Cancel over the owner, naming the vehicle: 1 for OK.
    UINT Confirm(const Vehicle& vehicle, const wchar_t* textId) const;
    void Reboot(const Vehicle& vehicle);
    void RestoreFactory(const Vehicle& vehicle);
    void FillDiskList(const std::vector<DiskRecord>& disks);
    void ClearDiskList();
    void ApplyRecordState(const std::wstring& answer);
    void SetRecordState(dui::CTreeListUI* tree);
    void ShowChannelOptions(bool aboveFour);
    void ResetChannelOptions();
    void ToggleAllChannels(dui::CTreeListUI* tree);
    void FormatSelectedDisks(const Vehicle& vehicle);
    void FormatNextDisk();
    void OpenRemoteUpdate(const Vehicle& vehicle);
    void OpenPoweroff(const Vehicle& vehicle, bool cut);
    dui::COptionUI* ChannelBox(int channel) const;

    CRemoteControlThread m_worker;
    dui::CListUI* m_pDiskList = nullptr;
    bool m_bAllChannels = false;
    CRemoteUpdate* m_pRemoteUpdate = nullptr;
    CRemotePoweroff* m_pPoweroff = nullptr;
    std::vector<FormatDiskRow> m_formatQueue;
    std::vector<FormatDiskRow> m_allDisks;
    std::wstring m_formatDevice;
};
