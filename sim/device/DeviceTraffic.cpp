// The device service's clock work: the scenario's script, the timed steps of
// operations and the generated traffic (GPS of the running fleet spread over
// its interval, a stream of alarms at a mean gap or a steady rate, status and
// online changes).
#include "DeviceSim.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "DeviceSimInternal.h"
#include "win/Clock.h"

namespace sim::device {

using dravlink::proto::Field;

namespace {

// Alarm types the generated traffic draws from (every type of the alarm table).
constexpr int kAlarmTypes[] = {0, 1, 3, 4, 5, 6, 9, 10, 11, 13, 14, 15, 16, 18, 19, 20, 21, 22, 23, 24, 30};
// How long a generated alarm of a steady stream lasts (scenario time).
constexpr std::uint64_t kStreamAlarmMs = 10000;

constexpr double kPiTraffic = 3.14159265358979323846;

// Haversine distance on a sphere of 6371 km radius; one degree of latitude comes out at about
// 111.2 km.
double DistanceKm(const Point& a, const Point& b) {
    const double dLat = (b.lat - a.lat) * kPiTraffic / 180, dLon = (b.lon - a.lon) * kPiTraffic / 180;
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(a.lat * kPiTraffic / 180) * std::cos(b.lat * kPiTraffic / 180) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 6371.0 * 2 * std::atan2(std::sqrt(h), std::sqrt(1 - h));
}

// Initial compass course from a to b, clockwise from north. atan2 gives -180 to 180, so a negative
// result is shifted by 360: due west, -90, becomes 270.
double Bearing(const Point& a, const Point& b) {
    const double y = std::sin((b.lon - a.lon) * kPiTraffic / 180) * std::cos(b.lat * kPiTraffic / 180);
    const double x = std::cos(a.lat * kPiTraffic / 180) * std::sin(b.lat * kPiTraffic / 180) -
                     std::sin(a.lat * kPiTraffic / 180) * std::cos(b.lat * kPiTraffic / 180) * std::cos((b.lon - a.lon) * kPiTraffic / 180);
    const double deg = std::atan2(y, x) * 180 / kPiTraffic;
    return deg < 0 ? deg + 360 : deg;
}

}  // namespace

void DeviceSim::TickLoop() {
    for (;;) {
        Outbox out;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!running_) return;
            const std::uint64_t now = NowMs();
            Tick(now, out);
            // Sleep until the next thing is due (at most 100 ms of scenario time).
            std::uint64_t next = now + 100;
            // jobs_ is ordered by due time, so its first entry is the earliest.
            if (!jobs_.empty()) next = std::min(next, jobs_.begin()->first);
            if (scriptPos_ < scenario_.script.size())
                next = std::min(next, startMs_ + Scaled(scenario_.script[scriptPos_].atMs));
            // Waits only when there is nothing to send. A step that asked to run again at once is
            // due at `now` itself; the floor of now + 1 keeps that from becoming a busy loop.
            if (out.empty())
                win::GetClock().WaitUntil(lock, cv_, std::max(next, now + 1), [this] { return !running_; });
        }
        // Sending happens after the block above has released mutex_, so a slow connection does not
        // hold up the rest of the simulator.
        Send(out);
    }
}

// Runs with mutex_ held by TickLoop and only collects output in `out`.
void DeviceSim::Tick(std::uint64_t now, Outbox& out) {
    // Entries run strictly in list order and several overdue ones run in one tick. An entry with a
    // later time holds back those behind it, so the script has to be sorted by atMs.
    while (scriptPos_ < scenario_.script.size() && startMs_ + Scaled(scenario_.script[scriptPos_].atMs) <= now)
        RunScript(scenario_.script[scriptPos_++], out);
    // Due steps are taken out of jobs_ before any of them runs. A step that returns 0 is queued
    // again at `now`; run in place, it would be picked up by the same loop without end.
    std::vector<std::function<long(Outbox&)>> due;
    while (!jobs_.empty() && jobs_.begin()->first <= now) {
        due.push_back(std::move(jobs_.begin()->second));
        jobs_.erase(jobs_.begin());
    }
    for (auto& step : due) {
        // The result is the delay to the step's next run in scenario milliseconds, and a negative
        // one finishes it.
        const long again = step(out);
        if (again >= 0) jobs_.emplace(now + Scaled(static_cast<std::uint64_t>(again)), std::move(step));
    }
    if (scenario_.traffic) Traffic(now, out);
}

// Moves a vehicle along its route, treated as a closed loop: the leg after the last point leads
// back to the first. `leg` is the index of the leg's start point and `legPos` the fraction of it
// already covered. With no distance to cover, position and course stay as they were.
void DeviceSim::MoveAlong(VehicleState& v, double seconds) {
    const Route* r = scenario_.FindRoute(v.def.route);
    if (!r || r->points.size() < 2 || !v.online) return;
    // 36 km/h for 10 seconds makes 0.1 km.
    double km = v.def.speedKmh * seconds / 3600.0;
    while (km > 0) {
        const Point& a = r->points[v.leg % r->points.size()];
        const Point& b = r->points[(v.leg + 1) % r->points.size()];
        // The floor of one metre makes every leg use up some distance; a route whose points all
        // coincide would otherwise never leave this loop.
        const double legKm = std::max(0.001, DistanceKm(a, b));
        const double left = (1 - v.legPos) * legKm;
        // Example: on a 2 km leg at legPos 0.75, 0.5 km are left. A move of 0.8 km finishes the
        // leg and carries 0.3 km into the next one.
        if (km < left) {
            v.legPos += km / legKm;
            km = 0;
        } else {
            km -= left;
            v.legPos = 0;
            v.leg = (v.leg + 1) % r->points.size();
        }
        const Point& p = r->points[v.leg % r->points.size()];
        const Point& q = r->points[(v.leg + 1) % r->points.size()];
        // Plain interpolation in degrees between the ends of the leg, done after the leg may have
        // changed so that the course belongs to the new one.
        v.lat = p.lat + (q.lat - p.lat) * v.legPos;
        v.lon = p.lon + (q.lon - p.lon) * v.legPos;
        v.course = Bearing(p, q);
    }
}

void DeviceSim::Traffic(std::uint64_t now, Outbox& out) {
    // The methods below take a remainder by the fleet size and draw an index up to size - 1, which
    // both need at least one vehicle.
    if (vehicles_.empty()) return;
    GpsTraffic(now, out);
    AlarmTraffic(now, out);
    StatusTraffic(now, out);
}

void DeviceSim::GpsTraffic(std::uint64_t now, Outbox& out) {
    // Every vehicle's turn comes once per interval; the fixes are spread over
    // it, so a large fleet makes a steady stream rather than a burst.
    const double interval = static_cast<double>(std::max<std::uint64_t>(1, Scaled(scenario_.gpsIntervalMs)));
    // gpsDue_ carries fractions of a turn between ticks. With 100 vehicles, an interval of 10000
    // ms and 50 ms since the last call it grows by 0.5, so every second such tick sends one fix.
    gpsDue_ += static_cast<double>(vehicles_.size()) * static_cast<double>(now - lastGpsMs_) / interval;
    // After a long stall each vehicle gets at most one turn, not all those it missed.
    gpsDue_ = std::min(gpsDue_, static_cast<double>(vehicles_.size()));
    lastGpsMs_ = now;
    for (; gpsDue_ >= 1; gpsDue_ -= 1) {
        VehicleState& v = vehicles_[gpsCursor_];
        gpsCursor_ = (gpsCursor_ + 1) % vehicles_.size();
        // An offline vehicle still uses up its turn, so the others do not report more often.
        if (!v.online) continue;
        // The clock time since this vehicle's own last move, turned into scenario seconds: 5000 ms
        // at a timeScale of 2 moves it by 10 seconds.
        MoveAlong(v, static_cast<double>(now - v.lastMoveMs) * scenario_.timeScale / 1000.0);
        v.lastMoveMs = now;
        v.lastFixTime = UtcNow();
        VehicleEvent(out, v, kEvGps, {Field::Of(GpsText(v, v.lastFixTime))});
    }
}

void DeviceSim::AlarmTraffic(std::uint64_t now, Outbox& out) {
    if (scenario_.alarmsPerSecond > 0) {
        // A steady stream; at most one second's worth after a stall.
        alarmsDue_ += scenario_.alarmsPerSecond * static_cast<double>(now - lastAlarmMs_) * scenario_.timeScale / 1000.0;
        // The cap must not fall below 1: at 0.2 alarms a second a cap of 0.2 would keep the loop
        // below from ever running.
        alarmsDue_ = std::min(alarmsDue_, std::max(1.0, scenario_.alarmsPerSecond));
        lastAlarmMs_ = now;
        for (; alarmsDue_ >= 1; alarmsDue_ -= 1) RandomAlarm(out);
        return;
    }
    if (now < nextAlarmMs_) return;
    RandomAlarm(out);
    const unsigned mean = scenario_.alarmIntervalMs;
    // The gap is drawn evenly around the mean: for 4000 ms it lies between 2000 and 6000 ms.
    nextAlarmMs_ = now + Scaled(std::uniform_int_distribution<unsigned>(mean / 2, mean + mean / 2)(rng_));
}

// Starts one alarm on a random vehicle and schedules its end. When the draw hits an offline
// vehicle nothing is sent, so the real rate falls with the share of vehicles offline.
void DeviceSim::RandomAlarm(Outbox& out) {
    std::uniform_int_distribution<std::size_t> pick(0, vehicles_.size() - 1);
    VehicleState& v = vehicles_[pick(rng_)];
    if (!v.online) return;
    AlarmSpec a;
    a.type = kAlarmTypes[std::uniform_int_distribution<std::size_t>(0, std::size(kAlarmTypes) - 1)(rng_)];
    // For types 0, 3, 6 and 13 the id is a mask with one channel's bit: channel 2 gives 1 << 2 =
    // 4. The limit of 31 keeps the highest shift at 30, within a signed int, and a vehicle without
    // channels gets bit 0.
    a.id = a.type == 13 || a.type == 0 || a.type == 3 || a.type == 6
               ? 1 << std::uniform_int_distribution<int>(0, std::max(0, std::min(v.def.channels, 31) - 1))(rng_)
               : (a.type >= 9 && a.type <= 15 ? 1 : 0);
    a.state = 1;
    const std::uint32_t seed = static_cast<std::uint32_t>(rng_());
    a.tail = DefaultAlarmTail(a.type, seed, UtcNow());
    AlarmLocked(v, a, out);
    // The alarm ends after a while.
    const std::string id = v.def.id;
    // Changed after the start was sent, so the copy captured below ends the alarm with the same
    // type, id and tail.
    a.state = 2;
    // The step keeps the device id, not the vehicle's address, and looks it up when it runs; a
    // vehicle that is offline by then gets no end message.
    Schedule(scenario_.alarmsPerSecond > 0 ? kStreamAlarmMs : scenario_.alarmIntervalMs, [this, id, a](Outbox& o) -> long {
        AlarmSpec end = a;
        end.time = 0;
        if (VehicleState* x = Find(id); x && x->online) AlarmLocked(*x, end, o);
        return -1;
    });
}

void DeviceSim::StatusTraffic(std::uint64_t now, Outbox& out) {
    if (now < nextStatusMs_) return;
    std::uniform_int_distribution<std::size_t> pick(0, vehicles_.size() - 1);
    VehicleState& v = vehicles_[pick(rng_)];
    // One draw picks the change: 0 flips online, 1 to 3 flip a channel's video loss, 4 to 6 its
    // recording. The rest, or a vehicle without channels, raises a zone alarm if it is an online
    // boat and otherwise does nothing.
    const int what = std::uniform_int_distribution<int>(0, 9)(rng_);
    if (what == 0) {
        SetOnlineLocked(v, !v.online, out);
    } else if (v.online && what <= 6 && !v.channels.empty()) {
        auto& ch = v.channels[std::uniform_int_distribution<std::size_t>(0, v.channels.size() - 1)(rng_)];
        if (what <= 3) ch.videoLost = !ch.videoLost;
        else ch.recording = !ch.recording;
        VehicleEvent(out, v, kEvStatus, {Field::Of(StatusText(v))});
    } else if (v.online && v.def.kind == "boat") {
        // The values follow from the draw: 7 gives zone type 2, zone id 107 and a water value of
        // 3.6.
        VehicleEvent(out, v, kEvZoneAlarm, {Field::Of(ZoneAlarmText(v, 1, 1 + what % 3, 100 + what,
                                                                     1.5 + what * 0.3, UtcNow())),
                                            Field::Of(std::string())});
    }
    const unsigned mean = scenario_.statusIntervalMs;
    nextStatusMs_ = now + Scaled(std::uniform_int_distribution<unsigned>(mean / 2, mean + mean / 2)(rng_));
}

// Carries out one script entry. A missing or non-numeric number counts as 0, and an unknown device
// or action is ignored.
void DeviceSim::RunScript(const ScriptEntry& e, Outbox& out) {
    auto argInt = [&e](std::size_t i) { return i < e.args.size() ? std::atoi(e.args[i].c_str()) : 0; };
    // Handled before the argument check because it names no device.
    if (e.action == "drop_connection") {
        for (auto& c : connections_) c->socket.Shutdown();
        return;
    }
    if (e.args.empty()) return;
    VehicleState* v = Find(e.args[0]);
    if (!v) return;
    if (e.action == "online") {
        // Without a second argument the device goes offline.
        SetOnlineLocked(*v, argInt(1) != 0, out);
    } else if (e.action == "alarm") {
        // alarm <device> <type> <state> <id> [tail...]
        AlarmSpec a;
        a.type = argInt(1);
        a.state = argInt(2);
        a.id = argInt(3);
        for (std::size_t i = 4; i < e.args.size(); ++i) a.tail += (i > 4 ? " " : "") + e.args[i];
        AlarmLocked(*v, a, out);
    } else if (e.action == "status") {
        // status <device> [channel record videolost] [sd1 sd2 outstore hdd]
        if (e.args.size() >= 4) {
            // A channel out of range changes nothing, but the status event is still sent. A script
            // can thus pass -1 to set only the storage values.
            const int ch = argInt(1);
            if (ch >= 0 && ch < static_cast<int>(v->channels.size())) {
                v->channels[static_cast<std::size_t>(ch)].recording = argInt(2) != 0;
                v->channels[static_cast<std::size_t>(ch)].videoLost = argInt(3) != 0;
            }
        }
        if (e.args.size() >= 8) {
            v->sd1 = argInt(4); v->sd2 = argInt(5); v->outStore = argInt(6); v->hdd = argInt(7);
        }
        VehicleEvent(out, *v, kEvStatus, {Field::Of(StatusText(*v))});
    } else if (e.action == "gps") {
        // Ten seconds of travel on top of the generated movement, since lastMoveMs is left alone.
        // A vehicle that cannot move still reports its position.
        MoveAlong(*v, 10);
        v->lastFixTime = UtcNow();
        VehicleEvent(out, *v, kEvGps, {Field::Of(GpsText(*v, v->lastFixTime))});
    } else if (e.action == "zone") {
        // zone <device> <opt> <zoneType> <zoneId> <waterVal>
        VehicleEvent(out, *v, kEvZoneAlarm, {Field::Of(ZoneAlarmText(*v, argInt(1), argInt(2), argInt(3),
                                                          e.args.size() > 4 ? std::atof(e.args[4].c_str()) : 0,
                                                          UtcNow())),
                                  Field::Of(std::string())});
    } else if (e.action == "event") {
        // event <device> <type> <time>
        extraEvents_[v->def.id].emplace_back(argInt(1), static_cast<std::uint32_t>(std::atoll(e.args.size() > 2 ? e.args[2].c_str() : "0")));
    }
}

}  // namespace sim::device
