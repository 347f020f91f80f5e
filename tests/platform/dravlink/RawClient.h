// A client of the simulated device service that speaks the protocol by hand,
// for tests of the server's side. Used from one test thread.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "dravlink/Net.h"
#include "dravlink/Protocol.h"

namespace dravtest {

using dravlink::proto::Field;
using dravlink::proto::Frame;
namespace proto = dravlink::proto;
namespace net = dravlink::net;

// A client that speaks the protocol by hand.
class RawClient {
public:
    explicit RawClient(int port) { connected = socket.Connect("127.0.0.1", port, 2000); }
    // A client with a small receive window, which falls behind at once when
    // it stops reading.
    RawClient(int port, int receiveBuffer) : socket(::socket(AF_INET, SOCK_STREAM, 0)) {
        ::setsockopt(socket.Fd(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(socket.Fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    // Sends a request and reads until its answer; events on the way are kept.
    std::optional<Frame> Request(std::uint32_t code, std::vector<Field> fields) {
        Frame f;
        f.kind = proto::Kind::Request;
        f.id = ++lastId;
        f.code = code;
        f.fields = std::move(fields);
        if (!socket.SendFrame(f)) return std::nullopt;
        while (auto in = Next(5000)) {
            if (in->kind == proto::Kind::Response && in->id == f.id) return in;
            if (in->kind == proto::Kind::Event) events.push_back(std::move(*in));
            if (in->kind == proto::Kind::Media) media.push_back(std::move(*in));
        }
        return std::nullopt;
    }
    bool Login(const std::string& user, const std::string& password) {
        auto r = Request(proto::kOpLogin, {Field::Of(user), Field::Of(password)});
        return r && r->code == proto::kOk;
    }
    std::vector<std::string> List(std::uint32_t code) {
        std::vector<std::string> texts;
        auto r = Request(code, {Field::Of(0), Field::Of(INT32_MAX)});
        if (!r || r->code != proto::kOk) return texts;
        for (std::size_t i = 1; i < r->fields.size(); ++i) texts.push_back(r->fields[i].s);
        return texts;
    }
    // The next frame within `ms`; nothing when none came or the server closed.
    std::optional<Frame> Next(int ms) {
        char buf[65536];
        for (;;) {
            if (auto f = parser.Next()) return f;
            if (parser.Broken() || !socket.WaitReadable(ms)) return std::nullopt;
            const long n = socket.Receive(buf, sizeof buf);
            if (n <= 0) {
                closed = true;
                return std::nullopt;
            }
            parser.Feed(buf, static_cast<std::size_t>(n));
        }
    }
    // Reads (and drops) until the server closes the connection, within `ms`.
    bool ClosedWithin(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!closed && std::chrono::steady_clock::now() < end) Next(50);
        return closed;
    }
    std::vector<std::string> EventTexts(int id) {
        std::vector<std::string> out;
        for (const Frame& f : events)
            if (static_cast<int>(f.code) == id) out.push_back(f.Text(0));
        return out;
    }

    net::Socket socket;
    proto::FrameParser parser;
    std::vector<Frame> events;
    std::vector<Frame> media;  // media frames met while waiting for answers
    std::uint32_t lastId = 0;
    bool connected = false;
    bool closed = false;
};

}  // namespace dravtest
