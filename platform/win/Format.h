// printf-style formatting with the conversions the system's code is written
// for: in wide formats "%s" and "%c" take wide arguments and "%S"/"%hs" narrow
// ones; "%I64d", "%I64u" and "%I64x" take 64-bit integers. The format is
// rewritten to the C library's spelling before formatting.
//
// Thread-safety: reentrant.
#pragma once

#include <cstdarg>
#include <string>

namespace win {

std::string FormatV(const char* format, va_list args);
std::wstring FormatV(const wchar_t* format, va_list args);
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::wstring Format(const wchar_t* format, ...);

// The rewritten format (exposed for tests).
std::string TranslateFormat(const char* format);
std::wstring TranslateFormat(const wchar_t* format);

}  // namespace win
