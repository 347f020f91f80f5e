/*
 * Turns scenario text into a Scenario in two passes: first the raw sections with their keys and
 * values, then the typed settings and lists drawn from them. Sections whose names the second pass
 * does not know stay raw. A [fleet] rule is expanded after the listed sections, because its
 * groups, ids and routes build on theirs. The work happens on a local Scenario that replaces the
 * caller's on success alone; the first failure fills error and ends the parse. Times are converted
 * as UTC by plain arithmetic, independent of the process's time zone.
 */
#include "Scenario.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <limits>
#include <fstream>
#include <sstream>

namespace sim {
namespace {

// Removing '\r' as well lets files with CRLF line ends parse like those with plain '\n'. The
// result is a view into the caller's text.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Keeps empty fields, so callers can check the field count: "a||b" split at '|' gives "a", "" and
// "b", and an empty text gives one empty field.
std::vector<std::string> Split(std::string_view s, char sep) {
    std::vector<std::string> out;
    for (;;) {
        size_t p = s.find(sep);
        out.emplace_back(Trim(s.substr(0, p)));
        if (p == std::string_view::npos) break;
        s.remove_prefix(p + 1);
    }
    return out;
}

// The whole text must be a decimal number; "12x" fails because end stops at the 'x'. A number too
// large for long is clamped by strtol and still returns true, so range checks belong to the
// callers.
bool ToInt(const std::string& s, long& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtol(s.c_str(), &end, 10);
    return end && *end == '\0';
}

bool ToDouble(const std::string& s, double& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return end && *end == '\0';
}

// Counts days from 1970-01-01 in years that start in March, which puts the leap day at the end of
// the year. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 +
// 135080 - 719468 = 0.
int64_t DaysFromCivil(int y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // March becomes month 0 and February month 11. The -3 wraps as unsigned, but the sum wraps
    // back to the right value.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Carries the target, the error text and the current position through the readers. ParseScenario
// sets section and each reader advances entry, so Fail can say where it stopped; the number counts
// the section's entries from 1, without comments or blank lines.
struct Parser {
    Scenario& s;
    std::string& error;
    const IniSection* section = nullptr;
    size_t entry = 0;

    bool Fail(const std::string& what) {
        error = "[" + (section ? section->name : std::string()) + "] entry " + std::to_string(entry + 1) + ": " + what;
        return false;
    }
    // Fail returns false, so a bad number both sets the message and makes the call false.
    bool Int(const std::string& text, long& v, const char* what) {
        return ToInt(text, v) || Fail(std::string("bad ") + what + " '" + text + "'");
    }
};

// Fills s.sections alone. A section name that occurs twice yields two separate sections; both are
// read by the second pass, while Section() finds the first.
bool ReadSections(std::string_view text, Scenario& s, std::string& error) {
    size_t lineNo = 0;
    while (!text.empty()) {
        size_t eol = text.find('\n');
        std::string_view line = Trim(text.substr(0, eol));
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        ++lineNo;
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            // A lone "[" fails here too, so size() - 2 below cannot wrap around.
            if (line.back() != ']') {
                error = "line " + std::to_string(lineNo) + ": unclosed section";
                return false;
            }
            s.sections.push_back(IniSection{std::string(Trim(line.substr(1, line.size() - 2))), {}});
            continue;
        }
        // The first '=' separates key and value, so a value may itself contain '='.
        size_t eq = line.find('=');
        if (eq == std::string_view::npos || s.sections.empty()) {
            error = "line " + std::to_string(lineNo) + ": expected key = value inside a section";
            return false;
        }
        s.sections.back().entries.emplace_back(std::string(Trim(line.substr(0, eq))),
                                               std::string(Trim(line.substr(eq + 1))));
    }
    return true;
}

// Unknown keys are skipped without an error, and when a key is repeated the last one wins.
bool ReadScenarioSection(Parser& p, const IniSection& sec) {
    Scenario& s = p.s;
    for (p.entry = 0; p.entry < sec.entries.size(); ++p.entry) {
        const auto& [key, value] = sec.entries[p.entry];
        long v = 0;
        if (key == "seed") {
            if (!p.Int(value, v, "seed")) return false;
            s.seed = static_cast<uint64_t>(v);
        } else if (key == "start") {
            if (!ParseTime(value, s.historyStart)) return p.Fail("bad start date");
        } else if (key == "days") {
            // When the number itself is bad, this range message replaces the one p.Int has just
            // set.
            if (!p.Int(value, v, "days") || v < 1 || v > 3660) return p.Fail("days out of range");
            s.days = static_cast<int>(v);
        } else if (key == "gps_interval") {
            if (!p.Int(value, v, "gps_interval") || v < 1 || v > 86400) return p.Fail("gps_interval out of range");
            s.gpsIntervalSec = static_cast<int>(v);
        } else if (key == "alarm_types") {
            // Clearing first makes a repeated line replace the list instead of extending it. An
            // empty value is an error, because Split returns one empty field that p.Int rejects.
            s.alarmTypes.clear();
            for (const std::string& t : Split(value, ',')) {
                if (!p.Int(t, v, "alarm type")) return false;
                s.alarmTypes.push_back(static_cast<int>(v));
            }
        } else if (key == "tyre_alarm_type") {
            if (!p.Int(value, v, "tyre_alarm_type")) return false;
            s.tyreAlarmType = static_cast<int>(v);
        } else if (key == "temp_alarm_type") {
            if (!p.Int(value, v, "temp_alarm_type")) return false;
            s.tempAlarmType = static_cast<int>(v);
        }
    }
    return true;
}

// Reads every section other than [scenario], choosing the entry format by section name. An unknown
// name matches no branch, so its entries pass unchecked and remain for Scenario::Section.
bool ReadLists(Parser& p, const IniSection& sec) {
    Scenario& s = p.s;
    for (p.entry = 0; p.entry < sec.entries.size(); ++p.entry) {
        const auto& [key, value] = sec.entries[p.entry];
        std::vector<std::string> f = Split(value, '|');
        long v = 0, w = 0;
        if (sec.name == "services") {
            if (!p.Int(value, v, "port") || v < 0 || v > 65535) return p.Fail("bad port");
            s.ports[key] = static_cast<int>(v);
        } else if (sec.name == "groups") {
            if (f.size() != 2) return p.Fail("expected: id = name | parent");
            if (!p.Int(key, v, "group id") || !p.Int(f[1], w, "parent")) return false;
            s.groups.push_back(Group{static_cast<int>(v), f[0], static_cast<int>(w)});
        } else if (sec.name == "vehicles") {
            // The count is checked before any f[i] is read. Fields may be empty where text is
            // expected, but their separators must be present.
            if (f.size() != 8) return p.Fail("expected: id = name | group | channels | model | version | kind | route | device type");
            Vehicle veh;
            veh.id = key;
            veh.name = f[0];
            long ch = 0, route = 0, type = 0;
            if (!p.Int(f[1], v, "group") || !p.Int(f[2], ch, "channels") || !p.Int(f[6], route, "route") ||
                !p.Int(f[7], type, "device type"))
                return false;
            if (ch < 1 || ch > 16) return p.Fail("channels out of range");
            if (f[5] != "bus" && f[5] != "boat") return p.Fail("kind must be bus or boat");
            veh.group = static_cast<int>(v);
            veh.channels = static_cast<int>(ch);
            veh.model = f[3];
            veh.version = f[4];
            veh.kind = f[5] == "boat" ? VehicleKind::Boat : VehicleKind::Bus;
            veh.route = static_cast<int>(route);
            veh.deviceType = static_cast<int>(type);
            // Equals the vehicle's position in s.vehicles, and must be taken before the push_back.
            // GenerateFleet continues the same numbering.
            veh.index = s.vehicles.size();
            s.vehicles.push_back(veh);
        } else if (sec.name == "users") {
            if (f.size() != 2 || !p.Int(f[1], v, "group")) return p.Fail("expected: name = password | group");
            s.users.push_back(User{key, f[0], static_cast<int>(v)});
        } else if (sec.name == "routes") {
            Route r;
            if (!p.Int(key, v, "route id")) return false;
            r.id = static_cast<int>(v);
            // Blanks separate the points, so none may surround a comma: "1, 2" splits into "1,"
            // and "2", and "1," fails for its empty latitude. Runs of blanks give empty fields,
            // which are skipped.
            for (const std::string& pt : Split(value, ' ')) {
                if (pt.empty()) continue;
                std::vector<std::string> ll = Split(pt, ',');
                double lon = 0, lat = 0;
                if (ll.size() != 2 || !ToDouble(ll[0], lon) || !ToDouble(ll[1], lat)) return p.Fail("bad point '" + pt + "'");
                r.points.emplace_back(lon, lat);
            }
            if (r.points.size() < 2) return p.Fail("a route needs two points");
            s.routes.push_back(r);
        } else if (sec.name == "firmware") {
            if (f.size() != 3 || !p.Int(f[2], v, "length")) return p.Fail("expected: file = model | version | length");
            s.firmware.push_back(Firmware{key, f[0], f[1], v});
        } else if (sec.name == "fences") {
            if (f.size() != 5 || !p.Int(key, v, "fence id") || !p.Int(f[1], w, "type"))
                return p.Fail("expected: id = title | type | xys | company | user");
            s.fences.push_back(Fence{static_cast<int>(v), f[0], static_cast<int>(w), f[2], f[3], f[4]});
        } else if (sec.name == "bindings") {
            if (f.size() != 6 || !p.Int(key, v, "fence id") || !p.Int(f[1], w, "attach"))
                return p.Fail("expected: fence = bus id | attach | speed | start | end | time length");
            s.bindings.push_back(Binding{static_cast<int>(v), f[0], static_cast<int>(w), f[2], f[3], f[4], f[5]});
        }
    }
    return true;
}

}  // namespace

// Returns the first of several equal keys; callers that accept a repeated key have to walk entries
// themselves. The pointer is valid while the section's entries stay unchanged.
const std::string* IniSection::Get(std::string_view key) const {
    for (const auto& e : entries) {
        if (e.first == key) return &e.second;
    }
    return nullptr;
}

// Tries all ids before any name, so a vehicle named like another's id cannot hide that other
// vehicle.
const Vehicle* Scenario::FindVehicle(std::string_view idOrName) const {
    for (const Vehicle& v : vehicles) {
        if (v.id == idOrName) return &v;
    }
    for (const Vehicle& v : vehicles) {
        if (v.name == idOrName) return &v;
    }
    return nullptr;
}

// An unknown id falls back to the first route, so the result is null just when the scenario has no
// routes.
const Route* Scenario::FindRoute(int id) const {
    for (const Route& r : routes) {
        if (r.id == id) return &r;
    }
    return routes.empty() ? nullptr : &routes.front();
}

const IniSection* Scenario::Section(std::string_view name) const {
    for (const IniSection& s : sections) {
        if (s.name == name) return &s;
    }
    return nullptr;
}

bool ParseScenario(std::string_view text, Scenario& out, std::string& error) {
    Scenario s;
    if (!ReadSections(text, s, error)) return false;
    Parser p{s, error};
    // The readers append to the other lists and leave s.sections alone, which keeps sec and
    // p.section valid during the loop.
    for (const IniSection& sec : s.sections) {
        p.section = &sec;
        if (!(sec.name == "scenario" ? ReadScenarioSection(p, sec) : ReadLists(p, sec))) return false;
    }
    if (const IniSection* fleet = s.Section("fleet"); fleet && !GenerateFleet(*fleet, s, error)) return false;
    // Zero stands for "not set", so a start of exactly 1970-01-01 00:00:00 is reported as missing
    // too.
    if (s.historyStart == 0) {
        error = "[scenario] start is missing";
        return false;
    }
    if (s.alarmTypes.empty()) s.alarmTypes = {0, 3, 14, 18, 19};
    for (const Vehicle& v : s.vehicles) {
        // Because FindRoute falls back to the first route, this fails when there are vehicles but
        // no routes at all, not for an unknown route number.
        if (!s.FindRoute(v.route)) {
            error = "vehicle " + v.id + ": no route";
            return false;
        }
    }
    out = std::move(s);
    return true;
}

// Checks the whole rule before appending anything, so s is unchanged after a failure. Group ids
// run on from the highest listed one: with 10 as the highest, two regions of two depots get region
// 11 with depots 12 and 13, then region 14 with depots 15 and 16.
bool GenerateFleet(const IniSection& rule, Scenario& s, std::string& error) {
    long regions = 0, depots = 1, vehicles = 0, firstId = 1000000, parent = 0, offlineEvery = 0;
    for (const auto& [key, value] : rule.entries) {
        long* target = key == "regions" ? &regions : key == "depots" ? &depots : key == "vehicles" ? &vehicles
                     : key == "first_id" ? &firstId : key == "parent" ? &parent
                     : key == "offline_every" ? &offlineEvery : nullptr;
        // Unlike [scenario], an unknown key is an error here.
        if (!target || !ToInt(value, *target)) {
            error = "[fleet]: unknown or invalid setting " + key;
            return false;
        }
    }
    if (regions < 1 || regions > 1000 || depots < 1 || depots > 1000 || vehicles < 0 || vehicles > 1000000 ||
        firstId < 0 || offlineEvery < 0) {
        error = "[fleet]: regions and depots 1..1000, vehicles 0..1000000";
        return false;
    }
    // Written as a subtraction because firstId + vehicles could itself overflow; it keeps firstId
    // + i below in range.
    if (firstId > std::numeric_limits<long>::max() - vehicles) {
        error = "[fleet]: first_id leaves no room for the vehicles' ids";
        return false;
    }
    long lastGroup = 0;
    for (const Group& g : s.groups) lastGroup = std::max<long>(lastGroup, g.id);
    // Each region takes one id for itself and one per depot: 2 regions with 3 depots need 2 * (3 +
    // 1) = 8.
    if (lastGroup > std::numeric_limits<int>::max() - regions * (depots + 1)) {
        error = "[fleet]: no group ids left above the listed groups";
        return false;
    }
    int nextGroup = static_cast<int>(lastGroup) + 1;
    // Without a parent setting the regions hang under the first listed group; if no groups are
    // listed, the parent stays 0 and they are top groups.
    if (parent == 0 && !s.groups.empty()) parent = s.groups.front().id;
    std::vector<int> leaves;
    char name[64];
    for (long r = 1; r <= regions; ++r) {
        const int region = nextGroup++;
        std::snprintf(name, sizeof name, "Region-%02ld", r);
        s.groups.push_back(Group{region, name, static_cast<int>(parent)});
        for (long d = 1; d <= depots; ++d) {
            std::snprintf(name, sizeof name, "Depot-%02ld-%02ld", r, d);
            s.groups.push_back(Group{nextGroup, name, region});
            leaves.push_back(nextGroup++);
        }
    }
    // A few recorder models, cycled; every vehicle drives one of the routes.
    static const struct { const char* model; int channels; const char* version; } kModels[] = {
        {"NV-M4", 4, "2.1.0"}, {"NV-M6", 6, "2.3.1"}, {"NV-M8", 8, "3.0.2"}};
    for (long i = 0; i < vehicles; ++i) {
        Vehicle v;
        v.id = std::to_string(firstId + i);
        std::snprintf(name, sizeof name, "FL-%06ld", i + 1);
        v.name = name;
        // Neighbouring vehicles go to different depots in turn, so depot sizes differ by at most
        // one. leaves cannot be empty, since regions and depots are both at least 1.
        v.group = leaves[static_cast<size_t>(i) % leaves.size()];
        const auto& m = kModels[static_cast<size_t>(i) % std::size(kModels)];
        v.channels = m.channels;
        v.model = m.model;
        v.version = m.version;
        v.route = s.routes.empty() ? 0 : s.routes[static_cast<size_t>(i) % s.routes.size()].id;
        v.deviceType = 1;
        v.index = s.vehicles.size();
        // With offline_every = 10 the vehicles at i = 9, 19, 29 start offline; 0 leaves them all
        // on, and the test before the && avoids a modulo by zero.
        v.offlineAtStart = offlineEvery > 0 && i % offlineEvery == offlineEvery - 1;
        s.vehicles.push_back(std::move(v));
    }
    return true;
}

// An empty file is not an open error: it yields an empty text, which ParseScenario rejects for its
// missing start.
bool LoadScenario(const std::string& path, Scenario& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return ParseScenario(text.str(), out, error);
}

// Parts that sscanf does not reach keep their 0, so "2024/3/5 07:30" reads as 07:30:00 and a bare
// date as midnight. On failure out is left untouched.
bool ParseTime(std::string_view text, time_t& out) {
    std::string s(Trim(text));
    for (char& c : s) {
        if (c == '/') c = '-';
    }
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0, used = 0;
    int n = std::sscanf(s.c_str(), "%4d-%2d-%2d%n %2d:%2d:%2d", &y, &mo, &d, &used, &h, &mi, &se);
    if (n < 3 || y < 1970 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 60 || h < 0 ||
        mi < 0 || se < 0)
        return false;
    // 1970-01-02 01:00:00 gives 1 * 86400 + 3600 = 90000. A second of 60 is accepted and counts as
    // second 0 of the next minute.
    out = static_cast<time_t>(DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 +
                              h * 3600 + mi * 60 + se);
    return true;
}

// gmtime_r writes into the local tm instead of a shared static one, so threads may format at the
// same time.
std::string FormatTime(time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

}  // namespace sim
