// CStatisticsVehicleOffline: the offline-vehicle statistics page
// ("StatisticsVehicleOffline.xml"): the controls of the statistic (a vehicle,
// a period of one day to three months, the list and its count) and the
// choice of a vehicle in the device tree. It asks nothing of the platform:
// its buttons have no action and its list stays empty.
//
// Threads: UI thread only.
#pragma once

#include <string>

#include "search/SearchWnd.h"

class CStatisticsVehicleOffline : public CSearchWnd {
public:
    CStatisticsVehicleOffline(LPCTSTR skinFile, HWND mainWnd) : CSearchWnd(skinFile, mainWnd) {}

    void InitPage(IPageHost* owner) override;
    LPCTSTR GetItemText(dui::CControlUI* pList, int iItem, int iSubItem) override;
    // Acts on "itemclick" from the device tree only.
    void Notify(dui::TNotifyUI& msg, dui::CTreeListUI* tree);

    const std::wstring& SelectedId() const { return m_deviceId; }
    const std::wstring& SelectedName() const { return m_deviceName; }

private:
    IPageHost* m_pOwner = nullptr;
    std::wstring m_deviceId, m_deviceName;
};
