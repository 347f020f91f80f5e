// CKvSearch: owner of the search shell and the statistics shell. This build
// holds both shells' skins and the result rows posted to the main window for
// them; the query pages come with the search subsystem.
//
// Threads: UI thread, except the row inserts (any thread, under the lists' locks).
#pragma once

#include "dui/UIlib.h"
#include "search/SearchDlg.h"
#include "search/StatisticsDlg.h"

class CDravlink;

class CKvSearch {
public:
    CKvSearch() = default;
    ~CKvSearch();
    CKvSearch(const CKvSearch&) = delete;
    CKvSearch& operator=(const CKvSearch&) = delete;

    // Builds the search shell; false when its skin cannot be built.
    bool CreateSearchDlg(LPCTSTR skinFile, HWND parent, dui::CPaintManagerUI* pm, CDravlink* control);
    // Builds the statistics shell; false when its skin cannot be built.
    bool CreateStatisticsDlg(LPCTSTR skinFile, HWND parent, dui::CPaintManagerUI* pm);
    CSearchDlg* GetSearchDlg() const { return m_pSearchDlg; }
    CStatisticsDlg* GetStatisticsDlg() const { return m_pStatisticsDlg; }

    // To the search shell when it is shown, else to the statistics shell.
    void Notify(dui::TNotifyUI& msg, CKvSearch* owner, dui::CTreeListUI* tree);

    // Posted rows of the alarm and GPS searches; the lists own them.
    void InsertAlarmRow(dui::CControlUI* element);
    void InsertGpsRow(dui::CControlUI* element);

private:
    CSearchDlg* m_pSearchDlg = nullptr;
    CStatisticsDlg* m_pStatisticsDlg = nullptr;
};
