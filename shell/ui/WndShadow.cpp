#include "shell/ui/WndShadow.h"

#include <algorithm>
#include <cmath>

#include "dui/UIShadow.h"
#include "win/Window.h"

namespace kvui {

std::vector<RowSpan> ShadowSilhouette(const std::vector<RowSpan>& region, const ShadowParams& p) {
    const int size = std::max<int>(0, p.size);
    const int h = static_cast<int>(region.size());
    std::vector<RowSpan> rows(static_cast<size_t>(h + 2 * size));
    for (int y = 0; y < h; ++y) {
        const RowSpan& s = region[static_cast<size_t>(y)];
        if (!s.Empty()) rows[static_cast<size_t>(y + size)] = RowSpan{s.left + size, s.right + size};
    }
    // Shrinking: a row keeps only what it shares with its neighbours, less one
    // pixel, so the brush of the soft edge ends at the window's outline.
    for (int step = 0; step < static_cast<int>(p.sharpness) - size; ++step) {
        std::vector<RowSpan> next(rows.size());
        for (size_t y = 0; y < rows.size(); ++y) {
            const RowSpan& cur = rows[y];
            if (cur.Empty() || y == 0 || y + 1 == rows.size()) continue;
            const RowSpan& a = rows[y - 1];
            const RowSpan& b = rows[y + 1];
            if (a.Empty() || b.Empty()) continue;
            next[y] = RowSpan{std::max({a.left, cur.left, b.left}) + 1,
                              std::min({a.right, cur.right, b.right}) - 1};
        }
        rows.swap(next);
    }
    return rows;
}

std::vector<std::uint8_t> ShadowBrush(const ShadowParams& p, int* radius) {
    const int size = std::max<int>(0, p.size);
    const int r = std::max<int>(p.sharpness, size);
    const double inner = size > p.sharpness ? size - p.sharpness : 0;
    const int n = 2 * r + 1;
    std::vector<std::uint8_t> brush(static_cast<size_t>(n) * n);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            double d = std::hypot(x - r, y - r);
            double v = 0;
            if (d < inner) v = p.darkness;
            else if (d <= r) v = p.darkness * (1 - (d - inner) / (p.sharpness + 1));
            brush[static_cast<size_t>(y) * n + x] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
        }
    }
    if (radius) *radius = r;
    return brush;
}

ShadowBitmap ComputeShadow(int width, int height, const std::vector<RowSpan>& region,
                           const ShadowParams& p) {
    const int size = std::max<int>(0, p.size);
    ShadowBitmap bmp;
    bmp.width = std::max(0, width) + 2 * size;
    bmp.height = std::max(0, height) + 2 * size;
    std::vector<std::uint8_t> alpha(static_cast<size_t>(bmp.width) * bmp.height);
    auto put = [&](int x, int y, std::uint8_t a) {
        if (x < 0 || y < 0 || x >= bmp.width || y >= bmp.height) return;
        auto& px = alpha[static_cast<size_t>(y) * bmp.width + x];
        px = std::max(px, a);
    };

    std::vector<RowSpan> rows(region.begin(), region.begin() + std::min<size_t>(region.size(),
                                                                               static_cast<size_t>(std::max(0, height))));
    std::vector<RowSpan> sil = ShadowSilhouette(rows, p);
    int r = 0;
    std::vector<std::uint8_t> brush = ShadowBrush(p, &r);
    const int n = 2 * r + 1;
    const RowSpan none;
    for (int y = 0; y < static_cast<int>(sil.size()); ++y) {
        const RowSpan& cur = sil[static_cast<size_t>(y)];
        if (cur.Empty()) continue;
        const RowSpan& a = y > 0 ? sil[static_cast<size_t>(y - 1)] : none;
        const RowSpan& b = y + 1 < static_cast<int>(sil.size()) ? sil[static_cast<size_t>(y + 1)] : none;
        for (int x = std::max(cur.left, -r); x <= std::min(cur.right, bmp.width + r); ++x) {
            // Inside when the pixel and its left and right neighbours are
            // covered by the rows above and below; anything else is edge.
            bool inner = !a.Empty() && !b.Empty() && x > cur.left && x < cur.right &&
                         x > a.left && x < a.right && x > b.left && x < b.right;
            if (inner) {
                put(x, y, p.darkness);
                continue;
            }
            for (int by = 0; by < n; ++by) {
                for (int bx = 0; bx < n; ++bx) {
                    std::uint8_t v = brush[static_cast<size_t>(by) * n + bx];
                    if (v) put(x + bx - r, y + by - r, v);
                }
            }
        }
    }
    // The window covers its own region: only the rim stays visible.
    for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
        const RowSpan& s = rows[static_cast<size_t>(y)];
        if (s.Empty()) continue;
        int sy = y + size - p.yOffset;
        if (sy < 0 || sy >= bmp.height) continue;
        for (int x = s.left; x <= s.right; ++x) {
            int sx = x + size - p.xOffset;
            if (sx >= 0 && sx < bmp.width) alpha[static_cast<size_t>(sy) * bmp.width + sx] = 0;
        }
    }
    bmp.pixels.resize(alpha.size());
    const std::uint32_t cr = (p.color >> 16) & 0xFF, cg = (p.color >> 8) & 0xFF, cb = p.color & 0xFF;
    for (size_t i = 0; i < alpha.size(); ++i) {
        std::uint32_t a = alpha[i];
        bmp.pixels[i] = (a << 24) | ((cr * a / 255) << 16) | ((cg * a / 255) << 8) | (cb * a / 255);
    }
    return bmp;
}

// ---- shadow window --------------------------------------------------------

namespace {

constexpr wchar_t kShadowClass[] = L"VeloShadowWnd";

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
    if (m_hWnd && win::IsWindow(m_hWnd)) win::DestroyWindow(m_hWnd);
}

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
    m_params.color = rgb & 0xFFFFFF;
    if (m_status & kVisible) Update(m_hParent);
    return true;
}

void CWndShadow::Create(HWND parent) {
    if (m_hWnd || !win::IsWindow(parent)) return;
    dui::RegisterShadowWindowClass(kShadowClass);
    Shadows()[parent] = this;
    m_hParent = parent;
    m_hWnd = win::CreateWindowEx(WS_EX_LAYERED | WS_EX_TRANSPARENT, kShadowClass, L"", WS_POPUPWINDOW,
                                 0, 0, 0, 0, parent, nullptr, nullptr, nullptr);
    if (!win::IsWindowVisible(parent)) {
        m_status = kEnabled;
    } else if (win::IsIconic(parent) || win::IsZoomed(parent)) {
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
    RECT shape{};
    SIZE ellipse{};
    std::vector<RowSpan> rows;
    if (win::GetWindowRoundRegion(parent, &shape, &ellipse)) {
        HRGN rgn = win::CreateRoundRectRgn(shape.left, shape.top, shape.right, shape.bottom,
                                           ellipse.cx, ellipse.cy);
        rows = RegionSpans(w, h, [rgn](int x, int y) { return win::PtInRegion(rgn, x, y) != FALSE; });
        win::DeleteObject(rgn);
    } else {
        rows = RegionSpans(w, h, [](int, int) { return true; });
    }
    m_bitmap = ComputeShadow(w, h, rows, m_params);
    win::SetWindowPos(m_hWnd, nullptr, rc.left + m_params.xOffset - m_params.size,
                      rc.top + m_params.yOffset - m_params.size, m_bitmap.width, m_bitmap.height,
                      SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CWndShadow::ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto it = Shadows().find(hwnd);
    if (it == Shadows().end()) return win::DefWindowProc(hwnd, msg, wParam, lParam);
    CWndShadow* s = it->second;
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
            if (s->m_hWnd && win::IsWindow(s->m_hWnd)) win::DestroyWindow(s->m_hWnd);
            s->m_hWnd = nullptr;
            break;
        case WM_NCDESTROY:
            Shadows().erase(hwnd);
            s->m_hParent = nullptr;
            break;
        default: break;
    }
    return old ? win::CallWindowProc(old, hwnd, msg, wParam, lParam)
               : win::DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace kvui
