/*
 * Serves HTTP with one accepting thread and one thread per connection. Start binds the socket and
 * launches AcceptLoop, which lists each connection in conns_ and runs Serve on it; Serve reads a
 * request, calls the handler and writes the answer until either side ends the connection. mutex_
 * guards the list and the stopping flag. A listed connection's descriptor is closed only in Reap,
 * after its thread is joined, so its number cannot be reused while that thread or Stop still uses
 * it.
 */
#include "HttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace sim {
namespace {

constexpr size_t kMaxHeader = 64 * 1024;
constexpr size_t kMaxBody = 64 * 1024 * 1024;

const char* Reason(int status) {
    switch (status) {
        case 100: return "Continue";
        case 200: return "OK";
        case 400: return "Bad Request";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 413: return "Payload Too Large";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

// send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a vanished client into a
// failed call instead of a SIGPIPE that would end the process.
bool SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The head and the body as one stream of segments (no small head segment
// left waiting for an acknowledgement), without copying the body.
bool SendAll(int fd, std::string_view head, std::string_view body) {
    iovec parts[2] = {{const_cast<char*>(head.data()), head.size()}, {const_cast<char*>(body.data()), body.size()}};
    iovec* next = parts;
    int left = 2;
    while (left > 0) {
        if (next->iov_len == 0) {
            ++next, --left;
            continue;
        }
        msghdr m{};
        m.msg_iov = next;
        m.msg_iovlen = static_cast<size_t>(left);
        ssize_t n = ::sendmsg(fd, &m, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // Moves past what the kernel took, which may end inside either part. With a head of 100
        // bytes, a body of 50 and 120 sent, the head is used up and the body goes on at byte 20.
        for (size_t sent = static_cast<size_t>(n); sent > 0 && left > 0;) {
            const size_t take = sent < next->iov_len ? sent : next->iov_len;
            next->iov_base = static_cast<char*>(next->iov_base) + take;
            next->iov_len -= take;
            sent -= take;
            if (next->iov_len == 0) ++next, --left;
        }
    }
    return true;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

// Parses the head (request line and headers, without the blank line).
bool ParseHead(std::string_view head, HttpRequest& req) {
    size_t eol = head.find("\r\n");
    std::string_view line = head.substr(0, eol);
    // The first two blanks split the line: in "GET /a HTTP/1.1" they stand at 3 and 6, giving the
    // target "/a". A line with fewer blanks is refused.
    size_t a = line.find(' ');
    size_t b = a == std::string_view::npos ? a : line.find(' ', a + 1);
    if (a == std::string_view::npos || b == std::string_view::npos) return false;
    req.method.assign(line.substr(0, a));
    req.target.assign(line.substr(a + 1, b - a - 1));
    req.version.assign(line.substr(b + 1));
    while (eol != std::string_view::npos) {
        size_t start = eol + 2;
        eol = head.find("\r\n", start);
        // The last header has no line end of its own, since the caller cut the head before the
        // blank line; it runs to the end of the text.
        std::string_view h = head.substr(start, eol == std::string_view::npos ? std::string_view::npos : eol - start);
        if (h.empty()) continue;
        size_t colon = h.find(':');
        if (colon == std::string_view::npos) return false;
        // Values keep their trailing blanks: a bare SOAPAction may end in one.
        req.headers.emplace_back(Lower(h.substr(0, colon)), std::string(TrimLeft(h.substr(colon + 1))));
    }
    return true;
}

}  // namespace

// While the head is incomplete, buf and req stay untouched, so the caller can append bytes and
// call again. Once the blank line is found the head is consumed, even when it turns out to be bad.
HttpHead ReadHttpHead(std::string& buf, HttpRequest& req, size_t& length) {
    const size_t headEnd = buf.find("\r\n\r\n");
    if (headEnd == std::string::npos) return buf.size() > kMaxHeader ? HttpHead::TooLong : HttpHead::Incomplete;
    bool ok = ParseHead(std::string_view(buf).substr(0, headEnd), req);
    buf.erase(0, headEnd + 4);
    length = 0;
    if (const std::string* cl = req.Header("content-length")) {
        try {
            // stoul throws when the value does not start with a number or does not fit; both make
            // the head bad. Without the header the length stays 0.
            length = std::stoul(*cl);
        } catch (...) {
            ok = false;
        }
    }
    if (!ok) return HttpHead::Bad;
    return length > kMaxBody ? HttpHead::TooLarge : HttpHead::Ready;
}

// The pointer leads into headers and holds only while that list is unchanged.
const std::string* HttpRequest::Header(std::string_view lowerName) const {
    for (const auto& h : headers) {
        if (h.first == lowerName) return &h.second;
    }
    return nullptr;
}

HttpServer::HttpServer() = default;

HttpServer::~HttpServer() { Stop(); }

std::string HttpServer::FormatHead(const HttpResponse& r) {
    std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " + Reason(r.status) + "\r\n";
    if (!r.contentType.empty()) out += "Content-Type: " + r.contentType + "\r\n";
    // Taken from the body itself, because on a kept connection the client finds the end of the
    // answer by this length.
    out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
    for (const auto& [name, value] : r.headers) out += name + ": " + value + "\r\n";
    if (r.close) out += "Connection: close\r\n";
    out += "\r\n";
    return out;
}

std::string HttpServer::Format(const HttpResponse& r) { return FormatHead(r) + r.body; }

bool HttpServer::Start(const std::string& host, uint16_t port, HttpHandler handler) {
    if (listenFd_ >= 0) return false;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    // Only a numeric IPv4 address passes inet_pton; a host name makes Start answer false.
    if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
        ::close(fd);
        return false;
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    // For port 0 the system has picked the port, and getsockname has just read it back.
    port_ = ntohs(addr.sin_port);
    // Set before the accept thread exists, because the connection threads read handler_ without
    // the lock.
    handler_ = std::move(handler);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = false;
    }
    listenFd_ = fd;
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    return true;
}

// The order matters: the flag and the shutdowns wake the waiting threads, then the accept thread
// is joined so that no connection can be added, and only then does Reap collect them all. The
// listening descriptor stays open until that join, since AcceptLoop still uses its number.
void HttpServer::Stop() {
    if (listenFd_ < 0) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        ::shutdown(listenFd_, SHUT_RDWR);
        for (auto& c : conns_) ::shutdown(c->fd, SHUT_RDWR);
    }
    stopCv_.notify_all();
    if (acceptThread_.joinable()) acceptThread_.join();
    ::close(listenFd_);
    listenFd_ = -1;
    Reap(true);
}

bool HttpServer::WaitStopping(long ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before waiting, so a call made after Stop has begun returns true at
    // once.
    return stopCv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

void HttpServer::Reap(bool all) {
    // Connections are moved out under the lock but joined without it: a handler still inside
    // WaitStopping needs mutex_ to return, and joining it with the lock held would deadlock.
    std::list<std::unique_ptr<Conn>> finished;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = conns_.begin(); it != conns_.end();) {
            if (all || (*it)->done) {
                finished.push_back(std::move(*it));
                it = conns_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& c : finished) {
        if (c->thread.joinable()) c->thread.join();
        ::close(c->fd);
    }
}

void HttpServer::AcceptLoop() {
    for (;;) {
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // An interrupted call or a client that gave up before being accepted does not end the
            // loop. The shutdown in Stop surfaces as another error and does.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        // Runs before the count below, so that finished connections give up their places first.
        Reap(false);
        std::lock_guard<std::mutex> lock(mutex_);
        // Stop may have walked conns_ already. A connection added now would miss its shutdown, and
        // the final join would wait on it.
        if (stopping_) {
            ::close(fd);
            return;
        }
        if (conns_.size() >= maxConnections_) {
            ::close(fd);  // a full house takes no more
            continue;
        }
        auto conn = std::make_unique<Conn>();
        conn->fd = fd;
        Conn* raw = conn.get();
        conns_.push_back(std::move(conn));
        // Started under the lock, so Reap cannot see the entry before its thread member is set.
        // The raw pointer stays valid when the list entry moves, as the Conn itself stays in
        // place.
        raw->thread = std::thread([this, raw] { Serve(raw); });
    }
}

void HttpServer::Serve(Conn* conn) {
    const int fd = conn->fd;
    std::string buf;
    char chunk[16384];
    // Appends one receive to buf. Silence, a closed connection and an error all answer false, and
    // the callers then drop the connection.
    auto fill = [&]() {
        // A client that stays silent this long (between or inside requests) is let go.
        pollfd p{fd, POLLIN, 0};
        int ready;
        do ready = ::poll(&p, 1, idleTimeoutMs_);
        while (ready < 0 && errno == EINTR);
        if (ready <= 0) return false;
        ssize_t n;
        do n = ::recv(fd, chunk, sizeof chunk, 0);
        while (n < 0 && errno == EINTR);
        if (n <= 0) return false;
        buf.append(chunk, static_cast<size_t>(n));
        return true;
    };
    for (;;) {
        HttpRequest req;
        HttpResponse resp;
        size_t length = 0;
        HttpHead head;
        while ((head = ReadHttpHead(buf, req, length)) == HttpHead::Incomplete) {
            if (!fill()) goto done;
        }
        if (head == HttpHead::TooLong) break;
        // After an unreadable head or a refused body the start of the next request is unknown, so
        // the connection closes after the answer.
        if (head != HttpHead::Ready) {
            resp.status = head == HttpHead::TooLarge ? 413 : 400;
            resp.body.clear();
            resp.close = true;
        } else {
            const std::string* expect = req.Header("expect");
            // The client may hold its body back until told to go on; if the body is already here,
            // the interim answer is left out.
            if (expect && Lower(*expect) == "100-continue" && buf.size() < length) {
                static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
                if (!SendAll(fd, kContinue, sizeof kContinue - 1)) break;
            }
            while (buf.size() < length) {
                if (!fill()) goto done;
            }
            req.body = buf.substr(0, length);
            // Bytes beyond this body belong to the next request and stay in buf, which outlives
            // the loop's turn.
            buf.erase(0, length);
            try {
                resp = handler_(req);
            } catch (...) {
                // An exception leaving the thread's function would end the whole program, so it
                // becomes a plain 500.
                resp = HttpResponse{};
                resp.status = 500;
                resp.body.clear();
            }
            const std::string* connection = req.Header("connection");
            if (req.version == "HTTP/1.0" || (connection && Lower(*connection) == "close")) resp.close = true;
        }
        const std::string status = FormatHead(resp);
        // The cut counts head and body together: with 80 and 20 bytes, 90 sends the head and 10
        // bytes of body. A cut of 100 or more sends everything the normal way.
        if (resp.cutAfter >= 0 && static_cast<size_t>(resp.cutAfter) < status.size() + resp.body.size()) {
            const std::string out = status + resp.body;
            SendAll(fd, out.data(), static_cast<size_t>(resp.cutAfter));
            break;
        }
        if (!SendAll(fd, status, resp.body) || resp.close) break;
    }
done:
    ::shutdown(fd, SHUT_RDWR);
    // Set last, because from here on Reap may join this thread and close fd. The shutdown before
    // it lets the client see the end at once, even if Reap comes much later.
    conn->done = true;
}

}  // namespace sim
