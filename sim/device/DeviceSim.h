// The device side of the simulated platform: serves the control's protocol
// (sim/PROTOCOL.md) for the fleet of a scenario. Tests start it in-process on
// an ephemeral port; the simulator program starts it with the default scenario.
//
// Each user sees the groups and vehicles of its own group and its subgroups:
// its lists, the events of those vehicles and the calls on them.
//
// As a server it holds out against slow and hostile clients: every connection
// has a bounded send queue (a client too far behind is dropped, the others go
// on), frames stay small until the login succeeds, connections are bounded in
// number and closed when they stay silent, and large answers are made piece by
// piece outside the lock.
//
// Threads: one accept thread, a reader and a writer per connection, one
// ticker that runs the scenario's script, the generated traffic and the timed
// operations. All scenario timing goes through win::GetClock(), so a
// ManualClock drives it in tests; the silence and login time-outs of
// connections run on real time. Every public function may be called from any
// thread; mutex_ guards the fleet, the jobs and the connection list.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "ParamStore.h"
#include "DeviceScenario.h"
#include "LiveTypes.h"
#include "Recordings.h"
#include "Texts.h"
#include "dravlink/Net.h"
#include "dravlink/Protocol.h"

namespace sim::device {

class LiveHub;
class TalkHub;
class PlaybackHub;

class DeviceSim {
public:
    DeviceSim();
    ~DeviceSim();
    DeviceSim(const DeviceSim&) = delete;
    DeviceSim& operator=(const DeviceSim&) = delete;

    // Takes the fleet of a scenario (once; a second call keeps the first fleet).
    void Load(const Scenario& scenario);
    // Loads the scenario and listens on address:port (0 = ephemeral).
    bool Start(const Scenario& scenario, const std::string& address = "127.0.0.1", int port = 0);
    // Answers one request as a connection logged in with a view of the whole
    // fleet, without a socket: the frames the platform would send back
    // (answer and events). For tools and the fuzz target; operations it
    // starts run only while the service runs.
    std::vector<dravlink::proto::Frame> Serve(const dravlink::proto::Frame& request);
    // Closes every connection and the listening socket; the fleet's state is kept.
    void Stop();
    int Port() const { return port_; }

    // Injections for tests and tools; each is also a script action.
    void SetOnline(const std::string& deviceId, bool online);
    void RaiseAlarm(const std::string& deviceId, const AlarmSpec& alarm);
    void SendStatus(const std::string& deviceId);
    void SendGps(const std::string& deviceId);
    void SendZoneAlarm(const std::string& deviceId, int opt, int zoneType, int zoneId, double waterVal);
    void AddDeviceEvent(const std::string& deviceId, int type, std::uint32_t time);
    void DropConnections();
    // Replaces the scenario's device faults.
    void SetFaults(Faults faults);

    // What a device holds now.
    std::map<int, std::string> Fences(const std::string& deviceId);
    std::string ReadParam(const std::string& deviceId, const std::string& query);
    // The latest 64 parameter writes the device has received, oldest first:
    // block key (IOALARM for the IO alarm text) and the text as it arrived,
    // also when the write was refused.
    std::vector<std::pair<std::string, std::string>> ParamWrites(const std::string& deviceId);
    bool IsOnline(const std::string& deviceId);
    // Logged-in connections.
    int ConnectionCount();
    // Open connections, logged in or not.
    int OpenConnectionCount();
    // Seconds since 1970 that the platform stamps on texts now.
    std::uint32_t UtcNow();

    // Live media: what a device channel's stream and a device's talk did.
    LiveStreamStats LiveStats(const std::string& deviceId, int channel);
    int RunningLiveStreams();
    // Recordings that play for the connections now.
    int RunningPlaybacks();
    TalkStats Talk(const std::string& deviceId);
    // Streams that start from now on take their pictures from `factory`;
    // empty restores the drawn picture.
    void SetLiveSourceFactory(LiveSourceFactory factory);

private:
  public:
    struct Connection;  // DeviceSimInternal.h

  private:
    struct Out {
        std::shared_ptr<Connection> to;  // null: every logged-in connection that sees `vehicle`
        dravlink::proto::Frame frame{};
        long vehicle = -1;                                   // index of the vehicle it is about; -1: none
        std::function<dravlink::proto::Frame()> make = {};  // made outside the lock, when set
    };
    using Outbox = std::vector<Out>;
    using Visibility = std::shared_ptr<const std::vector<bool>>;  // by vehicle index

    void AcceptLoop();
    void ReadLoop(std::shared_ptr<Connection> c);
    void Handle(const std::shared_ptr<Connection>& c, const dravlink::proto::Frame& req, Outbox& out);
    void HandleLogin(const std::shared_ptr<Connection>& c, const dravlink::proto::Frame& req,
                     dravlink::proto::Frame& r);
    void AnswerList(const Connection& c, const dravlink::proto::Frame& req, dravlink::proto::Frame& r);
    void TickLoop();
    void Tick(std::uint64_t nowMs, Outbox& out);
    void RunScript(const ScriptEntry& e, Outbox& out);
    void Traffic(std::uint64_t nowMs, Outbox& out);
    void GpsTraffic(std::uint64_t nowMs, Outbox& out);
    void AlarmTraffic(std::uint64_t nowMs, Outbox& out);
    void RandomAlarm(Outbox& out);
    void StatusTraffic(std::uint64_t nowMs, Outbox& out);
    void Send(Outbox& out);

    // Helpers that run with mutex_ held.
    VehicleState* Find(const std::string& idOrName);
    // The vehicle as a connection sees it: null when its user does not see it.
    VehicleState* FindFor(const Connection& c, const std::string& idOrName);
    ParamStore& Params(const VehicleState& v);
    Visibility VisibleTo(int group) const;
    void Event(Outbox& out, int id, std::vector<dravlink::proto::Field> fields,
               std::shared_ptr<Connection> to = nullptr);
    void VehicleEvent(Outbox& out, const VehicleState& v, int id, std::vector<dravlink::proto::Field> fields);
    void SetOnlineLocked(VehicleState& v, bool online, Outbox& out);
    void AlarmLocked(VehicleState& v, const AlarmSpec& a, Outbox& out);
    void MoveAlong(VehicleState& v, double seconds);
    bool FaultOffline(const std::string& id, const char* op);
    bool FaultSilent(const std::string& id, const std::string& query);
    void RecordWrite(const std::string& id, const std::string& key, const std::string& text);
    // Live video, voice talk and remote pictures (DeviceMedia.cpp); `v` is
    // the device the connection sees, null when it does not see one.
    void HandleMedia(const std::shared_ptr<Connection>& c, const dravlink::proto::Frame& req, VehicleState* v,
                     Outbox& out);
    void StartEventDownload(const std::shared_ptr<Connection>& c, const VehicleState& v, std::uint32_t transfer,
                            int channel, std::int32_t start, std::uint32_t seconds);
    // Recordings and pictures on the recorders' disks (DeviceRecordings.cpp).
    void HandleRecordings(const std::shared_ptr<Connection>& c, const dravlink::proto::Frame& req, VehicleState* v,
                          Outbox& out);
    void StartFileTransfer(const std::shared_ptr<Connection>& c, const VehicleState& v, std::uint32_t transfer,
                           const RecordingFile& file, std::uint32_t from, std::uint32_t to, std::int64_t resume);
    // Runs `step` after delayMs (scenario time); the step answers the delay to
    // its next run, or a negative number when it is done.
    void Schedule(std::uint64_t delayMs, std::function<long(Outbox&)> step);
    std::uint64_t Scaled(std::uint64_t ms) const;
    std::uint64_t NowMs();

    Scenario scenario_;
    std::unique_ptr<LiveHub> live_;
    std::unique_ptr<TalkHub> talk_;
    std::unique_ptr<PlaybackHub> playback_;
    std::unique_ptr<RecordingCache> recordings_;
    // (connection, device) -> file session; EndFileSession moves it on, which
    // ends the transfers of the older session.
    std::map<std::pair<const Connection*, std::string>, std::uint32_t> fileSessions_;
    int transfers_ = 0;  // recording and picture transfers in flight, of every connection
    dravlink::net::Listener listener_;
    int port_ = 0;
    std::thread acceptThread_;
    std::thread tickThread_;

    std::mutex mutex_;
    std::condition_variable cv_;
    bool running_ = false;
    std::vector<std::shared_ptr<Connection>> connections_;
    std::vector<VehicleState> vehicles_;
    std::unordered_map<std::string, std::size_t> byId_, byName_;
    std::unordered_map<std::string, ParamStore> params_;  // made on first use
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> paramWrites_;  // device -> writes
    std::map<std::string, std::vector<std::pair<int, std::uint32_t>>> extraEvents_;
    std::map<std::string, std::pair<int, std::size_t>> firmware_;  // uploaded firmware name -> type, bytes
    std::multimap<std::uint64_t, std::function<long(Outbox&)>> jobs_;  // by due time
    std::size_t scriptPos_ = 0;
    std::uint64_t startMs_ = 0;
    std::uint32_t startUtc_ = 0;
    std::uint64_t nextAlarmMs_ = 0, nextStatusMs_ = 0, lastGpsMs_ = 0, lastAlarmMs_ = 0;
    double gpsDue_ = 0, alarmsDue_ = 0;  // fractions carried between ticks
    std::size_t gpsCursor_ = 0;
    std::mt19937 rng_;
    bool stateInitialised_ = false;
};

}  // namespace sim::device
