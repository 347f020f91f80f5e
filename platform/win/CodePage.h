// Text conversions between the wide texts of the system (UTF-32 wchar_t),
// UTF-16, UTF-8 and code page 936 (GBK), through iconv.
// Thread-safe: each call opens its own conversion state.
#pragma once

#include <string>
#include <string_view>

namespace win {

// Code page 936 <-> wide. Characters that cannot be converted become '?'.
std::string WideToCp936(std::wstring_view text);
std::wstring Cp936ToWide(std::string_view text);

// UTF-8 <-> wide (the shipped language file, XML documents, GTK).
std::string WideToUtf8(std::wstring_view text);
std::wstring Utf8ToWide(std::string_view text);

// UTF-16 <-> wide, for byte layouts that hold UTF-16 (files, wire records).
std::u16string WideToUtf16(std::wstring_view text);
std::wstring Utf16ToWide(std::u16string_view text);

// Code page 936 <-> UTF-8, for narrow texts that cross to UTF-8 interfaces.
std::string Cp936ToUtf8(std::string_view text);
std::string Utf8ToCp936(std::string_view text);

}  // namespace win
