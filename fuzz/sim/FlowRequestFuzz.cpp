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

int Connect(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) std::abort();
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
