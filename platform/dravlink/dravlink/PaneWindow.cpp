#include "dravlink/PaneWindow.h"

#include <algorithm>

#include "dravlink/LivePane.h"
#include "dravlink/PaneLayout.h"
#include "dui/UIRender.h"
#include "win/Window.h"

namespace dravlink {

namespace {

constexpr wchar_t kClassName[] = L"DravlinkControl";

constexpr DWORD kPaneFill = 0xFF141414;
constexpr DWORD kPaneBorder = 0xFF4A4A4A;
constexpr DWORD kNumberColor = 0xFF9A9A9A;
constexpr DWORD kTextColor = 0xFF6E6E6E;
constexpr int kSelectedBorder = 2;
constexpr int kNumberInset = 4;

// The property's 0xBBGGRR as the render engine's opaque 0xAARRGGBB.
DWORD FromBgr(std::int32_t bgr) {
    const auto c = static_cast<DWORD>(bgr);
    return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

}  // namespace

RECT PictureRect(const RECT& pane) { return RECT{pane.left + 1, pane.top + 1, pane.right - 1, pane.bottom - 1}; }

void PaintPanes(dui::IRenderEngine& engine, const RECT& client, const Control::PaneView& view) {
    dui::TFontInfo font;
    font.iSize = 12;
    const std::vector<RECT> panes = PaneRects(view.wndNum, client);
    for (std::size_t i = 0; i < panes.size(); ++i) {
        const RECT& r = panes[i];
        if (r.right <= r.left || r.bottom <= r.top) continue;
        engine.PushClip(r);
        const bool live = i < view.live.size() && view.live[i];
        const PaneImage* image = i < view.images.size() ? view.images[i].get() : nullptr;
        if (image) {
            engine.DrawPixels(PictureRect(r), image->bgrx.data(), image->width, image->height, image->width * 4);
        } else {
            engine.FillRect(r, kPaneFill);
        }
        const bool selected = static_cast<int>(i) == view.curWnd;
        engine.DrawRect(r, selected ? kSelectedBorder : 1, selected ? FromBgr(view.selColor) : kPaneBorder);
        RECT number{r.left + kNumberInset, r.top + kNumberInset, r.right - kNumberInset, r.bottom - kNumberInset};
        if (!live)
            engine.DrawText(number, std::to_wstring(i + 1), kNumberColor, font, dui::DT_SINGLELINE | dui::DT_NOPREFIX);
        if (!live && !view.emptyText.empty()) {
            engine.DrawText(r, view.emptyText, kTextColor, font,
                            dui::DT_SINGLELINE | dui::DT_CENTER | dui::DT_VCENTER | dui::DT_END_ELLIPSIS |
                                dui::DT_NOPREFIX);
        }
        engine.PopClip();
    }
}

HWND PaneWindow::Create(HWND parent, const RECT& rect, UINT id) {
    if (!win::EnsureClass(kClassName, &PaneWindow::WndProc) || hwnd_) return nullptr;
    hwnd_ = win::CreateWindowEx(0, kClassName, L"", WS_CHILD | WS_VISIBLE, rect.left, rect.top,
                                rect.right - rect.left, rect.bottom - rect.top, parent,
                                reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
    if (!hwnd_) return nullptr;
    win::SetWindowLongPtr(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    HWND hwnd = hwnd_;
    Control* control = &control_;
    control_.SetViewListener([hwnd, control](int pane) {
        // A new picture repaints its own pane only.
        RECT client{};
        if (pane >= 0 && win::GetClientRect(hwnd, &client)) {
            const int count = control->Invoke(disp::WndNum, InvokeKind::PropertyGet, {}).i;
            const std::vector<RECT> panes = PaneRects(count, client);
            if (pane < static_cast<int>(panes.size())) win::InvalidateRect(hwnd, &panes[pane], FALSE);
            return;
        }
        win::InvalidateRect(hwnd, nullptr, TRUE);
    });
    win::InvalidateRect(hwnd_, nullptr, TRUE);
    return hwnd_;
}

void PaneWindow::Destroy() {
    if (!hwnd_) return;
    control_.SetViewListener({});
    win::SetWindowLongPtr(hwnd_, GWLP_USERDATA, 0);
    win::DestroyWindow(hwnd_);
    hwnd_ = nullptr;
}

LRESULT PaneWindow::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<PaneWindow*>(win::GetWindowLongPtr(hwnd, GWLP_USERDATA));
    switch (msg) {
    case WM_ERASEBKGND: return TRUE;  // the panes cover the whole window
    case WM_PAINT:
        if (self) {
            self->OnPaint();
            return 0;
        }
        break;
    case WM_SIZE:
        // The layout follows the window's size.
        win::InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        if (self) self->OnPress(lParam, msg == WM_RBUTTONDOWN);
        return 0;
    default: break;
    }
    return win::DefWindowProc(hwnd, msg, wParam, lParam);
}

void PaneWindow::OnPaint() {
    dui::PaintNativeWindow(hwnd_, [this](dui::IRenderEngine& engine, const RECT& client) {
        const Control::PaneView view = control_.Panes();
        // Live video is scaled to where it is drawn; panes the layout hides take none.
        const std::vector<RECT> panes = PaneRects(view.wndNum, client);
        for (int i = 0; i < static_cast<int>(view.live.size()); ++i) {
            if (!view.live[i]) continue;
            const RECT r = i < static_cast<int>(panes.size()) ? PictureRect(panes[i]) : RECT{};
            control_.SetPaneSize(i, std::max<LONG>(0, r.right - r.left), std::max<LONG>(0, r.bottom - r.top));
        }
        PaintPanes(engine, client, view);
    });
}

void PaneWindow::OnPress(LPARAM lParam, bool right) {
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    RECT client{};
    win::GetClientRect(hwnd_, &client);
    const int pane = PaneAt(PaneRects(control_.Panes().wndNum, client), pt);
    if (pane < 0) return;
    // The pane-menu point is in the host's client coordinates.
    POINT host = pt;
    win::ClientToScreen(hwnd_, &host);
    if (HWND parent = win::GetParent(hwnd_)) win::ScreenToClient(parent, &host);
    control_.PanePressed(pane, right, host.x, host.y);
}

}  // namespace dravlink
