// The window frame that the fence dialogs share (the drawn-fence and the
// typed-in fence dialogs, and the notice window's look): window class
// "RegionManage", a skin without a system caption, an empty non-client
// area, a caption strip that drags the window except over its buttons,
// options and texts, round corners from the skin, and a drop shadow made
// once by timer 2024 after the opener arms it.
//
// Threads: the thread that created the window (the UI thread, or the fence
// page's message thread for a dialog opened from there).
#pragma once

#include <functional>
#include <initializer_list>
#include <utility>

#include "dui/UIlib.h"
#include "fences/RegionMessages.h"
#include "shell/ui/WndShadow.h"

class CRegionDlgFrame : public dui::WindowImplBase {
public:
    // Centres the window, arms the shadow timer when it is not armed yet and
    // runs the window modally; answers the closing code.
    UINT RunModal();

    bool IsShadowArmed() const { return m_bShadowArmed; }
    kvui::CWndShadow& Shadow() { return m_shadow; }

protected:
    LPCTSTR GetWindowClassName() const override { return L"RegionManage"; }
    UINT GetClassStyle() const override { return kRegionClassStyle; }
    dui::CDuiString GetSkinFolder() override { return L""; }
    // The window is owned by its opener, which deletes it after the modal run.
    void OnFinalMessage(HWND) override {}
    LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    // Return is left to the controls; Esc does not close a fence dialog.
    LRESULT ResponseDefaultKeyEvent(WPARAM) override { return FALSE; }
    // A dialog made once and shown again: the system close (Alt+F4, the
    // window manager) hides it as its own close button does.
    void SetCloseHides() { m_bCloseHides = true; }
    LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    // Gives each named control the language text of its id.
    void SetTexts(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> controlAndTextId);

    // Dispatches the calling thread's messages until `done` holds: a dialog
    // waiting for its workers keeps their messages flowing. After the
    // program's quit it still waits, handling only sent messages, and leaves
    // the quit to the outer loop.
    static void PumpUntil(const std::function<bool()>& done);

private:
    static void ServeSentUntil(const std::function<bool()>& done);

    kvui::CWndShadow m_shadow;
    bool m_bShadowArmed = false;
    bool m_bShadowMade = false;
    bool m_bCloseHides = false;
};
