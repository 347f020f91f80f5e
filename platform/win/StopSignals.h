// The stop signals (SIGTERM, SIGINT) as a window message, so that a program
// ends on them through its own exit road on its UI thread. The signal
// handler only writes the signal number into a pipe; a watcher thread reads
// it and posts the message. A second stop signal takes the default action,
// so a program whose UI thread no longer answers still ends.
//
// Thread-safety: PostStopSignals from any thread, once per process (a later
// call only changes the target).
#pragma once

#include "win/WinTypes.h"

namespace win {

// From now on each SIGTERM or SIGINT posts `msg` (wParam: the signal number,
// lParam 0) to `hwnd`. When the message cannot be posted (the window is
// gone), the signal takes its default action. false when the handlers
// cannot be installed.
bool PostStopSignals(HWND hwnd, UINT msg);

}  // namespace win
