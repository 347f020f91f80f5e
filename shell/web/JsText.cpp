/*
 * Prepares texts for use in scripts: escaping for string literals, a check for plain decimals,
 * packing of many fields into one text, and base64. Packing leaves quotes and backslashes as they
 * are, so a packed text must still be escaped before it goes between quotes.
 */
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
                // Other control characters become two-digit hex escapes: 0x01 gives \x01. Four
                // characters and the terminator fit the buffer.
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
    // Requires a digit, so an empty text, a lone sign and a lone point fail, while "5." and ".5"
    // pass.
    return digits;
}

void PackFields(std::wstring& out, const std::vector<std::wstring>& fields) {
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) out += kPackedField;
        for (wchar_t c : fields[i]) {
            // The percent sign is encoded as well, or a field that holds the literal text %7C
            // would come back as a separator. It is written %257C.
            if (c == L'%') out += L"%25";
            else if (c == kPackedField) out += L"%7C";
            else if (c == kPackedRecord) out += L"%7E";
            else out += c;
        }
    }
}

std::vector<std::vector<std::wstring>> UnpackRecords(std::wstring_view packed) {
    std::vector<std::vector<std::wstring>> records;
    if (packed.empty()) return records;
    // A record starts with one empty field that characters are appended to, so "a|~b" gives {a,
    // empty} and {b}.
    records.emplace_back(1);
    for (size_t i = 0; i < packed.size(); ++i) {
        const wchar_t c = packed[i];
        if (c == kPackedRecord) {
            records.emplace_back(1);
        } else if (c == kPackedField) {
            records.back().emplace_back();
        } else if (const std::wstring_view code = packed.substr(i + 1, 2);
                   c == L'%' && (code == L"25" || code == L"7C" || code == L"7E")) {
            records.back().back() += code == L"25" ? L'%' : code == L"7C" ? kPackedField : kPackedRecord;
            i += 2;
        } else {
            // Also takes a percent sign that starts none of the three codes. At the very end
            // substr(i + 1) begins at the size, which yields an empty view and does not throw.
            records.back().back() += c;
        }
    }
    return records;
}

std::wstring Base64Text(std::string_view bytes) {
    static constexpr wchar_t kAlphabet[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::wstring out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    // The step through unsigned char keeps bytes from 0x80 up from being sign-extended into the
    // other bits of v.
    auto byte = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[i])); };
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        // Missing bytes count as zero and their places become '='. "M" alone is 0x4D0000, with
        // indexes 19 and 16, and gives "TQ==".
        const unsigned v = byte(i) << 16 | (left > 1 ? byte(i + 1) << 8 : 0) | (left > 2 ? byte(i + 2) : 0);
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += left > 1 ? kAlphabet[v >> 6 & 63] : L'=';
        out += left > 2 ? kAlphabet[v & 63] : L'=';
    }
    return out;
}

}  // namespace kvweb
