#include "search/KvSearch.h"

#include "shell/SystemDep.h"

CKvSearch::~CKvSearch() {
    delete m_pSearchDlg;
    delete m_pStatisticsDlg;
}

bool CKvSearch::CreateSearchDlg(LPCTSTR skinFile, HWND parent, dui::CPaintManagerUI* pm, CDravlink* control) {
    if (m_pSearchDlg) return m_pSearchDlg->GetRoot() != nullptr;
    m_pSearchDlg = new CSearchDlg(pm, parent, control);
    return m_pSearchDlg->Create(skinFile);
}

bool CKvSearch::CreateStatisticsDlg(LPCTSTR skinFile, HWND parent, dui::CPaintManagerUI* pm) {
    if (m_pStatisticsDlg) return m_pStatisticsDlg->GetRoot() != nullptr;
    m_pStatisticsDlg = new CStatisticsDlg(pm, parent);
    return m_pStatisticsDlg->Create(skinFile);
}

void CKvSearch::Notify(dui::TNotifyUI& msg, CKvSearch* owner, dui::CTreeListUI* tree) {
    if (m_pSearchDlg && m_pSearchDlg->GetRoot() && m_pSearchDlg->GetRoot()->IsVisible())
        m_pSearchDlg->Notify(msg, owner, tree);
    else if (m_pStatisticsDlg)
        m_pStatisticsDlg->Notify(msg, owner, tree);
}

void CKvSearch::InsertAlarmRow(dui::CControlUI* element) {
    if (m_pSearchDlg) m_pSearchDlg->InsertAlarmRow(element);
    else delete element;
}

void CKvSearch::InsertGpsRow(dui::CControlUI* element) {
    if (m_pSearchDlg) m_pSearchDlg->InsertGpsRow(element);
    else delete element;
}

// ---- CSearchDlg ----

CSearchDlg::CSearchDlg(dui::CPaintManagerUI* pm, HWND parent, CDravlink* control)
    : m_pPM(pm), m_hParent(parent), m_pControl(control) {}

CSearchDlg::~CSearchDlg() = default;

bool CSearchDlg::Create(LPCTSTR skinFile) {
    dui::CDialogBuilder builder;
    m_pRoot = builder.Create(skinFile);
    return m_pRoot != nullptr;
}

void CSearchDlg::SetTabTexts() {
    if (dui::CControlUI* title = m_pPM ? m_pPM->FindControl(L"Search_StTitle") : nullptr)
        title->SetText(GetLangText(L"Search_StTitle").c_str());
}

void CSearchDlg::Notify(dui::TNotifyUI&, CKvSearch*, dui::CTreeListUI*) {}

void CSearchDlg::InsertAlarmRow(dui::CControlUI* element) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_alarmRows.emplace_back(element);
}

void CSearchDlg::InsertGpsRow(dui::CControlUI* element) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_gpsRows.emplace_back(element);
}

size_t CSearchDlg::AlarmRowCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_alarmRows.size();
}

size_t CSearchDlg::GpsRowCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_gpsRows.size();
}

// ---- CStatisticsDlg ----

CStatisticsDlg::CStatisticsDlg(dui::CPaintManagerUI* pm, HWND parent) : m_pPM(pm), m_hParent(parent) {}

CStatisticsDlg::~CStatisticsDlg() = default;

bool CStatisticsDlg::Create(LPCTSTR skinFile) {
    dui::CDialogBuilder builder;
    m_pRoot = builder.Create(skinFile);
    return m_pRoot != nullptr;
}

void CStatisticsDlg::SetTabTexts() {
    if (dui::CControlUI* title = m_pPM ? m_pPM->FindControl(L"Statistics_StTitle") : nullptr)
        title->SetText(GetLangText(L"Statistics_StTitle").c_str());
}

void CStatisticsDlg::Notify(dui::TNotifyUI&, CKvSearch*, dui::CTreeListUI*) {}
