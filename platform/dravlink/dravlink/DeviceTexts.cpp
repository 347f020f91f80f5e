/*
 * Picks single items out of key:value texts with one template search shared by the narrow and wide
 * forms; the views it returns point into the caller's text, which must outlive them.
 */
#include "dravlink/DeviceTexts.h"

namespace dravlink {
namespace {

template <typename Char>
bool IsBlank(Char c) {
    return c == Char(' ') || c == Char('\t');
}

template <typename Char>
std::basic_string_view<Char> Item(std::basic_string_view<Char> text, std::basic_string_view<Char> key) {
    for (std::size_t pos = text.find(key); pos != text.npos; pos = text.find(key, pos + 1)) {
        // A hit inside a longer key is passed over: in "SD1STATE:2 STATE:1" the first "STATE:"
        // follows a 1, so the search goes on and yields "1".
        if (pos > 0 && !IsBlank(text[pos - 1])) continue;
        const std::size_t start = pos + key.size();
        std::size_t end = start;
        while (end < text.size() && !IsBlank(text[end])) ++end;
        return text.substr(start, end - start);
    }
    return {};
}

}  // namespace

std::string_view TextItem(std::string_view text, std::string_view key) { return Item(text, key); }
std::wstring_view TextItem(std::wstring_view text, std::wstring_view key) { return Item(text, key); }

int DeviceTextState(std::string_view text) {
    const std::string_view v = TextItem(text, "STATE:");
    // At most nine digits, so the largest value, 999999999, fits a 32-bit int and the sum below
    // can't overflow.
    if (v.empty() || v.size() > 9) return -1;
    int n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

std::string ShortDeviceText(std::string_view full) {
    // Without that item find gives npos, and substr then keeps the whole text.
    std::string out(full.substr(0, full.find(" SD1STATE:")));
    const std::size_t tabs = out.find("\t\t\t\t\t\t\t");
    // A text that ends with the tabs, or already has the blank, gets none added.
    if (tabs != std::string::npos && tabs + 7 < out.size() && out[tabs + 7] != ' ') out.insert(tabs + 7, " ");
    return out;
}

}  // namespace dravlink
