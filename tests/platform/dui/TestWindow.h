// A skinned window for the UI layer's tests, with a custom control class
// ("Echo", built through the builder callback) that takes typed characters.
#pragma once

#include <functional>
#include <string>

#include "dui/UIlib.h"

namespace testwin {

// Appends typed characters to its text; Return notifies "return".
class CEchoUI : public dui::CLabelUI {
public:
    LPCTSTR GetClass() const override { return L"EchoUI"; }
    UINT GetControlFlags() const override { return dui::UIFLAG_TABSTOP; }
    void DoEvent(dui::TEventUI& event) override {
        // Control characters such as Backspace (8) and Return (13) lie below the space and go on
        // to the label, so they never enter the text.
        if (event.Type == dui::UIEVENT_CHAR && event.chKey >= L' ') {
            SetText((GetText() + event.chKey).c_str());
            m_pManager->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
            return;
        }
        // Return is taken from the key-down event, since its character fails the test above.
        if (event.Type == dui::UIEVENT_KEYDOWN && event.chKey == VK_RETURN) {
            m_pManager->SendNotify(this, DUI_MSGTYPE_RETURN);
            return;
        }
        CLabelUI::DoEvent(event);
    }
};

class TestWindow : public dui::WindowImplBase {
public:
    explicit TestWindow(std::wstring skin) : skin_(std::move(skin)) {}

    std::function<void(dui::TNotifyUI&)> onNotify;
    std::function<bool(UINT, WPARAM, LPARAM, LRESULT*)> onMessage;
    bool windowInit = false;
    bool finalMessage = false;

    void Notify(dui::TNotifyUI& msg) override {
        // The flag is set before the callback runs, so a callback already sees it true.
        if (msg.sType == DUI_MSGTYPE_WINDOWINIT) windowInit = true;
        if (onNotify) onNotify(msg);
        WindowImplBase::Notify(msg);
    }

protected:
    dui::CDuiString GetSkinFolder() override { return L""; }
    // The tests here hand over the markup itself, not a file name.
    dui::CDuiString GetSkinFile() override { return skin_; }
    LPCTSTR GetWindowClassName() const override { return L"TestWindow"; }
    UINT GetClassStyle() const override { return CS_DBLCLKS; }
    void OnFinalMessage(HWND hwnd) override {
        // The flag is written after the base call, so the object must still exist when that call
        // returns.
        WindowImplBase::OnFinalMessage(hwnd);
        finalMessage = true;
    }
    dui::CControlUI* CreateControl(LPCTSTR cls) override {
        // Names compare without regard to case; null is the answer for other classes.
        return dui::CompareNoCase(cls, L"Echo") == 0 ? new CEchoUI : nullptr;
    }
    LRESULT HandleCustomMessage(UINT msg, WPARAM w, LPARAM l, BOOL& handled) override {
        LRESULT r = 0;
        // A hook that returns false leaves the message unhandled, and whatever it stored in r is
        // dropped.
        if (onMessage && onMessage(msg, w, l, &r)) {
            handled = TRUE;
            return r;
        }
        handled = FALSE;
        return 0;
    }

private:
    std::wstring skin_;
};

}  // namespace testwin
