/*
 * Checks fence texts strictly and applies them to a map from fence id to item text. Write removes
 * the prefix, splits the list into items and each item into fields, and passes these through the
 * small checkers above it. Accepted items wait in a list until the last one has passed, so a
 * refused text leaves the map untouched. Numbers are parsed only to check them and to get the id;
 * what is stored is the item's own text.
 */
#include "FenceStore.h"

#include <cstdlib>
#include <utility>
#include <vector>

namespace sim::device {
namespace {

constexpr std::size_t kMaxItems = 255;

// Keeps empty pieces: "a&&b" gives three and an empty text gives one. A stray separator therefore
// yields an empty item or an extra field, which the checks refuse.
std::vector<std::string> SplitFields(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t p = s.find(sep, start);
        out.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) return out;
        start = p + 1;
    }
}

// A decimal integer (optional minus) of at most nine digits, into `value`.
bool Integer(const std::string& s, long& value) {
    std::size_t i = s.size() > 0 && s[0] == '-' ? 1 : 0;
    // Refuses an empty text and a lone minus. Nine digits at most also fit a 32-bit long, so
    // strtol cannot overflow.
    if (s.size() == i || s.size() - i > 9) return false;
    for (std::size_t k = i; k < s.size(); ++k)
        if (s[k] < '0' || s[k] > '9') return false;
    value = std::strtol(s.c_str(), nullptr, 10);
    return true;
}

bool InRange(const std::string& s, long low, long high) {
    long v = 0;
    return Integer(s, v) && v >= low && v <= high;
}

// "2001-1-1^hh:mm:ss" with a valid time of day.
bool DayTime(const std::string& s) {
    const std::string date = "2001-1-1^";
    // A text shorter than the prefix fails here too, so the substr below starts within the text.
    if (s.compare(0, date.size(), date) != 0) return false;
    const std::vector<std::string> t = SplitFields(s.substr(date.size()), ':');
    return t.size() == 3 && InRange(t[0], 0, 23) && InRange(t[1], 0, 59) && InRange(t[2], 0, 59);
}

// Checks the count and that each is a number, not its range. 180 degrees is 180000000
// micro-degrees, just within the nine digits.
bool Coordinates(long kind, const std::string& s) {
    const std::vector<std::string> n = SplitFields(s, ',');
    if (n.size() != (kind == 0 ? 3u : 8u)) return false;
    long v = 0;
    for (const std::string& x : n)
        if (!Integer(x, v)) return false;
    return true;
}

// kind&id of an item; the id is its leading integer, as the client sends it.
bool Head(const std::vector<std::string>& f, long& kind, int& id) {
    if (f.size() < 2 || !InRange(f[0], 0, 1) || !Integer(f[0], kind)) return false;
    long v = 0;
    std::size_t digits = 0;
    while (digits < f[1].size() && f[1][digits] >= '0' && f[1][digits] <= '9') ++digits;
    // "12abc" gives id 12, while "0", "abc" and an id of ten digits are refused.
    if (digits == 0 || !Integer(f[1].substr(0, digits), v) || v <= 0) return false;
    id = static_cast<int>(v);
    return true;
}

bool FenceItem(const std::vector<std::string>& f, long kind) {
    // The size test comes first, as the tests after it index up to f[7].
    return f.size() == 8 && InRange(f[2], 0, 255) && InRange(f[3], 0, 100000) && DayTime(f[4]) &&
           DayTime(f[5]) && InRange(f[6], 0, 100000000) && Coordinates(kind, f[7]);
}

}  // namespace

bool FenceStore::IsFenceKey(const std::string& key) {
    return key == "CAREFADDBYCAR" || key == "CAREFMODIFYBYCAR" || key == "CAREFDELBYCAR";
}

bool FenceStore::Write(const std::string& key, const std::string& text) {
    if (!IsFenceKey(key) || text.compare(0, 3, "EF:") != 0) return false;
    const bool erase = key == "CAREFDELBYCAR";
    const std::string body = text.substr(3);
    if (body.empty()) return erase;  // an empty delete list deletes nothing
    const std::vector<std::string> items = SplitFields(body, '$');
    if (items.size() > kMaxItems * 2 || (!erase && items.size() > kMaxItems)) return false;
    std::vector<std::pair<int, std::string>> taken;
    for (const std::string& item : items) {
        const std::vector<std::string> f = SplitFields(item, '&');
        long kind = 0;
        int id = 0;
        if (!Head(f, kind, id)) return false;
        // A delete item must be exactly two fields.
        if (erase ? f.size() != 2 : !FenceItem(f, kind)) return false;
        taken.emplace_back(id, item);
    }
    // Applied in list order, so of two items with the same id the later stays. The id alone is the
    // key: a rectangle replaces a round fence of that id, and deleting an unknown id still
    // succeeds.
    for (auto& [id, item] : taken) {
        if (erase) fences_.erase(id);
        else fences_[id] = std::move(item);
    }
    return true;
}

}  // namespace sim::device
