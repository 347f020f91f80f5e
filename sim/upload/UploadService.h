// The platform's upload service (port 10103 by default), the peer of
// KvFTPClient. Each connection logs in first (20-byte preamble, command
// 40002, user name and password checked against the scenario's users; a
// refused login ends the connection, an accepted one is answered with the
// session's 135-byte logon block). Then it answers:
//  - heartbeats (40012) with command 0, sequence 1;
//  - the device-list request (40003) with one 40003 message holding a
//    168-byte record per vehicle of the user's group and its subgroups;
//  - rule requests (10518) with the device's rules message (10516): the last
//    rules message stored for it, else a default of Record items for its
//    channels, every day, over WIFI;
//  - rules messages (10516): stored per device when the device is in the
//    user's fleet and the message carries the session's logon block (or is
//    a count of 0 with the time alone, no rules);
//  - record searches (10517) with the recordings the device uploaded in the
//    span (made up from the seed: six a day, ordinary, alarm and video-loss
//    recordings in turn), at most 5000 per answer.
// Any request before the login, and a frame that breaks the framing, ends the
// connection.
//
// Scripted faults for tests: silence (nothing is answered any more), dropping
// every connection, a message longer than the tool's buffer, and raw bytes.
//
// Threads: Start/Stop, the scripting calls and Snapshot from any thread; one
// service thread inside polls the listening socket and every connection.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kvftpclient/UploadMessages.h"
#include "sim/core/Service.h"

namespace sim {

// What the service needs of a scenario; texts in code page 936.
struct UploadVehicle {
    std::string id, name, group;
    int channels = 4;
    std::size_t index = 0;  // seeds its recordings
};
struct UploadUser {
    std::string name, password;
    std::vector<std::size_t> vehicles;  // indexes into UploadDirectory::vehicles, in list order
};
struct UploadDirectory {
    std::vector<UploadUser> users;
    std::vector<UploadVehicle> vehicles;
    std::uint64_t seed = 1;
    std::uint32_t defaultRulesTime = 0;  // build time of the default rules
};

class UploadService : public Service {
public:
    static constexpr std::uint16_t kDefaultPort = upload::kDefaultPort;
    static constexpr std::size_t kMaxRecordsPerAnswer = 5000;

    explicit UploadService(UploadDirectory directory);
    ~UploadService() override;
    UploadService(const UploadService&) = delete;
    UploadService& operator=(const UploadService&) = delete;

    bool Start(const ServiceOptions& options) override;
    void Stop() override;
    std::uint16_t Port() const override { return port_; }

    void SetSilent(bool silent) { silent_ = silent; }
    void DropConnections();
    // A 10517 header whose length passes the tool's message buffer, to every
    // logged-in connection.
    void SendOversizeMessage();
    // Bytes as they are, to every logged-in connection.
    void SendRaw(const std::vector<std::uint8_t>& bytes);

    // The recordings the service answers for a vehicle between two UTC times.
    static std::vector<UploadedRecord> Recordings(const UploadVehicle& vehicle, std::uint64_t seed, std::int64_t from,
                                                  std::int64_t to);

    struct Seen {
        std::vector<std::vector<std::uint8_t>> loginFrames;  // preamble, header and body as received
        std::vector<std::vector<std::uint8_t>> ruleMessages;  // stored 10516 messages as received
        std::vector<std::vector<std::uint8_t>> searches;      // 10517 requests as received
        int acceptedLogins = 0;
        int refusedLogins = 0;
        int heartbeats = 0;
        int deviceListRequests = 0;
        int ruleRequests = 0;
        int refusedRules = 0;
        int connections = 0;
    };
    Seen Snapshot() const;

private:
    struct Connection;
    void Loop();
    void Accept();
    bool Receive(Connection& c);
    bool Handle(Connection& c, const ::Frame& frame);
    bool Login(Connection& c, const ::Frame& frame);
    bool StoreRules(Connection& c, const ::Frame& frame);
    bool AnswerRules(Connection& c, const ::Frame& frame);
    bool AnswerSearch(Connection& c, const ::Frame& frame);
    bool SendDeviceList(Connection& c, std::uint16_t sequence);
    bool Reply(Connection& c, ServerMsgHeader header, const std::vector<std::uint8_t>& body);
    const UploadVehicle* FleetVehicle(const Connection& c, const std::string& id) const;
    void Wake();

    UploadDirectory directory_;
    int listen_ = -1;
    int wake_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> silent_{false};
    std::thread thread_;
    mutable std::mutex lock_;  // connections_, rules_, seen_, sessions_
    std::vector<std::shared_ptr<Connection>> connections_;
    std::map<std::string, std::vector<std::uint8_t>> rules_;  // device id -> rules body as received
    std::uint32_t sessions_ = 0;
    Seen seen_;
};

// The service for a scenario: its users with the vehicles of their group and
// its subgroups, names converted to code page 936.
std::unique_ptr<Service> MakeUploadService(const Scenario& scenario);

}  // namespace sim
