/*
 * Wraps blocking IPv4 TCP descriptors for both ends of a connection. A Socket gets its descriptor
 * from Connect or its constructor, which can take what Accept returns. Senders share one mutex and
 * the reading calls take no lock, so Shutdown comes first to end blocked calls, and Close once the
 * reader has finished.
 */
#include "dravlink/Net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dravlink::net {

Socket::~Socket() { Close(); }

bool Socket::Connect(const std::string& host, int port, int timeoutMs) {
    Close();
    if (host.empty() || port <= 0 || port > 65535) return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &res) != 0 || !res) return false;
    int fd = socket(res->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool ok = false;
    if (fd >= 0) {
        const int flags = fcntl(fd, F_GETFL, 0);
        // Non-blocking only while connecting, so that poll can bound the wait; the old flags are
        // put back below because SendAll and Receive count on a blocking socket.
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        int rc = connect(fd, res->ai_addr, res->ai_addrlen);
        if (rc == 0) {
            ok = true;
        } else if (errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, timeoutMs) == 1) {
                // Writable only means the attempt is over; SO_ERROR tells whether it succeeded (0)
                // or, say, was refused.
                int err = 0;
                socklen_t len = sizeof err;
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
                ok = err == 0;
            }
        }
        fcntl(fd, F_SETFL, flags);
        if (ok) {
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            fd_ = fd;
        } else {
            ::close(fd);
        }
    }
    freeaddrinfo(res);
    return ok;
}

// Holds the mutex for the whole buffer, so frames of two threads never interleave. After false,
// part of the bytes may already have gone out, leaving the peer with an incomplete frame.
bool Socket::SendAll(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(sendMutex_);
    if (fd_ < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL makes a send to a closed connection return an error instead of raising
        // SIGPIPE, which by default ends the process.
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool Socket::SendFrame(const proto::Frame& frame) { return SendAll(proto::EncodeFrame(frame)); }

long Socket::Receive(void* buf, std::size_t size) {
    if (fd_ < 0) return 0;
    for (;;) {
        const ssize_t n = ::recv(fd_, buf, size, 0);
        if (n < 0 && errno == EINTR) continue;
        return n < 0 ? 0 : static_cast<long>(n);
    }
}

bool Socket::WaitReadable(int timeoutMs) {
    if (fd_ < 0) return true;
    pollfd p{fd_, POLLIN, 0};
    for (;;) {
        const int rc = poll(&p, 1, timeoutMs);
        if (rc < 0 && errno == EINTR) continue;
        // A poll error counts as readable too, so the caller goes on to Receive instead of taking
        // it for a timeout.
        return rc != 0;
    }
}

void Socket::SetSendTimeout(int timeoutMs) {
    if (fd_ < 0) return;
    // 1500 ms becomes 1 s and 500000 microseconds. Once a send runs out of time with nothing
    // taken, SendAll returns false.
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Takes no lock: a sender blocked in SendAll holds the mutex, and this call must be able to wake
// it.
void Socket::Shutdown() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void Socket::Close() {
    std::lock_guard<std::mutex> lock(sendMutex_);
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

Listener::~Listener() { Close(); }

bool Listener::Listen(const std::string& address, int port) {
    Close();
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1 ||
        bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0) {
        ::close(fd);
        return false;
    }
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    fd_ = fd;
    return true;
}

int Listener::Accept() {
    for (;;) {
        if (fd_ < 0) return -1;
        const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0) {
            int one = 1;
            setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            return c;
        }
        // A peer that gave up before being accepted does not end the loop; after Shutdown accept4
        // fails with another error and -1 goes back.
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return -1;
    }
}

void Listener::Shutdown() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void Listener::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace dravlink::net
