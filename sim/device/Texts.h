// The texts the platform sends for devices, in the exact forms the client reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DeviceScenario.h"

namespace sim::device {

struct ChannelState {
    bool recording = true;
    bool videoLost = false;
};

// A vehicle as the platform sees it now.
struct VehicleState {
    Vehicle def;
    std::size_t index = 0;  // position in the fleet
    bool online = true;
    int sd1 = 1, sd2 = 1, outStore = 255, hdd = 1;
    std::vector<ChannelState> channels;
    // Position along the route.
    double lat = 0, lon = 0, speedKnots = 0, course = 0;
    std::size_t leg = 0;   // index of the route point the vehicle heads from
    double legPos = 0;     // 0..1 along the leg
    std::uint32_t lastFixTime = 0;  // seconds since 1970 of the last fix (0: none yet)
    std::uint64_t lastMoveMs = 0;   // clock time the vehicle was last moved along its route
};

std::string GroupText(const Group& g);
std::string DeviceText(const VehicleState& v);        // full form of the device list
std::string DeviceInfoText(const VehicleState& v);    // short form of the device-info event
std::string StatusText(const VehicleState& v);        // device status event
std::string GpsText(const VehicleState& v, std::uint32_t utcSeconds);

// Alarm head and the tails of types 18, 20, 24 and 30.
struct AlarmSpec {
    int type = 0;
    int state = 1;
    int id = 0;
    std::uint32_t time = 0;
    std::string tail;  // already formed tail, or empty for the type's default
};
std::string AlarmText(const std::string& deviceId, const AlarmSpec& a);
// A realistic tail for the types that carry one; empty for the others.
std::string DefaultAlarmTail(int type, std::uint32_t seed, std::uint32_t time);

std::string ZoneAlarmText(const VehicleState& v, int opt, int zoneType, int zoneId, double waterVal,
                          std::uint32_t utc);

std::string EventText(const std::string& deviceId, int type, std::uint32_t time);
std::string DeviceLogText(const std::string& deviceId, int type, int subtype, std::uint32_t time,
                          const std::string& message);
std::string RecordFileText(const std::string& deviceId, int channel, int type, std::uint32_t start,
                           std::uint32_t end, int imgFormat, int streamFlag, int size, int offset,
                           const std::string& fileName);

}  // namespace sim::device
