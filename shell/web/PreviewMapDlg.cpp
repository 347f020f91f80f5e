/*
 * A child window that owns one web view, makes it in WM_CREATE, keeps it at the size of the client
 * area and releases it in WM_DESTROY or the destructor.
 */
#include "web/PreviewMapDlg.h"

#include "dui/NativeEntry.h"
#include "win/WinUser.h"

namespace kvweb {

CPreviewMapDlg::~CPreviewMapDlg() {
    // The view goes before the window that hosts its native widget.
    m_browser.reset();
    if (m_hWnd && win::IsWindow(m_hWnd)) win::DestroyWindow(m_hWnd);
}

bool CPreviewMapDlg::Create(HWND parent, const RECT& rc) {
    return CWindowWnd::Create(parent, nullptr, WS_CHILD | WS_VISIBLE, 0, rc) != nullptr && m_browser != nullptr;
}

LRESULT CPreviewMapDlg::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
        case WM_CREATE:
            m_browser = wke::CreateWebView();
            // A result of -1 makes the window creation fail, so Create returns false.
            if (!m_browser) return -1;
            dui::HostNativeWidget(m_hWnd, m_browser->NativeWidget());
            return 0;
        case WM_SIZE:
            if (m_browser) {
                RECT rc{};
                win::GetClientRect(m_hWnd, &rc);
                m_browser->Resize(rc.right - rc.left, rc.bottom - rc.top);
            }
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_DESTROY:
            m_browser.reset();
            return 0;
        default:
            return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    }
}

}  // namespace kvweb
