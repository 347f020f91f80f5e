/*
 * Runs a frameless window whose content is built from a skin. HandleMessage offers each message to
 * its own handler, then to HandleCustomMessage, then to the paint manager and last to CWindowWnd,
 * stopping at the first that handles it. OnCreate builds the controls and registers this object as
 * message filter and notifier; OnFinalMessage undoes both and hands the root to ReapObjects. With
 * the system frame gone, hit testing, rounded corners and the maximised size are worked out here.
 */
#include "dui/WindowImplBase.h"

#include "win/Window.h"

namespace dui {

// The caption's left and right are margins from the client edges, while top and bottom are heights
// from the top. In a client area 800 wide, a caption of 0, 0, 100, 30 covers x 0 to 699 and y 0 to
// 29. Buttons, options and texts inside it stay clickable, and a point over no control isn't
// caption.
bool IsCaptionPoint(CPaintManagerUI& manager, HWND hwnd, POINT pt) {
    RECT rcClient;
    win::GetClientRect(hwnd, &rcClient);
    RECT rcCaption = manager.GetCaptionRect();
    if (pt.x >= rcClient.left + rcCaption.left && pt.x < rcClient.right - rcCaption.right &&
        pt.y >= rcCaption.top && pt.y < rcCaption.bottom) {
        CControlUI* pControl = manager.FindControl(pt);
        return pControl && CompareNoCase(pControl->GetClass(), L"ButtonUI") != 0 &&
               CompareNoCase(pControl->GetClass(), L"OptionUI") != 0 &&
               CompareNoCase(pControl->GetClass(), L"TextUI") != 0;
    }
    return false;
}

void ApplyRoundCorner(CPaintManagerUI& manager, HWND hwnd) {
    SIZE corner = manager.GetRoundCorner();
    if (win::IsIconic(hwnd) || (corner.cx == 0 && corner.cy == 0)) return;
    RECT rc;
    win::GetWindowRect(hwnd, &rc);
    // A window region is measured from the window's own corner, not from the screen.
    win::OffsetRect(&rc, -rc.left, -rc.top);
    // CreateRoundRectRgn leaves out the right and bottom edges, so an 800 by 600 window needs 801
    // and 601.
    rc.right++;
    rc.bottom++;
    HRGN rgn = win::CreateRoundRectRgn(rc.left, rc.top, rc.right, rc.bottom, corner.cx, corner.cy);
    // Once set, the region belongs to the system and must not be deleted or reused here.
    win::SetWindowRgn(hwnd, rgn, TRUE);
}

UINT WindowImplBase::GetClassStyle() const { return CS_DBLCLKS; }
void WindowImplBase::DestroyDetached() {
    if (!m_hWnd || !win::IsWindow(m_hWnd)) return;
    HWND hwnd = m_hWnd;
    // The user data, the notifier and m_hWnd are cleared before DestroyWindow, so the messages it
    // sends find no link to this object there.
    win::SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
    m_PaintManager.RemoveNotifier(this);
    m_hWnd = nullptr;
    win::DestroyWindow(hwnd);
}

void WindowImplBase::OnFinalMessage(HWND) {
    m_PaintManager.RemovePreMessageFilter(this);
    m_PaintManager.RemoveNotifier(this);
    if (CControlUI* root = m_PaintManager.GetRoot()) m_PaintManager.ReapObjects(root);
}

void WindowImplBase::Notify(TNotifyUI& msg) {
    if (NotifyPump(msg)) return;
    if (msg.sType == DUI_MSGTYPE_CLICK) OnClick(msg);
}

void WindowImplBase::OnClick(TNotifyUI&) {}

UILIB_RESOURCETYPE WindowImplBase::GetResourceType() const { return UILIB_FILE; }
LPCTSTR WindowImplBase::GetResourceID() const { return L""; }

LRESULT WindowImplBase::ResponseDefaultKeyEvent(WPARAM wParam) {
    if (wParam == VK_RETURN) return FALSE;
    if (wParam == VK_ESCAPE) {
        Close();
        return TRUE;
    }
    return FALSE;
}

CControlUI* WindowImplBase::CreateControl(LPCTSTR) { return nullptr; }

// OnCreate registers this as a pre-message filter. A key is swallowed only when
// ResponseDefaultKeyEvent returns nonzero: here Escape, which closes the window, while Enter
// passes on.
LRESULT WindowImplBase::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
    if (uMsg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
        if (ResponseDefaultKeyEvent(wParam)) {
            bHandled = true;
            return TRUE;
        }
    }
    return FALSE;
}

LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnNcActivate(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
    if (win::IsIconic(m_hWnd)) bHandled = FALSE;
    // A result of TRUE lets the deactivation go ahead. Unless the window is minimised, the message
    // ends here, so the system draws no title bar.
    return wParam == 0 ? TRUE : FALSE;
}

// Returning 0 with the proposed rectangle unchanged makes the client area cover the whole window,
// leaving no frame.
LRESULT WindowImplBase::OnNcCalcSize(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
LRESULT WindowImplBase::OnNcPaint(UINT, WPARAM, LPARAM, BOOL&) { return 0; }

LRESULT WindowImplBase::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL&) {
    // These macros keep the sign, which matters on monitors left of or above the main one, where
    // screen coordinates are negative.
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    win::ScreenToClient(m_hWnd, &pt);
    RECT rcClient;
    win::GetClientRect(m_hWnd, &rcClient);
    // A maximised window has no sizing edges. Otherwise they are tested before the caption, so the
    // top strip of a caption still resizes.
    if (!win::IsZoomed(m_hWnd)) {
        RECT box = m_PaintManager.GetSizeBox();
        if (pt.y < rcClient.top + box.top) {
            if (pt.x < rcClient.left + box.left) return HTTOPLEFT;
            if (pt.x > rcClient.right - box.right) return HTTOPRIGHT;
            return HTTOP;
        }
        if (pt.y > rcClient.bottom - box.bottom) {
            if (pt.x < rcClient.left + box.left) return HTBOTTOMLEFT;
            if (pt.x > rcClient.right - box.right) return HTBOTTOMRIGHT;
            return HTBOTTOM;
        }
        if (pt.x < rcClient.left + box.left) return HTLEFT;
        if (pt.x > rcClient.right - box.right) return HTRIGHT;
    }
    return IsCaptionPoint(m_PaintManager, m_hWnd, pt) ? HTCAPTION : HTCLIENT;
}

LRESULT WindowImplBase::OnGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    auto* mmi = reinterpret_cast<MINMAXINFO*>(lParam);
    MONITORINFO mi;
    win::GetMonitorInfo(win::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &mi);
    RECT work = mi.rcWork;
    // The maximised position counts from the monitor's corner. For a monitor at x 1920 to 3840
    // with a 40-pixel bar on top, the work area becomes 0, 40 with size 1920 by 1040, which keeps
    // the bar uncovered.
    win::OffsetRect(&work, -mi.rcMonitor.left, -mi.rcMonitor.top);
    mmi->ptMaxPosition = {work.left, work.top};
    mmi->ptMaxSize = {work.right - work.left, work.bottom - work.top};
    mmi->ptMaxTrackSize = mmi->ptMaxSize;
    SIZE minInfo = m_PaintManager.GetMinInfo();
    mmi->ptMinTrackSize = {minInfo.cx, minInfo.cy};
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnMouseWheel(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnMouseHover(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnSize(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    // A region does not grow with its window, so it is made anew for each size.
    ApplyRoundCorner(m_PaintManager, m_hWnd);
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnChar(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // The system uses the low four bits of wParam itself, so they are masked off before comparing.
    // Closing then takes the WM_CLOSE route through OnClose.
    if ((wParam & 0xFFF0) == SC_CLOSE) {
        bHandled = TRUE;
        SendMessage(WM_CLOSE);
        return 0;
    }
    // bHandled is still TRUE here, so neither HandleCustomMessage nor the paint manager sees these
    // commands.
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
    LONG style = win::GetWindowLong(m_hWnd, GWL_STYLE);
    style &= ~static_cast<LONG>(WS_CAPTION);
    win::SetWindowLong(m_hWnd, GWL_STYLE, style | static_cast<LONG>(WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
    m_PaintManager.Init(m_hWnd);
    m_PaintManager.AddPreMessageFilter(this);
    // The resource path is shared through static calls, so a path that is already set is kept. It
    // must be in place before the builder loads the skin.
    if (m_PaintManager.GetResourcePath().empty()) {
        CDuiString path = CPaintManagerUI::GetInstancePath();
        path += GetSkinFolder();
        CPaintManagerUI::SetResourcePath(path.c_str());
    }
    CDialogBuilder builder;
    CControlUI* pRoot = builder.Create(GetSkinFile().c_str(), nullptr, this, &m_PaintManager);
    if (!pRoot) {
        // No skin, no window: the creation fails and the caller sees null.
        return -1;
    }
    m_PaintManager.AttachDialog(pRoot);
    m_PaintManager.AddNotifier(this);
    // Runs last, when the controls are attached and this object already receives their
    // notifications.
    InitWindow();
    return 0;
}

LRESULT WindowImplBase::OnKeyDown(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}
LRESULT WindowImplBase::OnKillFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}
LRESULT WindowImplBase::OnSetFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}
LRESULT WindowImplBase::OnLButtonDown(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}
LRESULT WindowImplBase::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}
LRESULT WindowImplBase::OnMouseMove(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LONG WindowImplBase::GetStyle() {
    return win::GetWindowLong(m_hWnd, GWL_STYLE) & ~static_cast<LONG>(WS_CAPTION);
}

LRESULT WindowImplBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    LRESULT lRes = 0;
    // Starts as TRUE, so a handler must set it to FALSE to pass its message on; one that leaves it
    // alone ends the message.
    BOOL bHandled = TRUE;
    switch (uMsg) {
        case WM_CREATE: lRes = OnCreate(uMsg, wParam, lParam, bHandled); break;
        case WM_CLOSE: lRes = OnClose(uMsg, wParam, lParam, bHandled); break;
        case WM_DESTROY: lRes = OnDestroy(uMsg, wParam, lParam, bHandled); break;
        case WM_NCACTIVATE: lRes = OnNcActivate(uMsg, wParam, lParam, bHandled); break;
        case WM_NCCALCSIZE: lRes = OnNcCalcSize(uMsg, wParam, lParam, bHandled); break;
        case WM_NCPAINT: lRes = OnNcPaint(uMsg, wParam, lParam, bHandled); break;
        case WM_NCHITTEST: lRes = OnNcHitTest(uMsg, wParam, lParam, bHandled); break;
        case WM_GETMINMAXINFO: lRes = OnGetMinMaxInfo(uMsg, wParam, lParam, bHandled); break;
        case WM_MOUSEWHEEL: lRes = OnMouseWheel(uMsg, wParam, lParam, bHandled); break;
        case WM_SIZE: lRes = OnSize(uMsg, wParam, lParam, bHandled); break;
        case WM_CHAR: lRes = OnChar(uMsg, wParam, lParam, bHandled); break;
        case WM_SYSCOMMAND: lRes = OnSysCommand(uMsg, wParam, lParam, bHandled); break;
        case WM_KEYDOWN: lRes = OnKeyDown(uMsg, wParam, lParam, bHandled); break;
        case WM_KILLFOCUS: lRes = OnKillFocus(uMsg, wParam, lParam, bHandled); break;
        case WM_SETFOCUS: lRes = OnSetFocus(uMsg, wParam, lParam, bHandled); break;
        case WM_LBUTTONUP: lRes = OnLButtonUp(uMsg, wParam, lParam, bHandled); break;
        case WM_LBUTTONDOWN: lRes = OnLButtonDown(uMsg, wParam, lParam, bHandled); break;
        case WM_MOUSEMOVE: lRes = OnMouseMove(uMsg, wParam, lParam, bHandled); break;
        case WM_MOUSEHOVER: lRes = OnMouseHover(uMsg, wParam, lParam, bHandled); break;
        default: bHandled = FALSE; break;
    }
    if (bHandled) return lRes;
    // bHandled is FALSE on arrival, so an override has to set it to TRUE to stop the message here.
    lRes = HandleCustomMessage(uMsg, wParam, lParam, bHandled);
    if (bHandled) return lRes;
    if (m_PaintManager.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

}  // namespace dui
