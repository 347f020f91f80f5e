// The search pages whose queries come with their own features: the
// device-log, IO and event searches. Each builds its skin, shows its title and takes its notifications.
//
// Threads: UI thread only.
#pragma once

#include "search/SearchWnd.h"

class CDravlink;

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

class CSearchLog : public CStandInPage {
public:
    CSearchLog(LPCTSTR skinFile, HWND mainWnd, CDravlink* control)
        : CStandInPage(skinFile, mainWnd, L"SearchLog"), m_pControl(control) {}
    CDravlink* GetControl() const { return m_pControl; }

private:
    CDravlink* m_pControl;
};

class CSearchIO : public CStandInPage {
public:
    CSearchIO(LPCTSTR skinFile, HWND mainWnd) : CStandInPage(skinFile, mainWnd, L"SearchIO") {}
};

class CSearchEvent : public CStandInPage {
public:
    CSearchEvent(LPCTSTR skinFile, HWND mainWnd) : CStandInPage(skinFile, mainWnd, L"SearchEvent") {}
};
