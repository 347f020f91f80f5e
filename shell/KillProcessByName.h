// Terminates another running instance of one of the system's programs.
// Any thread may call it; it blocks only while it walks /proc.
#pragma once

#include <functional>
#include <string_view>

// Ends the first running process, other than the caller, whose executable is
// `exeName` ("Norvane.exe" names the built program "Norvane"; exact,
// case-sensitive), that shares the caller's runtime folder (the programs
// that meet through the window registry and named blocks; see
// win::UserRuntimeFolder) and, when `also` is given, for whose pid it answers
// true. Later matches are left alone.
void KillProcessByName(std::wstring_view exeName, const std::function<bool(int pid)>& also = {});
