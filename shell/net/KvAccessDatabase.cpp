/*
 * Runs the link as three loops that share one connection. The connection loop opens it, logs in
 * and sends heartbeats; the send loop drains the pending queries; the receive loop reads framed
 * messages and passes flow records to the callback, while other replies refill the heartbeat
 * credit. A loop that sees the connection fail calls Reset, which wakes the connection loop to
 * build a new one, and a login that was sent wakes the receive loop in turn. StopThreads ends and
 * joins all three before the event descriptor is closed.
 */
#include "shell/net/KvAccessDatabase.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "shell/net/FlowMessages.h"
#include "shell/ProgramState.h"
#include "win/Clock.h"
#include "win/CodePage.h"
#include "win/DebugOutput.h"

namespace {

constexpr std::size_t kFrameSize = 1024;
// Each request goes out with this many bytes and the same length in its header, however long its
// body is.
constexpr int kRequestSize = 148;

// The link's notes go to the debugger output whatever the trace switch says.
void DebugOutput(const char* text) { win::OutputDebugStringA(text); }

}  // namespace

struct CKvAccessDatabase::Socket {
    explicit Socket(int f) : fd(f) {}
    ~Socket() { ::close(fd); }
    const int fd;
    std::mutex sendLock;  // one whole message at a time
};

// Non-blocking, so that the draining read in StartThreads returns at once when no wake-up is left
// over. If eventfd fails, wake_ is -1, an entry that poll skips.
CKvAccessDatabase::CKvAccessDatabase() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CKvAccessDatabase::~CKvAccessDatabase() {
    StopThreads();
    if (wake_ >= 0) ::close(wake_);
}

int CKvAccessDatabase::QueueFlowRequest(const void* body, int length) {
    Request r;
    r.command = CmdFlowQuery;
    r.length = length < 0 ? 0 : length;
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(r.length), kFrameSize);
    if (body && n) r.body.assign(static_cast<const std::uint8_t*>(body), static_cast<const std::uint8_t*>(body) + n);
    int sequence = 0;
    {
        std::lock_guard<std::mutex> g(requestLock_);
        // The login message draws on the same counter, so query numbers can have gaps. The wire
        // carries the low 16 bits: 65537 goes out as 1.
        sequence = counter_++;
        pending_[sequence] = std::move(r);
    }
    Nudge(sendWake_);
    return sequence;
}

void CKvAccessDatabase::SetReplyCallback(FlowReplyCallback callback, void* context) {
    std::lock_guard<std::mutex> g(callbackLock_);
    callback_ = callback;
    context_ = context;
}

void CKvAccessDatabase::StartThreads() {
    if (!threads_.empty()) return;
    stop_ = false;
    std::uint64_t drained;
    [[maybe_unused]] ssize_t r = ::read(wake_, &drained, sizeof drained);  // a former stop's wake-up
    threads_.emplace_back(ReceiveThreadProc, this);
    threads_.emplace_back(ConnectThreadProc, this);
    threads_.emplace_back(SendThreadProc, this);
}

void CKvAccessDatabase::StopThreads() {
    {
        // Raised under sleepLock_, so that a Pause about to sleep cannot test the old value and
        // then miss the notification.
        std::lock_guard<std::mutex> g(sleepLock_);
        stop_ = true;
    }
    sleepCv_.notify_all();
    if (wake_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t r = ::write(wake_, &one, sizeof one);
    }
    Reset(Current());
    for (auto& t : threads_) t.join();
    threads_.clear();
}

bool CKvAccessDatabase::Pause(std::uint64_t ms, std::atomic<bool>* wake) {
    win::Clock& clock = win::GetClock();
    std::unique_lock<std::mutex> lk(sleepLock_);
    clock.WaitUntil(lk, sleepCv_, clock.DeadlineAfter(ms),
                    [this, wake] { return stop_.load() || (wake && wake->load()); });
    // Lowered under the lock whatever ended the wait. A Nudge that came before the Pause is not
    // lost: the wait finds the flag up and ends at once. Several Nudges before one Pause count as
    // one.
    if (wake) wake->store(false);
    return !stop_;
}

void CKvAccessDatabase::Nudge(std::atomic<bool>& wake) {
    {
        std::lock_guard<std::mutex> g(sleepLock_);
        wake = true;
    }
    sleepCv_.notify_all();
}

std::shared_ptr<CKvAccessDatabase::Socket> CKvAccessDatabase::Current() const {
    std::lock_guard<std::mutex> g(linkLock_);
    return socket_;
}

bool CKvAccessDatabase::IsConnected() const { return Current() != nullptr; }

int CKvAccessDatabase::Credit() const {
    std::lock_guard<std::mutex> g(linkLock_);
    return credit_;
}

// Closes the link when `socket` is still its connection; a thread that saw an
// older connection fail leaves a newer one alone.
void CKvAccessDatabase::Reset(const std::shared_ptr<Socket>& socket) {
    if (!socket) return;
    {
        std::lock_guard<std::mutex> g(linkLock_);
        if (socket_ != socket) return;
        ::shutdown(socket->fd, SHUT_RDWR);
        socket_.reset();
        // 0 means not started: the connection loop then sets the time afresh, so a new link gets a
        // whole interval before its first heartbeat.
        lastHeartbeat_ = 0;
        credit_ = kCredit;
    }
    Nudge(connectWake_);
}

int CKvAccessDatabase::SendWhole(const std::shared_ptr<Socket>& socket, const std::uint8_t* data, int n) {
    std::lock_guard<std::mutex> g(socket->sendLock);
    return SendExact(socket->fd, data, n);
}

std::uint16_t CKvAccessDatabase::ConfiguredPort() {
    const char* text = std::getenv("NORVANE_FLOW_PORT");
    // At most five digits keep the sum below 100000, so it cannot overflow: "99999" fails the
    // range test and gives kPort, "08080" gives 8080.
    if (!text || !*text || std::strlen(text) > 5) return kPort;
    unsigned port = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return kPort;
        port = port * 10 + static_cast<unsigned>(*p - '0');
    }
    return port >= 1 && port <= 65535 ? static_cast<std::uint16_t>(port) : kPort;
}

// Answers 0 once the login message is sent, without waiting for the server's reply, and -1 when a
// step fails.
int CKvAccessDatabase::ConnectAndLogin() {
    const program::LoginValues login = program::GetLoginValues();
    const std::string server = win::WideToCp936(login.server);
    ServerMsgHeader h;
    h.command = CmdClientLogon;
    // Names that do not fit their fields are not sent cut: the server would
    // refuse them anyway, so the link does not try.
    if (!h.SetText1(win::WideToCp936(login.user)) || !h.SetText2(win::WideToCp936(login.password))) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port_);
    // inet_pton takes only a dotted IPv4 address, so a host name fails here.
    if (server.empty() || ::inet_pton(AF_INET, server.c_str(), &addr.sin_addr) != 1) return -1;

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    auto socket = std::make_shared<Socket>(fd);
    const linger lg{1, 0};
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return -1;

    {
        std::lock_guard<std::mutex> g(requestLock_);
        h.sequence = static_cast<std::uint16_t>(counter_++);
    }
    std::uint8_t frame[LoginPreamble::kSize + ServerMsgHeader::kSize];
    LoginPreamble::Encode(frame);
    h.Encode(frame + LoginPreamble::kSize);
    // The socket is not in socket_ yet, so no query or heartbeat can go out ahead of the login.
    if (SendWhole(socket, frame, sizeof frame) != static_cast<int>(sizeof frame)) return -1;
    {
        std::lock_guard<std::mutex> g(linkLock_);
        // StopThreads raises stop_ before it fetches the connection under this lock, so either it
        // finds the new socket or the flag is seen here.
        if (stop_) return -1;
        socket_ = std::move(socket);
    }
    Nudge(receiveWake_);
    return 0;
}

int CKvAccessDatabase::SendRequest(std::uint16_t sequence, const Request& request) {
    const auto socket = Current();
    if (!socket) return -1;
    std::uint8_t frame[kFrameSize] = {};
    ServerMsgHeader h;
    h.length = kRequestSize;
    h.command = request.command;
    h.sequence = sequence;
    h.Encode(frame);
    // Limited by the bytes stored, the stated length and the room after the header; the rest of
    // the frame stays zero.
    const std::size_t n = std::min(request.body.size(), std::min<std::size_t>(request.length, kFrameSize - ServerMsgHeader::kSize));
    if (n) std::memcpy(frame + ServerMsgHeader::kSize, request.body.data(), n);
    if (SendWhole(socket, frame, kRequestSize) != kRequestSize) {
        Reset(socket);
        return -1;
    }
    return 0;
}

void CKvAccessDatabase::ConnectThreadProc(CKvAccessDatabase* link) {
    win::Clock& clock = win::GetClock();
    while (!link->Stopping()) {
        auto socket = link->Current();
        if (!socket) {
            if (link->ConnectAndLogin() != 0) {
                link->Pause(1000);
                continue;
            }
            DebugOutput("登录服务器成功!!!!\n");
            // Can be null again when the receive thread has already dropped the new link, hence
            // the test of socket below.
            socket = link->Current();
        }
        bool due = false;
        int credit = 0;
        std::uint64_t wait = kHeartbeatMs;
        {
            std::lock_guard<std::mutex> g(link->linkLock_);
            const std::uint64_t now = clock.NowMs();
            if (link->lastHeartbeat_ == 0) link->lastHeartbeat_ = now;
            due = now - link->lastHeartbeat_ >= kHeartbeatMs;
            // With the last heartbeat at 5000 and now at 18000, 13000 have passed and the wait is
            // 7000.
            if (!due) wait = kHeartbeatMs - (now - link->lastHeartbeat_);
            credit = link->credit_;
        }
        if (due && socket) {
            // From 3 the credit falls to -1 over four unanswered heartbeats; when the fifth is due
            // the link is reset. That raises connectWake_, so the Pause below ends at once and the
            // loop reconnects.
            if (credit >= 0) {
                // The credit is taken before the send, so that an answer that
                // arrives at once is never undone by a late decrement.
                {
                    std::lock_guard<std::mutex> g(link->linkLock_);
                    if (link->socket_ == socket) {
                        --link->credit_;
                        link->lastHeartbeat_ = clock.NowMs();
                    }
                }
                ServerMsgHeader h;
                h.command = CmdHeartbeat;
                std::uint8_t frame[ServerMsgHeader::kSize];
                h.Encode(frame);
                if (link->SendWhole(socket, frame, sizeof frame) != static_cast<int>(sizeof frame)) {
                    DebugOutput("发送心跳失败！!!\n");
                    link->Reset(socket);
                }
            } else {
                link->Reset(socket);
            }
        }
        // Until the next heartbeat, or at once when the link is lost.
        link->Pause(wait, &link->connectWake_);
    }
}

void CKvAccessDatabase::ReceiveThreadProc(CKvAccessDatabase* link) {
    std::vector<std::uint8_t> body(kMaxBody);
    while (!link->Stopping()) {
        const auto socket = link->Current();
        if (!socket) {
            link->Pause(win::Clock::kForever, &link->receiveWake_);
            continue;
        }
        pollfd fds[2] = {{socket->fd, POLLIN, 0}, {link->wake_, POLLIN, 0}};
        // A stop makes wake_ readable, which ends the poll, and the short Pause then returns at
        // once. A hang-up or error goes on to the read, whose failure resets the link.
        if (::poll(fds, 2, 1000) <= 0 || !(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            link->Pause(100);
            continue;
        }
        std::uint8_t raw[ServerMsgHeader::kSize];
        bool ok = RecvExact(socket->fd, raw, sizeof raw) == static_cast<int>(sizeof raw);
        ServerMsgHeader h;
        std::size_t size = 0;
        if (ok) {
            h = ServerMsgHeader::Decode(raw);
            // Checked before the length is used: one below the header size would wrap the
            // subtraction, and one above the limit would overrun `body`.
            ok = CheckFrame(h, kMaxBody) == FrameCheck::Ok;
            size = ok ? h.length - ServerMsgHeader::kSize : 0;
            if (ok && size > 0) ok = RecvExact(socket->fd, body.data(), static_cast<int>(size)) == static_cast<int>(size);
        }
        if (!ok) {
            if (link->Stopping()) break;
            DebugOutput("接收数据错误!!\n");
            // After a failed or refused frame the start of the next one is unknown, so the
            // connection is dropped. The pause has no wake flag: only a stop shortens it.
            link->Reset(socket);
            link->Pause(15000);
            continue;
        }
        link->HandleMessage(h, body.data(), size);
        link->Pause(10);
    }
}

void CKvAccessDatabase::HandleMessage(const ServerMsgHeader& h, const std::uint8_t* body, std::size_t size) {
    if (h.type != ServerMsgHeader::kReply) return;
    // Any other reply, one to the login included, counts as a sign of life and restores the full
    // credit; flow replies do not.
    if (h.command != CmdFlowQuery) {
        DebugOutput("心跳回复！\n");
        std::lock_guard<std::mutex> g(linkLock_);
        credit_ = kCredit;
        return;
    }
    // The callback runs under its lock, so that one who replaces it knows no
    // call to the old one is under way once SetReplyCallback returns.
    std::lock_guard<std::mutex> g(callbackLock_);
    if (!callback_) return;
    const std::string text2 = h.Text2();
    for (const auto& r : SplitFlowReply(body, size)) callback_(h.sequence, text2, r.day, r.text20, r.text32, context_);
}

void CKvAccessDatabase::SendThreadProc(CKvAccessDatabase* link) {
    while (!link->Stopping()) {
        std::map<int, Request> local;
        {
            std::lock_guard<std::mutex> g(link->requestLock_);
            // Taking the whole map keeps the lock short; queries queued meanwhile wait for the
            // next pass. The map is ordered by sequence number, so queries go out in the order
            // they were queued.
            local.swap(link->pending_);
        }
        if (local.empty()) {
            link->Pause(win::Clock::kForever, &link->sendWake_);
            continue;
        }
        for (const auto& [sequence, request] : local) link->SendRequest(static_cast<std::uint16_t>(sequence), request);
        link->Pause(1);
    }
}
