#include "quillet/RowScan.h"

#include <cstring>
#include <vector>

namespace quillet {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

// The blanks of the document parser ('\r' never reaches the scan).
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f'; }
bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-'; }

std::string_view LocalName(std::string_view name) {
    const std::size_t colon = name.find(':');
    return colon == kNone ? name : name.substr(colon + 1);
}

bool AllBlank(std::string_view s) {
    for (char c : s) {
        if (!IsBlank(c)) return false;
    }
    return true;
}

// Appends a text with its named entities resolved; false at any other '&'.
bool AppendText(std::string_view s, std::string& out) {
    static constexpr struct {
        std::string_view name;
        char c;
    } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    for (;;) {
        const std::size_t amp = s.find('&');
        out.append(s.substr(0, amp));
        if (amp == kNone) return true;
        s.remove_prefix(amp);
        bool known = false;
        for (const auto& e : kEntities) {
            if (s.starts_with(e.name)) {
                out += e.c;
                s.remove_prefix(e.name.size());
                known = true;
                break;
            }
        }
        if (!known) return false;
    }
}

// The end of a name starting at `at`, or `at` when none starts there.
std::size_t NameEnd(std::string_view s, std::size_t at) {
    if (at >= s.size() || !IsNameStart(s[at])) return at;
    std::size_t i = at + 1;
    while (i < s.size() && IsNameChar(s[i])) ++i;
    return i;
}

// A start tag from its '<' at `at`: its name, whether it closes itself, and
// where it ends; false when the subset does not read it.
bool StartTag(std::string_view s, std::size_t at, std::string_view& name, bool& selfClose, std::size_t& next,
              std::vector<std::string_view>& attributes) {
    std::size_t i = NameEnd(s, at + 1);
    if (i == at + 1) return false;
    name = s.substr(at + 1, i - at - 1);
    attributes.clear();
    for (;;) {
        const std::size_t blank = i;
        while (i < s.size() && IsBlank(s[i])) ++i;
        if (i >= s.size()) return false;
        if (s[i] == '>') {
            selfClose = false;
            next = i + 1;
            return true;
        }
        if (s[i] == '/') {
            if (i + 1 >= s.size() || s[i + 1] != '>') return false;
            selfClose = true;
            next = i + 2;
            return true;
        }
        // name="value", after a blank, with a plain value.
        if (i == blank) return false;
        const std::size_t nameEnd = NameEnd(s, i);
        if (nameEnd == i || nameEnd + 1 >= s.size() || s[nameEnd] != '=') return false;
        const char quote = s[nameEnd + 1];
        if (quote != '"' && quote != '\'') return false;
        const std::size_t close = s.find(quote, nameEnd + 2);
        if (close == kNone) return false;
        const std::string_view value = s.substr(nameEnd + 2, close - nameEnd - 2);
        if (value.find_first_of("<&") != kNone) return false;
        const std::string_view attribute = s.substr(i, nameEnd - i);
        for (std::string_view seen : attributes) {
            if (seen == attribute) return false;
        }
        attributes.push_back(attribute);
        i = close + 1;
    }
}

}  // namespace

RowScan ScanRows(std::string_view s, std::string_view rowName, RowSink& sink, std::string& text) {
    if (std::memchr(s.data(), '\r', s.size()) || std::memchr(s.data(), '\0', s.size())) return RowScan::Unsure;
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    if (s.substr(i).starts_with("<?xml")) {
        const std::size_t end = s.find("?>", i + 5);
        if (end == kNone) return RowScan::Unsure;
        i = end + 2;
    }

    // Replies are shallow; the parser refuses nesting near 100 elements deep
    // (its count starts from the document), so deep texts are left to it.
    constexpr std::size_t kMaxDepth = 50;
    std::vector<std::string_view> open, attributes;
    bool rootSeen = false, bodySeen = false, entrySeen = false, resultSeen = false, rowsSeen = false;
    // While open: the number of elements open around the body, the entry
    // (the body's first child element), the result (the entry's first child
    // element) and a row (the rows' parent element counted).
    std::size_t body = kNone, entry = kNone, result = kNone, rows = kNone;
    bool inRow = false, inField = false;
    std::size_t children = 0;
    std::string_view field;
    // An element that began with `depth` elements open around it has ended.
    auto ended = [&](std::size_t depth) {
        if (inField && depth == rows + 1) {
            sink.Field(field, text);
            inField = false;
        } else if (inRow && depth == rows) {
            sink.EndRow(children);
            inRow = false;
        }
        if (rows != kNone && depth < rows) rows = kNone;
        if (result != kNone && depth <= result) result = kNone;
        if (entry != kNone && depth <= entry) entry = kNone;
        if (body != kNone && depth <= body) body = kNone;
    };

    while (i < s.size()) {
        const std::size_t lt = s.find('<', i);
        const std::string_view run = s.substr(i, lt == kNone ? kNone : lt - i);
        // A run of blanks before markup is no node to the parser.
        if (!run.empty() && !AllBlank(run)) {
            if (open.empty()) return RowScan::Unsure;  // text outside the root
            if (inField) {
                if (!AppendText(run, text)) return RowScan::Unsure;
            } else {
                std::string unused;
                if (run.find('&') != kNone && !AppendText(run, unused)) return RowScan::Unsure;
                if (inRow && open.size() == rows + 1) ++children;
            }
        }
        if (lt == kNone) break;
        if (lt + 1 >= s.size()) return RowScan::Unsure;
        const char kind = s[lt + 1];
        if (kind == '!' || kind == '?') return RowScan::Unsure;
        if (kind == '/') {
            const std::size_t nameEnd = NameEnd(s, lt + 2);
            if (nameEnd == lt + 2 || nameEnd >= s.size() || s[nameEnd] != '>') return RowScan::Unsure;
            if (open.empty() || open.back() != s.substr(lt + 2, nameEnd - lt - 2)) return RowScan::Unsure;
            open.pop_back();
            ended(open.size());
            i = nameEnd + 1;
            continue;
        }
        std::string_view name;
        bool selfClose = false;
        if (!StartTag(s, lt, name, selfClose, i, attributes)) return RowScan::Unsure;
        const std::size_t depth = open.size();
        if (depth == 0) {
            if (rootSeen || LocalName(name) != "Envelope") return RowScan::Unsure;
            rootSeen = true;
        } else if (depth == 1 && !bodySeen && LocalName(name) == "Body") {
            bodySeen = true;
            body = depth;
        } else if (body != kNone && depth == body + 1 && !entrySeen) {
            if (LocalName(name) == "Fault") return RowScan::Unsure;
            entrySeen = true;
            entry = depth;
        } else if (entry != kNone && depth == entry + 1 && !resultSeen) {
            resultSeen = true;
            result = depth;
        } else if (result != kNone && !rowsSeen && name == rowName) {
            rowsSeen = true;
            rows = depth;
        }
        if (rows != kNone && depth == rows) {
            inRow = true;
            children = 0;
        } else if (inRow && depth == rows + 1) {
            ++children;
            inField = true;
            field = name;
            text.clear();
        }
        if (selfClose) {
            ended(depth);
        } else {
            if (depth >= kMaxDepth) return RowScan::Unsure;
            open.push_back(name);
        }
    }
    if (!rootSeen || !open.empty() || !resultSeen) return RowScan::Unsure;
    return rowsSeen ? RowScan::Rows : RowScan::NoRows;
}

}  // namespace quillet
