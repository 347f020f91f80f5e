// The device service as a server: connections, their send queues, the fan-out
// of events to the users who see them, and the injections for tests. The
// requests are answered in DeviceRequests.cpp, the traffic and the script run
// in DeviceTraffic.cpp.
#include "DeviceSim.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <deque>
#include <unordered_set>

#include "DeviceSimInternal.h"
#include "LiveHub.h"
#include "PlaybackHub.h"
#include "TalkHub.h"
#include "win/Clock.h"

namespace sim::device {

using dravlink::proto::Field;
using dravlink::proto::Frame;
using dravlink::proto::Kind;
namespace proto = dravlink::proto;

// Members are initialised in declaration order, so scenario_ must stay declared before the hubs
// that read it here. The queue sizes are those of a default scenario until Load passes on the real
// ones.
DeviceSim::DeviceSim()
    : live_(std::make_unique<LiveHub>([this] { return UtcNow(); }, scenario_.mediaQueueBytes)),
      talk_(std::make_unique<TalkHub>(scenario_.mediaQueueBytes)),
      playback_(std::make_unique<PlaybackHub>(scenario_.mediaQueueBytes)),
      recordings_(std::make_unique<RecordingCache>()) {}

DeviceSim::~DeviceSim() {
    Stop();
}

std::uint64_t DeviceSim::NowMs() { return win::GetClock().NowMs(); }

// Converts scenario time to clock time: at a timeScale of 10, 5000 ms of scenario become 500 ms on
// the clock. Fractions are cut off, and timeScale must not be zero.
std::uint64_t DeviceSim::Scaled(std::uint64_t ms) const {
    return static_cast<std::uint64_t>(static_cast<double>(ms) / scenario_.timeScale);
}

// The inverse of Scaled, counted from Load: at a timeScale of 10, 3000 ms on the clock move the
// platform's time on by 30 s. It takes no lock, so code that already holds mutex_ can call it.
std::uint32_t DeviceSim::UtcNow() {
    return startUtc_ + static_cast<std::uint32_t>((NowMs() - startMs_) * scenario_.timeScale / 1000);
}

// Stop and Load take mutex_ themselves, so both must run before the lock below. When listening
// fails, running_ stays false and no thread exists, so a later Stop returns at once.
bool DeviceSim::Start(const Scenario& scenario, const std::string& address, int port) {
    Stop();
    Load(scenario);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!listener_.Listen(address, port)) return false;
    port_ = listener_.Port();
    // Set before the threads start, because AcceptLoop returns as soon as it finds running_ false.
    running_ = true;
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    tickThread_ = std::thread([this] { TickLoop(); });
    return true;
}

// Builds a throwaway connection that is never added to connections_, runs the normal Handle on it
// and returns the outbox in order. The outbox does not go through Send, so connected clients get
// none of these events.
std::vector<Frame> DeviceSim::Serve(const Frame& request) {
    auto c = std::make_shared<Connection>(-1);
    Outbox out;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        c->loggedIn = true;
        c->visible = std::make_shared<const std::vector<bool>>(vehicles_.size(), true);
        c->visibleGroups.assign(scenario_.groups.size(), true);
        Handle(c, request, out);
        // Without a ticker nothing would run the jobs, and they would pile up from call to call.
        if (!running_) jobs_.clear();
    }
    // A request without a socket starts no stream or talk that would outlive it.
    live_->Forget(c.get());
    talk_->Forget(c.get());
    playback_->Forget(c.get());
    std::vector<Frame> frames;
    for (Out& o : out) frames.push_back(o.make ? o.make() : std::move(o.frame));
    return frames;
}

void DeviceSim::Load(const Scenario& scenario) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A later call ignores the whole scenario, not just its vehicles, so faults replaced through
    // SetFaults also outlast a restart.
    if (stateInitialised_) return;
    // The fleet's state survives a Stop/Start, as a platform's does across a
    // restart of its front end.
    scenario_ = scenario;
    live_->SetMediaQueueBytes(scenario.mediaQueueBytes);
    talk_->SetMediaQueueBytes(scenario.mediaQueueBytes);
    playback_->SetMediaQueueBytes(scenario.mediaQueueBytes);
    rng_.seed(scenario.seed);
    startMs_ = NowMs();
    vehicles_.reserve(scenario.vehicles.size());
    for (const Vehicle& v : scenario.vehicles) {
        VehicleState s;
        s.def = v;
        // Taken before the push_back, so vehicles_[i].index == i. The visibility lists and the
        // name and id maps rely on this.
        s.index = vehicles_.size();
        s.online = v.online;
        s.sd1 = v.sd1; s.sd2 = v.sd2; s.outStore = v.outStore; s.hdd = v.hdd;
        s.channels.resize(static_cast<std::size_t>(v.channels));
        s.speedKnots = v.speedKmh / 1.852;
        s.lastMoveMs = startMs_;
        if (const Route* r = scenario.FindRoute(v.route); r && !r->points.empty()) {
            // The hash spreads vehicles over a shared route yet gives the same start on each run:
            // a hash of 17 on a route of 5 points starts at point 2.
            s.leg = Hash(v.id) % r->points.size();
            s.lat = r->points[s.leg].lat;
            s.lon = r->points[s.leg].lon;
        } else {
            // Without a usable route the vehicle gets a fixed spot from its id: a hash of 1234
            // gives 22.5 + 0.0234 = 22.5234. The suffix in the next line makes the longitude vary
            // separately from the latitude.
            s.lat = 22.5 + (Hash(v.id) % 1000) / 10000.0;
            s.lon = 114.0 + (Hash(v.id + "x") % 1000) / 10000.0;
        }
        byId_.emplace(v.id, s.index);
        byName_.emplace(v.name, s.index);  // the first vehicle of a name answers to it
        vehicles_.push_back(std::move(s));
    }
    // The wall clock is read only here; from now on UtcNow derives the time from startMs_, so a
    // manual clock controls it.
    startUtc_ = static_cast<std::uint32_t>(std::time(nullptr));
    // The first alarm and status fall due one interval after loading, not at once. Scaled reads
    // scenario_, which must be set by now.
    nextAlarmMs_ = startMs_ + Scaled(scenario_.alarmIntervalMs);
    nextStatusMs_ = startMs_ + Scaled(scenario_.statusIntervalMs);
    lastGpsMs_ = lastAlarmMs_ = startMs_;
    stateInitialised_ = true;
}

// Shuts down in stages: clear running_ and wake the blocked threads, join the accept and tick
// threads, take over the connection list, then join each reader and writer. The joins happen
// without mutex_, because those threads need it to finish.
void DeviceSim::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_) return;
        running_ = false;
        listener_.Shutdown();
        for (auto& c : connections_) c->Close();
    }
    cv_.notify_all();
    if (acceptThread_.joinable()) acceptThread_.join();
    if (tickThread_.joinable()) tickThread_.join();
    std::vector<std::shared_ptr<Connection>> all;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The accept thread has ended, so no connection can be added after this move. The listener
        // is closed only now, when nobody waits on it any more.
        all = std::move(connections_);
        connections_.clear();
        listener_.Close();
    }
    for (auto& c : all) {
        if (c->reader.joinable()) c->reader.join();
        if (c->writer.joinable()) c->writer.join();
    }
    // The hubs stop last, when no reader is left to hand them a request or talk audio.
    live_->StopAll();
    talk_->StopAll();
    playback_->StopAll();
}

void DeviceSim::AcceptLoop() {
    for (;;) {
        const int fd = listener_.Accept();
        // Locked only after Accept returns, so waiting for a client never holds up the rest of the
        // simulator.
        std::lock_guard<std::mutex> lock(mutex_);
        if (fd < 0 || !running_) {
            // A client accepted while Stop was under way has no Connection to own its descriptor,
            // so it is closed here.
            if (fd >= 0) ::close(fd);
            return;
        }
        // Connections whose peer has gone are joined and forgotten here.
        std::erase_if(connections_, [](const std::shared_ptr<Connection>& old) {
            if (!old->finished) return false;
            // Joining under mutex_ cannot deadlock: the reader sets finished after its last use of
            // the lock, and the writer never takes it.
            old->reader.join();
            old->writer.join();
            return true;
        });
        // Connections that have not logged in yet hold at most a quarter of
        // the places, and the oldest of them gives way to a newcomer: idle
        // connections never lock the users out.
        std::size_t open = 0;
        // New connections are appended and removal keeps the order, so the front is the oldest.
        // The raw pointers hold because the list does not change while the lock is held.
        std::vector<Connection*> waiting;  // oldest first
        for (const auto& old : connections_) {
            if (old->finished || old->evicted) continue;
            ++open;
            if (!old->loggedIn) waiting.push_back(old.get());
        }
        // With maxConnections at 8 the limit is 2: a third waiting client pushes out the first.
        // The minimum of 1 keeps the division from giving 0 when fewer than 4 connections are
        // allowed.
        const std::size_t maxWaiting = std::max<std::size_t>(1, scenario_.maxConnections / 4);
        if ((open >= scenario_.maxConnections || waiting.size() >= maxWaiting) && !waiting.empty()) {
            waiting.front()->evicted = true;
            // Only the socket is shut down. Its reader then wakes and cleans up as for any lost
            // peer, and a later pass or Stop joins the threads; evicted keeps it from being
            // counted until then.
            waiting.front()->socket.Shutdown();
            --open;
        }
        if (open >= scenario_.maxConnections) {
            ::close(fd);  // a full house of logged-in users takes no more
            continue;
        }
        auto c = std::make_shared<Connection>(fd);
        connections_.push_back(c);
        // Each thread holds its own shared_ptr, so the Connection outlives both. The thread
        // members are assigned under mutex_, so Stop and the next sweep see them complete.
        c->writer = std::thread([c] { c->WriteLoop(); });
        c->reader = std::thread([this, c] { ReadLoop(c); });
    }
}

void DeviceSim::ReadLoop(std::shared_ptr<Connection> c) {
    proto::FrameParser parser;
    parser.SetMaxPayload(proto::kMaxPayloadBeforeLogin);
    char buf[65536];
    // Login time counts from here, not from the last bytes: with a limit of 10000 ms and 4000 ms
    // gone, the next wait is at most 6000 ms. Sending fragments does not start it afresh.
    const auto opened = std::chrono::steady_clock::now();
    bool loggedIn = false;
    for (;;) {
        // A connection must log in soon, and then say something now and then.
        int wait = static_cast<int>(scenario_.idleTimeoutMs);
        if (!loggedIn) {
            const auto since = std::chrono::steady_clock::now() - opened;
            const auto left = std::chrono::milliseconds(scenario_.loginTimeoutMs) -
                              std::chrono::duration_cast<std::chrono::milliseconds>(since);
            wait = static_cast<int>(std::max<std::int64_t>(0, left.count()));
        }
        if (!c->socket.WaitReadable(wait)) break;
        const long n = c->socket.Receive(buf, sizeof buf);
        if (n <= 0) break;
        parser.Feed(buf, static_cast<std::size_t>(n));
        while (auto f = parser.Next()) {
            // Talk audio goes to the hub without mutex_, and media sent before the login is
            // ignored.
            if (f->kind == Kind::Media && loggedIn) talk_->Uplink(c.get(), *f);
            if (f->kind != Kind::Request) continue;
            Outbox out;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                Handle(c, *f, out);
                loggedIn = c->loggedIn;
            }
            // Send takes mutex_ itself, so it must come after the block that holds it.
            Send(out);
            parser.SetMaxPayload(loggedIn ? proto::kMaxPayload : proto::kMaxPayloadBeforeLogin);
        }
        if (parser.Broken()) break;  // a peer that breaks the framing is dropped
    }
    // Closing first empties the queue and wakes the writer, and makes any later Enqueue fail.
    c->Close();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // From here on Send and ConnectionCount pass over this connection, though it stays in the
        // list until it is joined.
        c->loggedIn = false;
    }
    // Nothing is encoded or talked for a connection that has gone.
    live_->Forget(c.get());
    talk_->Forget(c.get());
    playback_->Forget(c.get());
    c->finished = true;  // the writer ends with the closed queue; AcceptLoop or Stop joins both
}

// Copies the recipients under the lock, then builds, encodes and queues the frames without it.
// Frames keep the order of the outbox, and the outbox is used up afterwards. The caller must not
// hold mutex_.
void DeviceSim::Send(Outbox& out) {
    if (out.empty()) return;
    struct Target {
        std::shared_ptr<Connection> c;
        Visibility visible;
    };
    std::vector<Target> all;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& c : connections_)
            if (c->loggedIn) all.push_back({c, c->visible});
    }
    const std::size_t limit = scenario_.sendQueueBytes;
    for (Out& o : out) {
        const Frame frame = o.make ? o.make() : std::move(o.frame);
        // Encoded once; all recipients share the same immutable bytes.
        auto bytes = std::make_shared<const std::string>(proto::EncodeFrame(frame));
        if (o.to) {
            o.to->Enqueue(std::move(bytes), limit);
            continue;
        }
        for (Target& t : all) {
            // Events with a negative index reach every logged-in user. Otherwise the list must
            // cover the index: vehicle 3 is hidden from a user whose list has 3 entries.
            const bool sees = o.vehicle < 0 || (t.visible && static_cast<std::size_t>(o.vehicle) < t.visible->size() &&
                                                (*t.visible)[static_cast<std::size_t>(o.vehicle)]);
            if (sees) t.c->Enqueue(bytes, limit);
        }
    }
}

void DeviceSim::Event(Outbox& out, int id, std::vector<Field> fields, std::shared_ptr<Connection> to) {
    Frame f;
    f.kind = Kind::Event;
    f.code = static_cast<std::uint32_t>(id);
    f.fields = std::move(fields);
    out.push_back({std::move(to), std::move(f), -1, nullptr});
}

void DeviceSim::VehicleEvent(Outbox& out, const VehicleState& v, int id, std::vector<Field> fields) {
    Event(out, id, std::move(fields));
    // Event appends exactly one entry, so back() is the one just made.
    out.back().vehicle = static_cast<long>(v.index);
}

// Ids win over names: if one vehicle's name equals another's id, the lookup finds the one with
// that id.
VehicleState* DeviceSim::Find(const std::string& idOrName) {
    if (auto it = byId_.find(idOrName); it != byId_.end()) return &vehicles_[it->second];
    if (auto it = byName_.find(idOrName); it != byName_.end()) return &vehicles_[it->second];
    return nullptr;
}

// An unknown vehicle and one the user may not see both give null, so the caller cannot tell them
// apart. A connection without a visibility list sees nothing.
VehicleState* DeviceSim::FindFor(const Connection& c, const std::string& idOrName) {
    VehicleState* v = Find(idOrName);
    if (!v || !c.visible || v->index >= c.visible->size() || !(*c.visible)[v->index]) return nullptr;
    return v;
}

// Keyed by the vehicle's id, whichever way it was looked up. The reference survives later
// insertions, since an unordered_map does not move its elements when it grows.
ParamStore& DeviceSim::Params(const VehicleState& v) {
    auto it = params_.find(v.def.id);
    if (it == params_.end()) it = params_.emplace(v.def.id, ParamStore(v.def)).first;
    return it->second;
}

// GroupSubtree answers by position while vehicles carry group ids, hence the set in between: with
// ids 1, 4, 7 and positions 0 and 2 selected, vehicles of groups 1 and 7 are seen. An unknown
// group gives a list of all false, not null.
DeviceSim::Visibility DeviceSim::VisibleTo(int group) const {
    const std::vector<bool> groups = GroupSubtree(scenario_.groups, group);
    std::unordered_set<int> ids;
    for (std::size_t g = 0; g < groups.size(); ++g)
        if (groups[g]) ids.insert(scenario_.groups[g].id);
    auto seen = std::make_shared<std::vector<bool>>(vehicles_.size(), false);
    for (const VehicleState& v : vehicles_) (*seen)[v.index] = ids.count(v.def.groupId) > 0;
    return seen;
}

bool DeviceSim::FaultOffline(const std::string& id, const char* op) {
    auto it = scenario_.faults.offlineDuring.find(id);
    return it != scenario_.faults.offlineDuring.end() && (it->second == op || it->second == "*");
}

// Needs mutex_ held. Steps due at the same millisecond keep the order in which they were
// scheduled, and the notify lets a waiting ticker take note of an earlier due time.
void DeviceSim::Schedule(std::uint64_t delayMs, std::function<long(Outbox&)> step) {
    jobs_.emplace(NowMs() + Scaled(delayMs), std::move(step));
    cv_.notify_all();
}

void DeviceSim::SetOnlineLocked(VehicleState& v, bool online, Outbox& out) {
    // Changed before DeviceInfoText runs, so that the event reports the new state. The event goes
    // out even when the state was already the same.
    v.online = online;
    if (!online) {
        live_->EndDevice(v.def.id);
        talk_->EndDevice(v.def.id);
        playback_->EndDevice(v.def.id);
    }
    VehicleEvent(out, v, kEvDeviceInfo, {Field::Of(DeviceInfoText(v))});
}

void DeviceSim::AlarmLocked(VehicleState& v, const AlarmSpec& a, Outbox& out) {
    AlarmSpec spec = a;
    // A time of zero means now. It is filled in on a copy, so a reused alarm gets a fresh time on
    // each raise.
    if (!spec.time) spec.time = UtcNow();
    VehicleEvent(out, v, kEvAlarm, {Field::Of(AlarmText(v.def.id, spec))});
}

// Injections: each runs under the lock and sends what it made.

void DeviceSim::SetOnline(const std::string& id, bool online) {
    Outbox out;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (VehicleState* v = Find(id)) SetOnlineLocked(*v, online, out);
    }
    Send(out);
}

void DeviceSim::RaiseAlarm(const std::string& id, const AlarmSpec& a) {
    Outbox out;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (VehicleState* v = Find(id)) AlarmLocked(*v, a, out);
    }
    Send(out);
}

void DeviceSim::SendStatus(const std::string& id) {
    Outbox out;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (VehicleState* v = Find(id)) VehicleEvent(out, *v, kEvStatus, {Field::Of(StatusText(*v))});
    }
    Send(out);
}

void DeviceSim::SendGps(const std::string& id) {
    Outbox out;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (VehicleState* v = Find(id)) {
            // One reading serves both the stored fix and the text, so the two cannot differ by a
            // second.
            v->lastFixTime = UtcNow();
            VehicleEvent(out, *v, kEvGps, {Field::Of(GpsText(*v, v->lastFixTime))});
        }
    }
    Send(out);
}

void DeviceSim::SendZoneAlarm(const std::string& id, int opt, int zoneType, int zoneId, double waterVal) {
    Outbox out;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (VehicleState* v = Find(id))
            VehicleEvent(out, *v, kEvZoneAlarm,
                         {Field::Of(ZoneAlarmText(*v, opt, zoneType, zoneId, waterVal, UtcNow())),
                          Field::Of(std::string())});
    }
    Send(out);
}

// Sends nothing; the event is only stored under the vehicle's id. Unknown devices are ignored.
void DeviceSim::AddDeviceEvent(const std::string& id, int type, std::uint32_t time) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (VehicleState* v = Find(id)) extraEvents_[v->def.id].emplace_back(type, time);
}

void DeviceSim::DropConnections() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Shutting the sockets down is enough: each reader notices and does its own cleanup, so
    // nothing is joined under the lock.
    for (auto& c : connections_) c->socket.Shutdown();
}

std::map<int, std::string> DeviceSim::Fences(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex_);
    VehicleState* v = Find(id);
    return v ? Params(*v).Fences() : std::map<int, std::string>{};
}

std::string DeviceSim::ReadParam(const std::string& id, const std::string& query) {
    std::lock_guard<std::mutex> lock(mutex_);
    VehicleState* v = Find(id);
    return v ? Params(*v).Read(query) : std::string();
}

void DeviceSim::SetFaults(Faults faults) {
    std::lock_guard<std::mutex> lock(mutex_);
    scenario_.faults = std::move(faults);
}

std::vector<std::pair<std::string, std::string>> DeviceSim::ParamWrites(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex_);
    VehicleState* v = Find(id);
    return v ? paramWrites_[v->def.id] : std::vector<std::pair<std::string, std::string>>{};
}

// Expects mutex_ to be held, as Find does.
void DeviceSim::RecordWrite(const std::string& id, const std::string& key, const std::string& text) {
    VehicleState* v = Find(id);
    if (!v) return;
    auto& writes = paramWrites_[v->def.id];
    // A flood of writes keeps only the latest.
    if (writes.size() >= 64) writes.erase(writes.begin());
    writes.emplace_back(key, text);
}

// Matches only the first word of the query: "ABC 3" is compared as "ABC", and a query without a
// space as a whole. A device may have several entries, so all of them are tried.
bool DeviceSim::FaultSilent(const std::string& id, const std::string& query) {
    const std::string word = query.substr(0, query.find(' '));
    auto range = scenario_.faults.silentParam.equal_range(id);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == word || it->second == "*") return true;
    return false;
}

bool DeviceSim::IsOnline(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex_);
    VehicleState* v = Find(id);
    return v && v->online;
}

int DeviceSim::ConnectionCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (auto& c : connections_) n += c->loggedIn ? 1 : 0;
    return n;
}

int DeviceSim::OpenConnectionCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    // An evicted connection still counts until its reader has finished.
    for (auto& c : connections_) n += c->finished ? 0 : 1;
    return n;
}

}  // namespace sim::device
