#include "preview/PreviewAlarm.h"

namespace {

// The first list inside `c`, depth first.
dui::CListUI* FindList(dui::CControlUI* c) {
    if (!c) return nullptr;
    if (auto* list = static_cast<dui::CListUI*>(c->GetInterface(L"List"))) return list;
    auto* container = static_cast<dui::IContainerUI*>(c->GetInterface(L"IContainer"));
    if (!container) return nullptr;
    for (int i = 0; i < container->GetCount(); ++i)
        if (dui::CListUI* list = FindList(container->GetItemAt(i))) return list;
    return nullptr;
}

}  // namespace

CPreviewAlarm::CPreviewAlarm(LPCTSTR skinFile, HWND owner, dui::CPaintManagerUI* pm)
    : m_skinFile(skinFile ? skinFile : L""), m_hOwner(owner), m_pPM(pm) {}

CPreviewAlarm::~CPreviewAlarm() = default;

bool CPreviewAlarm::Create() {
    dui::CDialogBuilder builder;
    m_pRoot = builder.Create(m_skinFile.c_str());
    m_pList = FindList(m_pRoot);
    return m_pRoot != nullptr;
}

void CPreviewAlarm::DropRoot() {
    delete m_pRoot;
    m_pRoot = nullptr;
    m_pList = nullptr;
}

void CPreviewAlarm::InitHeader() {}

void CPreviewAlarm::InsertElement(dui::CControlUI* element) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_pList) m_pList->Add(element);
    else delete element;
}

void CPreviewAlarm::AppendRow(const std::wstring& name, const std::wstring& time, const std::wstring& text) {
    auto* row = new dui::CListTextElementUI;
    row->SetText(0, name.c_str());
    row->SetText(1, time.c_str());
    row->SetText(2, text.c_str());
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_pList) {
        delete row;
        return;
    }
    m_pList->AddAt(row, 0);  // newest first
    // A full panel starts again empty rather than growing without end.
    if (m_pList->GetCount() > kMaxRows) m_pList->RemoveAll();
}

void CPreviewAlarm::Clear() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_pList) m_pList->RemoveAll();
}

int CPreviewAlarm::GetRowCount() const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_pList ? m_pList->GetCount() : 0;
}
