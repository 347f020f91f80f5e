/*
 * Ties a C++ object to a native window and routes the window's messages to it. Create passes the
 * object along as the creation parameter; WndProc stores it in the window's user data at
 * WM_NCCREATE, sends later messages to HandleMessage, and cuts the tie at WM_NCDESTROY before
 * OnFinalMessage. Either side may go first: the destructor clears the user data, and destruction
 * of the window clears m_hWnd. ShowModal runs a nested message loop on top of this, and Close
 * posts the code it returns.
 */
#include "dui/UIBase.h"

#include "dui/UIManager.h"
#include "win/Window.h"

namespace dui {

bool CNotifyPump::NotifyPump(TNotifyUI&) { return false; }

CWindowWnd::CWindowWnd() = default;

CWindowWnd::~CWindowWnd() {
    // A window that outlives its object must not call into freed memory.
    if (m_hWnd && win::IsWindow(m_hWnd)) {
        win::SetWindowLongPtr(m_hWnd, GWLP_USERDATA, 0);
    }
}

HWND CWindowWnd::GetHWND() const { return m_hWnd; }
CWindowWnd::operator HWND() const { return m_hWnd; }

LPCTSTR CWindowWnd::GetSuperClassName() const { return nullptr; }
UINT CWindowWnd::GetClassStyle() const { return 0; }

bool CWindowWnd::RegisterWindowClass() {
    // A class of the name registered before is fine: windows of several
    // kinds may share a class name.
    win::EnsureClass(GetWindowClassName(), &CWindowWnd::WndProc, GetClassStyle());
    return true;
}

HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle,
                        const RECT& rc, HMENU hMenu) {
    return Create(hwndParent, pstrName, dwStyle, dwExStyle, rc.left, rc.top, rc.right - rc.left,
                  rc.bottom - rc.top, hMenu);
}

HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle,
                        int x, int y, int cx, int cy, HMENU hMenu) {
    if (!RegisterWindowClass()) return nullptr;
    // WndProc has already set m_hWnd during this call, so HandleMessage can use it for the
    // messages sent while the window is being created.
    m_hWnd = win::CreateWindowEx(dwExStyle, GetWindowClassName(), pstrName, dwStyle, x, y, cx, cy,
                                 hwndParent, hMenu, nullptr, this);
    return m_hWnd;
}

HWND CWindowWnd::CreateDuiWindow(HWND hwndParent, LPCTSTR pstrWindowName, DWORD dwStyle,
                                 DWORD dwExStyle) {
    // The window starts with no size; it gets one later, for example through ResizeClient.
    return Create(hwndParent, pstrWindowName, dwStyle, dwExStyle, 0, 0, 0, 0, nullptr);
}

void CWindowWnd::ShowWindow(bool bShow, bool bTakeFocus) {
    if (!win::IsWindow(m_hWnd)) return;
    win::ShowWindow(m_hWnd, bShow ? (bTakeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

UINT CWindowWnd::ShowModal() {
    if (!win::IsWindow(m_hWnd)) return 0;
    // Kept in a local because m_hWnd turns null when the window goes, and OnFinalMessage may
    // delete this object inside the loop. Nothing after the loop may touch a member.
    HWND hWnd = m_hWnd;
    UINT nRet = 0;
    HWND owner = win::GetWindow(hWnd, GW_OWNER);
    win::ShowWindow(hWnd, SW_SHOWNORMAL);
    if (owner) win::EnableWindow(owner, FALSE);
    MSG msg;
    bool quit = false;
    while (win::IsWindow(hWnd)) {
        // Zero means WM_QUIT; its exit code stays in msg.wParam and is posted again below.
        if (!win::GetMessage(&msg, nullptr, 0, 0)) {
            quit = true;
            break;
        }
        // The result is picked up here, as the message leaves the queue. A window destroyed
        // without a queued WM_CLOSE gives 0.
        if (msg.message == WM_CLOSE && msg.hwnd == hWnd) {
            nRet = static_cast<UINT>(msg.wParam);
            if (owner) {
                // The owner is enabled before the close is dispatched, so that it can take the
                // focus back while the modal window still exists.
                win::EnableWindow(owner, TRUE);
                win::SetFocus(owner);
            }
        }
        if (!CPaintManagerUI::TranslateMessage(&msg)) {
            win::TranslateMessage(&msg);
            win::DispatchMessage(&msg);
        }
    }
    // Covers the ways out that saw no WM_CLOSE, such as a quit or direct destruction, which would
    // otherwise leave the owner disabled.
    if (owner) {
        win::EnableWindow(owner, TRUE);
        win::SetFocus(owner);
    }
    // The quit belongs to the outer loop.
    if (quit) win::PostQuitMessage(static_cast<int>(msg.wParam));
    return nRet;
}

void CWindowWnd::Close(UINT nRet) {
    if (!win::IsWindow(m_hWnd)) return;
    PostMessage(WM_CLOSE, nRet, 0);
}

void CWindowWnd::CenterWindow() {
    if (!win::IsWindow(m_hWnd)) return;
    RECT rcDlg;
    win::GetWindowRect(m_hWnd, &rcDlg);
    RECT rcArea;
    win::SystemParametersInfo(SPI_GETWORKAREA, 0, &rcArea, 0);
    RECT rcCenter = rcArea;
    HWND owner = win::GetWindow(m_hWnd, GW_OWNER);
    // A child window, or one whose owner is hidden or minimised, is centred on the work area
    // instead.
    if (!(win::GetWindowLongPtr(m_hWnd, GWL_STYLE) & WS_CHILD) && owner &&
        win::IsWindowVisible(owner) && !win::IsIconic(owner)) {
        win::GetWindowRect(owner, &rcCenter);
    }
    int w = rcDlg.right - rcDlg.left, h = rcDlg.bottom - rcDlg.top;
    // With an owner from 100 to 500 and a window 200 wide, x is 300 - 100 = 200.
    int x = (rcCenter.left + rcCenter.right) / 2 - w / 2;
    int y = (rcCenter.top + rcCenter.bottom) / 2 - h / 2;
    // Keep it on the work area.
    if (x + w > rcArea.right) x = rcArea.right - w;
    // Checked after the right edge, so a window wider than the work area keeps its left edge
    // visible; the same goes for the top below.
    if (x < rcArea.left) x = rcArea.left;
    if (y + h > rcArea.bottom) y = rcArea.bottom - h;
    if (y < rcArea.top) y = rcArea.top;
    win::SetWindowPos(m_hWnd, nullptr, x, y, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWindowWnd::SetIcon(UINT) {}

LRESULT CWindowWnd::SendMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return win::SendMessage(m_hWnd, uMsg, wParam, lParam);
}

LRESULT CWindowWnd::PostMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return win::PostMessage(m_hWnd, uMsg, wParam, lParam);
}

void CWindowWnd::ResizeClient(int cx, int cy) {
    RECT rc;
    if (!win::GetClientRect(m_hWnd, &rc)) return;
    // -1 keeps the present client width or height.
    if (cx != -1) rc.right = cx;
    if (cy != -1) rc.bottom = cy;
    win::SetWindowPos(m_hWnd, nullptr, 0, 0, rc.right, rc.bottom,
                      SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

LRESULT CWindowWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return win::DefWindowProc(m_hWnd, uMsg, wParam, lParam);
}

void CWindowWnd::OnFinalMessage(HWND) {}

LRESULT CWindowWnd::WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    CWindowWnd* pThis = nullptr;
    if (uMsg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
        pThis = static_cast<CWindowWnd*>(cs->lpCreateParams);
        pThis->m_hWnd = hWnd;
        win::SetWindowLongPtr(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pThis));
    } else {
        pThis = reinterpret_cast<CWindowWnd*>(win::GetWindowLongPtr(hWnd, GWLP_USERDATA));
        if (uMsg == WM_NCDESTROY && pThis) {
            // The order matters: default handling first, then the links are cut, and
            // OnFinalMessage last because it may delete the object. From there on only locals are
            // used. HandleMessage does not see WM_NCDESTROY.
            LRESULT lRes = win::DefWindowProc(hWnd, uMsg, wParam, lParam);
            win::SetWindowLongPtr(hWnd, GWLP_USERDATA, 0);
            pThis->m_hWnd = nullptr;
            pThis->OnFinalMessage(hWnd);
            return lRes;
        }
    }
    // No object is known before WM_NCCREATE or once the user data is cleared; such messages get
    // the default handling.
    if (pThis) return pThis->HandleMessage(uMsg, wParam, lParam);
    return win::DefWindowProc(hWnd, uMsg, wParam, lParam);
}

}  // namespace dui
