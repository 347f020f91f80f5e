// The configuration window's numbers and names: its timers, the names the
// upload tool shares with it, and the message wiring of its pages.
#pragma once

#include "win/WinTypes.h"

namespace configids {

// Timers of the configuration window.
constexpr UINT_PTR kTimerShadow = 202;     // 5 ms after the first show: the drop shadow
constexpr UINT_PTR kTimerFoundRow = 203;   // 5 ms after a search found a row: selects it
constexpr UINT kTimerMs = 5;

// Lock file the running upload tool keeps open, beside the programs.
constexpr const wchar_t* kFtpToolLockFile = L"KvFTPClient.dat";
// The upload tool's program, beside the main program.
constexpr const wchar_t* kFtpToolProgram = L"KvFTPClient.exe";
// Show-request block of the upload tool: first byte 1 asks it to show itself.
constexpr const wchar_t* kFtpToolBlock = L"KvFTPProcess";

// Node markups of the configuration trees.
constexpr const wchar_t* kIconRoot = L"{x 4}{i Norvane_Tree.png 1 0}{x 5}";
constexpr const wchar_t* kIconGroup = L"{x 1}{i mainfrm_area.png 1 0}{x 1}";
constexpr const wchar_t* kIconCarUp = L"{x 1}{i mainfrm_car_Up.png 1 0}{x 1}";
constexpr const wchar_t* kIconCarDown = L"{x 1}{i mainfrm_car_Down.png 1 0}{x 1}";

// Message-box icon kind of every page message.
constexpr int kMessageIcon = 48;

}  // namespace configids
