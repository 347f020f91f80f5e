// CDeviceConfig: the device part of the configuration window
// ("Config_Device.xml"). It holds two trees of the same vehicles (the
// single-select "ConfigTree" for the device pages, the multi-select
// "MainfrmMultiSelectTree" for the alarm-linkage page), a search box with a
// result popup, the column of page tabs and the nine pages laid over each
// other. It shows one page at a time, hands each notification to the page
// shown, tells the pages which device was chosen, keeps the vehicles'
// online icons current, passes alarms and offline vehicles to the alarm
// linkage, and starts the upload tool or asks the running one to show
// itself.
//
// Files: DeviceConfig.cpp (pages, notifications, search), DeviceConfigTrees.cpp
// (filling the trees, online changes), FtpClientTool.cpp (the upload tool).
//
// Threads: UI thread only. The vehicle indexes are read and written under
// the part's lock.
#pragma once

#include <map>
#include <string>

#include "devconfig/ConfigTrees.h"
#include "dui/UIlib.h"
#include "shell/DeviceRecords.h"
#include "shell/Locker.h"
#include "shell/SharedBlock.h"

class CDravlink;
class IPageHost;
class CConfigDlg;
class CConfigSearchMenu;
class CAlarmLinkage;
class CNetWorkConfig;
class CRemoteControl;
class CSystemConfig;
class CChnConfig;
class CDeviceInfo;
class CInnertimeConfig;
class CFtpUploadConfig;
class CIOWarningDlg;
class CDeviceConfig;

// The container of the page roots (skin element "ConfigDeviceChild").
class CConfigDeviceChildPage : public dui::CContainerUI {
public:
    LPCTSTR GetClass() const override { return L"ConfigDeviceChildPageUI"; }
};

// Builder callback of "Config_Device.xml": the two trees and the page container.
class CConfigDeviceBuilderCallbackEx : public dui::IDialogBuilderCallback {
public:
    explicit CConfigDeviceBuilderCallbackEx(CDeviceConfig* part) : m_pPart(part) {}
    dui::CControlUI* CreateControl(LPCTSTR pstrClass) override;

private:
    CDeviceConfig* m_pPart;
};

class CDeviceConfig {
public:
    using GroupEntry = configtree::GroupEntry;
    using VehicleEntry = configtree::VehicleEntry;
    using GroupIndex = configtree::GroupIndex;
    using VehicleIndex = configtree::VehicleIndex;

    CDeviceConfig(std::wstring skinFile, CDravlink* control, dui::CPaintManagerUI* pm, IPageHost* pMainFrm);
    ~CDeviceConfig();
    CDeviceConfig(const CDeviceConfig&) = delete;
    CDeviceConfig& operator=(const CDeviceConfig&) = delete;

    // Tests that run side by side give the show-request block a name of
    // their own; read by the constructor.
    static void SetToolBlockName(std::wstring name);

    bool CreatePage();
    void InitPage(CConfigDlg* owner);
    // Fills the trees that are still empty from the program's lists.
    void FillTrees();
    void Notify(dui::TNotifyUI& msg);
    void SetDeviceOnline(const std::wstring& vehicleName, int online);
    void ShowRemoteControlPage();
    void ShowAlarmLinkage(int flag);
    void OnAlarm(const std::wstring& deviceId, const std::wstring& vehicleName, int channelCount, int alarmType,
                 int alarmState);
    void OnDeviceOffline(const std::wstring& vehicleName);
    void SelectFoundRow();
    void StartFtpClientTool();

    dui::CControlUI* GetRoot() const { return m_pRoot; }
    dui::CTreeListUI* GetTree() const { return m_pTree; }
    dui::CTreeListUI* GetMultiTree() const { return m_pMultiTree; }
    bool IsInitialised() const { return m_bInit; }
    bool IsAlarmLinkageShown() const { return m_bAlarmLinkage; }
    void SetAlarmLinkageFlag(bool on) { m_bAlarmLinkage = on; }
    void SelectTree(int item);
    CConfigSearchMenu* GetSearchMenu() const { return m_pSearchMenu; }
    int PendingRow() const { return m_nPendingRow; }
    int ToolProcessId() const { return m_toolPid; }

    CAlarmLinkage* GetAlarmLinkage() const { return m_pAlarmLinkage; }
    CNetWorkConfig* GetNetWorkConfig() const { return m_pNetWork; }
    CRemoteControl* GetRemoteControl() const { return m_pRemoteControl; }
    CSystemConfig* GetSystemConfig() const { return m_pSystem; }
    CChnConfig* GetChnConfig() const { return m_pChn; }
    CDeviceInfo* GetDeviceInfo() const { return m_pDeviceInfo; }
    CInnertimeConfig* GetInnertimeConfig() const { return m_pInnertime; }
    CFtpUploadConfig* GetFtpUploadConfig() const { return m_pFtpUpload; }
    CIOWarningDlg* GetIOWarningDlg() const { return m_pIOWarning; }

    Locker& IndexLock() { return m_lock; }
    VehicleIndex& Vehicles() { return m_vehicles; }
    VehicleIndex& MultiVehicles() { return m_multiVehicles; }

private:
    friend class CConfigDeviceBuilderCallbackEx;

    // The pages in creation order; false when the container cannot hold them.
    void CreatePages(CConfigDeviceChildPage* container);
    void FillTree(dui::CTreeListUI* tree, GroupIndex& groups, VehicleIndex& vehicles, bool multi);
    // Shows `root` and hides the other page roots.
    void ShowOnly(dui::CControlUI* root);
    bool HandleTab(dui::TNotifyUI& msg, const std::wstring& name);
    void ForwardToShownPage(dui::TNotifyUI& msg, dui::CTreeListUI* tree, dui::CTreeListUI* remoteTree,
                            bool withLinkage);
    void OnSearchTextChanged();
    void OnSearchItemSelect();
    void Search();
    POINT SearchBoxCorner(int offset) const;
    void CheckOption(const wchar_t* name);
    dui::CControlUI* Find(const wchar_t* name) const;

    std::wstring m_skinFile;
    CDravlink* m_pControl;
    dui::CPaintManagerUI* m_pm;
    IPageHost* m_pMainFrm;
    CConfigDlg* m_pOwner = nullptr;
    dui::CControlUI* m_pRoot = nullptr;
    CConfigDeviceChildPage* m_pChild = nullptr;

    CAlarmLinkage* m_pAlarmLinkage = nullptr;
    CNetWorkConfig* m_pNetWork = nullptr;
    CRemoteControl* m_pRemoteControl = nullptr;
    CSystemConfig* m_pSystem = nullptr;
    CChnConfig* m_pChn = nullptr;
    CDeviceInfo* m_pDeviceInfo = nullptr;
    CInnertimeConfig* m_pInnertime = nullptr;
    CFtpUploadConfig* m_pFtpUpload = nullptr;
    CIOWarningDlg* m_pIOWarning = nullptr;

    dui::CTreeListUI* m_pTree = nullptr;
    dui::CTreeListUI* m_pMultiTree = nullptr;
    dui::CTabLayoutUI* m_pTreeSwitch = nullptr;
    bool m_bAlarmLinkage = false;

    dui::CControlUI* m_pSearchBox = nullptr;
    dui::CControlUI* m_pFindButton = nullptr;
    CConfigSearchMenu* m_pSearchMenu = nullptr;
    int m_nPendingRow = 0;

    bool m_bInit = false;
    Locker m_lock;
    GroupIndex m_groups;
    GroupIndex m_multiGroups;
    VehicleIndex m_vehicles;       // guarded by m_lock
    VehicleIndex m_multiVehicles;  // guarded by m_lock

    int m_toolPid = 0;
    SharedBlock m_toolBlock;
};
