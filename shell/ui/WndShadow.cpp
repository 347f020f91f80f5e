/*
 * Keeps a layered shadow window beside a parent by putting ParentProc in front of the parent's
 * window procedure. ParentProc finds the CWndShadow through the map in Shadows, reacts to moving,
 * sizing, showing and destruction, and passes the message on to the previous procedure. Update
 * recomputes the bitmap and places the window, while MoveToParent only moves it. m_status tells
 * whether the shadow and its parent are shown, and m_bUpdate puts a recomputation off until the
 * next WM_PAINT.
 */
#include "shell/ui/WndShadow.h"

#include <map>

#include "dui/UIShadow.h"
#include "win/Window.h"

namespace kvui {

// ---- shadow window --------------------------------------------------------

namespace {

constexpr wchar_t kShadowClass[] = L"VeloShadowWnd";

// A window procedure is a plain function without an object, so this map leads from the parent's
// handle to its shadow. It holds one shadow per parent.
std::map<HWND, CWndShadow*>& Shadows() {
    static std::map<HWND, CWndShadow*> map;
    return map;
}

}  // namespace

CWndShadow::~CWndShadow() {
    if (m_hParent && win::IsWindow(m_hParent)) {
        // Unchain only when nobody chained after us.
        if (win::GetWindowLongPtr(m_hParent, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&ParentProc)) {
            win::SetWindowLongPtr(m_hParent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_oldProc));
        }
        Shadows().erase(m_hParent);
    }
    dui::ForgetLayeredWindow(m_hWnd);
    if (m_hWnd && win::IsWindow(m_hWnd)) win::DestroyWindow(m_hWnd);
}

// Like the other setters with a range, refuses a value outside it and changes nothing. While the
// shadow is hidden the value is only stored, and the next Update applies it.
bool CWndShadow::SetSize(int size) {
    if (size < -20 || size > 20) return false;
    m_params.size = static_cast<std::int8_t>(size);
    if (m_status & kVisible) Update(m_hParent);
    return true;
}
bool CWndShadow::SetSharpness(unsigned int s) {
    if (s > 20) return false;
    m_params.sharpness = static_cast<std::uint8_t>(s);
    if (m_status & kVisible) Update(m_hParent);
    return true;
}
bool CWndShadow::SetDarkness(unsigned int d) {
    if (d > 255) return false;
    m_params.darkness = static_cast<std::uint8_t>(d);
    if (m_status & kVisible) Update(m_hParent);
    return true;
}
bool CWndShadow::SetPosition(int x, int y) {
    if (x < -20 || x > 20 || y < -20 || y > 20) return false;
    m_params.xOffset = static_cast<std::int8_t>(x);
    m_params.yOffset = static_cast<std::int8_t>(y);
    if (m_status & kVisible) Update(m_hParent);
    return true;
}
bool CWndShadow::SetColor(std::uint32_t rgb) {
    // Drops the top byte: 0xFF112233 is kept as 0x112233.
    m_params.color = rgb & 0xFFFFFF;
    if (m_status & kVisible) Update(m_hParent);
    return true;
}

void CWndShadow::Create(HWND parent) {
    if (m_hWnd || !win::IsWindow(parent)) return;
    dui::RegisterShadowWindowClass(kShadowClass);
    // The map entry and m_oldProc must both be in place before ParentProc is installed below;
    // without the entry, it would hand messages to DefWindowProc instead of the parent's own
    // procedure.
    Shadows()[parent] = this;
    m_hParent = parent;
    m_hWnd = win::CreateWindowEx(WS_EX_LAYERED | WS_EX_TRANSPARENT, kShadowClass, L"", WS_POPUPWINDOW,
                                 0, 0, 0, 0, parent, nullptr, nullptr, nullptr);
    if (!win::IsWindowVisible(parent)) {
        m_status = kEnabled;
    } else if (win::IsIconic(parent) || win::IsZoomed(parent)) {
        // The parent counts as visible though the shadow is not, so the WM_SIZE of a later restore
        // brings the shadow up.
        m_status = kEnabled | kParentVisible;
    } else {
        m_status = kEnabled | kVisible | kParentVisible;
        Show(parent);
        Update(parent);
    }
    m_oldProc = reinterpret_cast<WNDPROC>(win::GetWindowLongPtr(parent, GWLP_WNDPROC));
    win::SetWindowLongPtr(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ParentProc));
}

void CWndShadow::Show(HWND) {
    if (m_hWnd) win::ShowWindow(m_hWnd, SW_SHOWNA);
}

// Enough for a move, as the bitmap depends on the parent's size and region, not its place. With
// the parent's left edge at 100, offset 5 and size 3, the shadow starts at 102.
void CWndShadow::MoveToParent(HWND parent) {
    RECT rc{};
    win::GetWindowRect(parent, &rc);
    win::SetWindowPos(m_hWnd, nullptr, rc.left + m_params.xOffset - m_params.size,
                      rc.top + m_params.yOffset - m_params.size, 0, 0,
                      SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWndShadow::Update(HWND parent) {
    if (!m_hWnd || !win::IsWindow(parent)) return;
    RECT rc{};
    win::GetWindowRect(parent, &rc);
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    m_bitmap = ComputeShadow(w, h, dui::WindowRegionSpans(parent, w, h), m_params);
    dui::UpdateLayeredWindow(m_hWnd, m_bitmap);
    win::SetWindowPos(m_hWnd, nullptr, rc.left + m_params.xOffset - m_params.size,
                      rc.top + m_params.yOffset - m_params.size, m_bitmap.width, m_bitmap.height,
                      SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CWndShadow::ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto it = Shadows().find(hwnd);
    if (it == Shadows().end()) return win::DefWindowProc(hwnd, msg, wParam, lParam);
    CWndShadow* s = it->second;
    // Copied now, because WM_NCDESTROY unlinks the shadow and the last step must still reach the
    // previous procedure. Nothing touches s after that call.
    WNDPROC old = s->m_oldProc;
    switch (msg) {
        case WM_MOVE:
            if (s->m_status & kVisible) s->MoveToParent(hwnd);
            break;
        case WM_SIZE:
            if (s->m_status & kEnabled) {
                if (wParam == SIZE_MAXIMIZED || wParam == SIZE_MINIMIZED) {
                    win::ShowWindow(s->m_hWnd, SW_HIDE);
                    s->m_status &= static_cast<std::uint8_t>(~kVisible);
                } else if (s->m_status & kParentVisible) {
                    const std::uint32_t size = static_cast<std::uint32_t>(lParam);
                    const bool grew = LOWORD(size) > LOWORD(s->m_lastSize) ||
                                      HIWORD(size) > HIWORD(s->m_lastSize);
                    // Growth in either direction waits for the parent's WM_PAINT; otherwise the
                    // shadow is updated at once. From 300 by 200, a change to 320 by 180 waits and
                    // one to 280 by 200 does not.
                    if (grew) s->m_bUpdate = true;
                    else s->Update(hwnd);
                    if (!(s->m_status & kVisible)) {
                        s->Show(hwnd);
                        s->m_status |= kVisible;
                    }
                }
                s->m_lastSize = static_cast<std::uint32_t>(lParam);
            }
            break;
        case WM_PAINT:
            if (s->m_bUpdate) {
                s->Update(hwnd);
                s->m_bUpdate = false;
            }
            break;
        case WM_SHOWWINDOW:
            if (s->m_status & kEnabled) {
                if (!wParam) {
                    win::ShowWindow(s->m_hWnd, SW_HIDE);
                    s->m_status &= static_cast<std::uint8_t>(~(kVisible | kParentVisible));
                } else {
                    s->m_bUpdate = true;
                    s->Show(hwnd);
                    s->m_status |= kVisible | kParentVisible;
                }
            }
            break;
        case WM_EXITSIZEMOVE:
            if (s->m_status & kVisible) s->Update(hwnd);
            break;
        case WM_DESTROY:
            dui::ForgetLayeredWindow(s->m_hWnd);
            if (s->m_hWnd && win::IsWindow(s->m_hWnd)) win::DestroyWindow(s->m_hWnd);
            // Null tells the destructor and Update that the window is gone.
            s->m_hWnd = nullptr;
            break;
        case WM_NCDESTROY:
            // The parent's handle is about to become invalid, so it leaves the map, and the null
            // m_hParent keeps the destructor from touching the parent's procedure.
            Shadows().erase(hwnd);
            s->m_hParent = nullptr;
            break;
        default: break;
    }
    return old ? win::CallWindowProc(old, hwnd, msg, wParam, lParam)
               : win::DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace kvui
