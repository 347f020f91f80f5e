// CKvSearch: owner of the search shell and the statistics shell, which the
// main window creates while its layout is built. It inserts the list
// elements that the search workers post to the main window.
//
// Threads: UI thread only.
#pragma once

#include "dui/UIlib.h"
#include "search/SearchDlg.h"
#include "search/StatisticsDlg.h"

class CDravlink;

class CKvSearch {
public:
    CKvSearch() = default;
    virtual ~CKvSearch();
    CKvSearch(const CKvSearch&) = delete;
    CKvSearch& operator=(const CKvSearch&) = delete;

    // Builds the search shell once; false when it has no pages.
    bool CreateSearchDlg(LPCTSTR skinFile, HWND parent, dui::CPaintManagerUI* pm, CDravlink* control);
    // Builds the statistics shell once; false when it has no pages.
    bool CreateStatisticsDlg(LPCTSTR skinFile, HWND parent, dui::CPaintManagerUI* pm);
    CSearchDlg* GetSearchDlg() const { return m_pSearchDlg; }
    CStatisticsDlg* GetStatisticsDlg() const { return m_pStatisticsDlg; }

    // To the search shell while it is shown, else to the statistics shell
    // with `tree` (the main device tree or null).
    void Notify(dui::TNotifyUI& msg, CKvSearch* owner, dui::CTreeListUI* tree);

    // Ends and joins the search pages' workers.
    void StopWorkers();

    // Posted rows of the alarm, GPS, log and IO searches; the lists own them.
    void InsertAlarmRow(dui::CControlUI* element);
    void InsertGpsRow(dui::CControlUI* element);
    void InsertLogRow(dui::CControlUI* element);
    void InsertIORow(dui::CControlUI* element);
    // Posted rows of the mileage statistics; the list owns them.
    void InsertMileageRow(dui::CControlUI* element);

private:
    CSearchDlg* m_pSearchDlg = nullptr;
    CStatisticsDlg* m_pStatisticsDlg = nullptr;
};
