// CDuiString and the attribute value parsers.
#include "dui/UIDefine.h"

#include <algorithm>
#include <cstdarg>
#include <cwchar>
#include <cwctype>

namespace dui {

// Skin numbers beyond any screen are damage; keeping them in this range keeps
// the layout arithmetic far from overflow.
constexpr long kMaxSkinNumber = 1000000;

// Clamps to the range on both sides, for example 5000000 becomes 1000000. Text too large for a
// long is covered too, since wcstol answers the largest or smallest long.
LONG ClampSkinNumber(long v) {
    return static_cast<LONG>(std::max(-kMaxSkinNumber, std::min(v, kMaxSkinNumber)));
}

namespace {

// Rewrites a format with Windows' wide-format conventions into the C
// library's: %s/%c take wide arguments there, narrow ones here.
std::wstring PortableFormat(const wchar_t* fmt) {
    // Examples: "%s" becomes "%ls", "%hs" becomes "%s", "%-5S" becomes "%-5s" and "%I64d" becomes
    // "%lld". Arguments are not touched, only the text that describes them.
    std::wstring out;
    for (const wchar_t* p = fmt; *p; ++p) {
        out += *p;
        if (*p != L'%') continue;
        ++p;
        if (*p == L'%') {
            out += *p;
            continue;
        }
        while (*p && std::wcschr(L"-+ #0123456789.*", *p)) out += *p++;
        // The length prefix is taken off here and written again below. An l is consumed only
        // before s or c, so "%ls" does not end up as "%lls"; in "%ld" the l is copied by the
        // default case and the d by the next turn of the loop.
        bool narrow = false, wide = false;
        if (*p == L'h') {
            narrow = true;
            ++p;
        } else if (*p == L'l' && (p[1] == L's' || p[1] == L'c')) {
            wide = true;
            ++p;
        } else if (p[0] == L'I' && p[1] == L'6' && p[2] == L'4') {
            out += L"ll";
            p += 3;
        }
        // A format that ends inside a conversion must stop here, or the loop's own step would walk
        // past the terminator.
        if (!*p) break;
        switch (*p) {
            case L's':
            case L'c': out += narrow ? L"" : L"l"; out += *p; break;
            case L'S': out += L"s"; break;
            case L'C': out += L"c"; break;
            default:
                if (wide) out += L'l';
                out += *p;
                break;
        }
    }
    return out;
}

// Unlike vsnprintf, vswprintf does not tell the needed length but fails when the buffer is too
// small, so the buffer grows fourfold from 256 characters until the text fits. A conversion error
// looks the same and ends in an empty text after the largest buffer.
std::wstring VFormat(const wchar_t* fmt, va_list args) {
    if (!fmt) return {};
    std::wstring f = PortableFormat(fmt);
    std::vector<wchar_t> buf(256);
    for (;;) {
        // Each attempt uses up its argument list, so every try needs a fresh copy.
        va_list copy;
        va_copy(copy, args);
        int n = std::vswprintf(buf.data(), buf.size(), f.c_str(), copy);
        va_end(copy);
        if (n >= 0 && static_cast<size_t>(n) < buf.size()) return std::wstring(buf.data(), n);
        if (buf.size() > (1u << 22)) return {};  // a format that never fits
        buf.resize(buf.size() * 4);
    }
}

}  // namespace

namespace {
// Class and attribute names are ASCII and compared all the time (every
// GetInterface); the locale's towlower is kept for other characters.
wint_t LowerChar(wchar_t c) {
    if (c < 0x80) return c >= L'A' && c <= L'Z' ? static_cast<wint_t>(c + (L'a' - L'A')) : static_cast<wint_t>(c);
    return std::towlower(c);
}
}  // namespace

// Null counts as empty. A shorter text sorts first because its terminator is the smallest
// character: "ab" against "ABC" gives -1 at the third position, which also keeps the loop from
// running past either end.
int CompareNoCase(LPCTSTR a, LPCTSTR b) {
    if (!a) a = L"";
    if (!b) b = L"";
    for (;; ++a, ++b) {
        if (*a == *b) {
            if (!*a) return 0;
            continue;
        }
        wint_t ca = LowerChar(*a), cb = LowerChar(*b);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
}

// A negative len takes the whole text. Otherwise len is an upper limit that stops at a terminator:
// "abc" with len 10 gives three characters.
void CDuiString::Assign(LPCTSTR s, int len) {
    if (!s) {
        clear();
    } else if (len < 0) {
        assign(s);
    } else {
        assign(s, wcsnlen(s, static_cast<size_t>(len)));
    }
}

int CDuiString::Compare(LPCTSTR s) const { return compare(s ? s : L""); }
int CDuiString::CompareNoCase(LPCTSTR s) const { return dui::CompareNoCase(c_str(), s); }

void CDuiString::MakeUpper() {
    for (auto& c : *this) c = static_cast<wchar_t>(std::towupper(c));
}

void CDuiString::MakeLower() {
    for (auto& c : *this) c = static_cast<wchar_t>(std::towlower(c));
}

CDuiString CDuiString::Left(int n) const {
    return substr(0, static_cast<size_t>(std::max(n, 0)));
}

// The range check is needed because substr throws when the start lies beyond the end. A negative n
// means the rest of the text; "Hello" with pos 1 and n 3 gives "ell".
CDuiString CDuiString::Mid(int pos, int n) const {
    if (pos < 0) pos = 0;
    if (static_cast<size_t>(pos) >= size()) return {};
    return substr(static_cast<size_t>(pos), n < 0 ? npos : static_cast<size_t>(n));
}

// Both early returns keep the unsigned subtraction below from wrapping around.
CDuiString CDuiString::Right(int n) const {
    if (n <= 0) return {};
    if (static_cast<size_t>(n) >= size()) return *this;
    return substr(size() - static_cast<size_t>(n));
}

int CDuiString::Find(wchar_t c, int start) const {
    if (start < 0) start = 0;
    auto p = find(c, static_cast<size_t>(start));
    return p == npos ? -1 : static_cast<int>(p);
}

// A negative start finds nothing here, whereas the overload for a single character treats it as 0.
int CDuiString::Find(LPCTSTR s, int start) const {
    if (!s || start < 0) return -1;
    auto p = find(s, static_cast<size_t>(start));
    return p == npos ? -1 : static_cast<int>(p);
}

int CDuiString::ReverseFind(wchar_t c) const {
    auto p = rfind(c);
    return p == npos ? -1 : static_cast<int>(p);
}

// Answers the number of replacements. An empty search text would match everywhere without end, so
// it is refused.
int CDuiString::Replace(LPCTSTR from, LPCTSTR to) {
    if (!from || !*from) return 0;
    // Copies are taken first, as the arguments may point into this very string, whose buffer
    // changes below.
    std::wstring f(from), t(to ? to : L"");
    int count = 0;
    // The search goes on behind the inserted text, so replacing "a" by "aa" in "aaa" ends after
    // three steps with six letters.
    for (size_t p = find(f); p != npos; p = find(f, p + t.size())) {
        replace(p, f.size(), t);
        ++count;
    }
    return count;
}

// The result is built completely before it is assigned, so the string's own text may be among the
// arguments.
int CDuiString::Format(LPCTSTR fmt, ...) {
    va_list args;
    va_start(args, fmt);
    assign(VFormat(fmt, args));
    va_end(args);
    return GetLength();
}

int CDuiString::SmallFormat(LPCTSTR fmt, ...) {
    va_list args;
    va_start(args, fmt);
    assign(VFormat(fmt, args));
    va_end(args);
    return GetLength();
}

// Reads up to four decimal numbers separated by spaces or commas, in the order left, top, right,
// bottom. With "10,20" only left and top are set from the text.
RECT ParseRect(LPCTSTR value) {
    RECT rc;
    if (!value) return rc;
    wchar_t* end = nullptr;
    LONG* parts[] = {&rc.left, &rc.top, &rc.right, &rc.bottom};
    const wchar_t* p = value;
    for (LONG* part : parts) {
        while (*p == L' ' || *p == L',') ++p;
        if (!*p) break;
        *part = ClampSkinNumber(std::wcstol(p, &end, 10));
        // No digits were read: the part has been set to 0 and the remaining ones are left alone.
        if (end == p) break;
        p = end;
    }
    return rc;
}

// Takes the first two numbers, so "300,200" gives cx 300 and cy 200.
SIZE ParseSize(LPCTSTR value) {
    RECT rc = ParseRect(value);
    return SIZE{rc.left, rc.top};
}

// Reads hexadecimal digits with or without a leading #, up to the first other character. Null or a
// text without digits gives 0.
DWORD ParseColor(LPCTSTR value) {
    if (!value) return 0;
    while (*value == L' ') ++value;
    if (*value == L'#') ++value;
    return static_cast<DWORD>(std::wcstoul(value, nullptr, 16));
}

// Only the word true counts, in any case; "1" and "yes" read as false.
bool ParseBool(LPCTSTR value) { return value && CompareNoCase(value, L"true") == 0; }

// Trailing text is ignored, so "12px" gives 12; no leading number gives 0.
int ParseInt(LPCTSTR value) {
    return value ? static_cast<int>(ClampSkinNumber(std::wcstol(value, nullptr, 10))) : 0;
}

}  // namespace dui
