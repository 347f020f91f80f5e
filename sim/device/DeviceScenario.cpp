/*
 * Turns a loaded shared scenario into the device service's own view of it. BuildDeviceScenario
 * does the work in two stages: it first copies users, groups, routes and vehicles with derived
 * defaults, then lets the device sections override or extend them. The order matters, because
 * [device] and [device_storage] look up vehicles that must already be copied. ParseScenario and
 * LoadScenarioFile differ in where the shared scenario comes from, and both end in
 * BuildDeviceScenario. The helpers at the top split and convert setting values, leaving range
 * checks to the caller.
 */
#include "DeviceScenario.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <unordered_map>

namespace sim::device {
namespace {

// Text made up of blanks alone gives an empty string. The carriage return is in the set so values
// from files with CRLF line ends compare equal.
std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r");
    // The end position is inclusive, hence the + 1: for "  ab " b is 2 and e is 3, so two
    // characters are kept.
    return s.substr(b, e - b + 1);
}

// Runs of whitespace count as one separator, so no word is empty and a blank line gives an empty
// list.
std::vector<std::string> SplitWords(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// Empty fields between bars are kept, but nothing is added after a final bar: "a||b" gives three
// parts, "a|" gives one. Callers rely on the part count to check the format.
std::vector<std::string> SplitBar(const std::string& s) {
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, '|')) out.push_back(Trim(part));
    return out;
}

// The whole string must be a decimal number: "12" passes, while "12x" fails because parsing stops
// at the x. On failure out may already be overwritten, so use it after a true result.
bool ToInt(const std::string& s, long& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtol(s.c_str(), &end, 10);
    return end && *end == '\0';
}

bool ToDouble(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end && *end == '\0';
}

// Gives a writable vehicle so the section handlers can change it in place. The pointer holds as
// long as the vector is not resized.
Vehicle* FindIn(std::vector<Vehicle>& vehicles, const std::string& id) {
    for (Vehicle& v : vehicles)
        if (v.id == id) return &v;
    return nullptr;
}

}  // namespace

// Replaces character for character, so the length stays the same. Two names can become equal: "A
// B" and "A_B" both give "A_B".
std::string WireName(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        if (c == ' ' || c == '\t') c = '_';
    return out;
}

const Vehicle* Scenario::FindVehicle(const std::string& id) const {
    for (const Vehicle& v : vehicles)
        if (v.id == id) return &v;
    return nullptr;
}

// Linear search by the route's id written as text, the form BuildDeviceScenario gives to route
// names; null when there is no such route.
const Route* Scenario::FindRoute(const std::string& name) const {
    for (const Route& r : routes)
        if (r.name == name) return &r;
    return nullptr;
}

bool BuildDeviceScenario(const sim::Scenario& shared, Scenario& result, std::string& error) {
    // Everything is collected here and moved to result at the very end, so a failed build leaves
    // the caller's scenario as it was.
    Scenario out;
    out.seed = static_cast<std::uint32_t>(shared.seed);
    if (auto it = shared.ports.find("data"); it != shared.ports.end()) out.webServicePort = it->second;
    else out.webServicePort = 8089;
    for (const sim::User& u : shared.users) out.users.push_back({u.name, u.password, u.group});
    // Looked up once per group and vehicle: a generated fleet has a million of each.
    std::unordered_map<int, std::string> wireNames;
    // The names of all groups are gathered before any group is built, so a child listed ahead of
    // its parent still finds the parent's name.
    for (const sim::Group& g : shared.groups) wireNames.emplace(g.id, WireName(g.name));
    // An id without a group gives an empty name, which is how a top-level group gets its empty
    // parent.
    auto groupName = [&wireNames](int id) -> std::string {
        auto it = wireNames.find(id);
        return it == wireNames.end() ? std::string() : it->second;
    };
    for (const sim::Group& g : shared.groups) out.groups.push_back({WireName(g.name), groupName(g.parent), g.id, g.parent});
    for (const sim::Route& r : shared.routes) {
        Route route;
        route.name = std::to_string(r.id);
        // Shared points hold longitude first, Point holds latitude first, so the pair is swapped
        // here.
        for (const auto& [lon, lat] : r.points) route.points.push_back({lat, lon});
        out.routes.push_back(std::move(route));
    }
    for (const sim::Vehicle& sv : shared.vehicles) {
        Vehicle v;
        v.id = sv.id;
        v.name = WireName(sv.name);
        v.group = groupName(sv.group);
        v.groupId = sv.group;
        v.online = !sv.offlineAtStart;
        v.kind = sv.kind == sim::VehicleKind::Boat ? "boat" : "bus";
        v.channels = sv.channels;
        // Cut to 14 characters after the blanks are replaced.
        v.model = WireName(sv.model).substr(0, 14);
        v.version = WireName(sv.version);
        // For index 3 this is 111, then 1121, giving "20261121". The remainder keeps the sum
        // between 1010 and 2809, so it has four digits.
        v.build = "2026" + std::to_string(1010 + (sv.index * 37) % 1800).substr(0, 4);
        v.devType = sv.deviceType;
        // Buses record to a disk and one card, boats to two cards.
        v.storeType = v.kind == "boat" ? 5 : 3;
        v.hdd = v.kind == "boat" ? 255 : 1;
        v.sd2 = v.kind == "boat" ? 1 : 255;
        v.route = sv.route ? std::to_string(sv.route) : "";
        // Spreads speeds by index in steps of 3: buses get 28 to 46 and boats 18 to 36. A bus with
        // index 9 gets 28 + 2 * 3 = 34.
        v.speedKmh = (v.kind == "boat" ? 18 : 28) + static_cast<double>(sv.index % 7) * 3;
        // A route that was not copied is dropped, so a non-empty route can be found with
        // FindRoute. Routes must therefore be copied before vehicles.
        if (!v.route.empty() && !out.FindRoute(v.route)) v.route.clear();
        out.vehicles.push_back(std::move(v));
    }

    auto fail = [&error](const std::string& why) {
        error = why;
        return false;
    };
    if (const sim::IniSection* s = shared.Section("device")) {
        // Each test joins the key with its valid range, so a known key with a bad value, such as
        // live_fps = 31, falls through to the last branch and is reported like an unknown key.
        for (const auto& [key, value] : s->entries) {
            long n = 0;
            double d = 0;
            if (key == "gps_interval_ms" && ToInt(value, n) && n > 0) out.gpsIntervalMs = static_cast<unsigned>(n);
            else if (key == "alarm_interval_ms" && ToInt(value, n) && n > 0) out.alarmIntervalMs = static_cast<unsigned>(n);
            else if (key == "status_interval_ms" && ToInt(value, n) && n > 0) out.statusIntervalMs = static_cast<unsigned>(n);
            else if (key == "traffic" && ToInt(value, n)) out.traffic = n != 0;
            else if (key == "alarms_per_second" && ToDouble(value, d) && d >= 0 && d <= 100000) out.alarmsPerSecond = d;
            else if (key == "send_queue_bytes" && ToInt(value, n) && n >= 4096) out.sendQueueBytes = static_cast<std::size_t>(n);
            else if (key == "media_queue_bytes" && ToInt(value, n) && n >= 4096) out.mediaQueueBytes = static_cast<std::size_t>(n);
            else if (key == "live_resolution" && ToInt(value, n) && n >= 0 && n <= 7) out.liveResolution = static_cast<int>(n);
            else if (key == "live_fps" && ToInt(value, n) && n >= 1 && n <= 30) out.liveFps = static_cast<int>(n);
            else if (key == "record_fps" && ToInt(value, n) && n >= 1 && n <= 30) out.recordFps = static_cast<int>(n);
            else if (key == "max_connections" && ToInt(value, n) && n > 0) out.maxConnections = static_cast<unsigned>(n);
            else if (key == "login_timeout_ms" && ToInt(value, n) && n > 0) out.loginTimeoutMs = static_cast<unsigned>(n);
            else if (key == "idle_timeout_ms" && ToInt(value, n) && n > 0) out.idleTimeoutMs = static_cast<unsigned>(n);
            else if (key == "time_scale" && ToDouble(value, d) && d > 0) out.timeScale = d;
            else if (key == "webservice_host" && !value.empty()) out.webServiceHost = value;
            else if (key == "offline") {
                // The id is a copy so that a trailing comma can be removed: "A1, B2" and "A1 B2"
                // name the same two vehicles, but "A1,B2" is looked up as one id.
                for (std::string id : SplitWords(value)) {
                    if (!id.empty() && id.back() == ',') id.pop_back();
                    Vehicle* v = FindIn(out.vehicles, id);
                    if (!v) return fail("[device] offline names an unknown vehicle " + id);
                    v->online = false;
                }
            } else {
                return fail("[device]: unknown or invalid setting " + key);
            }
        }
    }
    if (const sim::IniSection* s = shared.Section("device_storage")) {
        for (const auto& [id, value] : s->entries) {
            Vehicle* v = FindIn(out.vehicles, id);
            const auto f = SplitBar(value);
            long n[5];
            bool ok = v && f.size() == 5;
            // The check of ok comes first in the loop, so f[i] is not read unless there are
            // exactly five fields. The vehicle is changed after all five values have passed.
            for (std::size_t i = 0; ok && i < 5; ++i) ok = ToInt(f[i], n[i]) && n[i] >= 0 && n[i] <= 255;
            if (!ok) return fail("[device_storage] " + id + ": expected storetype | sd1 | sd2 | outstore | hdd");
            v->storeType = static_cast<int>(n[0]);
            v->sd1 = static_cast<int>(n[1]);
            v->sd2 = static_cast<int>(n[2]);
            v->outStore = static_cast<int>(n[3]);
            v->hdd = static_cast<int>(n[4]);
        }
    }
    if (const sim::IniSection* s = shared.Section("device_script")) {
        for (const auto& [at, line] : s->entries) {
            long ms = 0;
            auto words = SplitWords(line);
            if (!ToInt(at, ms) || ms < 0 || words.empty())
                return fail("[device_script]: lines read <ms> = <action> <arguments>");
            ScriptEntry e;
            e.atMs = static_cast<std::uint64_t>(ms);
            e.action = words[0];
            e.args.assign(words.begin() + 1, words.end());
            out.script.push_back(std::move(e));
        }
        // Orders by numeric time, so 9000 comes before 10000. The stable sort keeps actions with
        // the same time in the order they were read.
        std::stable_sort(out.script.begin(), out.script.end(),
                         [](const ScriptEntry& a, const ScriptEntry& b) { return a.atMs < b.atMs; });
    }
    if (const sim::IniSection* s = shared.Section("device_faults")) {
        for (const auto& [key, value] : s->entries) {
            const auto f = SplitBar(value);
            if (f.size() != 2 || f[0].empty() || f[1].empty())
                return fail("[device_faults] " + key + ": expected <device> | <block or operation>");
            // The two parameter faults add up, so a device can have several. The two operation
            // faults are assigned by device, so a later entry for the same device replaces the
            // earlier one.
            if (key == "refuse_param") out.faults.refuseParam.emplace(f[0], f[1]);
            else if (key == "silent_param") out.faults.silentParam.emplace(f[0], f[1]);
            else if (key == "offline_during") out.faults.offlineDuring[f[0]] = f[1];
            else if (key == "stall_during") out.faults.stallDuring[f[0]] = f[1];
            else return fail("[device_faults]: unknown fault " + key);
        }
    }
    result = std::move(out);
    return true;
}

// The device view is built after the shared parser has succeeded; if either step fails, out is
// unchanged.
bool ParseScenario(const std::string& text, Scenario& out, std::string& error) {
    sim::Scenario shared;
    return sim::ParseScenario(text, shared, error) && BuildDeviceScenario(shared, out, error);
}

bool LoadScenarioFile(const std::string& path, Scenario& out, std::string& error) {
    sim::Scenario shared;
    return sim::LoadScenario(path, shared, error) && BuildDeviceScenario(shared, out, error);
}

}  // namespace sim::device
