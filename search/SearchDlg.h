// CSearchDlg: the search shell: its page skin and the rows posted for its
// alarm and GPS searches.
//
// Threads: UI thread, except the row inserts (any thread).
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "dui/UIlib.h"

class CDravlink;
class CKvSearch;

class CSearchDlg {
public:
    CSearchDlg(dui::CPaintManagerUI* pm, HWND parent, CDravlink* control);
    ~CSearchDlg();
    bool Create(LPCTSTR skinFile);
    dui::CControlUI* GetRoot() const { return m_pRoot; }
    // Sets the shell's texts from the language file; once, at initialisation.
    void SetTabTexts();
    void Notify(dui::TNotifyUI& msg, CKvSearch* owner, dui::CTreeListUI* tree);

    void InsertAlarmRow(dui::CControlUI* element);
    void InsertGpsRow(dui::CControlUI* element);
    size_t AlarmRowCount() const;
    size_t GpsRowCount() const;

private:
    dui::CPaintManagerUI* m_pPM;
    HWND m_hParent;
    CDravlink* m_pControl;
    dui::CControlUI* m_pRoot = nullptr;
    mutable std::mutex m_lock;
    std::vector<std::unique_ptr<dui::CControlUI>> m_alarmRows;
    std::vector<std::unique_ptr<dui::CControlUI>> m_gpsRows;
};
