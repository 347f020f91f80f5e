// The device side of the simulated platform: serves the control's protocol
// (sim/PROTOCOL.md) for the fleet of a scenario. Tests start it in-process on
// an ephemeral port; the simulator program starts it with the default scenario.
//
// Threads: one accept thread, one reader per connection, one ticker that runs
// the scenario's script, the generated traffic and the timed operations. All
// timing goes through win::GetClock(), so a ManualClock drives it in tests.
// Every public function may be called from any thread.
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
#include <vector>

#include "ParamStore.h"
#include "DeviceScenario.h"
#include "Texts.h"
#include "dravlink/Net.h"
#include "dravlink/Protocol.h"

namespace sim::device {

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
    // Answers one request as a logged-in connection, without a socket: the
    // frames the platform would send back (answer and events). For tools and
    // the fuzz target; operations it starts run only while the service runs.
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
    int ConnectionCount();
    // Seconds since 1970 that the platform stamps on texts now.
    std::uint32_t UtcNow();

private:
    struct Connection;
    struct Job;
    struct Out {
        std::shared_ptr<Connection> to;  // null: every logged-in connection
        dravlink::proto::Frame frame;
    };
    using Outbox = std::vector<Out>;

    void AcceptLoop();
    void ReadLoop(std::shared_ptr<Connection> c);
    void Handle(const std::shared_ptr<Connection>& c, const dravlink::proto::Frame& req, Outbox& out);
    void TickLoop();
    void Tick(std::uint64_t nowMs, Outbox& out);
    void RunScript(const ScriptEntry& e, Outbox& out);
    void Traffic(std::uint64_t nowMs, Outbox& out);
    void Send(Outbox& out);

    // Helpers that run with mutex_ held.
    VehicleState* Find(const std::string& idOrName);
    void Event(Outbox& out, int id, std::vector<dravlink::proto::Field> fields,
               std::shared_ptr<Connection> to = nullptr);
    void SetOnlineLocked(VehicleState& v, bool online, Outbox& out);
    void AlarmLocked(VehicleState& v, const AlarmSpec& a, Outbox& out);
    void MoveAlong(VehicleState& v, double seconds);
    bool FaultOffline(const std::string& id, const char* op);
    bool FaultSilent(const std::string& id, const std::string& query);
    void RecordWrite(const std::string& id, const std::string& key, const std::string& text);
    // Runs `step` after delayMs (scenario time); the step answers the delay to
    // its next run, or a negative number when it is done.
    void Schedule(std::uint64_t delayMs, std::function<long(Outbox&)> step);
    std::uint64_t Scaled(std::uint64_t ms) const;
    std::uint64_t NowMs();

    Scenario scenario_;
    dravlink::net::Listener listener_;
    int port_ = 0;
    std::thread acceptThread_;
    std::thread tickThread_;

    std::mutex mutex_;
    std::condition_variable cv_;
    bool running_ = false;
    std::vector<std::shared_ptr<Connection>> connections_;
    std::vector<VehicleState> vehicles_;
    std::map<std::string, ParamStore> params_;
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> paramWrites_;  // device -> writes
    std::map<std::string, std::vector<std::pair<int, std::uint32_t>>> extraEvents_;
    std::map<std::string, std::string> firmware_;  // uploaded firmware name -> type
    std::map<std::string, std::vector<std::string>> tasks_;  // firmware name -> device ids
    std::vector<Job> jobs_;
    std::size_t scriptPos_ = 0;
    std::uint64_t startMs_ = 0;
    std::uint32_t startUtc_ = 0;
    std::uint64_t nextGpsMs_ = 0, nextAlarmMs_ = 0, nextStatusMs_ = 0, lastMoveMs_ = 0;
    std::mt19937 rng_;
    bool stateInitialised_ = false;
};

}  // namespace sim::device
