/*
 * Reads a scenario text of sections and key = value lines into a Scenario. ParseScenario goes line
 * by line and remembers the current section: a user, group, route or vehicle header appends a
 * fresh entry, and the key lines after it fill the last entry of that list. Script lines have
 * their own grammar, and sections with unknown names are passed over. The first bad line ends the
 * parse with an error text, and the caller's Scenario is replaced only when everything was
 * accepted. LoadScenarioFile reads a whole file and hands its text to the same parser.
 */
#include "Scenario.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace sim::device {
namespace {

// The carriage return counts as a blank, so lines of a CRLF file, which std::getline leaves with a
// trailing one, read like the others. A text of nothing but blanks gives an empty string.
std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Splits at runs of white space, so no word is empty and a blank text gives an empty list.
std::vector<std::string> SplitWords(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

bool HasBlank(const std::string& s) { return s.find_first_of(" \t") != std::string::npos; }

// Accepts a text only if strtol used all of it: "250" gives 250, while "250ms" stops at the m and
// is refused. The empty text is caught first, since there strtol would stop at the terminator too.
// `out` may be overwritten even when the answer is false.
bool ToInt(const std::string& s, long& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtol(s.c_str(), &end, 10);
    return end && *end == '\0';
}

// Same rule as ToInt, with strtod, so fractions and exponents pass too.
bool ToDouble(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end && *end == '\0';
}

}  // namespace

// The pointer leads into the vehicles list, so it must not be kept across a change of that list.
const Vehicle* Scenario::FindVehicle(const std::string& id) const {
    for (const Vehicle& v : vehicles)
        if (v.id == id) return &v;
    return nullptr;
}

// Names are compared exactly; of two routes with the same name the first one is found.
const Route* Scenario::FindRoute(const std::string& name) const {
    for (const Route& r : routes)
        if (r.name == name) return &r;
    return nullptr;
}

// Works on a local Scenario, so a failure at any line leaves `result` as it was. `error` is
// written on failure and not cleared on success.
bool ParseScenario(const std::string& text, Scenario& result, std::string& error) {
    Scenario out;
    std::istringstream in(text);
    std::string line, section, sectionName;
    int lineNo = 0;
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        // A # starts a comment anywhere in the line, also inside a value: "password = a#b" sets
        // the password a.
        const auto hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        line = Trim(line);
        if (line.empty()) continue;
        if (line.front() == '[') {
            // A lone "[" fails here as well, so the line has at least two characters when size - 2
            // is taken below.
            if (line.back() != ']') return fail("unclosed section header");
            const std::string inner = Trim(line.substr(1, line.size() - 2));
            const auto sp = inner.find(' ');
            // Without a space find gives npos, and substr then takes the whole header as the
            // section. "[vehicle 1001]" gives section vehicle and name 1001.
            section = inner.substr(0, sp);
            sectionName = sp == std::string::npos ? "" : Trim(inner.substr(sp + 1));
            // Names travel in blank-separated device texts: they may not hold blanks.
            if (HasBlank(sectionName)) return fail("a name may not contain blanks");
            if (section == "user") {
                if (sectionName.empty()) return fail("user without a name");
                out.users.push_back({sectionName, "", 1});
            } else if (section == "group") {
                if (sectionName.empty()) return fail("group without a name");
                out.groups.push_back({sectionName, ""});
            } else if (section == "route") {
                out.routes.push_back({sectionName, {}});
            } else if (section == "vehicle") {
                if (sectionName.empty()) return fail("vehicle without an id");
                if (out.FindVehicle(sectionName)) return fail("vehicle id used twice");
                Vehicle v;
                v.id = sectionName;
                // The id serves as the name until a name setting replaces it.
                v.name = sectionName;
                out.vehicles.push_back(v);
            }
            continue;
        }
        if (section == "script") {
            // at <ms> <action> <args...>
            auto words = SplitWords(line);
            long at = 0;
            // An action may stand without arguments; the time and the action are required.
            if (words.size() < 3 || words[0] != "at" || !ToInt(words[1], at) || at < 0)
                return fail("script lines read: at <ms> <action> <arguments>");
            ScriptEntry e;
            e.atMs = static_cast<std::uint64_t>(at);
            e.action = words[2];
            e.args.assign(words.begin() + 3, words.end());
            if (e.args.size() >= 1) {
                // `rest` keeps the text after the first argument as it was written, inner blanks
                // included, which the split words lose. For "at 500 text 1001 Hello  world" the
                // search starts after "text" and finds 1001, and `rest` becomes "Hello  world"
                // with both blanks. With a single argument it is empty.
                const auto pos = line.find(e.args[0], line.find(e.action) + e.action.size());
                const auto after = line.find_first_of(" \t", pos);
                e.rest = after == std::string::npos ? "" : Trim(line.substr(after));
            }
            out.script.push_back(std::move(e));
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos) {
            // A line without = is an error just in the sections this parser knows. Key lines of
            // other sections pass too, since no branch below matches them.
            if (section == "user" || section == "group" || section == "route" || section == "vehicle" ||
                section == "platform" || section == "faults")
                return fail("expected key = value");
            continue;  // another service's section
        }
        // Splits at the first =, so a value may contain more of them.
        const std::string key = Trim(line.substr(0, eq));
        const std::string value = Trim(line.substr(eq + 1));
        long n = 0;
        double d = 0;
        if (section == "platform") {
            if (key == "webservice") {
                // The last colon separates the port, so a host may hold colons itself: "::1:8080"
                // gives host "::1" and port 8080.
                const auto colon = value.rfind(':');
                if (colon == std::string::npos || !ToInt(value.substr(colon + 1), n))
                    return fail("webservice reads host:port");
                out.webServiceHost = value.substr(0, colon);
                out.webServicePort = static_cast<int>(n);
            } else if (key == "gps_interval_ms" && ToInt(value, n) && n > 0) {
                out.gpsIntervalMs = static_cast<unsigned>(n);
            } else if (key == "alarm_interval_ms" && ToInt(value, n) && n > 0) {
                out.alarmIntervalMs = static_cast<unsigned>(n);
            } else if (key == "status_interval_ms" && ToInt(value, n) && n > 0) {
                out.statusIntervalMs = static_cast<unsigned>(n);
            } else if (key == "traffic" && ToInt(value, n)) {
                out.traffic = n != 0;
            } else if (key == "seed" && ToInt(value, n)) {
                out.seed = static_cast<std::uint32_t>(n);
            } else if (key == "time_scale" && ToDouble(value, d) && d > 0) {
                out.timeScale = d;
            } else {
                // A known key with a bad value fails its own condition and falls through to here,
                // which is why one message covers both cases.
                return fail("unknown or invalid platform setting " + key);
            }
        } else if (section == "user") {
            // users.back() exists because the section header added it. The password may be empty
            // or contain blanks.
            if (key == "password") out.users.back().password = value;
            else if (key == "group" && ToInt(value, n)) out.users.back().group = static_cast<int>(n);
            else return fail("unknown or invalid user setting " + key);
        } else if (section == "group") {
            if (key != "parent" || HasBlank(value)) return fail("groups have one setting: parent");
            // The parent is not looked up, so groups may come in any order.
            out.groups.back().parent = value;
        } else if (section == "route") {
            if (key != "points") return fail("routes have one setting: points");
            std::istringstream pts(value);
            std::string pair;
            while (std::getline(pts, pair, ';')) {
                pair = Trim(pair);
                // Empty pieces are skipped, so a trailing semicolon is allowed. "1.30,103.85;
                // 1.31,103.86;" gives two points, and a second points line adds to them.
                if (pair.empty()) continue;
                const auto comma = pair.find(',');
                Point p;
                if (comma == std::string::npos || !ToDouble(Trim(pair.substr(0, comma)), p.lat) ||
                    !ToDouble(Trim(pair.substr(comma + 1)), p.lon) || p.lat < -90 || p.lat > 90 ||
                    p.lon < -180 || p.lon > 180)
                    return fail("points read: lat,lon; lat,lon; ...");
                out.routes.back().points.push_back(p);
            }
        } else if (section == "vehicle") {
            // The reference stays valid because vehicles are added by header lines alone, never
            // while a setting is read.
            Vehicle& v = out.vehicles.back();
            // Stores the number only when it lies within lo and hi, both included; otherwise the
            // field keeps its value.
            auto intKey = [&](int& field, long lo, long hi) {
                if (!ToInt(value, n) || n < lo || n > hi) return false;
                field = static_cast<int>(n);
                return true;
            };
            bool ok = true;
            // The comma operator runs after the assignment to `ok`, so the value is stored even
            // when it is refused. That does no harm: the failure below discards the whole local
            // Scenario.
            if (key == "name") ok = !value.empty() && !HasBlank(value), v.name = value;
            else if (key == "group") ok = !HasBlank(value), v.group = value;
            else if (key == "kind") ok = value == "bus" || value == "boat", v.kind = value;
            else if (key == "channels") ok = intKey(v.channels, 1, 16);
            else if (key == "model") ok = !HasBlank(value) && value.size() <= 14, v.model = value;
            else if (key == "version") ok = !HasBlank(value), v.version = value;
            else if (key == "build") ok = !HasBlank(value), v.build = value;
            else if (key == "devtype") ok = intKey(v.devType, 0, 255);
            else if (key == "storetype") ok = intKey(v.storeType, 0, 255);
            else if (key == "sd1") ok = intKey(v.sd1, 0, 255);
            else if (key == "sd2") ok = intKey(v.sd2, 0, 255);
            else if (key == "outstore") ok = intKey(v.outStore, 0, 255);
            else if (key == "hdd") ok = intKey(v.hdd, 0, 255);
            else if (key == "online") { int o = 0; ok = intKey(o, 0, 1); v.online = o == 1; }
            else if (key == "route") v.route = value;
            else if (key == "speed_kmh") ok = ToDouble(value, v.speedKmh) && v.speedKmh >= 0;
            else ok = false;
            if (!ok) return fail("unknown or invalid vehicle setting " + key);
        } else if (section == "faults") {
            // Both settings take exactly two words. A later offline_during for the same device
            // replaces the earlier one.
            auto words = SplitWords(value);
            if (key == "refuse_param" && words.size() == 2)
                out.faults.refuseParam.emplace(words[0], words[1]);
            else if (key == "offline_during" && words.size() == 2)
                out.faults.offlineDuring[words[0]] = words[1];
            else
                return fail("faults read: refuse_param = <device> <block> | offline_during = <device> <operation>");
        }
    }
    // Checked after all lines are read, so a vehicle may name a route defined further down. The
    // error then carries the number of the last line. A vehicle without a route passes.
    for (const Vehicle& v : out.vehicles)
        if (!v.route.empty() && !out.FindRoute(v.route))
            return fail("vehicle " + v.id + " names an unknown route " + v.route);
    result = std::move(out);
    return true;
}

// Binary mode leaves line ends as they are; Trim removes the carriage returns. An empty file
// parses to a default Scenario, while one that cannot be opened gives an error without a line
// number.
bool LoadScenarioFile(const std::string& path, Scenario& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return ParseScenario(ss.str(), out, error);
}

}  // namespace sim::device
