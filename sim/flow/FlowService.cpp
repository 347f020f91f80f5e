/*
 * Serves the flow protocol over TCP with made-up but repeatable volumes. AcceptLoop hands each
 * connection to a thread in Serve, which feeds the received bytes to a frame parser and passes
 * whole frames to Handle; that checks the login and answers through Reply, for queries by way of
 * AnswerQuery. A false result from any of these three travels back to Serve and ends the
 * connection. lock_ guards the connection list, the worker list and the seen counters, while the
 * scripted faults are atomics read as replies are made.
 */
#include "sim/flow/FlowService.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "shell/net/FlowMessages.h"
#include "sim/core/Listen.h"
#include "shell/net/ServerFraming.h"
#include "win/CodePage.h"

namespace sim {
namespace {

constexpr std::uint32_t kMaxRequestBody = 948;
constexpr std::size_t kRecordsPerReply = 14;  // 896 bytes: under the client's body limit

// "YYYY-MM-DD" -> year, month, day; false when it is not such a date.
bool ParseDay(const std::string& s, int& y, int& m, int& d) {
    // The day is checked only against 31, so "2023-02-31" passes; AnswerQuery cuts the range to
    // the real month. On false the outputs may be unset, so callers must test the result before
    // reading them.
    return s.size() == 10 && std::sscanf(s.c_str(), "%4d-%2d-%2d", &y, &m, &d) == 3 && m >= 1 && m <= 12 &&
           d >= 1 && d <= 31;
}

int DaysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2000 is a leap year, 1900 is not. m indexes the table and must be 1 to 12, which ParseDay
    // ensures.
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

std::string Day(int y, int m, int d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

// Hashes the id (FNV-1a) and mixes in a day number, so the same vehicle and day give the same
// volume, from 50 to 499. Since 372 is 12 * 31, no two dates share a number: 2024-03-01 is 752928
// + 93 + 1 = 753022. The arithmetic is unsigned because it is meant to wrap.
int DayMegabytes(const std::string& vehicleId, int y, int m, int d) {
    unsigned h = 2166136261u;
    for (unsigned char c : vehicleId) h = (h ^ c) * 16777619u;
    return static_cast<int>(50 + (h + static_cast<unsigned>(y * 372 + m * 31 + d) * 2654435761u) % 450);
}

}  // namespace

// Owns the socket: it is closed when the last shared_ptr goes, so dropping a connection from the
// list can't close a descriptor its Serve thread still uses.
struct FlowService::Connection {
    explicit Connection(int f) : fd(f) {}
    ~Connection() { ::close(fd); }
    const int fd;
    bool loggedIn = false;
};

FlowService::FlowService(FlowDirectory directory)
    : directory_(std::move(directory)), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

FlowService::~FlowService() {
    // Must come first, as the accept thread polls wake_ until it is joined.
    Stop();
    if (wake_ >= 0) ::close(wake_);
}

std::string FlowService::DayValue(const std::string& vehicleId, const std::string& day) {
    int y, m, d;
    if (!ParseDay(day, y, m, d)) return "0";
    return std::to_string(DayMegabytes(vehicleId, y, m, d));
}

std::unique_ptr<Service> MakeFlowService(const Scenario& scenario) {
    FlowDirectory directory;
    // Handle compares these strings byte for byte with the texts of the login header, so they have
    // to be in the client's encoding.
    for (const auto& u : scenario.users) directory.users.push_back({win::Utf8ToCp936(u.name), win::Utf8ToCp936(u.password)});
    for (const auto& v : scenario.vehicles) directory.vehicleIds.push_back(win::Utf8ToCp936(v.id));
    return std::make_unique<FlowService>(std::move(directory));
}

bool FlowService::Start(const ServiceOptions& options) {
    const std::uint16_t port = options.port;
    const std::string& host = options.host;
    if (listen_ >= 0) return false;
    const int fd = ListenTcp(host, port, &port_);
    if (fd < 0) return false;
    // listen_ and stop_ are set before the thread starts, because AcceptLoop reads both at once.
    listen_ = fd;
    stop_ = false;
    acceptThread_ = std::thread(&FlowService::AcceptLoop, this);
    return true;
}

void FlowService::Stop() {
    if (listen_ < 0) return;
    // Set before the write to wake_, so that the accept loop finds it true when its poll returns.
    stop_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t r = ::write(wake_, &one, sizeof one);
    // Joined before the connections are dropped; otherwise a connection accepted in between would
    // miss the shutdown and its thread would hold up the joins below.
    acceptThread_.join();
    DropConnections();
    std::vector<Worker> workers;
    {
        // The workers are taken out under the lock but joined without it, since Serve needs lock_
        // to remove its connection before it can return.
        std::lock_guard<std::mutex> g(lock_);
        workers.swap(workers_);
    }
    for (auto& w : workers) w.thread.join();
    ::close(listen_);
    listen_ = -1;
}

void FlowService::DropConnections() {
    std::lock_guard<std::mutex> g(lock_);
    // shutdown wakes the Serve thread from poll or recv without freeing the descriptor number.
    // That thread later finds its entry already gone, which its erase tolerates.
    for (const auto& c : connections_) ::shutdown(c->fd, SHUT_RDWR);
    connections_.clear();
}

FlowService::Seen FlowService::Snapshot() const {
    std::lock_guard<std::mutex> g(lock_);
    return seen_;
}

void FlowService::AcceptLoop() {
    while (!stop_) {
        pollfd fds[2] = {{listen_, POLLIN, 0}, {wake_, POLLIN, 0}};
        // A write to wake_ ends the wait without POLLIN on the listener, so the loop goes back to
        // its test of stop_.
        if (::poll(fds, 2, -1) <= 0 || !(fds[0].revents & POLLIN)) continue;
        const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        auto c = std::make_shared<Connection>(fd);
        std::lock_guard<std::mutex> g(lock_);
        if (connections_.size() >= maxConnections_) continue;  // a full house takes no more; c closes it
        ++seen_.connections;
        connections_.push_back(c);
        // Threads of ended connections are joined here, so a client that
        // reconnects all day leaves no threads behind.
        std::erase_if(workers_, [](Worker& w) {
            // Serve sets done as its last statement, after its last use of lock_, so joining here
            // with lock_ held can't deadlock.
            if (!*w.done) return false;
            w.thread.join();
            return true;
        });
        auto done = std::make_shared<std::atomic<bool>>(false);
        workers_.push_back({std::thread(&FlowService::Serve, this, c, done), done});
    }
}

void FlowService::Serve(std::shared_ptr<Connection> c, std::shared_ptr<std::atomic<bool>> done) {
    // Lives as long as the connection, so a frame split over several reads is put together; the
    // inner loop below drains several frames that came in one read.
    FrameParser parser(kMaxRequestBody);
    std::uint8_t buf[4096];
    for (;;) {
        // A client that misses three heartbeats in a row is gone.
        pollfd p{c->fd, POLLIN, 0};
        int ready;
        do ready = ::poll(&p, 1, idleTimeoutMs_);
        while (ready < 0 && errno == EINTR);
        // 0 means the idle time ran out, a negative value an error. Any received bytes start the
        // wait anew, not just heartbeats.
        if (ready <= 0) break;
        const ssize_t n = ::recv(c->fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        parser.Feed(buf, static_cast<std::size_t>(n));
        Frame frame;
        FrameParser::Status st;
        bool keep = true;
        while (keep && (st = parser.Next(frame)) == FrameParser::Status::Frame) keep = Handle(*c, frame);
        if (!keep || st == FrameParser::Status::Error) break;
    }
    ::shutdown(c->fd, SHUT_RDWR);
    {
        // Removing the entry frees a place under maxConnections_; the socket itself closes when c
        // goes out of scope.
        std::lock_guard<std::mutex> g(lock_);
        std::erase(connections_, c);
    }
    *done = true;
}

bool FlowService::Handle(Connection& c, const Frame& frame) {
    const ServerMsgHeader& h = frame.header;
    // Frames that aren't requests are ignored without ending the connection, even before the
    // login.
    if (h.type != ServerMsgHeader::kRequest) return true;
    if (h.command == CmdClientLogon) {
        bool ok = frame.preamble;
        if (ok) {
            ok = false;
            // Name and password must match within the same user entry. A login that came without
            // the preamble never gets this far and is refused.
            for (const auto& u : directory_.users) ok = ok || (u.name == h.Text1() && u.password == h.Text2());
        }
        ServerMsgHeader kept = h;
        kept.SetText2("");  // the password stays out of what is kept
        std::vector<std::uint8_t> raw(LoginPreamble::kSize + ServerMsgHeader::kSize);
        LoginPreamble::Encode(raw.data());
        kept.Encode(raw.data() + LoginPreamble::kSize);
        {
            std::lock_guard<std::mutex> g(lock_);
            seen_.loginFrames.push_back(std::move(raw));
            if (seen_.loginFrames.size() > kLoginFramesKept) seen_.loginFrames.erase(seen_.loginFrames.begin());
            ++(ok ? seen_.acceptedLogins : seen_.refusedLogins);
        }
        if (!ok) return false;  // a refused login ends the connection
        c.loggedIn = true;
        return Reply(c, CmdClientLogon, h.sequence, "", {});
    }
    if (!c.loggedIn) return false;
    if (h.command == CmdHeartbeat) {
        {
            std::lock_guard<std::mutex> g(lock_);
            ++seen_.heartbeats;
        }
        return Reply(c, CmdHeartbeat, h.sequence, "", {});
    }
    if (h.command == CmdFlowQuery) return AnswerQuery(c, frame);
    return true;
}

bool FlowService::AnswerQuery(Connection& c, const Frame& frame) {
    {
        std::lock_guard<std::mutex> g(lock_);
        ++seen_.queries;
    }
    if (frame.body.size() < FlowQueryBody::kSize) return Reply(c, CmdFlowQuery, frame.header.sequence, "", {});
    const FlowQueryBody q = FlowQueryBody::Decode(frame.body.data());
    std::vector<FlowReplyRecord> records;
    int y, m, d, y2, m2, d2;
    bool known = false;
    for (const auto& id : directory_.vehicleIds) known = known || id == q.deviceId;
    // Both days must parse and lie in the same month; otherwise records stays empty and the client
    // gets a reply without records.
    if (known && ParseDay(q.firstDay, y, m, d) && ParseDay(q.lastDay, y2, m2, d2) && y == y2 && m == m2) {
        int month = 0;
        // Starts at day 1 even when the range starts later, because each record's month value
        // includes the days before it. A query from 2024-02-10 to 2024-02-31 stops at 29 and
        // yields 20 records, sent as replies of 14 and 6.
        for (int day = 1; day <= std::min(d2, DaysInMonth(y, m)); ++day) {
            const int mb = DayMegabytes(q.deviceId, y, m, day);
            month += mb;
            if (day >= d) records.push_back({Day(y, m, day), std::to_string(mb), std::to_string(month)});
        }
    }
    // Fills a zeroed body of the given size with whole records only. The index wraps, so a size
    // larger than the records need repeats them; count must be 0 when rs is empty, or the
    // remainder would divide by zero.
    auto encode = [](const std::vector<FlowReplyRecord>& rs, std::size_t from, std::size_t count, std::size_t size) {
        std::vector<std::uint8_t> body(size);
        for (std::size_t i = 0; i < count && (i + 1) * FlowReplyRecord::kSize <= size; ++i)
            rs[(from + i) % rs.size()].Encode(body.data() + i * FlowReplyRecord::kSize);
        return body;
    };
    // Taken and reset in one step, so only one query uses it even with several connections. A size
    // of 949 holds 949 / 64 = 14 records and leaves 53 zero bytes.
    const int scripted = nextBodySize_.exchange(-1);
    if (scripted >= 0) {  // one reply of exactly that size, records as far as they fit
        const std::size_t size = static_cast<std::size_t>(scripted);
        const std::size_t count = records.empty() ? 0 : size / FlowReplyRecord::kSize;
        return Reply(c, CmdFlowQuery, frame.header.sequence, q.deviceId, encode(records, 0, count, size));
    }
    if (staleFirst_ && !records.empty()) {
        std::vector<FlowReplyRecord> stale = records;
        for (FlowReplyRecord& r : stale) r.text20 = r.text32 = "999999";
        const std::size_t count = std::min(kRecordsPerReply, stale.size());
        // The cast wraps, so a query with sequence 0 gets a stale reply with 65535. One stale
        // reply is sent, however many real ones follow.
        if (!Reply(c, CmdFlowQuery, static_cast<std::uint16_t>(frame.header.sequence - 1), q.deviceId,
                   encode(stale, 0, count, count * FlowReplyRecord::kSize)))
            return false;
    }
    if (records.empty()) return Reply(c, CmdFlowQuery, frame.header.sequence, q.deviceId, {});
    for (std::size_t from = 0; from < records.size(); from += kRecordsPerReply) {
        const std::size_t count = std::min(kRecordsPerReply, records.size() - from);
        if (!Reply(c, CmdFlowQuery, frame.header.sequence, q.deviceId,
                   encode(records, from, count, count * FlowReplyRecord::kSize)))
            return false;
    }
    return true;
}

bool FlowService::Reply(Connection& c, std::uint16_t command, std::uint16_t sequence, const std::string& text2,
                        const std::vector<std::uint8_t>& body) {
    // Reports success so that a silent service keeps its connections open instead of ending them.
    if (silent_) return true;
    ServerMsgHeader h;
    // The length counts the header as well as the body.
    h.length = static_cast<std::uint32_t>(ServerMsgHeader::kSize + body.size());
    h.type = ServerMsgHeader::kReply;
    h.command = command;
    h.sequence = sequence;
    h.SetText2(text2);
    std::vector<std::uint8_t> frame(ServerMsgHeader::kSize);
    h.Encode(frame.data());
    frame.insert(frame.end(), body.begin(), body.end());
    // A partial send counts as failure, since the client couldn't find the start of the next frame
    // after it.
    return SendExact(c.fd, frame.data(), static_cast<int>(frame.size())) == static_cast<int>(frame.size());
}

}  // namespace sim
