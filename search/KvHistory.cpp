#include "search/KvHistory.h"

#include "shell/SystemDep.h"
#include "win/Window.h"

CKvHistory::CKvHistory(LPCTSTR skinFile, HWND parent, dui::CPaintManagerUI* pm) : m_pPM(pm), m_hParent(parent) {
    dui::CDialogBuilder builder;
    m_pRoot = builder.Create(skinFile);
}

CKvHistory::~CKvHistory() = default;

void CKvHistory::InitWindow(CMainFrmDlg* pMainFrm) {
    m_pMainFrm = pMainFrm;
    if (dui::CControlUI* title = m_pPM ? m_pPM->FindControl(L"History_StTitle") : nullptr)
        title->SetText(GetLangText(L"History_StTitle").c_str());
}

void CKvHistory::LoadMapPage() {
    if (m_bMapLoaded) return;
    m_bMapLoaded = true;
    m_bMapInitialised = false;
    // The main window runs InitMapScript once the page had time to load.
    if (m_pPM && m_pPM->GetPaintWindow()) win::SetTimer(m_pPM->GetPaintWindow(), kMapInitTimer, kMapInitDelayMs, nullptr);
}

void CKvHistory::InitMapScript() {
    if (m_bMapLoaded) m_bMapInitialised = true;
}

void CKvHistory::Notify(dui::TNotifyUI&) {}

void CHistroyFrmGPS::InsertPostedRow(dui::CControlUI* element) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_rows.push_back(Row{std::unique_ptr<dui::CControlUI>(element), std::wstring()});
}

void CHistroyFrmGPS::SetPosText(int row, const std::wstring& text) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (row >= 0 && static_cast<size_t>(row) < m_rows.size()) m_rows[row].position = text;
}

size_t CHistroyFrmGPS::GetCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_rows.size();
}

std::wstring CHistroyFrmGPS::GetPosText(int row) const {
    std::lock_guard<std::mutex> lock(m_lock);
    return row >= 0 && static_cast<size_t>(row) < m_rows.size() ? m_rows[row].position : std::wstring();
}
