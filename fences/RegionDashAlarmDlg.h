// RegionDashAlarmDlg: the zone alarm window ("RegionDashShipAlaram.xml"),
// opened from the fence page. On its left a device tree of its own with a
// search box; on its right two tabs, the zone alarm log
// (RegionDashshipAlarm_log) and the zone track replay
// (RegionDashshipAlarm_map). The window is made once per process; closing
// only hides it, and the next opening shows it as it was. It is the target
// of the rows, points and chart points that its pages' workers post.
//
// Threads: the window, its tree, popup and pages belong to the UI thread.
// The window's lock guards the vehicle index and the selected vehicle, which
// the log page's worker reads.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "devconfig/ConfigTrees.h"
#include "fences/RegionDlgFrame.h"
#include "shell/Locker.h"

class CKvRegion;
class IPageHost;
class CConfigSearchMenu;
class RegionDashshipAlarm_log;
class RegionDashshipAlarm_map;
class RegionDashAlarmDlg;

// The one zone alarm window of the program (null until the first opening).
extern std::atomic<RegionDashAlarmDlg*> ZoneAlarmWindow;

class RegionDashShipAddDialogBuilderCallbackEx : public dui::IDialogBuilderCallback {
public:
    dui::CControlUI* CreateControl(LPCTSTR pstrClass) override;
};

class RegionDashAlarmDlg : public CRegionDlgFrame {
public:
    // Timer that selects the row a find asked for.
    static constexpr UINT_PTR kPendingRowTimer = 203;

    explicit RegionDashAlarmDlg(CKvRegion* page);
    ~RegionDashAlarmDlg() override;

    void HideWindow();
    // Shows the window centred and dispatches messages until it is hidden.
    void RunUntilHidden();

    // The vehicle last clicked in the tree: its display name and device id.
    void GetSelectedVehicle(std::wstring& name, std::wstring& deviceId);
    // The fence page's host (the main window), or null.
    IPageHost* Host() const;
    dui::CTreeListUI* GetTree() const { return m_pTree; }
    CConfigSearchMenu* GetSearchMenu() const { return m_pSearchMenu; }
    RegionDashshipAlarm_log* GetLogPage() const { return m_pLog.get(); }
    RegionDashshipAlarm_map* GetMapPage() const { return m_pMap.get(); }
    int PendingRow() const { return m_nPendingRow; }

    void SearchVehicles(const std::wstring& text);
    void FindVehicle(const std::wstring& text);
    void SelectPendingRow();

protected:
    dui::CDuiString GetSkinFile() override { return L"RegionDashShipAlaram.xml"; }
    dui::CControlUI* CreateControl(LPCTSTR pstrClass) override { return m_factory.CreateControl(pstrClass); }
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    void Notify(dui::TNotifyUI& msg) override;

private:
    void InitDialog();
    void FillDeviceTree();
    void OnTreeItemClick(dui::TNotifyUI& msg);
    POINT SearchBoxCorner(int offset) const;
    void PassOn(dui::TNotifyUI& msg);

    CKvRegion* m_pPage;
    RegionDashShipAddDialogBuilderCallbackEx m_factory;
    dui::CControlUI* m_pSearchEdit = nullptr;
    dui::CTreeListUI* m_pTree = nullptr;
    dui::CTabLayoutUI* m_pSwitch = nullptr;
    CConfigSearchMenu* m_pSearchMenu = nullptr;
    std::unique_ptr<RegionDashshipAlarm_log> m_pLog;
    std::unique_ptr<RegionDashshipAlarm_map> m_pMap;
    Locker m_lock;
    std::wstring m_selectedName, m_selectedId;
    configtree::GroupIndex m_groups;
    configtree::VehicleIndex m_vehicles;
    int m_nPendingRow = 0;
    bool m_bInit = false;
};
