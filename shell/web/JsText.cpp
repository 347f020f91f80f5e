#include "web/JsText.h"

#include <cstdio>

namespace kvweb {

std::wstring JsEscape(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size() + 8);
    for (wchar_t c : text) {
        switch (c) {
            case L'\\': out += L"\\\\"; break;
            case L'\'': out += L"\\'"; break;
            case L'"': out += L"\\\""; break;
            case L'\n': out += L"\\n"; break;
            case L'\r': out += L"\\r"; break;
            case L'\t': out += L"\\t"; break;
            // '<' keeps "</script" and "<!--" from closing a script block.
            case L'<': out += L"\\x3c"; break;
            case L'>': out += L"\\x3e"; break;
            case 0x2028: out += L"\\u2028"; break;
            case 0x2029: out += L"\\u2029"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    wchar_t buf[8];
                    std::swprintf(buf, 8, L"\\x%02x", static_cast<unsigned>(c));
                    out += buf;
                } else {
                    out += c;
                }
        }
    }
    return out;
}

std::wstring JsQuote(std::wstring_view text) { return L"'" + JsEscape(text) + L"'"; }

bool IsJsNumber(std::wstring_view text) {
    size_t i = 0;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) ++i;
    bool digits = false, point = false;
    for (; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c >= L'0' && c <= L'9') {
            digits = true;
        } else if (c == L'.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits;
}

}  // namespace kvweb
