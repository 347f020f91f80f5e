#include "dravlink/PaneWindow.h"

#include <algorithm>
#include <atomic>

#include "dravlink/LivePane.h"
#include "dravlink/PaneLayout.h"
#include "dui/UIRender.h"
#include "win/Window.h"

namespace dravlink {

namespace {

constexpr wchar_t kClassName[] = L"DravlinkControl";
// Posted when new pictures wait to be painted (the window's own message).
constexpr UINT kPaintPictures = WM_USER + 1;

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

void PaintPanes(dui::IRenderEngine& engine, const RECT& client, const Control::PaneView& view, const RECT& area) {
    dui::TFontInfo font;
    font.iSize = 12;
    const std::vector<RECT> panes = PaneRects(view.wndNum, client);
    for (std::size_t i = 0; i < panes.size(); ++i) {
        const RECT& r = panes[i];
        RECT painted{};
        if (r.right <= r.left || r.bottom <= r.top || !win::IntersectRect(&painted, &r, &area)) continue;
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

// What the control's threads reach of the window: its handle, and the panes
// whose new pictures wait to be painted. Outlives the window while a worker
// still holds the listener.
struct PaneWindow::Pending {
    HWND hwnd = nullptr;
    std::atomic<std::uint64_t> pictures{0};  // a bit per pane
};

HWND PaneWindow::Create(HWND parent, const RECT& rect, UINT id) {
    if (!win::EnsureClass(kClassName, &PaneWindow::WndProc) || hwnd_) return nullptr;
    hwnd_ = win::CreateWindowEx(0, kClassName, L"", WS_CHILD | WS_VISIBLE, rect.left, rect.top,
                                rect.right - rect.left, rect.bottom - rect.top, parent,
                                reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
    if (!hwnd_) return nullptr;
    win::SetWindowLongPtr(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    pending_ = std::make_shared<Pending>();
    pending_->hwnd = hwnd_;
    std::shared_ptr<Pending> pending = pending_;
    control_.SetViewListener([pending](int pane) {
        if (pane < 0 || pane >= 64) {
            win::InvalidateRect(pending->hwnd, nullptr, TRUE);
            return;
        }
        // A new picture repaints its own pane only; one message serves the
        // pictures that come before the window's thread gets to it.
        const std::uint64_t bit = std::uint64_t{1} << pane;
        if (pending->pictures.fetch_or(bit) == 0) win::PostMessage(pending->hwnd, kPaintPictures, 0, 0);
    });
    Control* control = &control_;
    control_.SetViewSizer([pending, control](int pane) { return PictureSize(pending->hwnd, *control, pane); });
    win::InvalidateRect(hwnd_, nullptr, TRUE);
    return hwnd_;
}

void PaneWindow::Destroy() {
    if (!hwnd_) return;
    control_.SetViewListener({});
    control_.SetViewSizer({});
    win::SetWindowLongPtr(hwnd_, GWLP_USERDATA, 0);
    win::DestroyWindow(hwnd_);
    hwnd_ = nullptr;
    pending_.reset();
}

ViewSize PaneWindow::PictureSize(HWND hwnd, Control& control, int pane) {
    // A window that is hidden (itself or a window it lies in) or minimised
    // shows no picture.
    if (!win::IsWindowVisible(hwnd) || win::IsIconic(win::GetAncestor(hwnd, GA_ROOT))) return {};
    RECT client{};
    if (!win::GetClientRect(hwnd, &client)) return {};
    const int count = control.Invoke(disp::WndNum, InvokeKind::PropertyGet, {}).i;
    const std::vector<RECT> panes = PaneRects(count, client);
    if (pane < 0 || pane >= static_cast<int>(panes.size())) return {};  // the layout hides it
    const RECT r = PictureRect(panes[pane]);
    return ViewSize{std::max<int>(0, r.right - r.left), std::max<int>(0, r.bottom - r.top)};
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
    case kPaintPictures:
        if (self) self->PaintPictures();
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
    // A new picture repaints its pane alone: the others are left out at once.
    RECT area{};
    win::GetUpdateRect(hwnd_, &area, FALSE);
    dui::PaintNativeWindow(hwnd_, [this, &area](dui::IRenderEngine& engine, const RECT& client) {
        PaintPanes(engine, client, control_.Panes(), area);
    });
}

void PaneWindow::PaintPictures() {
    const std::uint64_t pictures = pending_ ? pending_->pictures.exchange(0) : 0;
    if (!pictures) return;
    RECT client{};
    win::GetClientRect(hwnd_, &client);
    const std::vector<RECT> panes = PaneRects(control_.Invoke(disp::WndNum, InvokeKind::PropertyGet, {}).i, client);
    // Each pane is painted on its own: the panes that changed together may
    // lie far apart, and what lies between them has not changed.
    for (std::size_t i = 0; i < panes.size(); ++i) {
        if (!(pictures & (std::uint64_t{1} << i))) continue;
        win::InvalidateRect(hwnd_, &panes[i], FALSE);
        win::UpdateWindow(hwnd_);
    }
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
