/*
 * Gives the device part's pages their common base: building from a skin, looking up controls,
 * setting texts, showing message boxes and handing work to the UI thread. CreatePage stores the
 * paint manager and the root, and the lookups return null until it has succeeded. The combo
 * helpers accept a null combo, so a lookup's result can be passed straight to them.
 */
#include "devconfig/ConfigPage.h"

#include "devconfig/ConfigDlg.h"
#include "devconfig/ConfigIds.h"
#include "shell/SystemDep.h"
#include "shell/ui/MessageDialog.h"

// Only the lifetime of the shared character matters, not its value: it ends with the page, and
// queued work tests that.
CConfigPage::CConfigPage(std::wstring skinFile, CDravlink* control)
    : m_skinFile(std::move(skinFile)), m_pControl(control), m_alive(std::make_shared<char>(0)) {}

CConfigPage::~CConfigPage() = default;

bool CConfigPage::CreatePage(dui::CPaintManagerUI* pm) {
    m_pm = pm;
    dui::CDialogBuilder builder;
    m_pRoot = builder.Create(m_skinFile.c_str(), nullptr, nullptr, pm);
    return m_pRoot != nullptr;
}

// The search starts at this page's own root because the paint manager is shared with the other
// pages of the window.
dui::CControlUI* CConfigPage::Find(const wchar_t* name) const {
    return m_pm && m_pRoot ? m_pm->FindSubControlByName(m_pRoot, name) : nullptr;
}

dui::CComboUI* CConfigPage::FindCombo(const wchar_t* name) const { return dui::As<dui::CComboUI>(Find(name), L"Combo"); }
dui::CEditUI* CConfigPage::FindEdit(const wchar_t* name) const { return dui::As<dui::CEditUI>(Find(name), L"Edit"); }
dui::COptionUI* CConfigPage::FindOption(const wchar_t* name) const {
    return dui::As<dui::COptionUI>(Find(name), L"Option");
}
dui::CDateTimeUI* CConfigPage::FindDateTime(const wchar_t* name) const {
    return dui::As<dui::CDateTimeUI>(Find(name), L"DateTime");
}

void CConfigPage::SetOwnTexts(std::initializer_list<const wchar_t*> names) {
    for (const wchar_t* name : names)
        if (dui::CControlUI* c = Find(name)) c->SetText(GetLangText(name).c_str());
}

void CConfigPage::SetTexts(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> controlAndKey) {
    for (const auto& [name, key] : controlAndKey)
        if (dui::CControlUI* c = Find(name)) c->SetText(GetLangText(key).c_str());
}

void CConfigPage::SetVisible(const wchar_t* name, bool visible) const {
    if (dui::CControlUI* c = Find(name)) c->SetVisible(visible);
}

// Goes through ShowBox with button kind 0 and ignores the answer, as OK is the only choice.
void CConfigPage::ShowMessage(const wchar_t* captionId, const wchar_t* textId) const {
    ShowBox(captionId, textId, 0, configids::kMessageIcon);
}

void CConfigPage::ShowMessageText(const wchar_t* captionId, const std::wstring& text) const {
    kvui::ShowMessageDialog(m_pOwner ? m_pOwner->GetHWND() : nullptr, GetLangText(captionId).c_str(), text.c_str(), 0,
                            configids::kMessageIcon);
}

UINT CConfigPage::ShowBox(const wchar_t* captionId, const wchar_t* textId, int buttons, int icon) const {
    return kvui::ShowMessageDialog(m_pOwner ? m_pOwner->GetHWND() : nullptr, GetLangText(captionId).c_str(),
                                   GetLangText(textId).c_str(), buttons, icon);
}

// The closure keeps a weak link, so it does not prolong the page's life; if the page has gone when
// the closure runs, the work is skipped. The test covers the call that follows only while pages
// are destroyed on the UI thread. Without an owner the work is dropped at once.
void CConfigPage::PostToUi(std::function<void()> work) {
    if (!m_pOwner) return;
    std::weak_ptr<char> alive = m_alive;
    m_pOwner->RunOnUiThread([alive, work = std::move(work)] {
        if (alive.lock()) work();
    });
}

namespace comboitems {

void Fill(dui::CComboUI* combo, const Entry* entries, size_t count, bool languageKeys) {
    if (!combo) return;
    combo->RemoveAll();
    // The temporary language text lives until AddItem returns, so its c_str() is valid for the
    // call.
    for (size_t i = 0; i < count; ++i)
        combo->AddItem(entries[i].name, languageKeys ? GetLangText(entries[i].text).c_str() : entries[i].text,
                       entries[i].tag);
}

UINT_PTR SelectedTag(dui::CComboUI* combo, UINT_PTR none) {
    // Selected answers -1 for a null combo too, so the combo can be used without a test of its own
    // below.
    const int sel = Selected(combo);
    if (sel < 0) return none;
    dui::CControlUI* item = combo->GetItemAt(sel);
    return item ? item->GetTag() : none;
}

// With tags 1, 2 and 5, looking for 5 gives 2 and looking for 9 gives 3, the count. Select ignores
// that 3, so chaining the two leaves the selection alone for an unknown tag. A null combo gives 0.
int FindTag(dui::CComboUI* combo, UINT_PTR tag) {
    if (!combo) return 0;
    const int n = combo->GetCount();
    for (int i = 0; i < n; ++i)
        if (combo->GetItemAt(i) && combo->GetItemAt(i)->GetTag() == tag) return i;
    return n;
}

std::wstring SelectedText(dui::CComboUI* combo) {
    const int sel = Selected(combo);
    if (sel < 0 || !combo->GetItemAt(sel)) return {};
    return std::wstring(combo->GetItemAt(sel)->GetText());
}

int Selected(dui::CComboUI* combo) { return combo ? combo->GetCurSel() : -1; }

void Select(dui::CComboUI* combo, int position) {
    // Accepts -1 to count - 1; with three items that is -1 to 2.
    if (combo && position >= -1 && position < combo->GetCount()) combo->SelectItem(position);
}

void Clear(dui::CComboUI* combo) {
    if (combo) combo->RemoveAll();
}

}  // namespace comboitems
