// Second process for the window registry test: creates a top-level window
// carrying a marker property, says "ready" and serves its queue until killed.
#include <cstdio>
#include <string>

#include "win/CodePage.h"
#include "win/WinUser.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <registry folder> <marker property>\n", argv[0]);
        return 2;
    }
    win::SetWindowRegistryFolder(argv[1]);
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = L"RegistryHelper";
    RegisterClass(&wc);
    HWND hwnd = CreateWindowEx(0, L"RegistryHelper", L"helper", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10,
                                    nullptr, nullptr, nullptr, nullptr);
    std::wstring marker = win::Utf8ToWide(argv[2]);
    if (!hwnd || !SetProp(hwnd, marker.c_str(), reinterpret_cast<HANDLE>(1))) return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0)) DispatchMessage(&msg);
    return 0;
}
