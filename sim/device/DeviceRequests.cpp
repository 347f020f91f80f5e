// The device service's answers to the control's requests (sim/PROTOCOL.md):
// the login and its view of the fleet, the lists in pages, device parameters,
// operations with their progress events, searches and event-file downloads.
#include "DeviceSim.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "DeviceSimInternal.h"
#include "core/UpdateBook.h"

namespace sim::device {

using dravlink::proto::Field;
using dravlink::proto::Frame;
using dravlink::proto::Kind;
namespace proto = dravlink::proto;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr std::uint32_t kWavRate = 8000;
constexpr std::uint32_t kWavHeader = 44;

// Appends the low bytes of v, lowest first, as a WAV header needs them: 44 in 4 bytes becomes 2C
// 00 00 00.
void PutLe(std::string& w, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) w.push_back(static_cast<char>(v >> (8 * i)));
}

}  // namespace

// 32-bit FNV-1a, where the multiplication is meant to wrap. The result is the same in every run,
// so a device keeps its generated event times, log times and sounds.
std::uint32_t Hash(const std::string& s) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : s) h = (h ^ c) * 16777619u;
    return h;
}

// Marks top and everything below it, one flag per group in the same order. With groups 3 (parent
// 2), 2 (parent 1) and 1, a top of 1 marks 1, then 2, then 3, one a pass; a fourth pass finds
// nothing and ends the loop. A top that is not listed leaves all flags false.
std::vector<bool> GroupSubtree(const std::vector<Group>& groups, int top) {
    std::vector<bool> in(groups.size(), false);
    // Parents may be listed after their children: spread until nothing changes.
    for (bool grew = true; grew;) {
        grew = false;
        for (std::size_t i = 0; i < groups.size(); ++i) {
            if (in[i]) continue;
            bool mine = groups[i].id == top;
            for (std::size_t p = 0; !mine && p < groups.size(); ++p)
                mine = in[p] && groups[p].id == groups[i].parentId && groups[i].parentId != 0;
            if (mine) in[i] = grew = true;
        }
    }
    return in;
}

// Computed in 64 bits so that long lengths do not wrap; 10 seconds give 44 + 160000 = 160044
// bytes.
std::uint64_t WavSize(std::uint32_t seconds) { return kWavHeader + std::uint64_t{seconds} * kWavRate * 2; }

// Makes a piece of the file from its arguments alone, so chunks can be made separately and still
// join exactly. The header is built for each piece, as one may begin inside it. An offset at or
// past the end gives empty text.
std::string WavBytes(std::uint32_t seconds, std::uint32_t seed, std::uint64_t offset, std::size_t count) {
    const std::uint64_t size = WavSize(seconds);
    if (offset >= size) return {};
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size - offset));
    std::string head;
    const auto dataBytes = static_cast<std::uint32_t>(size - kWavHeader);
    head += "RIFF";
    // The RIFF length leaves out the first 8 bytes of the file: 36 + data, so 160036 for 10
    // seconds.
    PutLe(head, 36 + dataBytes, 4);
    head += "WAVEfmt ";
    PutLe(head, 16, 4);
    // Format 1 is plain PCM; then come one channel, the sample rate, bytes per second, bytes per
    // sample and bits per sample. The WAV format fixes this order and the widths.
    PutLe(head, 1, 2);
    PutLe(head, 1, 2);
    PutLe(head, kWavRate, 4);
    PutLe(head, kWavRate * 2, 4);
    PutLe(head, 2, 2);
    PutLe(head, 16, 2);
    head += "data";
    PutLe(head, dataBytes, 4);
    std::string out;
    out.reserve(count);
    const double freq = 300 + seed % 500;
    for (std::uint64_t pos = offset; pos < offset + count; ++pos) {
        if (pos < kWavHeader) {
            out.push_back(head[static_cast<std::size_t>(pos)]);
            continue;
        }
        // A piece may begin in the middle of a sample, so each byte finds its sample from its own
        // position: byte 47 is data byte 3, the high half of sample 1.
        const std::uint64_t i = (pos - kWavHeader) / 2;
        const auto sample = static_cast<std::uint16_t>(
            static_cast<std::int16_t>(3000 * std::sin(2 * kPi * freq * static_cast<double>(i) / kWavRate)));
        out.push_back(static_cast<char>((pos - kWavHeader) % 2 == 0 ? sample & 0xFF : sample >> 8));
    }
    return out;
}

// Fills r and leaves the queuing to Handle. Only a match touches the connection; a refusal changes
// nothing but the answer.
void DeviceSim::HandleLogin(const std::shared_ptr<Connection>& c, const Frame& req, Frame& r) {
    for (const User& u : scenario_.users) {
        if (u.name == req.Text(0) && u.password == req.Text(1)) {
            c->loggedIn = true;
            c->user = u.name;
            c->group = u.group;
            // Both views are worked out here and kept on the connection, where AnswerList reads
            // them for its pages.
            c->visible = VisibleTo(u.group);
            c->visibleGroups = GroupSubtree(scenario_.groups, u.group);
            r.fields = {Field::Of(static_cast<std::int32_t>(u.group))};
            return;
        }
    }
    r.code = proto::kFailed;
    r.fields = {Field::Of(1)};  // the user name or password is not accepted
}

void DeviceSim::AnswerList(const Connection& c, const Frame& req, Frame& r) {
    // One page of what the user sees: the total first, then the texts from
    // `first` while the page has room.
    const std::int64_t first = std::max(0, req.Int(0));
    const std::int64_t max = req.Int(1) > 0 ? req.Int(1) : INT32_MAX;
    std::int32_t total = 0;
    std::size_t bytes = 0;
    r.fields = {Field::Of(0)};
    auto add = [&](auto&& text) {
        // total goes up for every visible item, in the page or not. fields already holds the
        // total's place, so a max of 2 lets texts in at sizes 1 and 2 and stops at 3. The byte
        // limit is tested before a text is added, so the last one may run over it.
        if (total++ < first || static_cast<std::int64_t>(r.fields.size()) > max || bytes >= proto::kListPageBytes)
            return;
        std::string t = text();
        bytes += t.size() + 5;
        r.fields.push_back(Field::Of(std::move(t)));
    };
    if (req.code == proto::kOpGroups) {
        for (std::size_t i = 0; i < scenario_.groups.size() && i < c.visibleGroups.size(); ++i) {
            if (!c.visibleGroups[i]) continue;
            // A copy, so that clearing the parent does not alter the scenario for other users.
            Group g = scenario_.groups[i];
            if (g.id == c.group) g.parent.clear();  // the user's own group is the top of its view
            add([&] { return GroupText(g); });
        }
    } else {
        for (const VehicleState& v : vehicles_)
            if (c.visible && v.index < c.visible->size() && (*c.visible)[v.index]) add([&] { return DeviceText(v); });
    }
    r.fields[0] = Field::Of(total);
}

// Sends the file in scheduled steps, each returning the milliseconds to the next one or -1 to
// stop. The caller has already checked the range and queued its answer. The steps keep the id, not
// v, and look the vehicle up again each time.
void DeviceSim::StartEventDownload(const std::shared_ptr<Connection>& c, const VehicleState& v,
                                   std::uint32_t transfer, int channel, std::int32_t start, std::uint32_t seconds) {
    const std::string id = v.def.id;
    const std::uint32_t seed = Hash(id) + static_cast<std::uint32_t>(start);
    const std::uint64_t size = WavSize(seconds);
    const auto total = static_cast<std::int32_t>(size);
    // Shared by all runs of the step, so the position carries over from one to the next.
    auto sent = std::make_shared<std::uint64_t>(0);
    const bool dropOut = FaultOffline(id, "download");
    char name[96];
    std::snprintf(name, sizeof name, "%s_%d_ch%d.wav", id.c_str(), start, channel);
    const std::string fileName = name;
    const auto tid = static_cast<std::int32_t>(transfer);
    Schedule(50, [this, c, id, tid, seconds, seed, size, total, sent, dropOut, fileName](Outbox& o) -> long {
        VehicleState* x = Find(id);
        // With dropOut the device is lost once half is sent. A 10-second file of 160044 bytes gets
        // two chunks of 65536, then the third run fails; a file that fits in one chunk is finished
        // before this can apply.
        if (!x || !x->online || (dropOut && *sent * 2 >= size)) {
            if (x && x->online) SetOnlineLocked(*x, false, o);
            Event(o, kEvDownloadProgress, {Field::Of(id), Field::Of(tid), Field::Of(1), Field::Of(1), Field::Of(1),
                                           Field::Of(static_cast<std::int32_t>(*sent)), Field::Of(total)}, c);
            return -1;
        }
        // Each chunk is made when it is sent, outside the lock.
        const std::uint64_t offset = *sent;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(64 * 1024, size - offset));
        // Queued without fields to hold its place among the events; make builds the content later.
        // It must be set before the next Event call, after which o.back() is another entry.
        Event(o, proto::kEvFileChunk, {}, c);
        o.back().make = [id, tid, seconds, seed, offset, n] {
            Frame f;
            f.kind = Kind::Event;
            f.code = proto::kEvFileChunk;
            f.fields = {Field::Of(id), Field::Of(tid), Field::Of(static_cast<std::int32_t>(offset)),
                        Field::Of(WavBytes(seconds, seed, offset, n))};
            return f;
        };
        *sent += n;
        Event(o, kEvDownloadProgress, {Field::Of(id), Field::Of(tid), Field::Of(0), Field::Of(1), Field::Of(1),
                                       Field::Of(static_cast<std::int32_t>(*sent)), Field::Of(total)}, c);
        // The state event with the file name goes out only after the last chunk; a failed download
        // ends without it.
        if (*sent < size) return 50;
        Event(o, kEvDownloadState, {Field::Of(id), Field::Of(tid), Field::Of(fileName)}, c);
        return -1;
    });
}

// Login is handled before the login check; all other requests need it passed. Cases that take time
// queue their answer first and then report through scheduled events, so the acceptance comes
// before any progress.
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
        HandleLogin(c, req, r);
        return reply();
    }
    if (!c->loggedIn) {
        r.code = proto::kNotLoggedIn;
        return reply();
    }
    const std::string dev = req.Text(0);
    VehicleState* v = nullptr;
    // Device calls need a device the user sees; most need it online.
    auto needOnline = [&]() -> bool {
        // Sets v for the case that called it. On failure the answer is already queued, so callers
        // only return: code 2 when no such device is found for this user, 3 when it is offline.
        v = FindFor(*c, dev);
        if (!v || !v->online) {
            fail(v ? 3 : 2);
            return false;
        }
        return true;
    };
    switch (req.code) {
    case proto::kOpGroups:
    case proto::kOpDevices:
        AnswerList(*c, req, r);
        return reply();
    case proto::kOpKeepAlive:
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
            v = FindFor(*c, dev);
            if (!v) return fail(2);
            r.fields = {Field::Of(GpsText(*v, v->lastFixTime ? v->lastFixTime : startUtc_))};
            return reply();
        }
        if (!needOnline()) return;
        // A silenced parameter is answered with success and an empty text, not with an error.
        r.fields = {Field::Of(FaultSilent(v->def.id, q) ? std::string() : Params(*v).Read(q))};
        return reply();
    }
    case kSetParam: {
        // Recorded ahead of the checks, so writes that are refused or meant for an offline or
        // unknown device are recorded too.
        RecordWrite(dev, req.Text(1), req.Text(2));
        if (!needOnline()) return;
        const std::string key = req.Text(1);
        // A device may have several refused keys, so its entries are compared one by one; "*"
        // refuses them all.
        auto range = scenario_.faults.refuseParam.equal_range(v->def.id);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second == key || it->second == "*") return fail(kParamRefused);
        const ParamResult res = Params(*v).Write(key, req.Text(2));
        if (res != kParamOk) return fail(res);
        // The operator of the simulator sees each fence text a device takes
        // (only whole, well-formed texts get here).
        if (FenceStore::IsFenceKey(key)) {
            std::printf("fence %s %s %s\n", v->def.id.c_str(), key.c_str(), req.Text(2).c_str());
            // Flushed at once, so that a program reading the output through a pipe gets the line
            // without delay.
            std::fflush(stdout);
        }
        r.fields = {Field::Of(0)};
        return reply();
    }
    case kGetIoConfig:
        if (!needOnline()) return;
        r.fields = {Field::Of(FaultSilent(v->def.id, "IOALARM") ? std::string() : Params(*v).IoAlarmDocument())};
        return reply();
    case kSetIoConfig: {
        RecordWrite(dev, "IOALARM", req.Text(1));
        if (!needOnline()) return;
        const ParamResult res = Params(*v).WriteIoAlarm(req.Text(1));
        if (res != kParamOk) return fail(res);
        r.fields = {Field::Of(0)};
        return reply();
    }
    case kReboot: {
        if (!needOnline()) return;
        const std::string id = v->def.id;
        r.fields = {Field::Of(0)};
        reply();
        // Both steps count from this moment: off after 200 ms, back after 3000, so the device is
        // away for about 2.8 seconds. Each looks the device up by id and does nothing if it is not
        // found.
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
        params_.erase(v->def.id);  // made afresh on the next use
        r.fields = {Field::Of(0)};
        return reply();
    case kCalibrate:
        if (!needOnline()) return;
        r.fields = {Field::Of(0)};
        return reply();
    case kFormatDisk: {
        if (!needOnline()) return;
        const int disk = req.Int(1);
        const std::string diskInfo = Params(*v).Read("DISKINFO");
        if (diskInfo.find("DISKINDEX:" + std::to_string(disk)) == std::string::npos) return fail(4);
        r.fields = {Field::Of(1)};
        reply();
        const std::string id = v->def.id;
        const bool dropOut = FaultOffline(id, "format");
        auto percent = std::make_shared<int>(0);
        // Goes 20, 40, 60, 80, 100, one event every 300 ms. With dropOut the third run finds 40
        // reached, takes the device offline and reports an error at 40 percent.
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
            // dropOut strikes at step 6, in the upgrade stage just after its 0 percent event, so
            // the failure is reported for stage 2.
            if (!x || !x->online || (dropOut && *step == 6)) {
                if (x && x->online) SetOnlineLocked(*x, false, o);
                Event(o, kEvRemoteUpdate, {Field::Of(id), Field::Of(stage), Field::Of(1), Field::Of(0), Field::Of(100)}, c);
                return -1;
            }
            // Each stage runs 0, 25, 50, 75, 100: step 3 gives 75 in stage 1, step 7 gives 50 in
            // stage 2.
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
        // Keeps the type and the byte count, not the image, and replaces an entry of the same
        // name. It is stored before the progress events run, so an update task can name the file
        // right away.
        firmware_[name] = {req.Int(1), req.Text(2).size()};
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
        // The added comma closes the last item; empty items are dropped, so "a,,b" gives a and b.
        for (char ch : req.Text(3) + ",") {
            if (ch == ',') {
                if (!item.empty()) list.push_back(item);
                item.clear();
            } else {
                item += ch;
            }
        }
        if (static_cast<int>(list.size()) != req.Int(2) || list.empty()) return fail(6);
        UpdateBook& book = UpdateBook::Shared();
        if (op == 99) {
            bool removed = false;
            // RemoveTask stands before the || so that it still runs after an earlier removal has
            // succeeded. Names not found for this user are passed over.
            for (const std::string& n : list)
                if (VehicleState* x = FindFor(*c, n)) removed = book.RemoveTask(name, x->def.id) || removed;
            if (!removed) return fail(7);
            r.fields = {Field::Of(0)};
            return reply();
        }
        auto fw = firmware_.find(name);
        if (op != 0 || fw == firmware_.end()) return fail(7);
        std::vector<std::string> ids;
        for (const std::string& n : list) {
            VehicleState* x = FindFor(*c, n);
            if (!x) continue;
            ids.push_back(x->def.id);
            UpdateTask task;
            task.deviceId = x->def.id;
            task.deviceName = x->def.name;
            // A firmware file is named "<model>_<version>.bin"; a name without
            // the two parts tells neither.
            const std::string stem = name.substr(0, name.rfind('.'));
            // The last underscore divides the stem, so a model may contain underscores itself:
            // "M_20_1.4.bin" gives model M_20 and version 1.4.
            const size_t cut = stem.rfind('_');
            task.model = x->def.model;
            task.fileModel = cut == std::string::npos ? std::string() : stem.substr(0, cut);
            task.version = x->def.version;
            task.file = name;
            task.fileVersion = cut == std::string::npos ? std::string() : stem.substr(cut + 1);
            task.fileLength = static_cast<long long>(fw->second.second);
            task.type = fw->second.first;
            book.AddTask(task);
        }
        // Unknown devices are skipped above; the request fails only when none is left, and then no
        // task has been added.
        if (ids.empty()) return fail(2);
        r.fields = {Field::Of(0)};
        reply();
        // Each device fetches the file (stage 0) and applies it (stage 1 at 100).
        for (const std::string& id : ids) {
            auto value = std::make_shared<int>(0);
            Schedule(300, [this, c, id, value, name](Outbox& o) -> long {
                VehicleState* x = Find(id);
                if (!x) return -1;
                UpdateLogEntry log{id, name, x->def.model, x->def.version, UtcNow(), 1};
                // Tested on each run, so a device can fail before, during or after the fetch. It
                // logs 3 and ends, and its task's state is not touched here.
                if (!x->online) {
                    log.info = 3;
                    UpdateBook::Shared().Log(log);
                    Event(o, kEvUpgradeState, {Field::Of(x->def.name), Field::Of(2), Field::Of(101), Field::Of(0)}, c);
                    return -1;
                }
                if (*value < 100) {
                    // The start is logged once, on the first run. Four runs report 25 to 100, 200
                    // ms apart, and a fifth logs the completion and marks the task.
                    if (*value == 0) UpdateBook::Shared().Log(log);
                    *value += 25;
                    Event(o, kEvUpgradeState, {Field::Of(x->def.name), Field::Of(0), Field::Of(*value), Field::Of(0)}, c);
                    return 200;
                }
                log.info = 2;
                UpdateBook::Shared().Log(log);
                UpdateBook::Shared().SetTaskState(name, id, 1);
                Event(o, kEvUpgradeState, {Field::Of(x->def.name), Field::Of(1), Field::Of(100), Field::Of(0)}, c);
                return -1;
            });
        }
        return;
    }
    case kDownloadEventFile: {
        if (!needOnline()) return;
        // 64-bit: a hostile range must not wrap into a "short" one.
        const std::int64_t start = req.Int(2), end = req.Int(3);
        if (end <= start || end - start > kMaxEventSeconds) return fail(8);
        const auto seconds = static_cast<std::uint32_t>(end - start);
        // StartEventDownload uses WavSize too, so the size announced here is the size sent: 160044
        // for 10 seconds.
        r.fields = {Field::Of(0), Field::Of(static_cast<std::int32_t>(WavSize(seconds)))};
        reply();
        StartEventDownload(c, *v, req.id, req.Int(1), static_cast<std::int32_t>(start), seconds);
        return;
    }
    case kSearchEvents: {
        v = FindFor(*c, dev);
        if (!v || !v->online) return reply();  // no events from an unknown or offline device
        const int type = req.Int(1);
        const std::uint32_t start = static_cast<std::uint32_t>(req.Int(2)), end = static_cast<std::uint32_t>(req.Int(3));
        std::vector<std::pair<std::uint32_t, int>> found;
        // Each 3-hour slot has one event at the device's own phase, so overlapping searches find
        // the same events at the same times.
        const std::uint32_t step = 3 * 3600, phase = Hash(v->def.id) % step;
        if (end >= start && end - start <= 31u * 86400u) {
            // The first candidate may lie before start. With start 25000 and phase 1000 it is
            // 21600 + 1000 = 22600, which is skipped; 33400 is then the first event, in slot 3 and
            // so of type 4. t has 64 bits so that it cannot wrap near the largest end and keep the
            // loop going.
            for (std::uint64_t t = start - start % step + phase; t <= end && found.size() < 500; t += step)
                if (t >= start) {
                    const int et = 1 + static_cast<int>((t / step) % 4);
                    if (type == 0 || type == et) found.emplace_back(static_cast<std::uint32_t>(t), et);
                }
        }
        // Extra events are kept as type and time; the pair is turned round for found, so that the
        // sort below goes by time first. The 31-day limit does not apply to them.
        for (auto [et, t] : extraEvents_[v->def.id])
            if (t >= start && t <= end && (type == 0 || type == et)) found.emplace_back(t, et);
        std::sort(found.begin(), found.end());
        for (auto [t, et] : found) r.fields.push_back(Field::Of(EventText(v->def.id, et, t)));
        return reply();
    }
    case kSearchLog:
    case kSearchLog2: {
        v = FindFor(*c, dev);
        if (!v || !v->online) return reply();
        // kSearchLog carries a kind in field 2 and its times in 3 and 4; kSearchLog2 has its times
        // in 1 and 2 and is not filtered by kind.
        const int kind = req.code == kSearchLog ? req.Int(2) : 0;
        const auto start = static_cast<std::uint32_t>(req.code == kSearchLog ? req.Int(3) : req.Int(1));
        const auto end = static_cast<std::uint32_t>(req.code == kSearchLog ? req.Int(4) : req.Int(2));
        // The recorder's own words, one entry every two hours; kind 4 asks
        // for every kind, any other kind for its type only.
        struct Entry {
            int type, subtype;
            const char* message;
        };
        static const Entry kEntries[] = {{1, 0, "boot"},          {2, 0, "Login"},       {2, 4, "NetSet"},
                                         {3, 2, "disk1 IO error"}, {4, 0, "Channel1_3"},  {5, 2, "in low mod"},
                                         {0, 0, "Alarm3"},        {1, 1, "Shutdown"}};
        const std::uint32_t step = 2 * 3600, phase = Hash(v->def.id + "log") % step;
        if (end >= start && end - start <= 31u * 86400u) {
            for (std::uint64_t t = start - start % step + phase; t <= end && r.fields.size() < 500; t += step) {
                if (t < start) continue;
                // The slot number picks the entry, so the eight repeat every 16 hours: time 22600
                // falls in slot 3, the disk error.
                const Entry& e = kEntries[(t / step) % 8];
                if (req.code == kSearchLog && kind != 4 && kind != e.type) continue;
                r.fields.push_back(Field::Of(DeviceLogText(v->def.id, e.type, e.subtype, static_cast<std::uint32_t>(t), e.message)));
            }
        }
        return reply();
    }
    case kSearchRecordFiles:
    case kDownloadRecordFile:
    case kDownloadPicture:
    case kEndFileSession:
    case kPlayRemoteFile:
    case proto::kOpPlayback:
        // The vehicle may be null or offline here; HandleRecordings checks for itself, since some
        // of its requests are answered without an online device.
        return HandleRecordings(c, req, FindFor(*c, dev), out);
    case proto::kOpLiveClose:
    case proto::kOpTalkStop:
    case proto::kOpLiveOpen:
    case proto::kOpTalkStart:
    case proto::kOpCapture:
        // Closing needs no device online; opening does.
        v = FindFor(*c, dev);
        // needOnline also guarantees a non-null v, which HandleMedia relies on for everything but
        // a close or a stop.
        if (req.code != proto::kOpLiveClose && req.code != proto::kOpTalkStop && !needOnline()) return;
        return HandleMedia(c, req, v, out);
    default:
        r.code = proto::kUnknownMethod;
        return reply();
    }
}

}  // namespace sim::device
