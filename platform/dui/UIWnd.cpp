#include "dui/UIWnd.h"

#include "win/Window.h"

namespace dui {

// The hosted window belongs to whoever created it; the control only places it.
CWndUI::~CWndUI() = default;

LPCTSTR CWndUI::GetClass() const { return L"WndUI"; }
LPVOID CWndUI::GetInterface(LPCTSTR pstrName) {
    if (CompareNoCase(pstrName, L"Wnd") == 0) return static_cast<CWndUI*>(this);
    return CControlUI::GetInterface(pstrName);
}

bool CWndUI::Attach(HWND hWndNew) {
    if (!win::IsWindow(hWndNew)) return false;
    m_hWnd = hWndNew;
    // Placed at once when the layout already has a position for it.
    if (m_rcItem.right > m_rcItem.left) SetPos(m_rcItem, false);
    return true;
}

HWND CWndUI::Detach() {
    HWND h = m_hWnd;
    m_hWnd = nullptr;
    return h;
}

HWND CWndUI::GetHWND() const { return m_hWnd; }

void CWndUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    if (m_hWnd && win::IsWindow(m_hWnd)) {
        win::SetWindowPos(m_hWnd, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                          SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void CWndUI::SetInternVisible(bool bVisible) {
    CControlUI::SetInternVisible(bVisible);
    if (m_hWnd && win::IsWindow(m_hWnd)) win::ShowWindow(m_hWnd, IsVisible() ? SW_SHOW : SW_HIDE);
}

void CWndUI::SetVisible(bool bVisible) {
    CControlUI::SetVisible(bVisible);
    if (m_hWnd && win::IsWindow(m_hWnd)) win::ShowWindow(m_hWnd, IsVisible() ? SW_SHOW : SW_HIDE);
}

}  // namespace dui
