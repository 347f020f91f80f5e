/*
 * Reads recorder parameter texts into values and builds the texts written back. The readers keep
 * no shared state: PositionalReader consumes its own copy item by item, while FindKeyValue and
 * ScanFixed scan the given text from its start. ReadNumber and the "%d" of ScanFixed both go
 * through TakeNumber, so signs and saturation behave alike. On the write side WriteText appends
 * items in call order, and Typed clears a flag that no later item sets again, so Acceptable can be
 * asked once at the end.
 */
#include "devconfig/ParamText.h"

#include <climits>
#include <cwctype>

namespace devparam {
namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
bool IsNameChar(wchar_t c) {
    return IsDigit(c) || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_';
}

// Reads an optional sign and at least one digit from `s` at `pos`; false (pos
// unchanged) when no digit follows.
bool TakeNumber(std::wstring_view s, size_t& pos, int& out) {
    size_t i = pos;
    bool negative = false;
    if (i < s.size() && (s[i] == L'+' || s[i] == L'-')) negative = s[i++] == L'-';
    if (i >= s.size() || !IsDigit(s[i])) return false;
    long long value = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i) {
        // Digits past the int range are still consumed but no longer added, so value stays far
        // below the long long limit and pos ends after the whole digit run.
        if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (s[i] - L'0');
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
    out = static_cast<int>(value);
    pos = i;
    return true;
}

}  // namespace

int ReadNumber(std::wstring_view value) {
    size_t pos = 0;
    int n = 0;
    return TakeNumber(value, pos, n) ? n : 0;
}

std::wstring ItemValue(std::wstring_view item) {
    const size_t colon = item.find(L':');
    return std::wstring(colon == std::wstring_view::npos ? item : item.substr(colon + 1));
}

std::wstring PositionalReader::Next() {
    const size_t blank = m_rest.find(L' ');
    // "A:1 B:2" gives "1" and then an empty text, with "B:2" left for RestValue. Two blanks in a
    // row make an empty item and shift the fields after it.
    if (blank == std::wstring::npos) return {};
    std::wstring value = ItemValue(std::wstring_view(m_rest).substr(0, blank));
    m_rest.erase(0, blank + 1);
    return value;
}

std::wstring FindKeyValue(std::wstring_view answer, std::wstring_view keyWithColon, size_t count) {
    // A plain substring search: "SIZE:" would also be found inside "FREESIZE:".
    const size_t at = answer.find(keyWithColon);
    if (at == std::wstring_view::npos) return {};
    std::wstring_view rest = answer.substr(at + keyWithColon.size());
    if (count != std::wstring_view::npos) return std::wstring(rest.substr(0, count));
    // Without a blank, find gives npos and substr runs to the end, so the last item is complete
    // here, unlike in Next.
    return std::wstring(rest.substr(0, rest.find(L' ')));
}

int ScanFixed(std::wstring_view answer, std::wstring_view format, std::vector<int*> numbers,
              std::vector<std::wstring*> texts, size_t maxText) {
    size_t in = 0;
    size_t nextNumber = 0;
    size_t nextText = 0;
    int converted = 0;
    for (size_t f = 0; f < format.size(); ++f) {
        const wchar_t c = format[f];
        if (IsBlank(c)) {
            while (in < answer.size() && IsBlank(answer[in])) ++in;
            continue;
        }
        if (c == L'%' && f + 1 < format.size() && (format[f + 1] == L'd' || format[f + 1] == L's')) {
            ++f;
            while (in < answer.size() && IsBlank(answer[in])) ++in;
            if (format[f] == L'd') {
                int n = 0;
                if (!TakeNumber(answer, in, n)) return converted;
                if (nextNumber < numbers.size() && numbers[nextNumber]) *numbers[nextNumber] = n;
                // Advances even when the target is null or absent, so later conversions keep their
                // own slots.
                ++nextNumber;
            } else {
                // Characters past maxText stay in the answer: with a limit of 3, "abcd" stores
                // "abc" and the next format character meets "d".
                const size_t start = in;
                while (in < answer.size() && !IsBlank(answer[in]) && in - start < maxText) ++in;
                if (in == start) return converted;
                if (nextText < texts.size() && texts[nextText])
                    *texts[nextText] = std::wstring(answer.substr(start, in - start));
                ++nextText;
            }
            ++converted;
            continue;
        }
        if (in >= answer.size() || answer[in] != c) return converted;
        ++in;
    }
    return converted;
}

bool TypedValueAddsItem(std::wstring_view typed) {
    size_t pos = 0;
    while ((pos = typed.find(L' ', pos)) != std::wstring_view::npos) {
        size_t word = pos + 1;
        size_t i = word;
        while (i < typed.size() && IsNameChar(typed[i])) ++i;
        // The name needs at least one character: "a b:c" is caught and "a :c" is not, while "12
        // 30:45" is caught because digits count as name characters.
        if (i > word && i < typed.size() && typed[i] == L':') return true;
        pos = word;
    }
    return false;
}

WriteText& WriteText::Item(std::wstring_view key, std::wstring_view value) {
    if (!m_text.empty()) m_text += L' ';
    m_text.append(key).append(L":").append(value);
    return *this;
}

WriteText& WriteText::Item(std::wstring_view key, long long number) {
    return Item(key, std::to_wstring(number));
}

WriteText& WriteText::Typed(std::wstring_view key, std::wstring_view value) {
    if (TypedValueAddsItem(value)) m_acceptable = false;
    return Item(key, value);
}

std::wstring Trim(std::wstring_view text) {
    size_t b = 0;
    size_t e = text.size();
    while (b < e && std::iswspace(text[b])) ++b;
    while (e > b && std::iswspace(text[e - 1])) --e;
    return std::wstring(text.substr(b, e - b));
}

}  // namespace devparam
