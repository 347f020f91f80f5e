// Small TCP helpers shared by the control and the simulator: loopback or named
// hosts, blocking sockets, whole-frame writes.
//
// Thread-safety: a Socket may be written by one thread while another reads it;
// Send serialises writers with its own mutex.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "dravlink/Protocol.h"

namespace dravlink::net {

class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Connects to host:port; false when nothing answers within timeoutMs.
    bool Connect(const std::string& host, int port, int timeoutMs);
    bool Valid() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    bool SendFrame(const proto::Frame& frame);
    bool SendAll(const std::string& bytes);
    // Reads what is there (blocking); 0 on end of stream or error.
    long Receive(void* buf, std::size_t size);
    // Waits until Receive would not block (data, end of stream, error or
    // Shutdown); false when `timeoutMs` passed first.
    bool WaitReadable(int timeoutMs);
    // A send that cannot go on for this long fails (0: wait for ever).
    void SetSendTimeout(int timeoutMs);
    // Wakes a blocked Receive and refuses further traffic; the descriptor stays
    // open until Close so that no other thread can reuse its number meanwhile.
    void Shutdown();
    void Close();

private:
    int fd_ = -1;
    std::mutex sendMutex_;
};

// A listening socket on 127.0.0.1 (or any address given).
class Listener {
public:
    ~Listener();
    // port 0 picks an ephemeral port; Port() tells which.
    bool Listen(const std::string& address, int port);
    int Port() const { return port_; }
    // Blocks until a peer connects; -1 once Shutdown was called.
    int Accept();
    void Shutdown();
    void Close();

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace dravlink::net
