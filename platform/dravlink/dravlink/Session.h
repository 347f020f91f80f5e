// The platform login that the control instances of a process share: one TCP
// connection, its reader thread, pending calls, reconnection, and the event
// fan-out to the attached instances. Internal to the control.
//
// Threads: Call and the Attach/Route functions are safe from any thread. The
// reader thread runs Run(); it never waits for a host's UI thread (events are
// posted through each host's Executor).
#pragma once

#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dravlink/Control.h"
#include "dravlink/Net.h"
#include "dravlink/Protocol.h"

namespace dravlink {

// What one instance keeps: its host and its local state.
struct ControlCore : std::enable_shared_from_this<ControlCore> {
    std::mutex mutex;
    EventSink* sink = nullptr;
    Executor* executor = nullptr;
    bool attached = false;  // receives the login's events
    bool owner = false;     // made the login

    // Posts the event to the host's UI thread (or delivers it at once without
    // an executor).
    void Deliver(int eventId, Args args);
};

class Session : public std::enable_shared_from_this<Session> {
public:
    // The login of the process; null before the first login and after logout.
    static std::shared_ptr<Session> Current();
    // Starts a new login (replacing any current one). The outcome arrives as
    // the server-state event on the attached instances.
    static std::shared_ptr<Session> Start(const std::string& host, int port,
                                          const std::string& user, const std::string& password);
    // Ends the current login if it is `s`.
    static void End(const std::shared_ptr<Session>& s);

    static void Attach(const std::shared_ptr<ControlCore>& core);
    static void Detach(ControlCore* core);

    ~Session();

    // Sends a request and waits for its answer; nothing when the connection is
    // down, the call timed out, or the login ended meanwhile.
    std::optional<proto::Frame> Call(std::uint32_t code, std::vector<proto::Field> fields,
                                     std::uint32_t* idOut = nullptr);
    // A fresh request id (for transfers that are registered before the call).
    std::uint32_t NextId();
    // Sends a request with a given id and waits for its answer.
    std::optional<proto::Frame> CallWithId(std::uint32_t id, std::uint32_t code,
                                           std::vector<proto::Field> fields);

    // Events of an operation go to the instance that started it.
    void Route(int eventId, const std::shared_ptr<ControlCore>& core);

    struct Download {
        std::weak_ptr<ControlCore> core;
        std::wstring folder;  // the caller's folder, with its trailing separator
        std::string tempPath; // file-system path of the file being written
        std::FILE* file = nullptr;
    };
    // Registers an event-file transfer before its request is sent.
    bool BeginDownload(std::uint32_t id, std::weak_ptr<ControlCore> core, const std::wstring& folder);
    void CancelDownload(std::uint32_t id);

    int UserGroup();

private:
    Session(std::string host, int port, std::string user, std::string password);
    void Stop();
    void Run();
    bool ConnectAndLogin(bool first);
    void ReadLoop();
    void OnEvent(const proto::Frame& frame);
    void FailPending();
    void FireState(int state, int err);
    void Fire(int eventId, Args args);

    const std::string host_;
    const int port_;
    const std::string user_;
    const std::string password_;

    std::mutex mutex_;
    std::condition_variable cv_;
    std::shared_ptr<net::Socket> socket_;
    proto::FrameParser pendingParser_;  // bytes read after the login answer
    bool stopping_ = false;
    bool connected_ = false;
    int userGroup_ = 0;
    std::uint32_t nextId_ = 1;
    std::map<std::uint32_t, std::optional<proto::Frame>> pending_;
    std::map<int, std::weak_ptr<ControlCore>> routes_;
    std::map<std::uint32_t, Download> downloads_;
    std::thread thread_;
};

}  // namespace dravlink
