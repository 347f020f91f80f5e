/*
 * Rewrites a format string to the C library's spelling and formats with it. Each Format call
 * starts its argument list and hands it to FormatV, which translates the format, finds a large
 * enough buffer and returns the text. A null format is translated to an empty one, so the result
 * is empty.
 */
#include "win/Format.h"

#include <cstdio>
#include <cwchar>
#include <vector>

namespace win {
namespace {

template <class Char>
std::basic_string<Char> Translate(const Char* format, bool wide) {
    std::basic_string<Char> out;
    if (!format) return out;
    const Char* p = format;
    // Built with push_back: assigning short literals trips a false -Wrestrict in g++ 12.
    auto set = [](std::basic_string<Char>& s, const char* text) {
        s.clear();
        for (; *text; ++text) s.push_back(static_cast<Char>(*text));
    };
    auto in = [](Char c, const char* set) {
        for (; *set; ++set)
            if (c == static_cast<Char>(*set)) return true;
        return false;
    };
    while (*p) {
        if (*p != '%') {
            out.push_back(*p++);
            continue;
        }
        out.push_back(*p++);
        if (*p == '%') {
            out.push_back(*p++);
            continue;
        }
        while (*p && in(*p, "-+ #0")) out.push_back(*p++);
        while (*p && (in(*p, "0123456789*"))) out.push_back(*p++);
        if (*p == '.') {
            out.push_back(*p++);
            while (*p && in(*p, "0123456789*")) out.push_back(*p++);
        }
        std::basic_string<Char> length;
        // The prefixes become C library lengths: "%I64d" turns into "%lld", "%Iu" into "%zu" and
        // "%I32d" into plain "%d".
        if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
            set(length, "ll");
            p += 3;
        } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') {
            p += 3;
        } else if (p[0] == 'I') {
            set(length, "z");
            ++p;
        } else {
            while (*p && in(*p, "hlLqjzt")) length.push_back(*p++);
            if (*p == 'w') {  // wide argument, as %ls
                set(length, "l");
                ++p;
            }
        }
        Char conv = *p;
        // A format that ends inside a conversion stops here, before p would step past the
        // terminator.
        if (!conv) break;
        ++p;
        if (conv == 's' || conv == 'c') {
            // A bare "%s" takes the format's own width: it becomes "%ls" in a wide format and
            // stays as it is in a narrow one. "%hs" loses its h, since plain "%s" is already
            // narrow for the C library.
            if (length.empty()) set(length, wide ? "l" : "");
            else if (length.size() == 1 && length[0] == 'h') length.clear();
        } else if (conv == 'S' || conv == 'C') {
            // The other width of text than the format's own.
            conv = conv == 'S' ? 's' : 'c';
            set(length, wide ? "" : "l");
        }
        out += length;
        out.push_back(conv);
    }
    return out;
}

}  // namespace

std::string TranslateFormat(const char* format) { return Translate(format, false); }
std::wstring TranslateFormat(const wchar_t* format) { return Translate(format, true); }

std::string FormatV(const char* format, va_list args) {
    std::string f = TranslateFormat(format);
    va_list copy;
    va_copy(copy, args);
    // The first pass only measures. It uses up its argument list, so it works on a copy and leaves
    // args for the second pass.
    int n = std::vsnprintf(nullptr, 0, f.c_str(), copy);
    va_end(copy);
    if (n <= 0) return {};
    // One character more for the NUL that vsnprintf writes; resize drops it again.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), f.c_str(), args);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::wstring FormatV(const wchar_t* format, va_list args) {
    std::wstring f = TranslateFormat(format);
    // vswprintf cannot measure: grow until the text fits (bounded at 1 MiB).
    for (size_t size = 256; size <= (1u << 20); size *= 4) {
        std::vector<wchar_t> buf(size);
        va_list copy;
        va_copy(copy, args);
        int n = std::vswprintf(buf.data(), buf.size(), f.c_str(), copy);
        va_end(copy);
        // A negative answer means too small a buffer or a character that cannot be converted, so a
        // conversion failure runs through the sizes from 256 to 1048576 characters and ends with
        // the empty text.
        if (n >= 0) return std::wstring(buf.data(), static_cast<size_t>(n));
    }
    return {};
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string s = FormatV(format, args);
    va_end(args);
    return s;
}

std::wstring Format(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::wstring s = FormatV(format, args);
    va_end(args);
    return s;
}

}  // namespace win
