// Reading SOAP replies into the library's records: counts, rows by element
// name, and the fence and alarm-detail rows with their conversions. Texts come
// out in code page 936. Pure functions over a parsed reply; any thread.
#pragma once

#include "quillet/QuilletTypes.h"

#include <tinyxml2.h>

#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet {

// C's atoi on a text, saturating instead of overflowing.
int AtoiText(std::string_view text);

// The count a result element carries; negative numbers give 0.
int ReadCount(const tinyxml2::XMLElement* result);
// The result element's text in code page 936.
std::string ResultText(const tinyxml2::XMLElement* result);

template <class Rec>
struct Field {
    const char* name;
    std::string Rec::*member;
};

// The most rows a list answer gives when the request names no page size:
// an answer is never read past it.
inline constexpr std::size_t kMaxRows = 100000;

// Finds the first element named `rowName` below `result`; it and every
// following sibling is a row. Calls fill(rec, childName, childNode) for each
// child node of a row and keep(rec, childCount) to decide whether the row is
// appended; stops once `maxRows` rows were appended. Answers false when no
// row element exists (nothing appended).
template <class Rec, class Container, class Fill, class Keep>
bool WalkRows(const tinyxml2::XMLElement* result, std::string_view rowName, Container& out,
              Fill&& fill, Keep&& keep, std::size_t maxRows = kMaxRows);

bool FindRows(const tinyxml2::XMLElement* result, std::string_view rowName,
              const tinyxml2::XMLNode*& first);
std::string ChildText(const tinyxml2::XMLNode* child);
bool SameName(std::string_view a, std::string_view b, bool ignoreCase);

template <class Rec, class Container, class Fill, class Keep>
bool WalkRows(const tinyxml2::XMLElement* result, std::string_view rowName, Container& out,
              Fill&& fill, Keep&& keep, std::size_t maxRows) {
    const tinyxml2::XMLNode* row = nullptr;
    if (!FindRows(result, rowName, row)) return false;
    for (std::size_t kept = 0; row && kept < maxRows; row = row->NextSibling()) {
        Rec rec{};
        size_t n = 0;
        for (const tinyxml2::XMLNode* c = row->FirstChild(); c; c = c->NextSibling(), ++n) {
            const tinyxml2::XMLElement* e = c->ToElement();
            fill(rec, e ? std::string_view(e->Name()) : std::string_view(), c);
        }
        if (keep(rec, n)) {
            out.push_back(std::move(rec));
            ++kept;
        }
    }
    return true;
}

// Rows whose children fill the text fields of the same name.
template <class Rec, class Container, size_t N>
bool ReadRows(const tinyxml2::XMLElement* result, std::string_view rowName,
              const Field<Rec> (&fields)[N], Container& out, bool ignoreCase = false,
              std::size_t maxRows = kMaxRows) {
    return WalkRows<Rec>(
        result, rowName, out,
        [&](Rec& rec, std::string_view name, const tinyxml2::XMLNode* child) {
            if (name.empty()) return;
            for (const Field<Rec>& f : fields) {
                if (SameName(name, f.name, ignoreCase)) {
                    rec.*(f.member) = ChildText(child);
                    return;
                }
            }
        },
        [](const Rec&, size_t children) { return children > 0; }, maxRows);
}

// Which elements a fence row takes, beyond the eight plain fence texts.
enum class FenceFields { Plain, WithBinding };

bool ReadFenceRows(const tinyxml2::XMLElement* result, std::string_view rowName, FenceFields which,
                   std::list<ef_info_t>& out);
bool ReadFenceCarRows(const tinyxml2::XMLElement* result, std::list<efcar_info_t>& out);
bool ReadAlarmDetailRows(const tinyxml2::XMLElement* result, std::list<AlarmDetailInfo_t>& out,
                         std::size_t maxRows = kMaxRows);

// Binding rules: the eight attach flags from a number, "hh:mm:ss" from a
// service time, and back for the requests.
void AttachFlagsFromText(std::string_view text, int (&flags)[8]);
std::string TimeOfDayFromService(const std::string& text);
int AttachNumber(const int (&flags)[8]);
std::string BindingTime(const std::string& timeOfDay);
std::string CarBindingList(const std::list<efcar_info_t>& cars, bool bind);
std::string FenceBindingList(const std::list<ef_info_t>& efs, bool bind);

// Base64 (RFC 4648) into a zeroed buffer of (3 * L) / 4 + 1 bytes; decoding
// stops at the first character outside the alphabet. `decoded` receives the
// number of picture bytes.
std::vector<unsigned char> DecodeBase64(std::string_view text, size_t& decoded);

}  // namespace quillet
