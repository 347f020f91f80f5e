/*
 * Gives small skinned windows their round corners, caption dragging and self-deletion on top of
 * the base window class.
 */
#include "shell/ui/SmallWindow.h"

#include "win/Window.h"

LRESULT CSmallWindow::OnSize(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    dui::ApplyRoundCorner(m_PaintManager, m_hWnd);
    bHandled = FALSE;
    return 0;
}

LRESULT CSmallWindow::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL&) {
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    win::ScreenToClient(m_hWnd, &pt);
    return dui::IsCaptionPoint(m_PaintManager, m_hWnd, pt) ? HTCAPTION : HTCLIENT;
}

LRESULT CSmallWindow::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    const LRESULT r = dui::WindowImplBase::OnCreate(uMsg, wParam, lParam, bHandled);
    // A -1 makes the system destroy the window, so OnFinalMessage runs before the creator learns
    // of the failure; the flag must be set by then.
    m_bCreateFailed = r == -1;
    return r;
}

void CSmallWindow::OnFinalMessage(HWND hWnd) {
    dui::WindowImplBase::OnFinalMessage(hWnd);
    if (!m_bCreateFailed) delete this;
}
