// The statistics pages whose queries come with their own features: the
// three statistics pages. Each builds its skin, shows its title and takes its notifications.
//
// Threads: UI thread only.
#pragma once

#include "search/SearchWnd.h"

// A page that builds its skin and sets its title ("<prefix>_StTitle").
class CStandInPage : public CSearchWnd {
public:
    CStandInPage(LPCTSTR skinFile, HWND mainWnd, LPCTSTR prefix);
    void InitPage(CMainFrmDlg* owner) override;
    void Notify(dui::TNotifyUI&) {}
    void Notify(dui::TNotifyUI&, dui::CTreeListUI*) {}

private:
    std::wstring m_prefix;
};

class CStatisticsMileage : public CStandInPage {
public:
    CStatisticsMileage(LPCTSTR skinFile, HWND mainWnd) : CStandInPage(skinFile, mainWnd, L"StatisticsMileage") {}
};

class CStatisticsFlow : public CStandInPage {
public:
    CStatisticsFlow(LPCTSTR skinFile, HWND mainWnd) : CStandInPage(skinFile, mainWnd, L"StatisticsFlow") {}
};

class CStatisticsVehicleOffline : public CStandInPage {
public:
    CStatisticsVehicleOffline(LPCTSTR skinFile, HWND mainWnd)
        : CStandInPage(skinFile, mainWnd, L"StatisticsVehicleOffline") {}
};
