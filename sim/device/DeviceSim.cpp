#include "DeviceSim.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "win/Clock.h"

namespace sim::device {

using dravlink::proto::Field;
using dravlink::proto::Frame;
using dravlink::proto::Kind;
namespace proto = dravlink::proto;

namespace {

// Event ids of the control (the numbers its hosts sink).
enum : int {
    kEvRemoteUpdate = 2, kEvDeviceInfo = 3, kEvStatus = 4, kEvGps = 5, kEvAlarm = 13,
    kEvFormat = 24, kEvUploadProgress = 32, kEvUpgradeState = 33, kEvUploadError = 34,
    kEvDownloadProgress = 35, kEvDownloadState = 36, kEvZoneAlarm = 39,
};

// Method codes the platform serves (the control's dispatch ids).
enum : std::uint32_t {
    kSearchRecordFiles = 20, kReboot = 24, kSetParam = 56, kGetParam = 57, kSearchLog = 77,
    kFormatDisk = 79, kRestoreFactory = 87, kCalibrate = 88, kSearchEvents = 102,
    kStartUpgrade = 104, kSetUpdateTask = 105, kWebServiceAddr = 106, kRemoteUpdate = 107,
    kDownloadEventFile = 111, kSearchLog2 = 113, kGetIoConfig = 133, kSetIoConfig = 134,
};

// Alarm types the generated traffic draws from (every type of the alarm table).
constexpr int kAlarmTypes[] = {0, 1, 3, 4, 5, 6, 9, 10, 11, 13, 14, 15, 16, 18, 19, 20, 21, 22, 23, 24, 30};

constexpr double kPi = 3.14159265358979323846;

double DistanceKm(const Point& a, const Point& b) {
    const double dLat = (b.lat - a.lat) * kPi / 180, dLon = (b.lon - a.lon) * kPi / 180;
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(a.lat * kPi / 180) * std::cos(b.lat * kPi / 180) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 6371.0 * 2 * std::atan2(std::sqrt(h), std::sqrt(1 - h));
}

double Bearing(const Point& a, const Point& b) {
    const double y = std::sin((b.lon - a.lon) * kPi / 180) * std::cos(b.lat * kPi / 180);
    const double x = std::cos(a.lat * kPi / 180) * std::sin(b.lat * kPi / 180) -
                     std::sin(a.lat * kPi / 180) * std::cos(b.lat * kPi / 180) * std::cos((b.lon - a.lon) * kPi / 180);
    const double deg = std::atan2(y, x) * 180 / kPi;
    return deg < 0 ? deg + 360 : deg;
}

std::uint32_t Hash(const std::string& s) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : s) h = (h ^ c) * 16777619u;
    return h;
}

// A short PCM recording: the audio of an event, as the recorder would hand it out.
std::string MakeWav(std::uint32_t seconds, std::uint32_t seed) {
    const std::uint32_t rate = 8000, samples = rate * seconds, dataBytes = samples * 2;
    std::string w;
    auto u32 = [&w](std::uint32_t v) { for (int i = 0; i < 4; ++i) w.push_back(static_cast<char>(v >> (8 * i))); };
    auto u16 = [&w](std::uint16_t v) { w.push_back(static_cast<char>(v)); w.push_back(static_cast<char>(v >> 8)); };
    w += "RIFF"; u32(36 + dataBytes); w += "WAVEfmt "; u32(16); u16(1); u16(1); u32(rate); u32(rate * 2);
    u16(2); u16(16); w += "data"; u32(dataBytes);
    const double freq = 300 + seed % 500;
    for (std::uint32_t i = 0; i < samples; ++i)
        u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(3000 * std::sin(2 * kPi * freq * i / rate))));
    return w;
}

}  // namespace

struct DeviceSim::Connection {
    dravlink::net::Socket socket;
    bool loggedIn = false;
    std::string user;
    std::thread reader;
    std::atomic<bool> finished{false};  // the reader has left its loop
    explicit Connection(int fd) : socket(fd) {}
};

struct DeviceSim::Job {
    std::uint64_t due;
    std::function<long(Outbox&)> step;
};

DeviceSim::DeviceSim() = default;

DeviceSim::~DeviceSim() {
    Stop();
}

std::uint64_t DeviceSim::NowMs() { return win::GetClock().NowMs(); }

std::uint64_t DeviceSim::Scaled(std::uint64_t ms) const {
    return static_cast<std::uint64_t>(static_cast<double>(ms) / scenario_.timeScale);
}

std::uint32_t DeviceSim::UtcNow() {
    return startUtc_ + static_cast<std::uint32_t>((NowMs() - startMs_) * scenario_.timeScale / 1000);
}

bool DeviceSim::Start(const Scenario& scenario, const std::string& address, int port) {
    Stop();
    Load(scenario);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!listener_.Listen(address, port)) return false;
    port_ = listener_.Port();
    running_ = true;
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    tickThread_ = std::thread([this] { TickLoop(); });
    return true;
}

std::vector<Frame> DeviceSim::Serve(const Frame& request) {
    auto c = std::make_shared<Connection>(-1);
    c->loggedIn = true;
    Outbox out;
    std::lock_guard<std::mutex> lock(mutex_);
    Handle(c, request, out);
    if (!running_) jobs_.clear();
    std::vector<Frame> frames;
    for (Out& o : out) frames.push_back(std::move(o.frame));
    return frames;
}

void DeviceSim::Load(const Scenario& scenario) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stateInitialised_) {
        // The fleet's state survives a Stop/Start, as a platform's does across
        // a restart of its front end.
        scenario_ = scenario;
        rng_.seed(scenario.seed);
        for (const Vehicle& v : scenario.vehicles) {
            VehicleState s;
            s.def = v;
            s.online = v.online;
            s.sd1 = v.sd1; s.sd2 = v.sd2; s.outStore = v.outStore; s.hdd = v.hdd;
            s.channels.resize(static_cast<std::size_t>(v.channels));
            s.speedKnots = v.speedKmh / 1.852;
            if (const Route* r = scenario.FindRoute(v.route); r && !r->points.empty()) {
                s.leg = Hash(v.id) % r->points.size();
                s.lat = r->points[s.leg].lat;
                s.lon = r->points[s.leg].lon;
            } else {
                s.lat = 22.5 + (Hash(v.id) % 1000) / 10000.0;
                s.lon = 114.0 + (Hash(v.id + "x") % 1000) / 10000.0;
            }
            vehicles_.push_back(std::move(s));
            params_.emplace(v.id, ParamStore(v));
        }
        startMs_ = NowMs();
        startUtc_ = static_cast<std::uint32_t>(std::time(nullptr));
        nextGpsMs_ = startMs_ + Scaled(scenario_.gpsIntervalMs);
        nextAlarmMs_ = startMs_ + Scaled(scenario_.alarmIntervalMs);
        nextStatusMs_ = startMs_ + Scaled(scenario_.statusIntervalMs);
        lastMoveMs_ = startMs_;
        stateInitialised_ = true;
    }
}

void DeviceSim::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_) return;
        running_ = false;
        listener_.Shutdown();
        for (auto& c : connections_) c->socket.Shutdown();
    }
    cv_.notify_all();
    if (acceptThread_.joinable()) acceptThread_.join();
    if (tickThread_.joinable()) tickThread_.join();
    std::vector<std::shared_ptr<Connection>> all;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        all = std::move(connections_);
        connections_.clear();
        listener_.Close();
    }
    for (auto& c : all)
        if (c->reader.joinable()) c->reader.join();
}

void DeviceSim::AcceptLoop() {
    for (;;) {
        const int fd = listener_.Accept();
        std::lock_guard<std::mutex> lock(mutex_);
        if (fd < 0 || !running_) {
            if (fd >= 0) ::close(fd);
            return;
        }
        // Connections whose peer has gone are joined and forgotten here.
        std::erase_if(connections_, [](const std::shared_ptr<Connection>& old) {
            if (!old->finished) return false;
            old->reader.join();
            return true;
        });
        auto c = std::make_shared<Connection>(fd);
        connections_.push_back(c);
        c->reader = std::thread([this, c] { ReadLoop(c); });
    }
}

void DeviceSim::ReadLoop(std::shared_ptr<Connection> c) {
    proto::FrameParser parser;
    char buf[65536];
    for (;;) {
        const long n = c->socket.Receive(buf, sizeof buf);
        if (n <= 0) break;
        parser.Feed(buf, static_cast<std::size_t>(n));
        while (auto f = parser.Next()) {
            if (f->kind != Kind::Request) continue;
            Outbox out;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                Handle(c, *f, out);
            }
            Send(out);
        }
        if (parser.Broken()) break;  // a peer that breaks the framing is dropped
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        c->socket.Shutdown();
        c->loggedIn = false;
    }
    c->finished = true;
}

void DeviceSim::Send(Outbox& out) {
    std::vector<std::shared_ptr<Connection>> all;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& c : connections_)
            if (c->loggedIn) all.push_back(c);
    }
    for (Out& o : out) {
        if (o.to) {
            o.to->socket.SendFrame(o.frame);
        } else {
            for (auto& c : all) c->socket.SendFrame(o.frame);
        }
    }
}

void DeviceSim::Event(Outbox& out, int id, std::vector<Field> fields, std::shared_ptr<Connection> to) {
    Frame f;
    f.kind = Kind::Event;
    f.code = static_cast<std::uint32_t>(id);
    f.fields = std::move(fields);
    out.push_back({std::move(to), std::move(f)});
}

VehicleState* DeviceSim::Find(const std::string& idOrName) {
    for (auto& v : vehicles_)
        if (v.def.id == idOrName) return &v;
    for (auto& v : vehicles_)
        if (v.def.name == idOrName) return &v;
    return nullptr;
}

bool DeviceSim::FaultOffline(const std::string& id, const char* op) {
    auto it = scenario_.faults.offlineDuring.find(id);
    return it != scenario_.faults.offlineDuring.end() && (it->second == op || it->second == "*");
}

void DeviceSim::Schedule(std::uint64_t delayMs, std::function<long(Outbox&)> step) {
    jobs_.push_back({NowMs() + Scaled(delayMs), std::move(step)});
    cv_.notify_all();
}

void DeviceSim::SetOnlineLocked(VehicleState& v, bool online, Outbox& out) {
    v.online = online;
    Event(out, kEvDeviceInfo, {Field::Of(DeviceInfoText(v))});
}

void DeviceSim::AlarmLocked(VehicleState& v, const AlarmSpec& a, Outbox& out) {
    AlarmSpec spec = a;
    if (!spec.time) spec.time = UtcNow();
    Event(out, kEvAlarm, {Field::Of(AlarmText(v.def.id, spec))});
}

void DeviceSim::Handle(const std::shared_ptr<Connection>& c, const Frame& req, Outbox& out) {
    Frame r;
    r.kind = Kind::Response;
    r.id = req.id;
    r.code = proto::kOk;
    auto reply = [&] { out.push_back({c, r}); };
    auto fail = [&](std::int32_t result) {
        r.code = proto::kFailed;
        r.fields = {Field::Of(result)};
        reply();
    };
    if (req.code == proto::kOpLogin) {
        for (const User& u : scenario_.users) {
            if (u.name == req.Text(0) && u.password == req.Text(1)) {
                c->loggedIn = true;
                c->user = u.name;
                r.fields = {Field::Of(static_cast<std::int32_t>(u.group))};
                return reply();
            }
        }
        return fail(1);  // the user name or password is not accepted
    }
    if (!c->loggedIn) {
        r.code = proto::kNotLoggedIn;
        return reply();
    }
    const std::string dev = req.Text(0);
    VehicleState* v = nullptr;
    // Device calls need a known device; most need it online.
    auto needOnline = [&]() -> bool {
        v = Find(dev);
        if (!v || !v->online) {
            fail(v ? 3 : 2);
            return false;
        }
        return true;
    };
    switch (req.code) {
    case proto::kOpGroups:
        for (const Group& g : scenario_.groups) r.fields.push_back(Field::Of(GroupText(g)));
        return reply();
    case proto::kOpDevices:
        for (const auto& veh : vehicles_) r.fields.push_back(Field::Of(DeviceText(veh)));
        return reply();
    case kWebServiceAddr: {
        char buf[320];
        std::snprintf(buf, sizeof buf, "WEBSERVICE IP:%s PORT:%d", scenario_.webServiceHost.c_str(),
                      scenario_.webServicePort);
        r.fields = {Field::Of(std::string(buf))};
        return reply();
    }
    case kGetParam: {
        const std::string q = req.Text(1);
        if (q == "LASTGPS") {
            // The platform keeps the last fix of every vehicle, also of an offline one.
            v = Find(dev);
            if (!v) return fail(2);
            r.fields = {Field::Of(GpsText(*v, v->lastFixTime ? v->lastFixTime : startUtc_))};
            return reply();
        }
        if (!needOnline()) return;
        r.fields = {Field::Of(FaultSilent(v->def.id, q) ? std::string() : params_.at(v->def.id).Read(q))};
        return reply();
    }
    case kSetParam: {
        RecordWrite(dev, req.Text(1), req.Text(2));
        if (!needOnline()) return;
        const std::string key = req.Text(1);
        auto range = scenario_.faults.refuseParam.equal_range(v->def.id);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second == key || it->second == "*") return fail(kParamRefused);
        const ParamResult res = params_.at(v->def.id).Write(key, req.Text(2));
        if (res != kParamOk) return fail(res);
        r.fields = {Field::Of(0)};
        return reply();
    }
    case kGetIoConfig:
        if (!needOnline()) return;
        r.fields = {Field::Of(FaultSilent(v->def.id, "IOALARM") ? std::string() : params_.at(v->def.id).IoAlarmDocument())};
        return reply();
    case kSetIoConfig: {
        RecordWrite(dev, "IOALARM", req.Text(1));
        if (!needOnline()) return;
        const ParamResult res = params_.at(v->def.id).WriteIoAlarm(req.Text(1));
        if (res != kParamOk) return fail(res);
        r.fields = {Field::Of(0)};
        return reply();
    }
    case kReboot: {
        if (!needOnline()) return;
        const std::string id = v->def.id;
        r.fields = {Field::Of(0)};
        reply();
        Schedule(200, [this, id](Outbox& o) -> long {
            if (VehicleState* x = Find(id)) SetOnlineLocked(*x, false, o);
            return -1;
        });
        Schedule(3000, [this, id](Outbox& o) -> long {
            if (VehicleState* x = Find(id)) SetOnlineLocked(*x, true, o);
            return -1;
        });
        return;
    }
    case kRestoreFactory:
        if (!needOnline()) return;
        params_.erase(v->def.id);
        params_.emplace(v->def.id, ParamStore(v->def));
        r.fields = {Field::Of(0)};
        return reply();
    case kCalibrate:
        if (!needOnline()) return;
        r.fields = {Field::Of(0)};
        return reply();
    case kFormatDisk: {
        if (!needOnline()) return;
        const int disk = req.Int(1);
        const std::string diskInfo = params_.at(v->def.id).Read("DISKINFO");
        if (diskInfo.find("DISKINDEX:" + std::to_string(disk)) == std::string::npos) return fail(4);
        r.fields = {Field::Of(1)};
        reply();
        const std::string id = v->def.id;
        const bool dropOut = FaultOffline(id, "format");
        auto percent = std::make_shared<int>(0);
        Schedule(100, [this, c, id, disk, percent, dropOut](Outbox& o) -> long {
            VehicleState* x = Find(id);
            if (!x || !x->online || (dropOut && *percent >= 40)) {
                if (x && x->online) SetOnlineLocked(*x, false, o);
                Event(o, kEvFormat, {Field::Of(disk), Field::Of(1), Field::Of(*percent)}, c);
                return -1;
            }
            *percent = std::min(100, *percent + 20);
            Event(o, kEvFormat, {Field::Of(disk), Field::Of(0), Field::Of(*percent)}, c);
            return *percent >= 100 ? -1 : 300;
        });
        return;
    }
    case kRemoteUpdate: {
        if (!needOnline()) return;
        if (req.Text(1).empty() || req.Text(3).empty()) return fail(5);
        r.fields = {Field::Of(0)};
        reply();
        const std::string id = v->def.id;
        const bool dropOut = FaultOffline(id, "update");
        auto step = std::make_shared<int>(0);  // 0..4 transfer, 5..9 upgrade
        Schedule(100, [this, c, id, step, dropOut](Outbox& o) -> long {
            VehicleState* x = Find(id);
            const int stage = *step < 5 ? 1 : 2;
            if (!x || !x->online || (dropOut && *step == 6)) {
                if (x && x->online) SetOnlineLocked(*x, false, o);
                Event(o, kEvRemoteUpdate, {Field::Of(id), Field::Of(stage), Field::Of(1), Field::Of(0), Field::Of(100)}, c);
                return -1;
            }
            const int current = (*step % 5) * 25;
            Event(o, kEvRemoteUpdate, {Field::Of(id), Field::Of(stage), Field::Of(0), Field::Of(current), Field::Of(100)}, c);
            ++*step;
            return *step >= 10 ? -1 : 200;
        });
        return;
    }
    case kStartUpgrade: {
        const std::string name = req.Text(0);
        if (name.empty()) return fail(5);
        r.fields = {Field::Of(0)};
        reply();
        if (req.Text(2).empty()) {
            // An empty image is refused once the transfer has begun.
            Schedule(100, [this, c](Outbox& o) -> long {
                Event(o, kEvUploadError, {Field::Of(1)}, c);
                return -1;
            });
            return;
        }
        firmware_[name] = std::to_string(req.Int(1));
        auto percent = std::make_shared<int>(0);
        Schedule(100, [this, c, percent](Outbox& o) -> long {
            *percent = std::min(100, *percent + 20);
            Event(o, kEvUploadProgress, {Field::Of(*percent), Field::Of(0)}, c);
            return *percent >= 100 ? -1 : 200;
        });
        return;
    }
    case kSetUpdateTask: {
        const int op = req.Int(0);
        const std::string name = req.Text(1);
        std::vector<std::string> list;
        std::string item;
        for (char ch : req.Text(3) + ",") {
            if (ch == ',') {
                if (!item.empty()) list.push_back(item);
                item.clear();
            } else {
                item += ch;
            }
        }
        if (static_cast<int>(list.size()) != req.Int(2) || list.empty()) return fail(6);
        if (op == 99) {
            auto it = tasks_.find(name);
            if (it == tasks_.end()) return fail(7);
            for (const std::string& n : list) {
                VehicleState* x = Find(n);
                if (x) std::erase(it->second, x->def.id);
            }
            if (it->second.empty()) tasks_.erase(it);
            r.fields = {Field::Of(0)};
            return reply();
        }
        if (op != 0 || !firmware_.count(name)) return fail(7);
        std::vector<std::string> ids;
        for (const std::string& n : list)
            if (VehicleState* x = Find(n)) ids.push_back(x->def.id);
        if (ids.empty()) return fail(2);
        tasks_[name] = ids;
        r.fields = {Field::Of(0)};
        reply();
        // Each device fetches the file (stage 0) and applies it (stage 1 at 100).
        for (const std::string& id : ids) {
            auto value = std::make_shared<int>(0);
            Schedule(300, [this, c, id, value](Outbox& o) -> long {
                VehicleState* x = Find(id);
                if (!x) return -1;
                if (!x->online) {
                    Event(o, kEvUpgradeState, {Field::Of(x->def.name), Field::Of(2), Field::Of(101), Field::Of(0)}, c);
                    return -1;
                }
                if (*value < 100) {
                    *value += 25;
                    Event(o, kEvUpgradeState, {Field::Of(x->def.name), Field::Of(0), Field::Of(*value), Field::Of(0)}, c);
                    return 200;
                }
                Event(o, kEvUpgradeState, {Field::Of(x->def.name), Field::Of(1), Field::Of(100), Field::Of(0)}, c);
                return -1;
            });
        }
        return;
    }
    case kDownloadEventFile: {
        if (!needOnline()) return;
        const std::int32_t start = req.Int(2), end = req.Int(3);
        if (end <= start || end - start > 600) return fail(8);
        const std::string id = v->def.id;
        const std::uint32_t transfer = req.id;
        auto data = std::make_shared<std::string>(MakeWav(static_cast<std::uint32_t>(end - start), Hash(id) + static_cast<std::uint32_t>(start)));
        auto sent = std::make_shared<std::size_t>(0);
        const bool dropOut = FaultOffline(id, "download");
        r.fields = {Field::Of(0)};
        reply();
        char name[96];
        std::snprintf(name, sizeof name, "%s_%d_ch%d.wav", id.c_str(), start, req.Int(1));
        const std::string fileName = name;
        Schedule(50, [this, c, id, transfer, data, sent, dropOut, fileName](Outbox& o) -> long {
            VehicleState* x = Find(id);
            const auto total = static_cast<std::int32_t>(data->size());
            if (!x || !x->online || (dropOut && *sent * 2 >= data->size())) {
                if (x && x->online) SetOnlineLocked(*x, false, o);
                Event(o, kEvDownloadProgress, {Field::Of(id), Field::Of(static_cast<std::int32_t>(transfer)), Field::Of(1),
                                               Field::Of(1), Field::Of(1), Field::Of(static_cast<std::int32_t>(*sent)), Field::Of(total)}, c);
                return -1;
            }
            const std::size_t n = std::min<std::size_t>(64 * 1024, data->size() - *sent);
            Event(o, proto::kEvFileChunk, {Field::Of(id), Field::Of(static_cast<std::int32_t>(transfer)),
                                           Field::Of(static_cast<std::int32_t>(*sent)), Field::Of(data->substr(*sent, n))}, c);
            *sent += n;
            Event(o, kEvDownloadProgress, {Field::Of(id), Field::Of(static_cast<std::int32_t>(transfer)), Field::Of(0),
                                           Field::Of(1), Field::Of(1), Field::Of(static_cast<std::int32_t>(*sent)), Field::Of(total)}, c);
            if (*sent < data->size()) return 50;
            Event(o, kEvDownloadState, {Field::Of(id), Field::Of(static_cast<std::int32_t>(transfer)), Field::Of(fileName)}, c);
            return -1;
        });
        return;
    }
    case kSearchEvents: {
        v = Find(dev);
        if (!v || !v->online) return reply();  // no events from an unknown or offline device
        const int type = req.Int(1);
        const std::uint32_t start = static_cast<std::uint32_t>(req.Int(2)), end = static_cast<std::uint32_t>(req.Int(3));
        std::vector<std::pair<std::uint32_t, int>> found;
        const std::uint32_t step = 3 * 3600, phase = Hash(v->def.id) % step;
        if (end >= start && end - start <= 31u * 86400u) {
            for (std::uint64_t t = start - start % step + phase; t <= end && found.size() < 500; t += step)
                if (t >= start) {
                    const int et = 1 + static_cast<int>((t / step) % 4);
                    if (type == 0 || type == et) found.emplace_back(static_cast<std::uint32_t>(t), et);
                }
        }
        for (auto [et, t] : extraEvents_[v->def.id])
            if (t >= start && t <= end && (type == 0 || type == et)) found.emplace_back(t, et);
        std::sort(found.begin(), found.end());
        for (auto [t, et] : found) r.fields.push_back(Field::Of(EventText(v->def.id, et, t)));
        return reply();
    }
    case kSearchLog:
    case kSearchLog2: {
        v = Find(dev);
        if (!v || !v->online) return reply();
        const int kind = req.code == kSearchLog ? req.Int(2) : 0;
        const auto start = static_cast<std::uint32_t>(req.code == kSearchLog ? req.Int(3) : req.Int(1));
        const auto end = static_cast<std::uint32_t>(req.code == kSearchLog ? req.Int(4) : req.Int(2));
        static const char* const kMessages[] = {"power on", "user admin login", "record start ch1",
                                                "disk check ok", "network connected", "alarm input 1",
                                                "parameter changed", "power off"};
        const std::uint32_t step = 2 * 3600, phase = Hash(v->def.id + "log") % step;
        if (end >= start && end - start <= 31u * 86400u) {
            for (std::uint64_t t = start - start % step + phase; t <= end && r.fields.size() < 500; t += step) {
                if (t < start) continue;
                const int i = static_cast<int>((t / step) % 8);
                const int type = 1 + i % 5;
                if (kind != 0 && kind != type) continue;
                r.fields.push_back(Field::Of(DeviceLogText(v->def.id, type, i, static_cast<std::uint32_t>(t), kMessages[i])));
            }
        }
        return reply();
    }
    case kSearchRecordFiles: {
        v = Find(dev);
        if (!v || !v->online) return reply();
        const int mask = req.Int(1), type = req.Int(2);
        const auto start = static_cast<std::uint32_t>(req.Int(3)), end = static_cast<std::uint32_t>(req.Int(4));
        const bool pictures = type == 0x8000;
        const std::uint32_t step = pictures ? 600 : 3600;
        if (end < start || end - start > 7u * 86400u) return reply();
        for (int ch = 1; ch <= v->def.channels; ++ch) {
            if (mask != 255 && !(mask & (1 << (ch - 1)))) continue;
            for (std::uint64_t t = start - start % step; t < end && r.fields.size() < 1000; t += step) {
                const auto s = static_cast<std::uint32_t>(std::max<std::uint64_t>(t, start));
                const auto e = static_cast<std::uint32_t>(std::min<std::uint64_t>(t + step, end));
                const int recType = pictures ? 0x8000 : ((t / step) % 5 == 3 ? 4 : 1);
                if (!pictures && type != 16 && type != 255 && type != recType) continue;
                char name[96];
                std::snprintf(name, sizeof name, "ch%02d_%u.%s", ch, s, pictures ? "jpg" : "264");
                const int size = pictures ? 65536 : static_cast<int>((e - s) * 128 * 1024 / 8);
                r.fields.push_back(Field::Of(RecordFileText(v->def.id, ch, recType, s, pictures ? s : e,
                                                            pictures ? 1 : 0, 0, size, 0, name)));
            }
        }
        return reply();
    }
    default:
        r.code = proto::kUnknownMethod;
        return reply();
    }
}

void DeviceSim::TickLoop() {
    for (;;) {
        Outbox out;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!running_) return;
            const std::uint64_t now = NowMs();
            Tick(now, out);
            // Sleep until the next thing is due (at most 100 ms of scenario time).
            std::uint64_t next = now + 100;
            for (const Job& j : jobs_) next = std::min(next, j.due);
            if (scriptPos_ < scenario_.script.size())
                next = std::min(next, startMs_ + Scaled(scenario_.script[scriptPos_].atMs));
            if (out.empty())
                win::GetClock().WaitUntil(lock, cv_, std::max(next, now + 1), [this] { return !running_; });
        }
        Send(out);
    }
}

void DeviceSim::Tick(std::uint64_t now, Outbox& out) {
    while (scriptPos_ < scenario_.script.size() && startMs_ + Scaled(scenario_.script[scriptPos_].atMs) <= now)
        RunScript(scenario_.script[scriptPos_++], out);
    std::vector<Job> due;
    for (auto it = jobs_.begin(); it != jobs_.end();) {
        if (it->due <= now) {
            due.push_back(std::move(*it));
            it = jobs_.erase(it);
        } else {
            ++it;
        }
    }
    for (Job& j : due) {
        const long again = j.step(out);
        if (again >= 0) jobs_.push_back({now + Scaled(static_cast<std::uint64_t>(again)), std::move(j.step)});
    }
    if (scenario_.traffic) Traffic(now, out);
}

void DeviceSim::MoveAlong(VehicleState& v, double seconds) {
    const Route* r = scenario_.FindRoute(v.def.route);
    if (!r || r->points.size() < 2 || !v.online) return;
    double km = v.def.speedKmh * seconds / 3600.0;
    while (km > 0) {
        const Point& a = r->points[v.leg % r->points.size()];
        const Point& b = r->points[(v.leg + 1) % r->points.size()];
        const double legKm = std::max(0.001, DistanceKm(a, b));
        const double left = (1 - v.legPos) * legKm;
        if (km < left) {
            v.legPos += km / legKm;
            km = 0;
        } else {
            km -= left;
            v.legPos = 0;
            v.leg = (v.leg + 1) % r->points.size();
        }
        const Point& p = r->points[v.leg % r->points.size()];
        const Point& q = r->points[(v.leg + 1) % r->points.size()];
        v.lat = p.lat + (q.lat - p.lat) * v.legPos;
        v.lon = p.lon + (q.lon - p.lon) * v.legPos;
        v.course = Bearing(p, q);
    }
}

void DeviceSim::Traffic(std::uint64_t now, Outbox& out) {
    if (now >= nextGpsMs_) {
        const double seconds = static_cast<double>(now - lastMoveMs_) * scenario_.timeScale / 1000.0;
        lastMoveMs_ = now;
        for (auto& v : vehicles_) {
            if (!v.online) continue;
            MoveAlong(v, seconds);
            v.lastFixTime = UtcNow();
            Event(out, kEvGps, {Field::Of(GpsText(v, v.lastFixTime))});
        }
        nextGpsMs_ = now + Scaled(scenario_.gpsIntervalMs);
    }
    if (vehicles_.empty()) return;
    std::uniform_int_distribution<std::size_t> pick(0, vehicles_.size() - 1);
    auto jitter = [this](unsigned mean) {
        return Scaled(std::uniform_int_distribution<unsigned>(mean / 2, mean + mean / 2)(rng_));
    };
    if (now >= nextAlarmMs_) {
        VehicleState& v = vehicles_[pick(rng_)];
        if (v.online) {
            AlarmSpec a;
            a.type = kAlarmTypes[std::uniform_int_distribution<std::size_t>(0, std::size(kAlarmTypes) - 1)(rng_)];
            a.id = a.type == 13 || a.type == 0 || a.type == 3 || a.type == 6
                       ? 1 << std::uniform_int_distribution<int>(0, v.def.channels - 1)(rng_)
                       : (a.type >= 9 && a.type <= 15 ? 1 : 0);
            a.state = 1;
            const std::uint32_t seed = static_cast<std::uint32_t>(rng_());
            a.tail = DefaultAlarmTail(a.type, seed, UtcNow());
            AlarmLocked(v, a, out);
            const std::string id = v.def.id;
            a.state = 2;
            Schedule(scenario_.alarmIntervalMs, [this, id, a](Outbox& o) -> long {
                AlarmSpec end = a;
                end.time = 0;
                if (VehicleState* x = Find(id); x && x->online) AlarmLocked(*x, end, o);
                return -1;
            });
        }
        nextAlarmMs_ = now + jitter(scenario_.alarmIntervalMs);
    }
    if (now >= nextStatusMs_) {
        VehicleState& v = vehicles_[pick(rng_)];
        const int what = std::uniform_int_distribution<int>(0, 9)(rng_);
        if (what == 0) {
            SetOnlineLocked(v, !v.online, out);
        } else if (v.online && what <= 6) {
            auto& ch = v.channels[std::uniform_int_distribution<std::size_t>(0, v.channels.size() - 1)(rng_)];
            if (what <= 3) ch.videoLost = !ch.videoLost;
            else ch.recording = !ch.recording;
            Event(out, kEvStatus, {Field::Of(StatusText(v))});
        } else if (v.online && v.def.kind == "boat") {
            Event(out, kEvZoneAlarm, {Field::Of(ZoneAlarmText(v, 1, 1 + what % 3, 100 + what,
                                                              1.5 + what * 0.3, UtcNow())),
                                      Field::Of(std::string())});
        }
        nextStatusMs_ = now + jitter(scenario_.statusIntervalMs);
    }
}

void DeviceSim::RunScript(const ScriptEntry& e, Outbox& out) {
    auto argInt = [&e](std::size_t i) { return i < e.args.size() ? std::atoi(e.args[i].c_str()) : 0; };
    if (e.action == "drop_connection") {
        for (auto& c : connections_) c->socket.Shutdown();
        return;
    }
    if (e.args.empty()) return;
    VehicleState* v = Find(e.args[0]);
    if (!v) return;
    if (e.action == "online") {
        SetOnlineLocked(*v, argInt(1) != 0, out);
    } else if (e.action == "alarm") {
        // alarm <device> <type> <state> <id> [tail...]
        AlarmSpec a;
        a.type = argInt(1);
        a.state = argInt(2);
        a.id = argInt(3);
        for (std::size_t i = 4; i < e.args.size(); ++i) a.tail += (i > 4 ? " " : "") + e.args[i];
        AlarmLocked(*v, a, out);
    } else if (e.action == "status") {
        // status <device> [channel record videolost] [sd1 sd2 outstore hdd]
        if (e.args.size() >= 4) {
            const int ch = argInt(1);
            if (ch >= 0 && ch < static_cast<int>(v->channels.size())) {
                v->channels[static_cast<std::size_t>(ch)].recording = argInt(2) != 0;
                v->channels[static_cast<std::size_t>(ch)].videoLost = argInt(3) != 0;
            }
        }
        if (e.args.size() >= 8) {
            v->sd1 = argInt(4); v->sd2 = argInt(5); v->outStore = argInt(6); v->hdd = argInt(7);
        }
        Event(out, kEvStatus, {Field::Of(StatusText(*v))});
    } else if (e.action == "gps") {
        MoveAlong(*v, 10);
        v->lastFixTime = UtcNow();
        Event(out, kEvGps, {Field::Of(GpsText(*v, v->lastFixTime))});
    } else if (e.action == "zone") {
        // zone <device> <opt> <zoneType> <zoneId> <waterVal>
        Event(out, kEvZoneAlarm, {Field::Of(ZoneAlarmText(*v, argInt(1), argInt(2), argInt(3),
                                                          e.args.size() > 4 ? std::atof(e.args[4].c_str()) : 0,
                                                          UtcNow())),
                                  Field::Of(std::string())});
    } else if (e.action == "event") {
        // event <device> <type> <time>
        extraEvents_[v->def.id].emplace_back(argInt(1), static_cast<std::uint32_t>(std::atoll(e.args.size() > 2 ? e.args[2].c_str() : "0")));
    }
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
        if (VehicleState* v = Find(id)) Event(out, kEvStatus, {Field::Of(StatusText(*v))});
    }
    Send(out);
}

void DeviceSim::SendGps(const std::string& id) {
    Outbox out;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (VehicleState* v = Find(id)) {
            v->lastFixTime = UtcNow();
            Event(out, kEvGps, {Field::Of(GpsText(*v, v->lastFixTime))});
        }
    }
    Send(out);
}

void DeviceSim::SendZoneAlarm(const std::string& id, int opt, int zoneType, int zoneId, double waterVal) {
    Outbox out;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (VehicleState* v = Find(id))
            Event(out, kEvZoneAlarm, {Field::Of(ZoneAlarmText(*v, opt, zoneType, zoneId, waterVal, UtcNow())),
                                      Field::Of(std::string())});
    }
    Send(out);
}

void DeviceSim::AddDeviceEvent(const std::string& id, int type, std::uint32_t time) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (VehicleState* v = Find(id)) extraEvents_[v->def.id].emplace_back(type, time);
}

void DeviceSim::DropConnections() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& c : connections_) c->socket.Shutdown();
}

std::map<int, std::string> DeviceSim::Fences(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex_);
    VehicleState* v = Find(id);
    return v ? params_.at(v->def.id).Fences() : std::map<int, std::string>{};
}

std::string DeviceSim::ReadParam(const std::string& id, const std::string& query) {
    std::lock_guard<std::mutex> lock(mutex_);
    VehicleState* v = Find(id);
    return v ? params_.at(v->def.id).Read(query) : std::string();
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

void DeviceSim::RecordWrite(const std::string& id, const std::string& key, const std::string& text) {
    VehicleState* v = Find(id);
    if (!v) return;
    auto& writes = paramWrites_[v->def.id];
    // A flood of writes keeps only the latest.
    if (writes.size() >= 64) writes.erase(writes.begin());
    writes.emplace_back(key, text);
}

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

}  // namespace sim::device
