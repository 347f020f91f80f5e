// The program's message box: caption, text, an icon picture by kind, OK and
// Cancel. ShowMessageDialog runs it modally and answers 1 (OK) or 2 (Cancel
// or Close). A modeless box answers its notify window by message instead and
// deletes itself when its window is gone.
//
// Threads: UI thread.
#pragma once

#include "dui/UIlib.h"
#include "shell/ui/WndShadow.h"

namespace kvui {

// Answers of a box to its notify window: wParam is the notify window object,
// lParam the caller's user value.
constexpr UINT WM_MESSAGEDIALOG_OK = WM_USER + 232;
constexpr UINT WM_MESSAGEDIALOG_CANCEL = WM_USER + 233;

// Icon kinds.
constexpr int MB_ICONKIND_HAND = 16;
constexpr int MB_ICONKIND_QUESTION = 32;
constexpr int MB_ICONKIND_EXCLAMATION = 48;
constexpr int MB_ICONKIND_ASTERISK = 64;

class CMessageDialog : public dui::CWindowWnd, public dui::INotifyUI {
public:
    CMessageDialog();
    ~CMessageDialog() override;

    // Buttons 0: OK only; 1: OK and Cancel; anything else answers 0 unshown.
    UINT ShowModal(HWND owner, LPCTSTR caption, LPCTSTR text, int buttons, int icon);
    // The box shows itself and the call returns at once; create the object
    // with new and set the notify window first.
    bool ShowModeless(LPCTSTR caption, LPCTSTR text, int buttons, int icon);
    void SetNotifyWindow(dui::CWindowWnd* wnd, LPARAM userValue);
    void SetButtonTexts();

    // The background image of the text area for an icon kind ("" keeps the skin's).
    static const wchar_t* IconImage(int icon);

    dui::CPaintManagerUI m_pm;
    CWndShadow shadow;
    bool IsShadowCreated() const { return m_bShadowCreated; }

protected:
    LPCTSTR GetWindowClassName() const override;
    UINT GetClassStyle() const override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND hWnd) override;
    void Notify(dui::TNotifyUI& msg) override;

private:
    bool Build(HWND owner, LPCTSTR caption, LPCTSTR text, int buttons, int icon);
    void FitText(const dui::CDuiString& text);
    void Answer(UINT code);

    dui::CDuiString m_sSkin;
    HWND m_hOwner = nullptr;
    dui::CControlUI* m_pOk = nullptr;
    dui::CControlUI* m_pCancel = nullptr;
    bool m_bModeless = false;
    UINT m_nAnswer = 0;
    bool m_bShadowCreated = false;
    bool m_bShadowTimer = false;
    dui::CWindowWnd* m_pNotifyWnd = nullptr;
    LPARAM m_userValue = 0;
};

UINT ShowMessageDialog(HWND owner, LPCTSTR caption, LPCTSTR text, int buttons, int icon);

}  // namespace kvui
