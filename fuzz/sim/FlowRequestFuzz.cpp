// Requests to the simulated platform's framed services over real loopback
// connections: the input is what a client sends (login preamble and
// frames), to the flow service and to the upload service in turn; each
// connection is closed after it, and the service's answers are read to the
// end. The services read frames, check the login and answer queries (the
// upload service: device lists, rules, record searches).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "sim/flow/FlowService.h"
#include "sim/upload/UploadService.h"

namespace {

sim::Service* Started(sim::Service* s) {
    sim::ServiceOptions options;
    options.host = "127.0.0.1";
    options.port = 0;
    if (!s->Start(options)) std::abort();
    return s;
}

sim::Service& Flow() {
    static sim::Service* service = [] {
        sim::FlowDirectory directory;
        directory.users = {{"admin", "pw"}, {"harbour", "ferry88"}};
        directory.vehicleIds = {"10001", "20002"};
        return Started(new sim::FlowService(directory));
    }();
    return *service;
}

sim::Service& Upload() {
    static sim::Service* service = [] {
        sim::UploadDirectory directory;
        directory.vehicles = {{"10001", "Bus-1", "City", 4, 0}, {"20002", "Ferry-2", "Harbour", 8, 1}};
        directory.users = {{"admin", "pw", {0, 1}}, {"harbour", "ferry88", {1}}};
        return Started(new sim::UploadService(directory));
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

void Exchange(std::uint16_t port, const std::uint8_t* data, std::size_t size) {
    const int fd = Connect(port);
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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Exchange(Flow().Port(), data, size);
    Exchange(Upload().Port(), data, size);
    return 0;
}
