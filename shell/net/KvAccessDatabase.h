// The flow-statistics link: one TCP connection to the platform's login server
// (port 10102, or NORVANE_FLOW_PORT of the environment when that holds a port
// number) kept for the life of the program. It connects to the last login's
// server address and logs in with its user name and password, all read from
// the program's one store of them (program::GetLoginValues), sends a heartbeat every 20 s (the link is
// rebuilt when four in a row stay unanswered), sends the flow queries that the
// flow statistics page queues, and hands every reply record to the registered
// callback.
//
// Threads: the receive, connection and send threads (StartThreads) and the
// callers of QueueFlowRequest / SetReplyCallback (any thread). The reply
// callback runs on the receive thread.
//
// The connection is shared as a reference-counted socket: a thread that uses
// it holds a reference, and closing the link only shuts the socket down (which
// wakes a blocked send or read) and drops the link's reference, so the handle
// is never closed, or reused, under another thread's feet. The link lock
// guards the connection, the heartbeat time and the credit and is never held
// across a connect, send or read. Whole messages are sent under the socket's
// own send lock, so a heartbeat and a query never interleave on the wire.
// Every timing goes through win::GetClock(). Idle threads sleep until their
// work comes: the send thread until a query is queued, the receive thread
// until there is a connection, the connection thread until the next
// heartbeat is due or the link is lost (and a second between connects).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/net/FlowQueries.h"
#include "shell/net/ServerFraming.h"


class CKvAccessDatabase {
public:
    static constexpr std::uint16_t kPort = 10102;
    static constexpr std::uint32_t kMaxBody = 948;
    static constexpr int kCredit = 3;
    static constexpr std::uint64_t kHeartbeatMs = 20000;

    struct Request {
        std::vector<std::uint8_t> body;  // up to 1024 bytes
        int length = 0;
        std::uint16_t command = 0;
    };

    CKvAccessDatabase();
    ~CKvAccessDatabase();  // stops and joins the threads
    CKvAccessDatabase(const CKvAccessDatabase&) = delete;
    CKvAccessDatabase& operator=(const CKvAccessDatabase&) = delete;

    // Stores a flow query (command 60015) and answers its sequence number.
    int QueueFlowRequest(const void* body, int length);
    // Once it returns, the former callback is not running and is not called
    // again; the callback must not call back into the link.
    void SetReplyCallback(FlowReplyCallback callback, void* context);
    // Receive, connection and send threads, in this order.
    void StartThreads();
    void StopThreads();
    // The service port (tests start the simulated service elsewhere).
    void SetPort(std::uint16_t port) { port_ = port; }
    // kPort, or the port NORVANE_FLOW_PORT names.
    static std::uint16_t ConfiguredPort();

    int ConnectAndLogin();
    int SendRequest(std::uint16_t sequence, const Request& request);
    static void ReceiveThreadProc(CKvAccessDatabase* link);
    static void ConnectThreadProc(CKvAccessDatabase* link);
    static void SendThreadProc(CKvAccessDatabase* link);

    // Handles one received message (the receive thread; also the fuzz target).
    void HandleMessage(const ServerMsgHeader& header, const std::uint8_t* body, std::size_t size);

    bool IsConnected() const;
    int Credit() const;

private:
    struct Socket;
    std::shared_ptr<Socket> Current() const;
    void Reset(const std::shared_ptr<Socket>& socket);
    int SendWhole(const std::shared_ptr<Socket>& socket, const std::uint8_t* data, int n);
    // Sleeps `ms` (Clock::kForever: no limit) or until stopped, or until `wake` is
    // raised, which it lowers; false when stopping.
    bool Pause(std::uint64_t ms, std::atomic<bool>* wake = nullptr);
    // Raises `wake` and ends the Pause that waits for it.
    void Nudge(std::atomic<bool>& wake);
    bool Stopping() const { return stop_.load(); }

    // Pending requests and the sequence counter.
    std::mutex requestLock_;
    std::map<int, Request> pending_;
    int counter_ = 0;

    // Connection and heartbeat state.
    mutable std::mutex linkLock_;
    std::shared_ptr<Socket> socket_;
    std::uint64_t lastHeartbeat_ = 0;
    int credit_ = kCredit;

    std::mutex callbackLock_;
    FlowReplyCallback callback_ = nullptr;
    void* context_ = nullptr;

    std::uint16_t port_ = kPort;
    std::atomic<bool> stop_{false};
    // A query is queued; the link is up; the link was lost.
    std::atomic<bool> sendWake_{false}, receiveWake_{false}, connectWake_{false};
    std::mutex sleepLock_;
    std::condition_variable sleepCv_;
    int wake_ = -1;  // eventfd that ends the receive thread's wait
    std::vector<std::thread> threads_;
};
