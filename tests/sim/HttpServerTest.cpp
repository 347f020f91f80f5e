/*
 * Talks to the HTTP server and the data service over raw loopback sockets, so that tests control
 * exactly which bytes arrive and when. Requests are sent in pieces, left unfinished or not sent at
 * all, and the replies are read up to a known mark. That covers keep-alive, limits, timeouts and
 * stopping. The data service is also called directly where only its request log matters.
 */
#include "core/HttpServer.h"
#include "data/DataService.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace {

// Returns an open descriptor which the caller has to close. A failed connect is reported but the
// descriptor is returned all the same.
int Connect(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(0, connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
    return fd;
}

void Send(int fd, const std::string& s) { ASSERT_EQ(static_cast<ssize_t>(s.size()), send(fd, s.data(), s.size(), 0)); }

// Reads until `mark` has arrived or the peer closed.
std::string ReadUntil(int fd, const std::string& mark) {
    std::string out;
    char buf[4096];
    // The search covers everything received so far, so a mark split over two reads is found. Bytes
    // behind the mark are returned too and are gone for the next call, so tests send the next
    // request only after reading the reply.
    while (out.find(mark) == std::string::npos) {
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

TEST(HttpServer, KeepsConnectionsAliveAndAnswersExpectContinue) {
    sim::HttpServer server;
    std::atomic<int> calls{0};
    // Port 0 lets the system choose a free port; Port() then tells which one.
    ASSERT_TRUE(server.Start("127.0.0.1", 0, [&](const sim::HttpRequest& r) {
        ++calls;
        sim::HttpResponse resp;
        // The "|" at the end marks the end of the body for ReadUntil, and the header is looked up
        // in lower case although the client sends "SOAPAction".
        resp.body = r.method + " " + r.target + " [" + r.body + "] " + (r.Header("soapaction") ? *r.Header("soapaction") : "-") + "|";
        return resp;
    }));
    int fd = Connect(server.Port());
    Send(fd, "POST /a HTTP/1.1\r\nContent-Length: 3\r\nSOAPAction: x/M \r\n\r\nabc");
    EXPECT_NE(std::string::npos, ReadUntil(fd, "|").find("POST /a [abc] x/M |"));  // bare value keeps its blank
    // The body is held back until the interim reply arrives; a server that waited for the body
    // first would block both sides.
    Send(fd, "POST //b HTTP/1.1\r\nContent-Length: 2\r\nExpect: 100-continue\r\n\r\n");
    EXPECT_NE(std::string::npos, ReadUntil(fd, "100 Continue\r\n\r\n").find("HTTP/1.1 100 Continue"));
    Send(fd, "hi");
    EXPECT_NE(std::string::npos, ReadUntil(fd, "|").find("POST //b [hi] -|"));
    close(fd);

    fd = Connect(server.Port());
    Send(fd, "garbage\r\n\r\n");
    EXPECT_NE(std::string::npos, ReadUntil(fd, "\r\n\r\n").find("400"));
    close(fd);
    // The two good requests reached the handler; the garbage was answered with 400 before it.
    EXPECT_EQ(2, calls.load());
    server.Stop();
    EXPECT_FALSE(server.Running());
}

TEST(HttpServer, StopEndsIdleConnectionsAndStalledHandlers) {
    sim::HttpServer server;
    ASSERT_TRUE(server.Start("127.0.0.1", 0, [&](const sim::HttpRequest&) {
        // Waits up to a minute unless the server is stopping, so a Stop that failed to wake the
        // handler would hang the test noticeably.
        server.WaitStopping(60000);
        return sim::HttpResponse{};
    }));
    int idle = Connect(server.Port());
    int stalled = Connect(server.Port());
    Send(stalled, "GET / HTTP/1.1\r\n\r\n");
    // Gives the request 20 ms to reach the handler, so that Stop meets a handler that is already
    // waiting.
    usleep(20000);
    server.Stop();  // returns although a handler waited and a client sat idle
    char c;
    // Zero is an orderly close and a negative value a reset; either one ends the idle connection.
    EXPECT_LE(recv(idle, &c, 1, 0), 0);
    close(idle);
    close(stalled);
}

// The default scenario from the run folder.
bool LoadDefault(sim::Scenario& scenario) {
    std::string error;
    const char* run = std::getenv("NORVANE_RUN_DIR");
    // Without the variable the path is taken relative to the current folder. The result is
    // returned as well, so that the caller can end its test with an assertion.
    const bool ok = sim::LoadScenario(std::string(run ? run : ".") + "/sim/default.ini", scenario, error);
    EXPECT_TRUE(ok) << error;
    return ok;
}

// True when the peer closes the connection within a few seconds.
bool ClosedByPeer(int fd) {
    timeval tv{3, 0};
    // The limit holds for each recv, not for the loop as a whole; data that still arrives is read
    // and dropped.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[4096];
    for (;;) {
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n == 0) return true;
        if (n < 0) return false;  // still open when the wait ran out
    }
}

TEST(HttpServer, BoundsConnectionsAndClosesSilentOnes) {
    sim::HttpServer server;
    // At most two connections, each closed after 300 ms of silence, well within the 3 s that
    // ClosedByPeer waits.
    server.SetLimits(2, 300);
    ASSERT_TRUE(server.Start("127.0.0.1", 0, [](const sim::HttpRequest&) {
        sim::HttpResponse r;
        r.body = "ok|";
        return r;
    }));
    int a = Connect(server.Port()), b = Connect(server.Port());
    // A full exchange on both connections makes sure that the server has taken them before the
    // third one knocks.
    for (int fd : {a, b}) {
        Send(fd, "GET / HTTP/1.1\r\n\r\n");
        EXPECT_NE(std::string::npos, ReadUntil(fd, "|").find("ok|"));
    }
    int third = Connect(server.Port());
    EXPECT_TRUE(ClosedByPeer(third));  // a full house takes no more
    // Kept-alive connections that stay silent are closed, and so is one
    // that stops in the middle of its request.
    EXPECT_TRUE(ClosedByPeer(a));
    EXPECT_TRUE(ClosedByPeer(b));
    // The first two are closed by now, so there is room again and this one is closed for its
    // silence, not for the limit. It sends 3 of the 10 bytes it announced.
    int half = Connect(server.Port());
    Send(half, "POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
    EXPECT_TRUE(ClosedByPeer(half));
    for (int fd : {a, b, third, half}) close(fd);
    server.Stop();
}

TEST(DataServiceProbe, KeepsABoundedLogOfRequestsWithoutTheirBodies) {
    sim::Scenario scenario;
    ASSERT_TRUE(LoadDefault(scenario));
    sim::DataService service(scenario);
    // The large filler would show if bodies were kept. The blank in "</Hello >" is deliberate: the
    // log has to give the closing tag exactly as it was sent.
    const std::string body =
        "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
        "<soap:Body><Hello xmlns=\"http://tempuri.org/\"><secret>" + std::string(4096, 'x') +
        "</secret></Hello ></soap:Body></soap:Envelope>";
    sim::HttpRequest request;
    request.method = "POST";
    request.target = sim::DataService::kPath;
    request.headers = {{"soapaction", "\"http://tempuri.org/Hello\""}};
    request.body = body;
    // Handle is called directly, without a started server. Fifty requests more than the log keeps
    // must leave its size at the limit.
    for (std::size_t i = 0; i < sim::DataService::kSeenKept + 50; ++i) service.Handle(request);
    const auto seen = service.Seen();
    ASSERT_EQ(seen.size(), sim::DataService::kSeenKept);
    EXPECT_EQ(seen.back().method, "Hello");
    EXPECT_EQ(seen.back().closingTag, "</Hello >");
}

TEST(DataServiceProbe, AnswersThePlainProbeWithTheMethodName) {
    sim::Scenario scenario;
    ASSERT_TRUE(LoadDefault(scenario));
    sim::DataService service(scenario);
    ASSERT_TRUE(service.Start(sim::ServiceOptions{}));
    int fd = Connect(service.Port());
    Send(fd,
         "GET / HTTP/1.1\r\nHost: probe.example\r\n"
         "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8\r\n"
         "Accept-Encoding: gzip,deflate\r\n\r\n");
    const std::string reply = ReadUntil(fd, "</html>");
    EXPECT_EQ(0u, reply.find("HTTP/1.1 200"));
    const size_t at = reply.find("GetHistoryGPSDataCount");
    EXPECT_NE(std::string::npos, at);
    EXPECT_GT(at, 0u);
    // The position counts from the first byte of the reply, so the status line and headers use up
    // part of the 254 bytes; adding headers can push the name out of reach.
    EXPECT_LT(at, 254u) << "within the probe's first read";
    close(fd);

    // A POST to another path is no data service.
    fd = Connect(service.Port());
    Send(fd, "POST /other HTTP/1.1\r\nContent-Length: 0\r\n\r\n");
    EXPECT_NE(std::string::npos, ReadUntil(fd, "\r\n\r\n").find("404"));
    close(fd);
}

}  // namespace
