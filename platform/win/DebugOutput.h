// Debugger output: on POSIX each text goes to stderr as one line (a line end
// is added when the text has none), written whole so that lines of several
// threads do not interleave. Traces carry texts from outside (server and
// device texts), so control characters are written escaped ("\r", "\x1b",
// "\u009b"): no text can move the cursor, recolour the terminal or forge a
// line of its own. A text's own final line end stays a line end.
#pragma once

#include "win/WinTypes.h"

#include <string>
#include <string_view>

namespace win {

void OutputDebugStringA(LPCSTR text);  // narrow text, written as it is
void OutputDebugStringW(LPCWSTR text); // wide text, written as UTF-8
inline void OutputDebugString(LPCWSTR text) { OutputDebugStringW(text); }

// A program whose debugger output would reach the operator's terminal puts
// it behind its debug switch: `isOn` is asked at every text (from any
// thread); without one every text is written.
void SetDebugOutputSwitch(bool (*isOn)());

// The line as it is written: controls escaped (C0, DEL, and C1 as UTF-8
// encodes it), one line end at the end.
std::string DebugLine(std::string_view text);

}  // namespace win
