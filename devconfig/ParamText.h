// The device parameter texts that the configuration pages read from and
// write to the recorders: items KEY:value separated by one blank.
//
// Reading: positionally (the n-th item fills the n-th field; the last item
// counts only when a blank follows it), by key search, or by a fixed format
// that names every key. Writing: items in the device's order; a value the
// operator typed is written as typed (inner blanks included) unless a word
// after one of its blanks has the form NAME:value, which the device would
// take for an item of its own (TypedValueAddsItem).
//
// Thread-safety: plain functions and value types; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace devparam {

// A leading optional sign and decimal digits as a number; a text that does
// not start so reads as 0. Saturates at the int range.
int ReadNumber(std::wstring_view value);

// The value of one item: the text after its first colon, or the whole item
// when it has no colon.
std::wstring ItemValue(std::wstring_view item);

// Positional reading. The rest starts as the whole answer; each Next takes
// the item up to the first blank of the rest and moves the rest past that
// blank. A rest without a blank gives an empty item and stays as it is.
class PositionalReader {
public:
    explicit PositionalReader(std::wstring answer) : m_rest(std::move(answer)) {}
    // The value of the next item.
    std::wstring Next();
    void Skip() { Next(); }
    // The rest after the items taken so far.
    const std::wstring& Rest() const { return m_rest; }
    // The text after the first colon of the rest, to the end of the answer
    // (for values that may hold blanks: a version text, a date-time).
    std::wstring RestValue() const { return ItemValue(m_rest); }

private:
    std::wstring m_rest;
};

// Key search: the text after `keyWithColon` (such as L"FREESIZE:") up to the
// next blank, or at most `count` characters when count is not npos. Empty
// when the key is absent.
std::wstring FindKeyValue(std::wstring_view answer, std::wstring_view keyWithColon,
                          size_t count = std::wstring_view::npos);

// Fixed-format reading in the manner of scanf with "%d" and "%s" only: a
// blank of the format matches any run of blanks (also none), other
// characters match themselves, "%d" an optional sign and digits (saturated),
// "%s" up to `maxText` non-blank characters. Reading stops at the first
// mismatch; the conversions made so far fill `numbers` and `texts` in
// format order (the others keep their values). Answers the number of
// conversions made.
int ScanFixed(std::wstring_view answer, std::wstring_view format, std::vector<int*> numbers,
              std::vector<std::wstring*> texts = {}, size_t maxText = 63);

// True when a word after a blank of the typed value has the form NAME:value
// (letters, digits or underscores, then a colon): the device would read it
// as one more item of the block.
bool TypedValueAddsItem(std::wstring_view typed);

// Builds a write text: items in the order added, one blank before every
// item but the first.
class WriteText {
public:
    WriteText& Item(std::wstring_view key, std::wstring_view value);
    WriteText& Item(std::wstring_view key, long long number);
    // An item whose value is operator input; remembered when it would add an
    // item of its own (see TypedValueAddsItem).
    WriteText& Typed(std::wstring_view key, std::wstring_view value);
    // False when a typed value would add an item; the text must not be sent.
    bool Acceptable() const { return m_acceptable; }
    const std::wstring& Text() const { return m_text; }

private:
    std::wstring m_text;
    bool m_acceptable = true;
};

// White space removed at both ends.
std::wstring Trim(std::wstring_view text);

}  // namespace devparam
