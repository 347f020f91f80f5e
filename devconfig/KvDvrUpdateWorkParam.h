// CKvDvrUpdateWorkParam: a new batch update task ("UpdateDlgSetParam.xml").
// The operator ticks devices in a tree of the program's groups and devices,
// picks a firmware file (read and sent as it is, never run) and an update
// type, and uploads the file to the platform through the hidden control
// instance; at 100 % the window stores the task for the ticked devices.
// Created hidden by the task list and only shown and hidden afterwards; its
// tree takes part in the main window's selection sync.
//
// An upload that ends in an error, or has no event for the stall time of the
// single-device update, gives the file button back.
//
// Threads: UI thread only (notifications and the hidden instance's events);
// the window's lock guards the device index between the tree build and the
// device events.
#pragma once

#include <set>
#include <vector>
#include <string>

#include "devconfig/ConfigTrees.h"
#include "shell/Locker.h"
#include "shell/ui/SmallWindow.h"

class CDravlink;
class CUpdateDlgChoose;

class CKvDvrUpdateWorkParam : public CSmallWindow {
public:
    CKvDvrUpdateWorkParam(HINSTANCE instance, CDravlink* hiddenControl, CUpdateDlgChoose* page);
    ~CKvDvrUpdateWorkParam() override;

    void Notify(dui::TNotifyUI& msg) override;
    // The hidden instance's device event: the device's online mark.
    void SetDeviceOnline(const DeviceInfoRecord& device);
    // The hidden instance's upload percent.
    void ShowUploadProgress(long percent);
    // The upload is over (100 %, an error, a stall): the file can be chosen again.
    void EndUpload();
    // True from a started upload to its 100 %, its error or its stall.
    bool IsUploading() const { return m_bUploading; }
    void SetTask();

    dui::CTreeListUI* GetTree() const { return m_pTree; }
    const std::set<std::wstring>& CheckedDevices() const { return m_checked; }
    bool UploadFinished() const { return m_bUploadFinished; }
    // Tests and the program's end: the window goes without a final message.
    void Destroy();

protected:
    LPCTSTR GetWindowClassName() const override { return L"UpdateDlgWorkParam"; }
    dui::CControlUI* CreateControl(LPCTSTR pstrClass) override;
    void OnFinalMessage(HWND hWnd) override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

private:
    void OnWindowInit();
    void BuildDeviceTree();
    void OnTreeItemClick(dui::TNotifyUI& msg);
    void ChooseFile();
    void StartUpgrade();
    void CollectCheckedDevices();
    // A file named for one recorder model ("<model>_<version>.bin", the
    // model being some recorder's) is for that model only: the ticked
    // recorders of other models leave the set; their names.
    std::vector<std::wstring> LeaveOutOtherModels(const std::wstring& file);
    static std::wstring FirmwareModel(const std::wstring& file);
    static std::wstring OtherModelText(const std::vector<std::wstring>& names);
    void EnableUpload(bool enabled);
    // Arms the stall timer: an upload without an event for the single-device
    // update's stall time counts as failed.
    void ArmStallTimer();
    dui::CControlUI* Find(const wchar_t* name) { return m_PaintManager.FindControl(name); }

    HINSTANCE m_hInstance;
    CDravlink* m_pControl;
    CUpdateDlgChoose* m_pPage;
    dui::CTreeListUI* m_pTree = nullptr;
    dui::CComboUI* m_pType = nullptr;
    dui::CProgressUI* m_pBar = nullptr;
    configtree::GroupIndex m_groups;
    configtree::VehicleIndex m_devices;  // guarded by m_lock
    Locker m_lock;
    std::set<std::wstring> m_checked;
    bool m_bUploadFinished = false;
    bool m_bUploading = false;
    bool m_bInit = false;
    bool m_bDestroying = false;
};
