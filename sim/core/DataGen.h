// Deterministic history of the scenario's vehicles: everything follows from
// the scenario's seed, the vehicle's position in the scenario, the day and the
// kind of data, so every service and every run sees the same history.
// Pure functions over a loaded scenario; any thread.
#pragma once

#include "Scenario.h"

#include <cstdint>
#include <ctime>
#include <vector>

namespace sim {

uint64_t Mix(uint64_t a, uint64_t b);

class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t Next();
    int Range(int lo, int hi);  // lo..hi inclusive
    double Unit();              // [0, 1)

private:
    uint64_t state_;
};

// Kinds of generated data; each draws from its own stream.
enum class DataKind : int {
    Gps = 1, Alarm, Io, Obd2, Tyre, FenceAlarm, ZoneAlarm, Picture, Thermometer, TextResult, Gsensor, UpdateLog
};

// A vehicle moves along its route (there and back) from 06:00 to 22:00 UTC
// every day of the history, at a speed of its own for the day.
constexpr int kServiceStartSec = 6 * 3600;
constexpr int kServiceEndSec = 22 * 3600;

struct Fix {
    double lon = 0, lat = 0;  // degrees
    double speedKmh = 0;
    double course = 0;   // degrees from north
    double kmOfDay = 0;  // distance since the day's start
};

Fix PositionAt(const Scenario& s, const Vehicle& v, time_t t);
double KmOfDay(const Scenario& s, const Vehicle& v, int64_t day);  // whole day's distance

struct Event {
    time_t time = 0;
    uint64_t r = 0;     // random bits of the event
    uint32_t seq = 0;   // position within its day
    int64_t day = 0;    // days since 1970
};

// Day index (days since 1970) range of the history.
int64_t FirstDay(const Scenario& s);
int64_t LastDay(const Scenario& s);  // inclusive

// The events of one kind on one day of a vehicle, sorted by time. GPS fixes
// come every gpsIntervalSec while the vehicle runs; other kinds 0..maxPerDay
// at random times of the day.
void DayEvents(const Scenario& s, const Vehicle& v, DataKind kind, int maxPerDay, int64_t day,
               std::vector<Event>& out);

// Calls f(event) for each event in [t0, t1] in time order until f answers false.
template <class F>
void EventsInRange(const Scenario& s, const Vehicle& v, DataKind kind, int maxPerDay, time_t t0, time_t t1,
                   F&& f) {
    if (t1 < t0) return;
    int64_t first = t0 / 86400, last = t1 / 86400;
    if (first < FirstDay(s)) first = FirstDay(s);
    if (last > LastDay(s)) last = LastDay(s);
    std::vector<Event> day;
    for (int64_t d = first; d <= last; ++d) {
        DayEvents(s, v, kind, maxPerDay, d, day);
        for (const Event& e : day) {
            if (e.time < t0 || e.time > t1) continue;
            if (!f(e)) return;
        }
    }
}

}  // namespace sim
