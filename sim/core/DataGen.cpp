/*
 * Computes positions and events on demand from hashes of the scenario's seed; nothing is stored.
 * Mix folds seed, vehicle index, day and, for events, the kind into the seed of an Rng, so a day
 * can be computed alone and in any order. PositionAt turns the day's speed into a distance and
 * lays it along the route, while DayEvents draws times and random bits.
 */
#include "DataGen.h"

#include <algorithm>
#include <cmath>

namespace sim {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Flat approximation over (longitude, latitude) pairs: a degree of longitude shrinks with the
// cosine of the mean latitude. At latitude 60 it counts 111.32 * 0.5 = 55.66 km.
double SegmentKm(std::pair<double, double> a, std::pair<double, double> b) {
    const double lat = (a.second + b.second) / 2 * kPi / 180;
    const double dx = (b.first - a.first) * 111.32 * std::cos(lat);
    const double dy = (b.second - a.second) * 110.57;
    return std::sqrt(dx * dx + dy * dy);
}

// PositionAt and KmOfDay both take the speed from here; otherwise the distance at the end of
// service would differ from the day's total.
double DaySpeedKmh(const Scenario& s, const Vehicle& v, int64_t day) {
    Rng r(Mix(Mix(s.seed, v.index + 1), static_cast<uint64_t>(day) * 7919));
    return v.kind == VehicleKind::Boat ? 12 + r.Unit() * 18 : 25 + r.Unit() * 25;
}

}  // namespace

uint64_t Mix(uint64_t a, uint64_t b) {
    uint64_t z = a + 0x9E3779B97F4A7C15ull * (b + 1);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint64_t Rng::Next() {
    state_ += 0x9E3779B97F4A7C15ull;
    uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A range of one value or none answers lo without drawing, so the stream does not advance.
int Rng::Range(int lo, int hi) {
    if (hi <= lo) return lo;
    return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1));
}

// The top 53 bits divided by 2^53 fit a double exactly, so the result stays below 1.
double Rng::Unit() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }

int64_t FirstDay(const Scenario& s) { return s.historyStart / 86400; }
int64_t LastDay(const Scenario& s) { return FirstDay(s) + s.days - 1; }

Fix PositionAt(const Scenario& s, const Vehicle& v, time_t t) {
    Fix fix;
    const Route* route = s.FindRoute(v.route);
    if (!route) return fix;
    const int64_t day = t / 86400;
    const long sec = static_cast<long>(t % 86400);
    const double speed = DaySpeedKmh(s, v, day);
    // Before service this is 0 and after it the full 57600 s. At 30 km/h, 08:00 gives 7200 s and
    // 60 km.
    const long running = std::clamp<long>(sec, kServiceStartSec, kServiceEndSec) - kServiceStartSec;
    fix.kmOfDay = speed * running / 3600.0;
    fix.speedKmh = (sec >= kServiceStartSec && sec <= kServiceEndSec) ? speed : 0;

    double total = 0;
    for (size_t i = 1; i < route->points.size(); ++i) total += SegmentKm(route->points[i - 1], route->points[i]);
    // A route without length would make the fmod below divide by zero; the vehicle stays at the
    // first point.
    if (total <= 0) {
        fix.lon = route->points.front().first;
        fix.lat = route->points.front().second;
        return fix;
    }
    // There and back: fold the distance onto one pass of the route.
    double along = std::fmod(fix.kmOfDay + v.index * 0.7, 2 * total);
    // With a 10 km route, 23 km folds to 3 km outbound, and 13 km becomes 7 km from the start,
    // heading back.
    const bool back = along > total;
    if (back) along = 2 * total - along;
    for (size_t i = 1; i < route->points.size(); ++i) {
        auto a = route->points[i - 1], b = route->points[i];
        double len = SegmentKm(a, b);
        // The last segment takes whatever rounding leaves over, and the cap on f keeps the fix on
        // it.
        if (along <= len || i + 1 == route->points.size()) {
            double f = len > 0 ? std::min(along / len, 1.0) : 0;
            fix.lon = a.first + (b.first - a.first) * f;
            fix.lat = a.second + (b.second - a.second) * f;
            double dx = (b.first - a.first) * std::cos(fix.lat * kPi / 180), dy = b.second - a.second;
            if (back) dx = -dx, dy = -dy;
            // East goes first in atan2, so angles run clockwise from north; due west gives -90,
            // shifted to 270.
            fix.course = std::fmod(std::atan2(dx, dy) * 180 / kPi + 360, 360);
            break;
        }
        along -= len;
    }
    return fix;
}

double KmOfDay(const Scenario& s, const Vehicle& v, int64_t day) {
    return DaySpeedKmh(s, v, day) * (kServiceEndSec - kServiceStartSec) / 3600.0;
}

void DayEvents(const Scenario& s, const Vehicle& v, DataKind kind, int maxPerDay, int64_t day,
               std::vector<Event>& out) {
    out.clear();
    if (day < FirstDay(s) || day > LastDay(s)) return;
    const time_t base = static_cast<time_t>(day) * 86400;
    Rng r(Mix(Mix(Mix(s.seed, v.index + 1), static_cast<uint64_t>(day)), static_cast<uint64_t>(kind)));
    if (kind == DataKind::Gps) {
        uint32_t seq = 0;
        // Both ends count: an interval of 3600 s gives 17 fixes.
        for (long t = kServiceStartSec; t <= kServiceEndSec; t += s.gpsIntervalSec)
            out.push_back(Event{base + t, r.Next(), seq++, day});
        return;
    }
    const int n = r.Range(0, maxPerDay);
    for (int i = 0; i < n; ++i) out.push_back(Event{base + r.Range(kServiceStartSec, kServiceEndSec), r.Next(), 0, day});
    std::sort(out.begin(), out.end(), [](const Event& a, const Event& b) { return a.time < b.time; });
    // Numbered after sorting, so that seq follows time rather than the order of drawing.
    for (size_t i = 0; i < out.size(); ++i) out[i].seq = static_cast<uint32_t>(i);
}

}  // namespace sim
