#include "devconfig/ConfigSearchMenu.h"

#include "win/Window.h"

void CConfigSearchMenu::ShowAt(POINT pt) {
    if (!m_hWnd) return;
    m_pt = pt;
    AdjustPosition();
    // Above its owner (shadow first, the popup over it), without taking the
    // activation from it.
    constexpr UINT kRaise = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    if (m_pShadow && win::IsWindow(m_pShadow->GetHWND())) {
        win::SetWindowPos(*m_pShadow, HWND_TOP, 0, 0, 0, 0, kRaise);
        win::ShowWindow(*m_pShadow, SW_SHOWNOACTIVATE);
    }
    win::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, kRaise);
    win::ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
}
