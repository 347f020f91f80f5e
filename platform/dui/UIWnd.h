// CWndUI: a control that hosts a native child window inside a layout. The
// hosted window takes the control's rectangle whenever the layout moves the
// control and is shown and hidden with it.
//
// Threads: UI thread of the owning window only.
#pragma once

#include "dui/UIControl.h"

namespace dui {

class CWndUI : public CControlUI {
public:
    ~CWndUI() override;
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;

    // Keeps the window when it is one; false (nothing kept) otherwise.
    bool Attach(HWND hWndNew);
    // Gives the window up without touching it.
    HWND Detach();
    HWND GetHWND() const;

    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void SetInternVisible(bool bVisible = true) override;
    void SetVisible(bool bVisible = true) override;

private:
    HWND m_hWnd = nullptr;
};

}  // namespace dui
