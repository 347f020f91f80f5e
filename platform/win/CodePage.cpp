#include "win/CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace win {
namespace {

// This thread's converter from `from` to `to` (names are the literals of
// this file), reset to its initial state; (iconv_t)-1 when there is none.
// Opening one costs far more than a short text's conversion, and a fleet's
// lists convert hundreds of thousands of texts.
iconv_t Converter(const char* to, const char* from) {
    struct Open {
        const char* to;
        const char* from;
        iconv_t cd;
    };
    struct Cache {
        std::vector<Open> open;
        ~Cache() {
            for (const Open& o : open)
                if (o.cd != reinterpret_cast<iconv_t>(-1)) iconv_close(o.cd);
        }
    };
    thread_local Cache cache;
    for (const Open& o : cache.open) {
        if (o.to != to || o.from != from) continue;
        if (o.cd != reinterpret_cast<iconv_t>(-1)) iconv(o.cd, nullptr, nullptr, nullptr, nullptr);
        return o.cd;
    }
    cache.open.push_back({to, from, iconv_open(to, from)});
    return cache.open.back().cd;
}

// Converts bytes from one encoding to another. An input sequence that is not
// valid in the source, or has no form in the target, is replaced by `bad`
// (already in the target encoding) so that a broken text never loses the rest.
std::string Convert(const char* to, const char* from, const char* data, size_t size,
                    std::string_view bad, size_t inUnit) {
    std::string out;
    if (size == 0) return out;
    iconv_t cd = Converter(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return out;
    std::vector<char> buf(size * 4 + 16);
    char* in = const_cast<char*>(data);
    size_t inLeft = size;
    while (inLeft > 0) {
        char* o = buf.data();
        size_t oLeft = buf.size();
        size_t rc = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buf.data(), buf.size() - oLeft);
        if (rc != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL: skip one input unit and mark it.
        out.append(bad);
        size_t skip = inLeft < inUnit ? inLeft : inUnit;
        in += skip;
        inLeft -= skip;
    }
    return out;
}

constexpr const char* kWide = sizeof(wchar_t) == 4 ? "UTF-32LE" : "UTF-16LE";

std::wstring BytesToWide(const std::string& bytes) {
    std::wstring out(bytes.size() / sizeof(wchar_t), L'\0');
    if (!out.empty()) std::char_traits<char>::copy(reinterpret_cast<char*>(out.data()), bytes.data(), out.size() * sizeof(wchar_t));
    return out;
}

// Plain ASCII reads the same in CP936 and UTF-8: widened at once, without a
// converter (most texts are numbers, times and plate letters).
bool WidenAscii(std::string_view text, std::wstring& out) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    out.assign(text.begin(), text.end());
    return true;
}

std::string WideBytes(wchar_t c) {
    return std::string(reinterpret_cast<const char*>(&c), sizeof(wchar_t));
}

}  // namespace

std::string WideToCp936(std::wstring_view text) {
    return Convert("CP936", kWide, reinterpret_cast<const char*>(text.data()),
                   text.size() * sizeof(wchar_t), "?", sizeof(wchar_t));
}

std::wstring Cp936ToWide(std::string_view text) {
    if (std::wstring ascii; WidenAscii(text, ascii)) return ascii;
    return BytesToWide(Convert(kWide, "CP936", text.data(), text.size(), WideBytes(L'?'), 1));
}

std::string WideToUtf8(std::wstring_view text) {
    return Convert("UTF-8", kWide, reinterpret_cast<const char*>(text.data()),
                   text.size() * sizeof(wchar_t), "?", sizeof(wchar_t));
}

std::wstring Utf8ToWide(std::string_view text) {
    if (std::wstring ascii; WidenAscii(text, ascii)) return ascii;
    return BytesToWide(Convert(kWide, "UTF-8", text.data(), text.size(), WideBytes(0xFFFD), 1));
}

std::u16string WideToUtf16(std::wstring_view text) {
    std::string bytes = Convert("UTF-16LE", kWide, reinterpret_cast<const char*>(text.data()),
                                text.size() * sizeof(wchar_t), std::string("?\0", 2), sizeof(wchar_t));
    std::u16string out(bytes.size() / 2, u'\0');
    if (!out.empty()) std::char_traits<char>::copy(reinterpret_cast<char*>(out.data()), bytes.data(), out.size() * 2);
    return out;
}

std::wstring Utf16ToWide(std::u16string_view text) {
    return BytesToWide(Convert(kWide, "UTF-16LE", reinterpret_cast<const char*>(text.data()),
                               text.size() * 2, WideBytes(0xFFFD), 2));
}

std::string Cp936ToUtf8(std::string_view text) {
    return Convert("UTF-8", "CP936", text.data(), text.size(), "?", 1);
}

std::string Utf8ToCp936(std::string_view text) {
    return Convert("CP936", "UTF-8", text.data(), text.size(), "?", 1);
}

}  // namespace win
