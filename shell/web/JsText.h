// Texts and numbers on their way into a page's script. Every outside text is
// written as a script string literal, so that nothing in it (quotes,
// backslashes, line breaks, U+2028/U+2029, "</script") can end the literal
// or change what the script does; numbers go in only when they are numbers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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
// Texts packed into one text for a page to split at once (many calls' texts
// in one string argument): a record's fields joined by kPackedField, records
// by kPackedRecord; '%' and the two separators inside a field are written
// %25, %7C and %7E, which the page's decodeURIComponent reads back.
inline constexpr wchar_t kPackedField = L'|';
inline constexpr wchar_t kPackedRecord = L'~';
// Appends one record (no separator before it).
void PackFields(std::wstring& out, const std::vector<std::wstring>& fields);
// The records of a packed text, as PackFields wrote them.
std::vector<std::vector<std::wstring>> UnpackRecords(std::wstring_view packed);
// Bytes as base64 (RFC 4648, with padding), for a page to decode with atob.
std::wstring Base64Text(std::string_view bytes);

}  // namespace kvweb
