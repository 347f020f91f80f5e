// Terminates another running instance of one of the system's programs.
// Any thread may call it; it blocks only while it walks /proc.
#pragma once

#include <string_view>

// Ends the first running process, other than the caller, whose executable is
// `exeName` ("Norvane.exe" names the built program "Norvane"; exact,
// case-sensitive) and that shares the caller's runtime folder (the programs
// that meet through the window registry and named blocks; see
// win::UserRuntimeFolder). Later matches are left alone.
void KillProcessByName(std::wstring_view exeName);
