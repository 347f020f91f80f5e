// Texts and numbers on their way into a page's script. Every outside text is
// written as a script string literal, so that nothing in it (quotes,
// backslashes, line breaks, U+2028/U+2029, "</script") can end the literal
// or change what the script does; numbers go in only when they are numbers.
#pragma once

#include <string>
#include <string_view>

namespace kvweb {

// The text escaped for use between single or double quotes.
std::wstring JsEscape(std::wstring_view text);
// Appends the text escaped as JsEscape does.
void JsEscapeTo(std::wstring& out, std::wstring_view text);
// The text as a single-quoted literal.
std::wstring JsQuote(std::wstring_view text);
// A decimal number as written by the lists ("-121.47", "31", "+5.0"): an
// optional sign, digits with at most one point, nothing else.
bool IsJsNumber(std::wstring_view text);
// Bytes as base64 (RFC 4648, with padding), for a page to decode with atob.
std::wstring Base64Text(std::string_view bytes);

}  // namespace kvweb
