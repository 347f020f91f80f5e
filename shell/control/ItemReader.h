// ItemReader: walks a control text "KEY:value KEY:value ..." in the order a
// format gives, as the control's texts are read (the device, group and alarm
// texts). A key that does not match, or a value that does not fit, stops the
// reading; the fields after it keep their cleared values.
//
// Threads: a plain value type.
#pragma once

#include <cwchar>
#include <string_view>

#include "shell/DeviceRecords.h"

// Blanks and tabs between items may be any run, including none. A text value is the run of non-blanks right after its key, possibly empty,
// so an empty "DEVVER:" never takes the next item as its value.
class ItemReader {
public:
    explicit ItemReader(std::wstring_view text) : m_text(text) {}

    bool Failed() const { return m_failed; }

    // Reads KEY's text into `dest` (at most N-1 characters); a mismatch or a
    // longer value stops the reading and leaves `dest` empty.
    template <size_t N>
    void Text(std::wstring_view key, wchar_t (&dest)[N]) {
        std::wstring_view value;
        if (TextValue(key, N - 1, value)) CopyText(dest, value);
    }

    // As Text, but a longer value is cut to the field and the reading goes on.
    template <size_t N>
    void TextCut(std::wstring_view key, wchar_t (&dest)[N]) {
        std::wstring_view value;
        if (TextValue(key, std::wstring_view::npos, value)) CopyText(dest, value.substr(0, N - 1));
    }

    bool TextValue(std::wstring_view key, size_t maxLen, std::wstring_view& value) {
        if (!Key(key)) return false;
        size_t end = m_pos;
        while (end < m_text.size() && !IsBlank(m_text[end])) ++end;
        if (end - m_pos > maxLen) return Fail();
        value = m_text.substr(m_pos, end - m_pos);
        m_pos = end;
        return true;
    }

    // Reads KEY's decimal integer (blanks before it allowed, as "%d" reads);
    // a mismatch stops the reading.
    bool Number(std::wstring_view key, long& value) {
        if (!Key(key)) return false;
        size_t p = m_pos;
        while (p < m_text.size() && IsBlank(m_text[p])) ++p;
        bool negative = false;
        if (p < m_text.size() && (m_text[p] == L'-' || m_text[p] == L'+')) negative = m_text[p++] == L'-';
        const size_t digits = p;
        unsigned long v = 0;
        while (p < m_text.size() && m_text[p] >= L'0' && m_text[p] <= L'9')
            v = v * 10 + static_cast<unsigned long>(m_text[p++] - L'0');
        if (p == digits) return Fail();
        value = negative ? -static_cast<long>(v) : static_cast<long>(v);
        m_pos = p;
        return true;
    }

    // Reads KEY's decimal number (as "%f" reads it: blanks, sign, digits,
    // point, exponent); a mismatch stops the reading.
    bool Decimal(std::wstring_view key, float& value) {
        if (!Key(key)) return false;
        size_t p = m_pos;
        while (p < m_text.size() && IsBlank(m_text[p])) ++p;
        wchar_t buf[64] = {};
        size_t n = 0;
        while (p + n < m_text.size() && n < 63 && !IsBlank(m_text[p + n])) {
            buf[n] = m_text[p + n];
            ++n;
        }
        wchar_t* end = nullptr;
        const float v = std::wcstof(buf, &end);
        if (end == buf) return Fail();
        value = v;
        m_pos = p + static_cast<size_t>(end - buf);
        return true;
    }

    template <typename T>
    void Byte(std::wstring_view key, T& dest) {
        long v = 0;
        if (Number(key, v)) dest = static_cast<T>(v & 0xFF);
    }

private:
    static bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }
    bool Fail() {
        m_failed = true;
        return false;
    }
    bool Key(std::wstring_view key) {
        if (m_failed) return false;
        while (m_pos < m_text.size() && IsBlank(m_text[m_pos])) ++m_pos;
        if (m_text.substr(m_pos, key.size()) != key) return Fail();
        m_pos += key.size();
        return true;
    }

    std::wstring_view m_text;
    size_t m_pos = 0;
    bool m_failed = false;
};

