// Terminates another running instance of one of the system's programs.
// Any thread may call it; it blocks while it walks /proc and while the
// process it ends dies.
#pragma once

#include <functional>
#include <string_view>

// Ends the first running process, other than the caller, whose executable is
// `exeName` ("Norvane.exe" names the built program "Norvane"; exact,
// case-sensitive), that shares the caller's runtime folder (the programs
// that meet through the window registry and named blocks; see
// win::UserRuntimeFolder) and, when `also` is given, for whose pid it answers
// true, and waits up to a second until it has ended (its locks and shared
// blocks let go). Later matches are left alone.
void KillProcessByName(std::wstring_view exeName, const std::function<bool(int pid)>& also = {});
