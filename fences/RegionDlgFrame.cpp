/*
 * Gives the fence dialogs their common window behaviour: modal run, dragging, closing, shadow and
 * a wait that keeps messages flowing. RunModal arms a timer before the modal loop, and the timer
 * message, handled once that loop runs, makes the shadow. PumpUntil serves the thread's messages
 * until its condition holds and turns to ServeSentUntil when a quit arrives.
 */
#include "fences/RegionDlgFrame.h"

#include "fences/RegionMessages.h"
#include "shell/SystemDep.h"
#include "win/Clock.h"
#include "win/Window.h"

namespace {
constexpr DWORD kServeSentPollMs = 5;
}  // namespace

UINT CRegionDlgFrame::RunModal() {
    CenterWindow();
    // The dialog may be run again; its shadow is armed only the first time.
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

LRESULT CRegionDlgFrame::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    // Left unhandled, the close takes its default course; otherwise the window is only hidden and
    // can be shown again.
    if (!m_bCloseHides) {
        bHandled = FALSE;
        return 0;
    }
    win::ShowWindow(m_hWnd, SW_HIDE);
    return 0;
}

LRESULT CRegionDlgFrame::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM, BOOL& bHandled) {
    if (uMsg == WM_TIMER && wParam == kRegionShadowTimer) {
        // Windows timers repeat, so this one is killed at its first tick.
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
                // The program ends: what the workers use goes once this wait
                // returns, so it still waits, serving only what they send.
                ServeSentUntil(done);
                // The peek removed the quit from the queue, so it is posted again with its code.
                win::PostQuitMessage(static_cast<int>(msg.wParam));
                return;
            }
            if (!dui::CPaintManagerUI::TranslateMessage(&msg)) {
                win::TranslateMessage(&msg);
                win::DispatchMessage(&msg);
            }
        }
        // The wait is limited to 10 ms because `done` may turn true without any message arriving.
        if (!any && !done()) win::WaitForMessages(win::GetClock().NowMs() + 10, 10);
    }
}

void CRegionDlgFrame::ServeSentUntil(const std::function<bool()>& done) {
    // A range no message uses: the peek handles sent messages and takes nothing.
    constexpr UINT kNoMessage = WM_APP + 0x3FFF;
    while (!done()) {
        MSG msg;
        win::PeekMessage(&msg, nullptr, kNoMessage, kNoMessage, PM_NOREMOVE);
        win::Sleep(kServeSentPollMs);
    }
}

void CRegionDlgFrame::SetTexts(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> controlAndTextId) {
    for (const auto& [name, id] : controlAndTextId)
        if (dui::CControlUI* c = m_PaintManager.FindControl(name)) c->SetText(GetLangText(id).c_str());
}
