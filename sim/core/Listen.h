// A listening TCP socket for the simulated services: bound to host:port
// (port 0: an ephemeral port) with SO_REUSEADDR.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

// The socket, or -1; `bound` gets the port it listens on.
int ListenTcp(const std::string& host, std::uint16_t port, std::uint16_t* bound, int backlog = 16);

}  // namespace sim
