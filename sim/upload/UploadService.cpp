/*
 * Plays the server side of an upload protocol for simulated vehicles: logon, device list, upload
 * rules and recording searches. One thread runs Loop, which polls the listener, an eventfd and the
 * connections; bytes go through Receive into the connection's parser, whole frames to Handle, and
 * answers out through Reply. Other threads may send raw bytes, drop connections or take a
 * snapshot, so connections_, rules_, sessions_ and seen_ are used under lock_, and message writes
 * to a socket under its sendLock. directory_ is filled before the thread starts and then only
 * read.
 */
#include "sim/upload/UploadService.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "sim/core/Listen.h"
#include "win/CodePage.h"

namespace sim {
namespace {

using upload::kLogonReplySize;

constexpr std::int64_t kDay = 86400;
constexpr int kRecordingsPerDay = 6;

// Hashes its three inputs with no other state, so the same seed gives the same recordings and
// session bytes in every run.
std::uint32_t Mix(std::uint64_t seed, std::uint64_t a, std::uint64_t b) {
    std::uint64_t h = seed ^ (a * 0x9E3779B97F4A7C15ull) ^ (b * 0xC2B2AE3D27D4EB4Full);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return static_cast<std::uint32_t>(h);
}

// Uses UTC, so the text does not depend on the host's time zone. The formatted result has to fit
// in 31 characters.
std::string Stamp(const char* format, std::int64_t t) {
    const time_t tt = static_cast<time_t>(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, format, &tm);
    return buf;
}

// Group ids of a group and everything below it.
std::vector<int> GroupAndBelow(const Scenario& s, int top) {
    // The list is also the work queue: ids found are appended and visited later, which is why the
    // outer loop goes by index. The search for an id already present keeps a cycle of parents from
    // running forever.
    std::vector<int> ids{top};
    for (std::size_t i = 0; i < ids.size(); ++i)
        for (const Group& g : s.groups)
            if (g.parent == ids[i] && std::find(ids.begin(), ids.end(), g.id) == ids.end()) ids.push_back(g.id);
    return ids;
}

}  // namespace

// Owns the socket and is held by shared_ptr. The descriptor closes when the last holder lets go,
// so a thread still sending cannot find its number reused for another connection.
struct UploadService::Connection {
    explicit Connection(int f) : fd(f), parser(upload::kMaxRequest - ServerMsgHeader::kSize) {}
    ~Connection() { ::close(fd); }
    const int fd;
    FrameParser parser;
    std::mutex sendLock;  // whole messages of the service thread and of SendRaw
    // Points into directory_.users and stays null until a logon succeeds; Handle and SendRaw use
    // it as the sign of a logged-on client.
    const UploadUser* user = nullptr;
    std::uint8_t block[kLogonReplySize] = {};
};

UploadService::UploadService(UploadDirectory directory)
    : directory_(std::move(directory)), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

UploadService::~UploadService() {
    // The thread is joined before wake_ is closed, since Loop polls that descriptor.
    Stop();
    if (wake_ >= 0) ::close(wake_);
}

std::unique_ptr<Service> MakeUploadService(const Scenario& scenario) {
    UploadDirectory d;
    d.seed = scenario.seed;
    d.defaultRulesTime = static_cast<std::uint32_t>(scenario.historyStart);
    for (const Vehicle& v : scenario.vehicles) {
        UploadVehicle u;
        // Texts are converted to code page 936 here once, so later comparisons with ids and names
        // from the wire work on plain bytes.
        u.id = win::Utf8ToCp936(v.id);
        u.name = win::Utf8ToCp936(v.name);
        u.channels = v.channels;
        u.index = v.index;
        for (const Group& g : scenario.groups)
            if (g.id == v.group) u.group = win::Utf8ToCp936(g.name);
        d.vehicles.push_back(std::move(u));
    }
    for (const User& user : scenario.users) {
        UploadUser u{win::Utf8ToCp936(user.name), win::Utf8ToCp936(user.password), {}};
        const std::vector<int> groups = GroupAndBelow(scenario, user.group);
        for (std::size_t i = 0; i < scenario.vehicles.size(); ++i)
            if (std::find(groups.begin(), groups.end(), scenario.vehicles[i].group) != groups.end())
                u.vehicles.push_back(i);
        d.users.push_back(std::move(u));
    }
    return std::make_unique<UploadService>(std::move(d));
}

// Lists recordings whose start lies in from..to, both ends included; one that began earlier and
// runs into the span is left out. Each recording depends only on seed, vehicle, day and slot, so
// overlapping searches agree on it.
std::vector<UploadedRecord> UploadService::Recordings(const UploadVehicle& v, std::uint64_t seed, std::int64_t from,
                                                      std::int64_t to) {
    std::vector<UploadedRecord> out;
    if (to < from) return out;
    const int channels = std::clamp(v.channels, 1, 8);
    // Rounds down for negative times as well: from = -1 gives -86400 / 86400 = -1, where plain
    // division would give day 0.
    const std::int64_t firstDay = (from >= 0 ? from : from - kDay + 1) / kDay;
    for (std::int64_t day = firstDay; day * kDay <= to && out.size() < kMaxRecordsPerAnswer; ++day) {
        for (int slot = 0; slot < kRecordingsPerDay && out.size() < kMaxRecordsPerAnswer; ++slot) {
            const std::uint32_t h = Mix(seed, v.index * 1000003ull + static_cast<std::uint64_t>(day), slot);
            UploadedRecord r;
            // Slots begin at 6, 9, 12, 15, 18 and 21 o'clock plus 0 to 49 minutes, and last 600 to
            // 1199 seconds. The latest end is 22:08:59, so recordings of a vehicle neither overlap
            // nor cross midnight.
            r.start = static_cast<std::int32_t>(day * kDay + (6 + 3 * slot) * 3600 + (h % 50) * 60);
            r.end = r.start + 600 + static_cast<std::int32_t>(h % 600);
            if (r.start < from || r.start > to) continue;
            // After the shift 24 bits are left, so the int cannot be negative and the remainder is
            // a valid channel from 0.
            const int channel = static_cast<int>(h >> 8) % channels;
            // The kinds take turns by slot and shift by one each day. The remainder is negative
            // for days before 1970, and those not divisible by 3 go to default.
            switch ((slot + day) % 3) {
            case 0:
                r.kind = UploadedRecord::kOrdinary;
                r.channelBits = static_cast<std::uint8_t>(1u << channel);
                break;
            case 1:
                r.kind = UploadedRecord::kAlarm;
                r.alarmBits = static_cast<std::uint8_t>(1u << ((h >> 16) % 6));
                break;
            default:
                r.kind = UploadedRecord::kVideoLoss;
                r.alarmBits = static_cast<std::uint8_t>(1u << channel);
                break;
            }
            // The path counts channels from 1 and the bits count from 0: channel 2 has bit value 4
            // and "_ch3" in its path.
            r.path = "/upload/" + v.id + "/" + Stamp("%Y%m%d/%H%M%S", r.start) + "_ch" + std::to_string(channel + 1) +
                     ".264";
            if (r.path.size() > UploadedRecord::kPathField) r.path.resize(UploadedRecord::kPathField);
            out.push_back(std::move(r));
        }
    }
    return out;
}

bool UploadService::Start(const ServiceOptions& options) {
    // listen_ doubles as the running flag. A failed listen leaves it negative, so Start can be
    // tried again.
    if (listen_ >= 0) return false;
    listen_ = ListenTcp(options.host, options.port, &port_);
    if (listen_ < 0) return false;
    // Cleared before the thread exists; a value left from an earlier Stop would end Loop at once.
    stop_ = false;
    thread_ = std::thread(&UploadService::Loop, this);
    return true;
}

void UploadService::Stop() {
    if (listen_ < 0) return;
    // The flag is set before the wake-up, because Loop waits without a timeout and looks at the
    // flag after waking. Connections and listener go only after the join, when nothing polls them.
    stop_ = true;
    Wake();
    thread_.join();
    {
        std::lock_guard<std::mutex> g(lock_);
        connections_.clear();
    }
    ::close(listen_);
    listen_ = -1;
}

void UploadService::Wake() {
    const std::uint64_t one = 1;
    // An eventfd takes exactly 8 bytes. The result can be ignored: if the counter is too full to
    // add to, it is already readable and wakes poll anyway.
    [[maybe_unused]] ssize_t r = ::write(wake_, &one, sizeof one);
}

void UploadService::DropConnections() {
    // Shutting down makes the sockets readable with an end of stream, so Receive returns false and
    // Loop removes them. Closing here would free descriptor numbers that Loop is still polling.
    std::lock_guard<std::mutex> g(lock_);
    // The service thread sees each end and forgets the connection.
    for (const auto& c : connections_) ::shutdown(c->fd, SHUT_RDWR);
}

void UploadService::SendRaw(const std::vector<std::uint8_t>& bytes) {
    // The targets are copied so that lock_ is not held while sending; a slow client then holds up
    // neither Snapshot nor the counters. Clients that have not logged on get nothing.
    std::vector<std::shared_ptr<Connection>> targets;
    {
        std::lock_guard<std::mutex> g(lock_);
        for (const auto& c : connections_)
            if (c->user) targets.push_back(c);
    }
    for (const auto& c : targets) {
        std::lock_guard<std::mutex> g(c->sendLock);
        SendExact(c->fd, bytes.data(), static_cast<int>(bytes.size()));
    }
}

void UploadService::SendOversizeMessage() {
    ServerMsgHeader h;
    // The header announces one byte more than kMessageBuffer, while only 1024 zero bytes follow
    // it.
    h.length = static_cast<std::uint32_t>(upload::kMessageBuffer + 1);
    h.type = ServerMsgHeader::kReply;
    h.command = CmdRecordSearch;
    std::vector<std::uint8_t> bytes(ServerMsgHeader::kSize + 1024);
    h.Encode(bytes.data());
    SendRaw(bytes);
}

UploadService::Seen UploadService::Snapshot() const {
    std::lock_guard<std::mutex> g(lock_);
    return seen_;
}

void UploadService::Loop() {
    while (!stop_) {
        std::vector<std::shared_ptr<Connection>> open;
        {
            std::lock_guard<std::mutex> g(lock_);
            // This copy keeps the connections alive for the round and fixes their order, so
            // open[i] belongs to fds[i + 2]. A connection accepted during the round is polled from
            // the next one.
            open = connections_;
        }
        std::vector<pollfd> fds{{listen_, POLLIN, 0}, {wake_, POLLIN, 0}};
        for (const auto& c : open) fds.push_back({c->fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) <= 0) continue;
        if (fds[1].revents & POLLIN) {
            std::uint64_t drained;
            // Reading resets the counter; otherwise poll would return at once in every later
            // round.
            [[maybe_unused]] ssize_t r = ::read(wake_, &drained, sizeof drained);
        }
        if (stop_) break;
        if (fds[0].revents & POLLIN) Accept();
        for (std::size_t i = 0; i < open.size(); ++i) {
            if (!(fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            if (Receive(*open[i])) continue;
            ::shutdown(open[i]->fd, SHUT_RDWR);
            std::lock_guard<std::mutex> g(lock_);
            // Shutdown comes first because SendRaw may still hold the connection: the peer sees
            // the end now, and the descriptor closes when the last holder lets go.
            std::erase(connections_, open[i]);
        }
    }
}

void UploadService::Accept() {
    const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    std::lock_guard<std::mutex> g(lock_);
    ++seen_.connections;
    connections_.push_back(std::make_shared<Connection>(fd));
}

// Reads what arrived and handles every whole frame; false ends the connection.
bool UploadService::Receive(Connection& c) {
    std::uint8_t buf[4096];
    // One read per round; bytes beyond 4096 stay in the socket, and poll reports it again. The
    // parser keeps an incomplete frame for the next call, as TCP may split or join messages.
    const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    c.parser.Feed(buf, static_cast<std::size_t>(n));
    Frame frame;
    FrameParser::Status st;
    while ((st = c.parser.Next(frame)) == FrameParser::Status::Frame)
        if (!Handle(c, frame)) return false;
    return st != FrameParser::Status::Error;
}

bool UploadService::Handle(Connection& c, const Frame& frame) {
    const ServerMsgHeader& h = frame.header;
    // Messages that are not requests are ignored and the connection stays. The logon test has to
    // come before the user test, or no client could ever log on.
    if (h.type != ServerMsgHeader::kRequest) return true;
    if (h.command == CmdUploadLogon) return Login(c, frame);
    if (!c.user) return false;
    switch (h.command) {
    case CmdHeartbeat: {
        {
            std::lock_guard<std::mutex> g(lock_);
            ++seen_.heartbeats;
        }
        ServerMsgHeader answer;
        answer.type = ServerMsgHeader::kReply;
        // The heartbeat answer carries a fixed sequence, while the other answers after logon
        // repeat the request's.
        answer.sequence = upload::kSeqHeartbeat;
        return Reply(c, answer, {});
    }
    case CmdClientLogon: return SendDeviceList(c, h.sequence);
    case CmdUploadRule: return StoreRules(c, frame);
    case CmdGetUploadRule: return AnswerRules(c, frame);
    case CmdRecordSearch: return AnswerSearch(c, frame);
    default: return true;
    }
}

// May run again on a connection that is already logged on: success replaces user and block, so
// rules carrying the earlier block no longer match, and failure ends the connection.
bool UploadService::Login(Connection& c, const Frame& frame) {
    std::vector<std::uint8_t> raw(LoginPreamble::kSize);
    LoginPreamble::Encode(raw.data());
    const auto message = upload::BuildMessage(frame.header, frame.body.data(), frame.body.size());
    raw.insert(raw.end(), message.begin(), message.end());
    const UploadUser* user = nullptr;
    // The exact size is checked before Decode, which gets only a pointer. If two users share name
    // and password, the last one in the directory is taken.
    if (frame.preamble && frame.header.sequence == upload::kSeqLogon && frame.body.size() == upload::LoginBody::kSize) {
        const auto login = upload::LoginBody::Decode(frame.body.data());
        for (const UploadUser& u : directory_.users)
            if (u.name == login.user && u.password == login.password) user = &u;
    }
    std::uint32_t session = 0;
    {
        std::lock_guard<std::mutex> g(lock_);
        seen_.loginFrames.push_back(std::move(raw));
        ++(user ? seen_.acceptedLogins : seen_.refusedLogins);
        // Refused logons use up a number too, so accepted sessions need not be consecutive.
        session = ++sessions_;
    }
    if (!user) return false;  // a refused login ends the connection
    c.user = user;
    // The session's block: a mark, the session number, the user name, then
    // bytes of the seed; the client sends it back unread with every rule.
    std::memcpy(c.block, "NVUP", 4);
    upload::Put32(c.block + 4, session);
    SetFieldText(c.block + 8, 32, user->name);
    // Starts at 40, right after the 8 bytes of mark and number and the 32 of the name. The
    // position goes into the hash, so the bytes vary along the block.
    for (std::size_t i = 40; i < kLogonReplySize; ++i)
        c.block[i] = static_cast<std::uint8_t>(Mix(directory_.seed, session, i));
    ServerMsgHeader answer;
    answer.type = ServerMsgHeader::kReply;
    answer.sequence = upload::kSeqLogon;
    return Reply(c, answer, std::vector<std::uint8_t>(c.block, c.block + kLogonReplySize));
}

// Needs a logged-on connection, which Handle has checked. An unknown device and one outside the
// user's groups both give null, so callers treat them alike.
const UploadVehicle* UploadService::FleetVehicle(const Connection& c, const std::string& id) const {
    for (std::size_t i : c.user->vehicles)
        if (directory_.vehicles[i].id == id) return &directory_.vehicles[i];
    return nullptr;
}

bool UploadService::SendDeviceList(Connection& c, std::uint16_t sequence) {
    {
        std::lock_guard<std::mutex> g(lock_);
        ++seen_.deviceListRequests;
    }
    // Sized for all records up front, so each Encode writes into existing space. A user without
    // vehicles still gets an answer, with an empty body.
    std::vector<std::uint8_t> body(c.user->vehicles.size() * DeviceListRecord::kSize);
    std::size_t at = 0;
    for (std::size_t i : c.user->vehicles) {
        const UploadVehicle& v = directory_.vehicles[i];
        DeviceListRecord r{v.id, v.name, v.group, static_cast<std::uint8_t>(v.channels)};
        r.Encode(body.data() + at);
        at += DeviceListRecord::kSize;
    }
    ServerMsgHeader answer;
    answer.type = ServerMsgHeader::kReply;
    answer.command = CmdClientLogon;
    answer.sequence = sequence;
    return Reply(c, answer, body);
}

// A rules message is kept when its device is the user's and its logon item
// is the session's block; anything else is refused without an answer.
bool UploadService::StoreRules(Connection& c, const Frame& frame) {
    const std::string id = frame.header.Text2();
    const auto& b = frame.body;
    const std::uint8_t* item = b.data() + upload::kRulesItemsAt;
    // A count of 0 with the time alone clears the device's rules.
    const bool empty = b.size() == upload::kRulesItemsAt && b[upload::kRulesCountAt] == 0;
    // The size test stands first because the later terms read the item. The length is big-endian,
    // and the count includes the logon item: a count of 3 means that item plus two rule items, and
    // the body must have exactly that size.
    const bool items = b.size() >= upload::kRulesItemsAt + upload::kLogonItemSize && b[upload::kRulesCountAt] >= 1 &&
                       item[0] == upload::kLogonItemType &&
                       ((item[1] << 8) | item[2]) == static_cast<int>(kLogonReplySize) &&
                       std::memcmp(item + 3, c.block, kLogonReplySize) == 0 &&
                       b.size() == upload::kRulesItemsAt + upload::kLogonItemSize +
                                       (b[upload::kRulesCountAt] - 1u) * UploadRuleItem::kSize;
    const bool ok = FleetVehicle(c, id) && (empty || items);
    std::lock_guard<std::mutex> g(lock_);
    if (!ok) {
        ++seen_.refusedRules;
        return true;
    }
    // Kept per device and not per session, so later rules replace earlier ones whoever sent them.
    // A clearing message is stored as well, and AnswerRules then returns it and not the defaults.
    rules_[id] = b;
    seen_.ruleMessages.push_back(upload::BuildMessage(frame.header, b.data(), b.size()));
    return true;
}

bool UploadService::AnswerRules(Connection& c, const Frame& frame) {
    const std::string id = frame.header.Text2();
    {
        std::lock_guard<std::mutex> g(lock_);
        ++seen_.ruleRequests;
    }
    const UploadVehicle* v = FleetVehicle(c, id);
    // An unknown device gets no answer but keeps the connection, unlike a search, which is
    // answered with an empty list.
    if (!v) return true;
    std::vector<std::uint8_t> body;
    {
        std::lock_guard<std::mutex> g(lock_);
        // The stored body is copied so that lock_ is free again before Reply sends it.
        if (auto it = rules_.find(id); it != rules_.end()) body = it->second;
    }
    if (body.empty()) {
        const int channels = std::clamp(v->channels, 1, 8);
        body.resize(upload::kRulesItemsAt + upload::kLogonItemSize + channels * UploadRuleItem::kSize);
        // The logon item counts as well: 4 channels give a count of 5, followed by items of type
        // kRecordItemBase + 1 to + 4, each covering the whole day.
        body[upload::kRulesCountAt] = static_cast<std::uint8_t>(1 + channels);
        upload::Put32(body.data() + upload::kRulesTimeAt, directory_.defaultRulesTime);
        upload::EncodeLogonItem(body.data() + upload::kRulesItemsAt, c.block);
        for (int ch = 1; ch <= channels; ++ch) {
            UploadRuleItem item;
            item.type = static_cast<std::uint8_t>(upload::kRecordItemBase + ch);
            item.end = UploadRuleItem::kWholeDay;
            item.networks = 1;
            const std::size_t at = upload::kRulesItemsAt + upload::kLogonItemSize + (ch - 1) * UploadRuleItem::kSize;
            item.Encode(body.data() + at);
        }
    }
    ServerMsgHeader answer;
    answer.type = ServerMsgHeader::kReply;
    answer.command = CmdUploadRule;
    answer.sequence = frame.header.sequence;
    answer.SetText1(v->name);
    answer.SetText2(v->id);
    return Reply(c, answer, body);
}

bool UploadService::AnswerSearch(Connection& c, const Frame& frame) {
    const std::string id = frame.header.Text2();
    {
        std::lock_guard<std::mutex> g(lock_);
        seen_.searches.push_back(upload::BuildMessage(frame.header, frame.body.data(), frame.body.size()));
    }
    std::vector<std::uint8_t> body;
    const UploadVehicle* v = FleetVehicle(c, id);
    time_t from = 0, to = 0;
    // An unknown device, a body of the wrong size or unreadable times leave the body empty, and
    // the answer still goes out, so the client is not left waiting.
    if (v && frame.body.size() == upload::RecordSearchBody::kSize) {
        const auto span = upload::RecordSearchBody::Decode(frame.body.data());
        if (ParseTime(span.start, from) && ParseTime(span.end, to)) {
            const auto records = Recordings(*v, directory_.seed, from, to);
            body.resize(records.size() * UploadedRecord::kSize);
            for (std::size_t i = 0; i < records.size(); ++i) records[i].Encode(body.data() + i * UploadedRecord::kSize);
        }
    }
    ServerMsgHeader answer;
    answer.type = ServerMsgHeader::kReply;
    answer.command = CmdRecordSearch;
    answer.sequence = frame.header.sequence;
    answer.SetText2(id);
    return Reply(c, answer, body);
}

bool UploadService::Reply(Connection& c, ServerMsgHeader header, const std::vector<std::uint8_t>& body) {
    // Reports success although nothing is sent, so a silent service keeps its connections open.
    if (silent_) return true;
    const auto message = upload::BuildMessage(header, body.data(), body.size());
    // Held for the whole message so that bytes from SendRaw cannot land in the middle of it. A
    // short send returns false, which goes back through Handle and Receive and ends the
    // connection.
    std::lock_guard<std::mutex> g(c.sendLock);
    return SendExact(c.fd, message.data(), static_cast<int>(message.size())) == static_cast<int>(message.size());
}

}  // namespace sim
