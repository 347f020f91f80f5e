// Debugger output: on POSIX each text goes to stderr as one line (a line end
// is added when the text has none), written whole so that lines of several
// threads do not interleave.
#pragma once

#include "win/WinTypes.h"

namespace win {

void OutputDebugStringA(LPCSTR text);  // narrow text, written as it is
void OutputDebugStringW(LPCWSTR text); // wide text, written as UTF-8
inline void OutputDebugString(LPCWSTR text) { OutputDebugStringW(text); }

}  // namespace win
