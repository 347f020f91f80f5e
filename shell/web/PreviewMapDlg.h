// The second map surface the live-preview page may host in its "previewmap"
// control: a child window holding a bare web view that loads no page and
// covers the window's client area.
#pragma once

#include <memory>

#include "dui/UIlib.h"
#include "wke/WebView.h"

namespace kvweb {

class CPreviewMapDlg : public dui::CWindowWnd {
public:
    // owner: the live-preview page (kept, not used by the dialog itself).
    explicit CPreviewMapDlg(void* owner) : m_owner(owner) {}
    ~CPreviewMapDlg() override;
    // Creates the child window and its browser; false when either fails.
    bool Create(HWND parent, const RECT& rc);
    wke::WebView* Browser() const { return m_browser.get(); }
    void* Owner() const { return m_owner; }

protected:
    LPCTSTR GetWindowClassName() const override { return L"PreviewMapDlg"; }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

private:
    void* m_owner;
    std::unique_ptr<wke::WebView> m_browser;
};

}  // namespace kvweb
