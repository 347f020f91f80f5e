#include "devconfig/ConfigSearchMenu.h"

#include "win/Window.h"

void CConfigSearchMenu::ShowAt(POINT pt) {
    if (!m_hWnd) return;
    m_pt = pt;
    AdjustPosition();
    if (m_pShadow && win::IsWindow(m_pShadow->GetHWND())) win::ShowWindow(*m_pShadow, SW_SHOWNOACTIVATE);
    win::ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
}
