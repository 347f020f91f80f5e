/*
 * Turns parsed SOAP replies into record lists and builds the binding texts that go back in
 * requests. The row readers hand a fill and a keep step to WalkRows, which starts at the element
 * FindRows gives and appends a record when keep agrees. Each fill matches a child's name and
 * stores its text through ChildText, converted to code page 936 on the way. Flags and times get
 * their own conversions, and each has a counterpart for the request side, so the two directions
 * must change together. No state is kept between calls.
 */
#include "quillet/ReplyRows.h"

#include "soap/Reply.h"

#include <climits>
#include <cstdio>

namespace quillet {

using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

// Skips leading blanks, takes one optional sign, then reads digits up to the first other
// character: " -12ab" gives -12. A text without digits gives 0, so it can't be told from a real
// zero.
int AtoiText(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        // The cap is one above INT_MAX so that "-2147483648" still negates to INT_MIN. Capping at
        // every digit also keeps v * 10 far inside long long, however long the text is.
        if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) v = -v;
    // Only a positive text can still hold INT_MAX + 1 here, and it saturates to INT_MAX.
    if (v > INT_MAX) v = INT_MAX;
    return static_cast<int>(v);
}

int ReadCount(const XMLElement* result) {
    int v = AtoiText(soap::NodeText(result));
    return v < 0 ? 0 : v;
}

std::string ResultText(const XMLElement* result) { return soap::ToCp936(soap::NodeText(result)); }

// On a miss `first` is set to null as well, so WalkRows may rely on it only after a true answer.
bool FindRows(const XMLElement* result, std::string_view rowName, const XMLNode*& first) {
    first = soap::FindDescendant(result, rowName);
    return first != nullptr;
}

std::string ChildText(const XMLNode* child) { return soap::ToCp936(soap::NodeText(child)); }

// Folding covers ASCII letters only and needs no locale; other bytes must match exactly. With
// ignoreCase "BusID" equals "busid", without it they differ.
bool SameName(std::string_view a, std::string_view b, bool ignoreCase) {
    if (a.size() != b.size()) return false;
    if (!ignoreCase) return a == b;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// ---- fences ----

void AttachFlagsFromText(std::string_view text, int (&flags)[8]) {
    // Going through unsigned makes negative numbers usable as bit patterns: "-1" sets all eight
    // flags. Bit k lands in flags[k], so "5" sets flags 0 and 2; bits 8 and up are dropped.
    unsigned bits = static_cast<unsigned>(AtoiText(text)) & 0xFFFFu;
    for (int k = 0; k < 8; ++k) flags[k] = (bits >> k) & 1u;
}

// The date is parsed only to get past it: "2024-3-5 7:08:09" gives "07:08:09". sscanf stops at the
// first mismatch and the rest stays 0, so an empty text or one without a date gives "00:00:00".
std::string TimeOfDayFromService(const std::string& text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, mi, s);
    return buf;
}

// Inverse of AttachFlagsFromText: flags 0 and 2 give 1 + 4 = 5. Only the lowest bit of each flag
// counts.
int AttachNumber(const int (&flags)[8]) {
    int n = 0;
    for (int k = 0; k < 8; ++k) n += (flags[k] & 1) << k;
    return n;
}

// Puts a fixed date before the time, "07:08:09" becoming "2000-1-1 07:08:09", a form
// TimeOfDayFromService reads back to the same time. Parts that can't be read become 0.
std::string BindingTime(const std::string& timeOfDay) {
    int h = 0, mi = 0, s = 0;
    std::sscanf(timeOfDay.c_str(), "%d:%d:%d", &h, &mi, &s);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d-%d-%d %02d:%02d:%02d", 2000, 1, 1, h, mi, s);
    return buf;
}

namespace {

// One binding as six parts joined by '&', for example "id&5&60&2000-1-1 07:00:00&2000-1-1
// 18:00:00&30". A template because cars and fences are separate types with the same binding
// members. Nothing is escaped, so the order and the separators are the whole format.
template <class Rec>
std::string BindingItem(const std::string& id, const Rec& r) {
    return id + "&" + std::to_string(AttachNumber(r.RegionAttch)) + "&" + r.RegionSpeed + "&" +
           BindingTime(r.StartTime) + "&" + BindingTime(r.EndTime) + "&" + r.TimeLen;
}

void DropLast(std::string& s) {
    // pop_back on an empty string is undefined, and an empty list does arrive here with an empty
    // text.
    if (!s.empty()) s.pop_back();
}

}  // namespace

// Entries are separated by commas with or without binding data; an empty list gives an empty text.
std::string CarBindingList(const std::list<efcar_info_t>& cars, bool bind) {
    std::string out;
    for (const efcar_info_t& c : cars) out += (bind ? BindingItem(c.BusID, c) : c.BusID) + ",";
    DropLast(out);
    return out;
}

std::string FenceBindingList(const std::list<ef_info_t>& efs, bool bind) {
    std::string out;
    // The separator depends on the mode: bindings are joined by ',' since '&' already splits their
    // parts, while bare ids are joined by '&', as in "R1&R2". Both are one byte, which DropLast
    // relies on.
    for (const ef_info_t& e : efs) out += bind ? BindingItem(e.RegionID, e) + "," : e.RegionID + "&";
    DropLast(out);
    return out;
}

// A row is kept as soon as it has one child node, even if no name matched.
bool ReadFenceRows(const XMLElement* result, std::string_view rowName, FenceFields which,
                   std::list<ef_info_t>& out) {
    static constexpr Field<ef_info_t> plain[] = {
        {"RegionID", &ef_info_t::RegionID}, {"Title", &ef_info_t::Title},
        {"Remark", &ef_info_t::Remark},     {"Company", &ef_info_t::Company},
        {"XYS", &ef_info_t::XYS},           {"LayerName", &ef_info_t::LayerName},
        {"RegionType", &ef_info_t::RegionType}, {"UserName", &ef_info_t::UserName}};
    const bool binding = which == FenceFields::WithBinding;
    return WalkRows<ef_info_t>(
        result, rowName, out,
        [&](ef_info_t& rec, std::string_view name, const XMLNode* child) {
            // Child nodes that are no elements arrive with an empty name; they fill nothing but
            // still count as children.
            if (name.empty()) return;
            for (const auto& f : plain) {
                if (name == f.name) {
                    rec.*(f.member) = ChildText(child);
                    return;
                }
            }
            // With Plain, the binding elements are passed over and their members stay as the fresh
            // record had them.
            if (!binding) return;
            if (name == "BuildDate") rec.BuildDate = ChildText(child);
            else if (name == "RegionAttch") AttachFlagsFromText(ChildText(child), rec.RegionAttch);
            else if (name == "RegionSpeed") rec.RegionSpeed = ChildText(child);
            else if (name == "StartTime") rec.StartTime = TimeOfDayFromService(ChildText(child));
            else if (name == "EndTime") rec.EndTime = TimeOfDayFromService(ChildText(child));
            else if (name == "TimeLen") rec.TimeLen = ChildText(child);
        },
        [](const ef_info_t&, size_t children) { return children > 0; });
}

bool ReadFenceCarRows(const XMLElement* result, std::list<efcar_info_t>& out) {
    return WalkRows<efcar_info_t>(
        result, "MonitorRegionBusList", out,
        [](efcar_info_t& rec, std::string_view name, const XMLNode* child) {
            // "RegionID" is known to the row but fills nothing.
            if (name == "BusID") rec.BusID = ChildText(child);
            else if (name == "RegionAttch") AttachFlagsFromText(ChildText(child), rec.RegionAttch);
            else if (name == "RegionSpeed") rec.RegionSpeed = ChildText(child);
            else if (name == "StartTime") rec.StartTime = TimeOfDayFromService(ChildText(child));
            else if (name == "EndTime") rec.EndTime = TimeOfDayFromService(ChildText(child));
            else if (name == "TimeLen") rec.TimeLen = ChildText(child);
        },
        [](const efcar_info_t&, size_t children) { return children > 0; });
}

// ---- alarm details ----

namespace {

using AD = AlarmDetailInfo_t;
// Pairs an element name with a function giving the member's reference, because a single pointer to
// member can't reach into the nested groups of the record.
struct DetailField {
    const char* name;
    std::string& (*get)(AD&);
};

#define DF(n, expr) DetailField{n, [](AD& r) -> std::string& { return r.expr; }}
// The name and the member path are given separately since they don't always agree: "fuel_pressure"
// through "dser" come without the "OBD2." prefix although they fill OBD2.
const DetailField kDetail[] = {
    DF("autoid", autoid),
    DF("ALARMINFO.BUSID", ALARMINFO.BUSID),
    DF("ALARMINFO.ALARMID", ALARMINFO.ALARMID),
    DF("ALARMINFO.StateID", ALARMINFO.StateID),
    DF("ALARMINFO.Timestamp", ALARMINFO.Timestamp),
    DF("OBD2.time", OBD2.time),
    DF("OBD2.direct_of_light", OBD2.direct_of_light),
    DF("OBD2.speed", OBD2.speed),
    DF("OBD2.speed_of_engine", OBD2.speed_of_engine),
    DF("OBD2.battery_voltage", OBD2.battery_voltage),
    DF("fuel_pressure", OBD2.fuel_pressure),
    DF("calculated_engine_load_value", OBD2.calculated_engine_load_value),
    DF("engine_coolant_temperature", OBD2.engine_coolant_temperature),
    DF("intake_air_temperature", OBD2.intake_air_temperature),
    DF("throttle_position", OBD2.throttle_position),
    DF("obd2_status", OBD2.obd2_status),
    DF("dser", OBD2.dser),
    DF("GPS.time", GPS.time),
    DF("GPS.latitude", GPS.latitude),
    DF("GPS.longitude", GPS.longitude),
    DF("GPS.n_s_indicator", GPS.n_s_indicator),
    DF("GPS.e_w_indicator", GPS.e_w_indicator),
    DF("Gsensor.time", Gsensor.time),
    DF("Gsensor.g_sensor_type", Gsensor.g_sensor_type),
    DF("Gsensor.direct_of_gsensor", Gsensor.direct_of_gsensor),
    DF("Gsensor.gsensor_x", Gsensor.gsensor_x),
    DF("Gsensor.gsensor_y", Gsensor.gsensor_y),
    DF("Gsensor.gsensor_z", Gsensor.gsensor_z),
};
#undef DF

}  // namespace

// Rows without an alarm timestamp are dropped and don't count towards maxRows.
bool ReadAlarmDetailRows(const XMLElement* result, std::list<AlarmDetailInfo_t>& out, std::size_t maxRows) {
    return WalkRows<AD>(
        result, "AlarmDetailData", out,
        [](AD& rec, std::string_view name, const XMLNode* child) {
            if (name.empty()) return;
            for (const DetailField& f : kDetail) {
                if (name != f.name) continue;
                std::string& field = f.get(rec);
                field = ChildText(child);
                // A group is marked as present only by a non-empty time; its other values alone
                // leave has_data untouched.
                if (!field.empty()) {
                    if (name == "OBD2.time") rec.OBD2.has_data = 1;
                    else if (name == "GPS.time") rec.GPS.has_data = 1;
                    else if (name == "Gsensor.time") rec.Gsensor.has_data = 1;
                }
                return;
            }
        },
        [](const AD& rec, size_t) { return !rec.ALARMINFO.Timestamp.empty(); }, maxRows);
}

// ---- pictures ----

std::vector<unsigned char> DecodeBase64(std::string_view text, size_t& decoded) {
    // Four characters give three bytes, and the extra one leaves at least one zero after the data:
    // "TWFu" gets 4 bytes, 3 of them decoded.
    const size_t size = (3 * text.size()) / 4 + 1;
    std::vector<unsigned char> out(size, 0);
    decoded = 0;
    unsigned acc = 0;
    int bits = 0;
    for (char ch : text) {
        int v;
        if (ch >= 'A' && ch <= 'Z') v = ch - 'A';
        else if (ch >= 'a' && ch <= 'z') v = ch - 'a' + 26;
        else if (ch >= '0' && ch <= '9') v = ch - '0' + 52;
        else if (ch == '+') v = 62;
        else if (ch == '/') v = 63;
        else break;
        // At most 6 bits wait when a character adds 6 more, so 12 are ever needed and the mask
        // only sheds used ones.
        acc = ((acc << 6) | static_cast<unsigned>(v)) & 0xFFFFu;
        bits += 6;
        // "TWE=" yields a byte after W and one after E; the 2 bits left over are discarded when
        // '=' ends the loop, leaving `decoded` at 2.
        if (bits >= 8) {
            bits -= 8;
            out[decoded++] = static_cast<unsigned char>((acc >> bits) & 0xFFu);
        }
    }
    return out;
}

}  // namespace quillet
