// A visible top-level window for the control's window to lie in, as the host
// dialog gives it one.
#pragma once

#include "win/Window.h"

namespace dravtest {

inline HWND CreatePaneHost(int x, int y, int width, int height) {
    static const bool registered = [] {
        WNDCLASS wc;
        wc.lpfnWndProc = win::DefWindowProc;
        wc.lpszClassName = L"PaneTestHost";
        return win::RegisterClass(wc);
    }();
    if (!registered) return nullptr;
    return win::CreateWindowEx(0, L"PaneTestHost", L"host", WS_POPUP | WS_VISIBLE, x, y, width, height, nullptr,
                               nullptr, nullptr, nullptr);
}

}  // namespace dravtest
