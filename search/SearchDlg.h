// CSearchDlg: the search shell: tab buttons over a tab layout with the five
// search pages (alarm, device log, GPS, event, IO). It switches pages, routes
// the main window's notifications to the page shown and gives the idle pages
// the vehicles ticked in the multi-select device tree.
//
// Threads: UI thread only.
#pragma once

#include "dui/UIlib.h"
#include "search/SearchWnd.h"

class CSearchAlarm;
class CSearchLog;
class CSearchGPS;
class CSearchIO;
class CSearchEvent;
class CDravlink;

class CSearchDlg {
public:
    CSearchDlg(LPCTSTR skinFile, HWND parent, dui::CPaintManagerUI* pm);
    virtual ~CSearchDlg();
    CSearchDlg(const CSearchDlg&) = delete;
    CSearchDlg& operator=(const CSearchDlg&) = delete;

    // Builds the shell and its five pages; false when the shell's skin or
    // tab layout is missing (the shell then has no pages).
    bool BuildPages(CDravlink* control);
    // Texts, page initialisation, tabs; nothing without an owner.
    void SetTabTexts(IPageHost* owner);
    void Notify(dui::TNotifyUI& msg);

    dui::CControlUI* GetRoot() const { return m_pRoot; }
    CSearchAlarm* GetAlarmPage() const { return m_pAlarm; }
    CSearchGPS* GetGpsPage() const { return m_pGPS; }
    CSearchLog* GetLogPage() const { return m_pLog; }
    CSearchIO* GetIOPage() const { return m_pIO; }
    CSearchEvent* GetEventPage() const { return m_pEvent; }
    CSearchWnd* GetPage(int tab) const;

    // The ticked vehicles of a multi-select tree, every row in list order.
    static SelectedVehicleMap CheckedVehicles(dui::CListUI* tree);

private:
    CSearchAlarm* m_pAlarm = nullptr;
    CSearchLog* m_pLog = nullptr;
    CSearchGPS* m_pGPS = nullptr;
    CSearchIO* m_pIO = nullptr;
    CSearchEvent* m_pEvent = nullptr;
    std::wstring m_skinFile;
    HWND m_hParent;
    dui::CTabLayoutUI* m_pTabLayout = nullptr;
    dui::CPaintManagerUI* m_pPM;
    dui::CControlUI* m_pRoot = nullptr;
    bool m_bRootAdopted = false;

public:
    // The main window's page container took the root.
    void RootAdopted() { m_bRootAdopted = true; }
};
