/*
 * Keeps a separate layered window behind the idea of a drop shadow in step with the window a paint
 * manager draws. Create makes that window and registers the object as a message filter, after
 * which moves, resizes and visibility changes of the painted window arrive in MessageHandler.
 * These and the setters all end in Place, which hides the shadow or has Render refresh its picture
 * and then positions it. Render recomputes only when a setter has marked the picture dirty or the
 * window size has changed. Teardown runs from WM_DESTROY or from the destructor, whichever comes
 * first.
 */
#include "dui/UIShadow.h"

#include <string>

#include "dui/ShadowBitmap.h"
#include "win/Window.h"

namespace dui {

namespace {
constexpr wchar_t kClass[] = L"DuiShadowWnd";
}  // namespace

void RegisterShadowWindowClass(LPCTSTR className) {
    win::EnsureClass(className, win::DefWindowProc, CS_HREDRAW | CS_VREDRAW);
}

CShadowUI::~CShadowUI() {
    // The filter goes first, so the manager no longer holds a pointer to this object while the
    // window is torn down. After WM_DESTROY both members are already null.
    if (m_pManager) m_pManager->RemoveMessageFilter(this);
    ForgetLayeredWindow(m_hWnd);
    if (m_hWnd && win::IsWindow(m_hWnd)) win::DestroyWindow(m_hWnd);
}

void CShadowUI::Create(CPaintManagerUI* pm) {
    // A second call does nothing while a shadow window exists.
    if (!pm || m_hWnd) return;
    HWND parent = pm->GetPaintWindow();
    if (!win::IsWindow(parent)) return;
    RegisterShadowWindowClass(kClass);
    m_pManager = pm;
    // On Windows these styles let mouse input pass through the shadow and keep it off the taskbar.
    // It starts with no size; Place gives it its rectangle.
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
    // A value out of range leaves the old one in place. The limits also make the narrowing to
    // int8_t in Render lossless.
    if (n < -20 || n > 20) return false;
    m_nSize = n;
    // The window size alone would not show Render that the look has changed. While the shadow is
    // hidden the flag stays set, and the picture is computed when it is next shown.
    m_bDirty = true;
    Place();
    return true;
}
bool CShadowUI::SetSharpness(unsigned int n) {
    if (n > 20) return false;
    m_nSharpness = n;
    m_bDirty = true;
    Place();
    return true;
}
bool CShadowUI::SetDarkness(unsigned int n) {
    if (n > 255) return false;
    m_nDarkness = n;
    m_bDirty = true;
    Place();
    return true;
}
bool CShadowUI::SetPosition(int x, int y) {
    if (x < -20 || x > 20 || y < -20 || y > 20) return false;
    m_nxOffset = x;
    m_nyOffset = y;
    m_bDirty = true;
    Place();
    return true;
}
bool CShadowUI::SetColor(DWORD c) {
    m_Color = c;
    m_bDirty = true;
    Place();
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
    // The shadow grows by its size on each side and then shifts: a window at 100,100,500,400 with
    // size 5 and offset 2,2 gives 97,97,507,407. A negative size shrinks it instead.
    return RECT{rc.left + m_nxOffset - m_nSize, rc.top + m_nyOffset - m_nSize,
                rc.right + m_nxOffset + m_nSize, rc.bottom + m_nyOffset + m_nSize};
}

void CShadowUI::Place() {
    if (!m_hWnd || !win::IsWindow(m_hWnd) || !m_pManager) return;
    HWND parent = m_pManager->GetPaintWindow();
    // A maximised or minimised window gets no shadow, whatever ShowShadow asked for.
    bool visible = m_bShow && win::IsWindowVisible(parent) && !win::IsIconic(parent) &&
                   !win::IsZoomed(parent);
    if (!visible) {
        win::ShowWindow(m_hWnd, SW_HIDE);
        return;
    }
    RECT window{};
    win::GetWindowRect(parent, &window);
    // Rendered before the window is moved and shown, so it does not appear with the picture of an
    // older size.
    Render(window);
    RECT rc = ShadowRect();
    // Neither this call nor the show below activates the shadow, so focus stays where it is.
    win::SetWindowPos(m_hWnd, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                      SWP_NOZORDER | SWP_NOACTIVATE);
    win::ShowWindow(m_hWnd, SW_SHOWNA);
}

void CShadowUI::Render(const RECT& window) {
    const int w = window.right - window.left, h = window.bottom - window.top;
    // A plain move keeps width and height, so dragging the window does not recompute the picture.
    if (!m_bDirty && m_renderedSize.cx == w && m_renderedSize.cy == h) return;
    m_bDirty = false;
    m_renderedSize = SIZE{w, h};
    ShadowParams p;
    p.darkness = static_cast<std::uint8_t>(m_nDarkness);
    p.sharpness = static_cast<std::uint8_t>(m_nSharpness);
    p.size = static_cast<std::int8_t>(m_nSize);
    p.xOffset = static_cast<std::int8_t>(m_nxOffset);
    p.yOffset = static_cast<std::int8_t>(m_nyOffset);
    // Only the low 24 bits are passed on; the top byte of the colour has no effect.
    p.color = m_Color & 0xFFFFFF;
    UpdateLayeredWindow(m_hWnd, ComputeShadow(w, h, WindowRegionSpans(m_pManager->GetPaintWindow(), w, h), p));
}

LRESULT CShadowUI::MessageHandler(UINT uMsg, WPARAM, LPARAM, bool& bHandled) {
    bHandled = false;  // the window still handles every message itself
    switch (uMsg) {
        case WM_MOVE:
        case WM_SIZE:
        case WM_SHOWWINDOW:
        case WM_WINDOWPOSCHANGED: Place(); break;
        case WM_DESTROY:
            ForgetLayeredWindow(m_hWnd);
            if (m_hWnd && win::IsWindow(m_hWnd)) win::DestroyWindow(m_hWnd);
            // With the handle cleared, Place returns at once if a setter is called later, and
            // Create can make a new shadow.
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
