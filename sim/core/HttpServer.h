// A small HTTP/1.1 server on one TCP port, for the simulated services and the
// tests that talk to them. Requests with a Content-Length body, keep-alive,
// "Expect: 100-continue"; no chunked requests, no TLS.
//
// Connections are bounded in number (one over the bound is closed at once)
// and closed when a client stays silent too long between or inside requests.
//
// Threads: Start and Stop from one owner thread. The handler runs on the
// connection's own thread (one per connection) and may be called for several
// connections at once; it must be thread-safe. Stop closes every connection,
// wakes the handlers' waits (see Stopping) and joins all threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace sim {

struct HttpRequest {
    std::string method;   // "GET", "POST" ...
    std::string target;   // as sent, e.g. "//DataService//DataService.asmx"
    std::string version;  // "HTTP/1.1"
    std::vector<std::pair<std::string, std::string>> headers;  // names lower-case, values as sent
    std::string body;
    // The first header of that (lower-case) name, or null.
    const std::string* Header(std::string_view lowerName) const;
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "text/xml; charset=utf-8";
    std::string body;
    // Further headers, written as given (e.g. Access-Control-Allow-Origin).
    std::vector<std::pair<std::string, std::string>> headers;
    // Fault injection for tests: send only this many bytes of the whole
    // response (status line and headers included), then close. -1: all.
    long cutAfter = -1;
    // Close the connection after this response.
    bool close = false;
};

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

// The reader of request heads: what it makes of the bytes received so far.
enum class HttpHead {
    Incomplete,  // no blank line yet: receive more
    TooLong,     // no blank line within the head limit: close
    Ready,       // request line and headers read, body length known
    Bad,         // a head that cannot be read: answer 400 and close
    TooLarge,    // a body above the limit: answer 413 and close
};
// Takes the head of the next request from the front of `buffer` once its
// blank line has arrived (the head and the blank line are consumed), fills
// `request` and the announced body length. Pure; the server's reader and the
// fuzz target share it.
HttpHead ReadHttpHead(std::string& buffer, HttpRequest& request, size_t& bodyLength);

class HttpServer {
public:
    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    static constexpr std::size_t kMaxConnections = 64;
    static constexpr int kIdleTimeoutMs = 30000;
    // Before Start: other bounds (tests).
    void SetLimits(std::size_t maxConnections, int idleTimeoutMs) {
        maxConnections_ = maxConnections;
        idleTimeoutMs_ = idleTimeoutMs;
    }

    // Listens on host:port (port 0: an ephemeral port) and serves with `handler`.
    bool Start(const std::string& host, uint16_t port, HttpHandler handler);
    void Stop();
    uint16_t Port() const { return port_; }
    bool Running() const { return listenFd_ >= 0; }

    // For handlers that stall on purpose: waits until `ms` passed or the
    // server is stopping; true when stopping.
    bool WaitStopping(long ms);

    // A whole response as written to a socket (used by the server and by tests).
    static std::string Format(const HttpResponse& response);
    // Its status line and headers, up to and with the blank line.
    static std::string FormatHead(const HttpResponse& response);

private:
    struct Conn {
        int fd = -1;
        std::thread thread;
        std::atomic<bool> done{false};
    };
    void AcceptLoop();
    void Serve(Conn* conn);
    void Reap(bool all);

    HttpHandler handler_;
    int listenFd_ = -1;
    uint16_t port_ = 0;
    std::thread acceptThread_;
    std::mutex mutex_;
    std::condition_variable stopCv_;
    bool stopping_ = false;
    std::list<std::unique_ptr<Conn>> conns_;
    std::size_t maxConnections_ = kMaxConnections;
    int idleTimeoutMs_ = kIdleTimeoutMs;
};

}  // namespace sim
