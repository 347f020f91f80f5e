// The scenario of the simulated platform: groups, vehicles, users, routes,
// firmware, fences and service ports, read from one text file that every
// service of the simulator shares (format: sim/SCENARIO.md). Every section
// also stays available raw, so a service can keep its own settings there.
// Loaded once, then read-only: any thread may read it.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sim {

struct IniSection {
    std::string name;  // as written between the brackets
    std::vector<std::pair<std::string, std::string>> entries;  // in file order
    const std::string* Get(std::string_view key) const;
};

struct Group {
    int id = 0;
    std::string name;  // UTF-8
    int parent = 0;    // 0: a top group
};

enum class VehicleKind { Bus, Boat };

struct Vehicle {
    std::string id;    // the device id, also the vehicle number of the data service
    std::string name;  // UTF-8
    int group = 0;
    int channels = 4;
    std::string model;
    std::string version;
    VehicleKind kind = VehicleKind::Bus;
    int route = 0;
    int deviceType = 0;
    size_t index = 0;  // position in the scenario, seeds its data
    bool offlineAtStart = false;  // the generated fleet's share of recorders that are off
};

struct User {
    std::string name;
    std::string password;
    int group = 0;
};

struct Route {
    int id = 0;
    std::vector<std::pair<double, double>> points;  // longitude, latitude in degrees
};

struct Firmware {
    std::string file;
    std::string model;
    std::string version;
    long length = 0;
};

struct Fence {
    int id = 0;
    std::string title;
    int type = 0;  // 0 round, 1 rectangle, 2 polygon, 3 route
    std::string xys;
    std::string company;
    std::string user;
};

struct Binding {
    int fence = 0;
    std::string busId;
    int attach = 0;
    std::string speed;
    std::string start;  // hh:mm:ss
    std::string end;
    std::string timeLen;
};

struct Scenario {
    uint64_t seed = 1;
    time_t historyStart = 0;  // UTC midnight of the first day with history
    int days = 30;
    int gpsIntervalSec = 30;
    std::vector<int> alarmTypes;
    int tyreAlarmType = 31;
    int tempAlarmType = 1000;

    std::vector<Group> groups;
    std::vector<Vehicle> vehicles;
    std::vector<User> users;
    std::vector<Route> routes;
    std::vector<Firmware> firmware;
    std::vector<Fence> fences;
    std::vector<Binding> bindings;
    std::map<std::string, int> ports;  // service name -> TCP port
    std::vector<IniSection> sections;  // everything, raw

    const Vehicle* FindVehicle(std::string_view idOrName) const;
    const Route* FindRoute(int id) const;
    const IniSection* Section(std::string_view name) const;
};

// A large fleet from a compact rule (section [fleet], SCENARIO.md): regions
// under a parent group, depots under each region, and vehicles spread evenly
// over the depots. Appends to `s`; false with a message for a bad rule.
bool GenerateFleet(const IniSection& rule, Scenario& s, std::string& error);

// Parses a scenario text; false with a message naming the line on error.
bool ParseScenario(std::string_view text, Scenario& out, std::string& error);
bool LoadScenario(const std::string& path, Scenario& out, std::string& error);

// "YYYY-MM-DD[ HH:MM[:SS]]" (also with '/' between the date's numbers) as UTC
// seconds; false when the text is no such time.
bool ParseTime(std::string_view text, time_t& out);
std::string FormatTime(time_t t);  // "YYYY-MM-DD HH:MM:SS", UTC

}  // namespace sim
