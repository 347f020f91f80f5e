// The device side of the simulator's scenario: the shared users, groups,
// routes and vehicles (sim/core), and the device service's own sections
// [device], [device_storage], [device_script] and [device_faults]
// (sim/SCENARIO.md).
//
// Thread-safety: a Scenario is plain data; it is read-only once loaded.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/Scenario.h"

namespace sim::device {

struct User {
    std::string name;
    std::string password;
    int group = 1;
};

struct Group {
    std::string name;
    std::string parent;  // empty for a top-level group
    int id = 0;
    int parentId = 0;    // 0 for a top-level group
};

struct Point {
    double lat = 0;  // degrees, north positive
    double lon = 0;  // degrees, east positive
};

struct Route {
    std::string name;
    std::vector<Point> points;
};

struct Vehicle {
    std::string id;
    std::string name;
    std::string group;
    int groupId = 0;
    std::string kind = "bus";  // "bus" or "boat"
    int channels = 4;
    std::string model = "RV41";
    std::string version = "V2.1.0";
    std::string build = "20230101";
    int devType = 4;
    int storeType = 3;
    int sd1 = 1, sd2 = 1, outStore = 255, hdd = 1;  // storage states as the device reports them
    bool online = true;
    bool audio = true;  // its cameras send sound with their live pictures
    std::string route;
    double speedKmh = 40;
};

// One scripted action at a time after the simulator's start.
struct ScriptEntry {
    std::uint64_t atMs = 0;
    std::string action;               // online, alarm, status, gps, zone, event, drop_connection
    std::vector<std::string> args;    // the rest of the line, split at blanks
    std::string rest;                 // the rest of the line after the action's first argument
};

struct Faults {
    std::multimap<std::string, std::string> refuseParam;  // device -> block key ("*" = every block)
    // device -> first word of a parameter query, "IOALARM" for the IO alarm
    // document, or "*": the device answers that read with nothing.
    std::multimap<std::string, std::string> silentParam;
    std::map<std::string, std::string> offlineDuring;     // device -> operation (format, update, download, *)
    // device -> "download": its recording and picture transfers stop halfway and never end;
    // "playback": its recordings that play send one picture, then nothing; "talk": it
    // never answers a talk request.
    std::map<std::string, std::string> stallDuring;
};

struct Scenario {
    std::string webServiceHost = "127.0.0.1";
    int webServicePort = 0;
    unsigned gpsIntervalMs = 5000;
    unsigned alarmIntervalMs = 15000;    // mean gap between generated alarms, whole fleet
    unsigned statusIntervalMs = 20000;   // mean gap between generated status or online changes
    double alarmsPerSecond = 0;          // a steady alarm stream; 0: alarmIntervalMs sets the pace
    bool traffic = true;                 // generated GPS, alarms and status changes
    std::uint32_t seed = 1;
    double timeScale = 1.0;              // >1 runs scripted times and operations faster
    // The server's limits (real time).
    std::size_t sendQueueBytes = 16u << 20;  // a connection further behind is dropped
    std::size_t mediaQueueBytes = 4u << 20;  // media frames for a connection further behind are dropped
    // Every channel's live picture: its size as a device resolution value
    // (0 CIF, 1 HD1, 2 D1, 3 QCIF, 4 960H, 5 720P, 6 1080P, 7 1080N) and its pictures a second.
    int liveResolution = 0;
    int liveFps = 10;
    int recordFps = 4;                   // pictures a second of the recordings on the recorders' disks
    unsigned maxConnections = 64;
    unsigned loginTimeoutMs = 5000;      // a connection must log in within this
    unsigned idleTimeoutMs = 120000;     // a logged-in connection silent this long is closed
    std::vector<User> users;
    std::vector<Group> groups;
    std::vector<Route> routes;
    std::vector<Vehicle> vehicles;
    std::vector<ScriptEntry> script;
    Faults faults;

    const Vehicle* FindVehicle(const std::string& id) const;
    const Route* FindRoute(const std::string& name) const;
};

// Takes the device view from a loaded scenario. Answers false with a message
// for settings of the device sections that are not valid.
bool BuildDeviceScenario(const sim::Scenario& shared, Scenario& out, std::string& error);
// Parses a whole scenario text (or file) and takes its device view.
bool ParseScenario(const std::string& text, Scenario& out, std::string& error);
bool LoadScenarioFile(const std::string& path, Scenario& out, std::string& error);

// Names travel in blank-separated texts of the device protocol: a blank in a
// name becomes '_' there.
std::string WireName(const std::string& name);

}  // namespace sim::device
