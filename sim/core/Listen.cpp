/*
 * Opens a listening IPv4 TCP socket and reports the port it got; a failure once the socket exists
 * closes it before -1 is returned.
 */
#include "Listen.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {

int ListenTcp(const std::string& host, std::uint16_t port, std::uint16_t* bound, int backlog) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    socklen_t len = sizeof addr;
    // inet_pton takes dotted addresses and resolves no names. getsockname overwrites addr, which
    // turns a requested port 0 into the real one.
    if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return -1;
    }
    if (bound) *bound = ntohs(addr.sin_port);
    return fd;
}

}  // namespace sim
