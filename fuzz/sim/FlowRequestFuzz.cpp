// Requests to the simulated flow service over a real loopback connection:
// the input is what a client sends (login preamble and frames), the
// connection is closed after it, and the service's answers are read to the
// end. The service reads frames, checks the login and answers queries.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "sim/flow/FlowService.h"

namespace {

sim::FlowService& Service() {
    static sim::FlowService* service = [] {
        sim::FlowDirectory directory;
        directory.users = {{"admin", "pw"}, {"harbour", "ferry88"}};
        directory.vehicleIds = {"10001", "20002"};
        auto* s = new sim::FlowService(directory);
        sim::ServiceOptions options;
        options.host = "127.0.0.1";
        options.port = 0;
        if (!s->Start(options)) std::abort();
        return s;
    }();
    return *service;
}

// The client ends its input first, so its side of every connection waits out
// TIME_WAIT: each connection comes from another loopback address, or a long
// run would use up the ephemeral ports of one.
int Connect(std::uint16_t port) {
    static std::uint32_t next = 0;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(0x7F000002u + next++ % 0xFFFFFu);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
        std::abort();
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = Connect(Service().Port());
    // The service may close before it has read everything (a refused login):
    // a failed send only ends the input early.
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    char buf[4096];
    while (::recv(fd, buf, sizeof buf, 0) > 0) {
    }
    ::close(fd);
    return 0;
}
