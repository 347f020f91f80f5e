#include "fences/RegionDlgFrame.h"

#include "fences/RegionMessages.h"
#include "shell/SystemDep.h"
#include "win/Clock.h"
#include "win/Window.h"

UINT CRegionDlgFrame::RunModal() {
    CenterWindow();
    if (!m_bShadowArmed) {
        win::SetTimer(m_hWnd, kRegionShadowTimer, 1, nullptr);
        m_bShadowArmed = true;
    }
    return ShowModal();
}

LRESULT CRegionDlgFrame::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL&) {
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    win::ScreenToClient(m_hWnd, &pt);
    return dui::IsCaptionPoint(m_PaintManager, m_hWnd, pt) ? HTCAPTION : HTCLIENT;
}

LRESULT CRegionDlgFrame::OnSize(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
    if (wParam != SIZE_MINIMIZED) dui::ApplyRoundCorner(m_PaintManager, m_hWnd);
    bHandled = FALSE;
    return 0;
}

LRESULT CRegionDlgFrame::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM, BOOL& bHandled) {
    if (uMsg == WM_TIMER && wParam == kRegionShadowTimer) {
        win::KillTimer(m_hWnd, kRegionShadowTimer);
        if (!m_bShadowMade) {
            m_shadow.SetSize(4);
            m_shadow.SetPosition(1, 1);
            m_shadow.Create(m_hWnd);
            m_bShadowMade = true;
        }
        return 0;
    }
    bHandled = FALSE;
    return 0;
}

void CRegionDlgFrame::PumpUntil(const std::function<bool()>& done) {
    while (!done()) {
        MSG msg;
        bool any = false;
        while (!done() && win::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            if (msg.message == WM_QUIT) {
                win::PostQuitMessage(static_cast<int>(msg.wParam));
                return;
            }
            if (!dui::CPaintManagerUI::TranslateMessage(&msg)) {
                win::TranslateMessage(&msg);
                win::DispatchMessage(&msg);
            }
        }
        if (!any && !done()) win::WaitForMessages(win::GetClock().NowMs() + 10, 10);
    }
}

void CRegionDlgFrame::SetTexts(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> controlAndTextId) {
    for (const auto& [name, id] : controlAndTextId)
        if (dui::CControlUI* c = m_PaintManager.FindControl(name)) c->SetText(GetLangText(id).c_str());
}
