/*
 * Routes the main window's calls to two shells, search and statistics, each built at most once and
 * held until the destructor. Notifications go to one shell or the other, and row elements go to
 * the page whose list shows them. A row insert hands over ownership: the page takes the element,
 * or it is deleted here when the shell or page is absent.
 */
#include "search/KvSearch.h"

#include "search/SearchAlarm.h"
#include "search/SearchEvent.h"
#include "search/SearchGPS.h"
#include "search/SearchIO.h"
#include "search/SearchLog.h"
#include "search/StatisticsMileage.h"

CKvSearch::~CKvSearch() {
    delete m_pSearchDlg;
    delete m_pStatisticsDlg;
}

void CKvSearch::StopWorkers() {
    // Without a search shell no worker exists to stop. Each page getter may also return null, so
    // each is checked on its own.
    if (!m_pSearchDlg) return;
    if (CSearchAlarm* alarm = m_pSearchDlg->GetAlarmPage()) alarm->StopWorker();
    if (CSearchGPS* gps = m_pSearchDlg->GetGpsPage()) gps->StopWorker();
    if (CSearchLog* log = m_pSearchDlg->GetLogPage()) log->StopWorker();
    if (CSearchIO* io = m_pSearchDlg->GetIOPage()) io->StopWorker();
    if (CSearchEvent* event = m_pSearchDlg->GetEventPage()) event->StopWorker();
}

bool CKvSearch::CreateSearchDlg(LPCTSTR skinFile, HWND parent, dui::CPaintManagerUI* pm, CDravlink* control) {
    // A repeat call ignores its arguments and only reports whether the existing shell has a root,
    // so a failed build is not tried again.
    if (m_pSearchDlg) return m_pSearchDlg->GetRoot() != nullptr;
    m_pSearchDlg = new CSearchDlg(skinFile, parent, pm);
    return m_pSearchDlg->BuildPages(control);
}

bool CKvSearch::CreateStatisticsDlg(LPCTSTR skinFile, HWND parent, dui::CPaintManagerUI* pm) {
    if (m_pStatisticsDlg) return m_pStatisticsDlg->GetRoot() != nullptr;
    m_pStatisticsDlg = new CStatisticsDlg(skinFile, parent, pm);
    return m_pStatisticsDlg->BuildPages();
}

void CKvSearch::Notify(dui::TNotifyUI& msg, CKvSearch*, dui::CTreeListUI* tree) {
    // A search shell that is hidden or has no root lets the message pass to the statistics shell,
    // whose own visibility is not tested.
    if (m_pSearchDlg && m_pSearchDlg->GetRoot() && m_pSearchDlg->GetRoot()->IsVisible())
        m_pSearchDlg->Notify(msg);
    else if (m_pStatisticsDlg)
        m_pStatisticsDlg->Notify(msg, tree);
}

void CKvSearch::InsertAlarmRow(dui::CControlUI* element) {
    CSearchAlarm* page = m_pSearchDlg ? m_pSearchDlg->GetAlarmPage() : nullptr;
    if (page) page->InsertRow(element);
    else delete element;
}

void CKvSearch::InsertGpsRow(dui::CControlUI* element) {
    CSearchGPS* page = m_pSearchDlg ? m_pSearchDlg->GetGpsPage() : nullptr;
    if (page) page->InsertRow(element);
    else delete element;
}

void CKvSearch::InsertLogRow(dui::CControlUI* element) {
    CSearchLog* page = m_pSearchDlg ? m_pSearchDlg->GetLogPage() : nullptr;
    if (page) page->InsertRow(element);
    else delete element;
}

void CKvSearch::InsertIORow(dui::CControlUI* element) {
    CSearchIO* page = m_pSearchDlg ? m_pSearchDlg->GetIOPage() : nullptr;
    if (page) page->InsertRow(element);
    else delete element;
}

void CKvSearch::InsertMileageRow(dui::CControlUI* element) {
    CStatisticsMileage* page = m_pStatisticsDlg ? m_pStatisticsDlg->GetMileagePage() : nullptr;
    if (page) page->InsertRow(element);
    else delete element;
}
