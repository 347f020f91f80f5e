// CConfigPage: what every page of the configuration window's device part
// shares: its skin file and root, the device control, the owner (the
// configuration window) over which its message boxes stand and through
// which workers hand their results to the UI thread, and finding its
// controls by name.
//
// Threads: UI thread, except PostToUi, which any thread may call.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "dui/UIlib.h"

class CConfigDlg;
class CDravlink;

class CConfigPage {
public:
    CConfigPage(std::wstring skinFile, CDravlink* control);
    virtual ~CConfigPage();
    CConfigPage(const CConfigPage&) = delete;
    CConfigPage& operator=(const CConfigPage&) = delete;

    // Builds the page from its skin with the configuration window's paint
    // manager, so that the window's default attributes apply; the root then
    // belongs to the container the caller adds it to. False when the skin
    // did not build.
    bool CreatePage(dui::CPaintManagerUI* pm);
    dui::CControlUI* GetRoot() const { return m_pRoot; }
    bool IsShown() const { return m_pRoot && m_pRoot->IsVisible(); }
    CConfigDlg* GetOwner() const { return m_pOwner; }

protected:
    dui::CControlUI* Find(const wchar_t* name) const;
    dui::CComboUI* FindCombo(const wchar_t* name) const;
    dui::CEditUI* FindEdit(const wchar_t* name) const;
    dui::COptionUI* FindOption(const wchar_t* name) const;
    dui::CDateTimeUI* FindDateTime(const wchar_t* name) const;

    // Each control shows the language text of its own name (missing
    // controls are skipped).
    void SetOwnTexts(std::initializer_list<const wchar_t*> names);
    // Each control shows the language text of the key paired with it.
    void SetTexts(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> controlAndKey);
    void SetVisible(const wchar_t* name, bool visible) const;

    // The page's message box over the owner: OK only, icon kind 48.
    void ShowMessage(const wchar_t* captionId, const wchar_t* textId) const;
    // The same box with a text of its own.
    void ShowMessageText(const wchar_t* captionId, const std::wstring& text) const;
    // A box of language texts over the owner with the buttons (0 OK, 1 OK
    // and Cancel) and icon kind given: 1 for OK, 2 for Cancel or close.
    UINT ShowBox(const wchar_t* captionId, const wchar_t* textId, int buttons, int icon) const;
    // Runs `work` on the UI thread later, unless the page has gone by then.
    void PostToUi(std::function<void()> work);

    std::wstring m_skinFile;
    CDravlink* m_pControl;
    CConfigDlg* m_pOwner = nullptr;
    dui::CPaintManagerUI* m_pm = nullptr;
    dui::CControlUI* m_pRoot = nullptr;

private:
    // Work handed to the UI thread holds a weak link to it.
    std::shared_ptr<char> m_alive;
};

// Helpers on combos of label items (name, text, tag).
namespace comboitems {

// One item of a fixed list; `text` is a language key where the list says so.
struct Entry {
    const wchar_t* name;
    const wchar_t* text;
    UINT_PTR tag;
};
// Empties the combo and adds the entries, showing the language texts of
// their keys when `languageKeys` is set; nothing is selected.
void Fill(dui::CComboUI* combo, const Entry* entries, size_t count, bool languageKeys);
template <size_t N>
void Fill(dui::CComboUI* combo, const Entry (&entries)[N], bool languageKeys = true) {
    Fill(combo, entries, N, languageKeys);
}

// The tag of the selected item; `none` when nothing is selected.
UINT_PTR SelectedTag(dui::CComboUI* combo, UINT_PTR none = 0);
// The position of the first item carrying `tag`, or the item count when
// none does.
int FindTag(dui::CComboUI* combo, UINT_PTR tag);
// The text of the selected item, empty when nothing is selected.
std::wstring SelectedText(dui::CComboUI* combo);
// The selected position, -1 when nothing is selected or there is no combo.
int Selected(dui::CComboUI* combo);
// Selects a position; -1 clears the selection; a position past the items
// leaves the combo as it is.
void Select(dui::CComboUI* combo, int position);
void Clear(dui::CComboUI* combo);

}  // namespace comboitems
