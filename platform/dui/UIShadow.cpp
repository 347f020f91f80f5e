#include "dui/UIShadow.h"

#include <set>
#include <string>

#include "win/Window.h"

namespace dui {

namespace {
constexpr wchar_t kClass[] = L"DuiShadowWnd";
}  // namespace

void RegisterShadowWindowClass(LPCTSTR className) {
    static std::set<std::wstring> done;
    if (!className || !done.insert(className).second) return;
    WNDCLASS wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = win::DefWindowProc;
    wc.lpszClassName = className;
    win::RegisterClass(wc);
}

CShadowUI::~CShadowUI() {
    if (m_pManager) m_pManager->RemoveMessageFilter(this);
    if (m_hWnd && win::IsWindow(m_hWnd)) win::DestroyWindow(m_hWnd);
}

void CShadowUI::Create(CPaintManagerUI* pm) {
    if (!pm || m_hWnd) return;
    HWND parent = pm->GetPaintWindow();
    if (!win::IsWindow(parent)) return;
    RegisterShadowWindowClass(kClass);
    m_pManager = pm;
    m_hWnd = win::CreateWindowEx(WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW, kClass, L"",
                                 WS_POPUP, 0, 0, 0, 0, parent, nullptr, nullptr, nullptr);
    pm->AddMessageFilter(this);
    Place();
}

void CShadowUI::ShowShadow(bool bShow) {
    m_bShow = bShow;
    Place();
}
bool CShadowUI::IsShowShadow() const { return m_bShow; }

bool CShadowUI::SetSize(int n) {
    if (n < -20 || n > 20) return false;
    m_nSize = n;
    Place();
    return true;
}
bool CShadowUI::SetSharpness(unsigned int n) {
    if (n > 20) return false;
    m_nSharpness = n;
    return true;
}
bool CShadowUI::SetDarkness(unsigned int n) {
    if (n > 255) return false;
    m_nDarkness = n;
    return true;
}
bool CShadowUI::SetPosition(int x, int y) {
    if (x < -20 || x > 20 || y < -20 || y > 20) return false;
    m_nxOffset = x;
    m_nyOffset = y;
    Place();
    return true;
}
bool CShadowUI::SetColor(DWORD c) {
    m_Color = c;
    return true;
}
void CShadowUI::SetImage(LPCTSTR s) { m_sImage = s; }
LPCTSTR CShadowUI::GetImage() const { return m_sImage.c_str(); }
int CShadowUI::GetSize() const { return m_nSize; }
unsigned int CShadowUI::GetSharpness() const { return m_nSharpness; }
unsigned int CShadowUI::GetDarkness() const { return m_nDarkness; }
POINT CShadowUI::GetPosition() const { return POINT{m_nxOffset, m_nyOffset}; }
HWND CShadowUI::GetHWND() const { return m_hWnd; }

RECT CShadowUI::ShadowRect() const {
    RECT rc{};
    if (!m_pManager) return rc;
    win::GetWindowRect(m_pManager->GetPaintWindow(), &rc);
    return RECT{rc.left + m_nxOffset - m_nSize, rc.top + m_nyOffset - m_nSize,
                rc.right + m_nxOffset + m_nSize, rc.bottom + m_nyOffset + m_nSize};
}

void CShadowUI::Place() {
    if (!m_hWnd || !win::IsWindow(m_hWnd) || !m_pManager) return;
    HWND parent = m_pManager->GetPaintWindow();
    bool visible = m_bShow && win::IsWindowVisible(parent) && !win::IsIconic(parent) &&
                   !win::IsZoomed(parent);
    if (!visible) {
        win::ShowWindow(m_hWnd, SW_HIDE);
        return;
    }
    RECT rc = ShadowRect();
    win::SetWindowPos(m_hWnd, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                      SWP_NOZORDER | SWP_NOACTIVATE);
    win::ShowWindow(m_hWnd, SW_SHOWNA);
}

LRESULT CShadowUI::MessageHandler(UINT uMsg, WPARAM, LPARAM, bool& bHandled) {
    bHandled = false;  // the window still handles every message itself
    switch (uMsg) {
        case WM_MOVE:
        case WM_SIZE:
        case WM_SHOWWINDOW:
        case WM_WINDOWPOSCHANGED: Place(); break;
        case WM_DESTROY:
            if (m_hWnd && win::IsWindow(m_hWnd)) win::DestroyWindow(m_hWnd);
            m_hWnd = nullptr;
            // The manager may go before this object does.
            if (m_pManager) m_pManager->RemoveMessageFilter(this);
            m_pManager = nullptr;
            break;
        default: break;
    }
    return 0;
}

}  // namespace dui
