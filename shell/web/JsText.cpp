#include "web/JsText.h"

#include <cstdio>

namespace kvweb {

std::wstring JsEscape(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size() + 8);
    JsEscapeTo(out, text);
    return out;
}

void JsEscapeTo(std::wstring& out, std::wstring_view text) {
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

std::wstring Base64Text(std::string_view bytes) {
    static constexpr wchar_t kAlphabet[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::wstring out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    auto byte = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[i])); };
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        const unsigned v = byte(i) << 16 | (left > 1 ? byte(i + 1) << 8 : 0) | (left > 2 ? byte(i + 2) : 0);
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += left > 1 ? kAlphabet[v >> 6 & 63] : L'=';
        out += left > 2 ? kAlphabet[v & 63] : L'=';
    }
    return out;
}

}  // namespace kvweb
