// Terminates another running instance of one of the system's programs.
#pragma once

#include <string_view>

// Ends the first running process, other than the caller, whose executable is
// `exeName` ("Norvane.exe" names the built program "Norvane"; exact,
// case-sensitive). Later matches are left alone.
void KillProcessByName(std::wstring_view exeName);
