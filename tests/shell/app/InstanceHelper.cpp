// The other instance for the single-instance test:
//   instance_helper <registry folder> window       a top-level window with the marker
//   instance_helper <registry folder> lock <path>  holds the lock file, no window
//   instance_helper <registry folder> both <path> [block]  both, and holds the
//                                                  shared block of that name
// Says "ready" once set up and serves its queue until killed.
#include <cstdio>
#include <cstring>
#include <string>

#include "shell/ProgramState.h"
#include "shell/SharedBlock.h"
#include "win/CodePage.h"
#include "win/LockFile.h"
#include "win/WinUser.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <registry folder> window|lock|both [lock path]\n", argv[0]);
        return 2;
    }
    win::SetWindowRegistryFolder(argv[1]);
    const std::string mode = argv[2];
    win::ExclusiveFile lock;
    if (mode == "lock" || mode == "both") {
        if (argc < 4 || !lock.Open(win::Utf8ToWide(argv[3]))) return 1;
    }
    if (mode == "window" || mode == "both") {
        WNDCLASS wc;
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = L"InstanceHelper";
        RegisterClass(&wc);
        HWND hwnd = CreateWindowEx(0, L"InstanceHelper", L"helper", WS_POPUP, 0, 0, 10, 10, nullptr,
                                   nullptr, nullptr, nullptr);
        if (!hwnd || !SetProp(hwnd, program::kInstanceMarkerProperty, reinterpret_cast<HANDLE>(1))) return 1;
    }
    SharedBlock block(argc > 4 ? win::Utf8ToWide(argv[4]) : std::wstring());
    if (argc > 4 && !block.Open()) return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0)) DispatchMessage(&msg);
    return 0;
}
