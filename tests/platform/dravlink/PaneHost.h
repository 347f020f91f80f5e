// The control's window in a visible top-level host, as the host dialog gives
// it one, drawn headless by a test render back end.
#pragma once

#include <memory>

#include "dravlink/PaneWindow.h"
#include "dui/test/DuiTest.h"
#include "tests/support/ImageBackend.h"
#include "win/Window.h"

namespace dravtest {

class PaneHost {
public:
    // The host at `host` (screen), the window at `rect` within it; false when either failed.
    bool Open(dravlink::PaneWindow& window, const RECT& host, const RECT& rect) {
        if (!win::EnsureClass(L"PaneTestHost", win::DefWindowProc)) return false;
        host_ = win::CreateWindowEx(0, L"PaneTestHost", L"host", WS_POPUP | WS_VISIBLE, host.left, host.top,
                                    host.right - host.left, host.bottom - host.top, nullptr, nullptr, nullptr,
                                    nullptr);
        if (!host_ || !window.Create(host_, rect, 1001)) return false;
        window_ = &window;
        backend_ = std::make_unique<testsupport::ImageBackend>(window.Hwnd());
        dui::SetRenderBackend(backend_.get());
        return true;
    }
    void Close() {
        if (window_) window_->Destroy();
        dui::SetRenderBackend(nullptr);
        if (host_) win::DestroyWindow(host_);
        host_ = nullptr;
        dui::test::PumpPending();
    }
    HWND Host() const { return host_; }
    testsupport::ImageBackend& Backend() { return *backend_; }

private:
    HWND host_ = nullptr;
    dravlink::PaneWindow* window_ = nullptr;
    std::unique_ptr<testsupport::ImageBackend> backend_;
};

}  // namespace dravtest
