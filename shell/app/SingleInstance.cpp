#include "shell/app/SingleInstance.h"

#include "shell/KillProcessByName.h"
#include "shell/ProgramState.h"
#include "win/Clock.h"
#include "win/Path.h"
#include "win/SharedMemory.h"
#include "win/Window.h"

namespace {

bool OtherInstanceWindow() {
    HWND found = nullptr;
    win::EnumWindows(&FindInstanceWindow, reinterpret_cast<LPARAM>(&found));
    return found != nullptr;
}

}  // namespace

BOOL FindInstanceWindow(HWND hwnd, LPARAM lParam) {
    if (win::GetProp(hwnd, program::kInstanceMarkerProperty) == reinterpret_cast<HANDLE>(1)) {
        *reinterpret_cast<HWND*>(lParam) = hwnd;
        return FALSE;
    }
    return TRUE;
}

std::wstring InstanceLockFilePath() {
    // The program folder ends in a separator; the doubled one collapses.
    return win::ProgramFolder() + L"\\Norvane.dat";
}

bool CheckSingleInstance(SharedBlock& block, win::ExclusiveFile& lockFile, const std::wstring& exeName) {
    block.Open();
    bool killed = false;
    if (block.Data() && ReadInstanceState(block) == kInstanceExiting) {
        // The exiting instance holds this block; a program of the same name
        // in another session is no instance of ours.
        const std::wstring blockName = block.Name();
        KillProcessByName(exeName, [&](int pid) { return win::ProcessMapsSharedMemory(pid, blockName); });
        killed = true;
    }
    WriteInstanceState(block, kInstanceRunning);

    // A terminated process takes a moment to die and let its lock go.
    const int attempts = killed ? 50 : 1;
    for (int i = 0; i < attempts; ++i) {
        if (i > 0) win::Sleep(20);
        if (OtherInstanceWindow()) continue;
        if (lockFile.Open(InstanceLockFilePath())) return true;
    }
    return false;
}

bool CheckSingleInstance() {
    return CheckSingleInstance(program::InstanceBlock(), program::InstanceLockFile(), L"Norvane.exe");
}

void RegisterControlServer(const std::wstring&) {
    // The device control is linked into the program; nothing to register.
}
