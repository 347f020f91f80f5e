// CStatisticsDlg: the statistics shell: tab buttons over a tab layout with
// the mileage, data-flow and offline-vehicle pages.
//
// Threads: UI thread only.
#pragma once

#include "dui/UIlib.h"
#include "search/SearchWnd.h"

class CStatisticsMileage;
class CStatisticsFlow;
class CStatisticsVehicleOffline;

class CStatisticsDlg {
public:
    CStatisticsDlg(LPCTSTR skinFile, HWND parent, dui::CPaintManagerUI* pm);
    virtual ~CStatisticsDlg();
    CStatisticsDlg(const CStatisticsDlg&) = delete;
    CStatisticsDlg& operator=(const CStatisticsDlg&) = delete;

    bool BuildPages();
    void SetTabTexts(IPageHost* owner);
    // `tree`: the main device tree or null.
    void Notify(dui::TNotifyUI& msg, dui::CTreeListUI* tree);

    dui::CControlUI* GetRoot() const { return m_pRoot; }
    CSearchWnd* GetPage(int tab) const;
    CStatisticsMileage* GetMileagePage() const { return m_pMileage; }
    CStatisticsFlow* GetFlowPage() const { return m_pFlow; }
    CStatisticsVehicleOffline* GetOfflinePage() const { return m_pOffline; }
    void RootAdopted() { m_bRootAdopted = true; }

private:
    CStatisticsMileage* m_pMileage = nullptr;
    CStatisticsFlow* m_pFlow = nullptr;
    CStatisticsVehicleOffline* m_pOffline = nullptr;
    std::wstring m_skinFile;
    HWND m_hParent;
    dui::CTabLayoutUI* m_pTabLayout = nullptr;
    dui::CPaintManagerUI* m_pPM;
    dui::CControlUI* m_pRoot = nullptr;
    bool m_bRootAdopted = false;
};
