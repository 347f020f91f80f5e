// The platform's flow-statistics service (port 10102 by default): checks the
// login of each connection against the scenario's users, answers heartbeats,
// and answers flow queries (command 60015) with one daily record per day of
// the asked range for a known vehicle: the day, the day's data volume and the
// month's volume so far (megabytes, decimal texts), at most 14 records per
// reply. An unknown vehicle gets a reply without records; a refused login or
// a request before the login ends the connection.
//
// Scripted faults for tests: silence (nothing is answered any more), a next
// flow reply of a chosen body size (949 bytes is over the client's limit),
// stale replies (an older sequence) ahead of every answer, and dropping every
// open connection.
//
// Connections are bounded in number and closed after a silence longer than
// three heartbeat periods. What the service keeps of the logins it saw has no
// password in it.
//
// Threads: Start/Stop and the scripting calls from any thread; one accept
// thread and one thread per connection inside.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/net/ServerFraming.h"
#include "sim/core/Service.h"

namespace sim {

// What the service needs of a scenario; texts in code page 936.
struct FlowUser {
    std::string name;
    std::string password;
};
struct FlowDirectory {
    std::vector<FlowUser> users;
    std::vector<std::string> vehicleIds;
};

class FlowService : public Service {
public:
    static constexpr std::uint16_t kDefaultPort = 10102;

    explicit FlowService(FlowDirectory directory);
    ~FlowService() override;
    FlowService(const FlowService&) = delete;
    FlowService& operator=(const FlowService&) = delete;

    // Listens on host:port (port 0: an ephemeral port). False when it cannot.
    bool Start(const ServiceOptions& options) override;
    void Stop() override;
    std::uint16_t Port() const override { return port_; }

    void SetSilent(bool silent) { silent_ = silent; }
    void SetNextReplyBodySize(int bytes) { nextBodySize_ = bytes; }
    // Every flow answer comes after a stale one: the same days under the
    // sequence before the query's, with day and month values of "999999".
    void SetStaleFirst(bool stale) { staleFirst_ = stale; }
    void DropConnections();

    // The volumes the service answers, so tests can check them.
    static std::string DayValue(const std::string& vehicleId, const std::string& day);

    static constexpr std::size_t kMaxConnections = 64;
    static constexpr int kIdleTimeoutMs = 90000;
    static constexpr std::size_t kLoginFramesKept = 16;
    // Before Start: other bounds (tests).
    void SetLimits(std::size_t maxConnections, int idleTimeoutMs) {
        maxConnections_ = maxConnections;
        idleTimeoutMs_ = idleTimeoutMs;
    }

    struct Seen {
        // The last logins: preamble + header as received, the password field zeroed.
        std::vector<std::vector<std::uint8_t>> loginFrames;
        int acceptedLogins = 0;
        int refusedLogins = 0;
        int heartbeats = 0;
        int queries = 0;
        int connections = 0;
    };
    Seen Snapshot() const;

private:
    struct Connection;
    void AcceptLoop();
    void Serve(std::shared_ptr<Connection> c, std::shared_ptr<std::atomic<bool>> done);
    bool Handle(Connection& c, const ::Frame& frame);
    bool Reply(Connection& c, std::uint16_t command, std::uint16_t sequence, const std::string& text2,
               const std::vector<std::uint8_t>& body);
    bool AnswerQuery(Connection& c, const ::Frame& frame);

    FlowDirectory directory_;
    int listen_ = -1;
    int wake_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> silent_{false};
    std::atomic<int> nextBodySize_{-1};
    std::atomic<bool> staleFirst_{false};
    std::thread acceptThread_;
    mutable std::mutex lock_;
    std::vector<std::shared_ptr<Connection>> connections_;
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Worker> workers_;
    Seen seen_;
    std::size_t maxConnections_ = kMaxConnections;
    int idleTimeoutMs_ = kIdleTimeoutMs;
};

// The service for a scenario: its users (names and passwords converted to
// code page 936) and its vehicles' device ids.
std::unique_ptr<Service> MakeFlowService(const Scenario& scenario);

}  // namespace sim
