/*
 * Runs a login to the platform on its own thread: Run connects, logs in and reads the group and
 * device lists, then ReadLoop hands incoming frames to OnResponse, OnEvent and OnMedia until the
 * connection drops and the cycle starts again. Other threads ask through CallWithId, which leaves
 * an empty slot in pending_ and sleeps on cv_ until OnResponse fills it. OpenLive and StartTalk
 * register their sink before they ask, so early media finds it. mutex_ guards the shared maps and
 * is released before a control or sink is called, because either may call back into the session.
 */
#include "dravlink/Session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "dravlink/DeviceTexts.h"
#include "dravlink/EventDecode.h"
#include "dravlink/LoginSteps.h"
#include "win/Clock.h"
#include "win/CodePage.h"
#include "win/Path.h"

namespace dravlink {
namespace {

// Atomic, because the setters may run on another thread than the readers. Each is read when a
// deadline is computed, so a change counts from the next wait and not for one already running.
std::atomic<unsigned> gReconnectMs{3000};
std::atomic<unsigned> gCallTimeoutMs{15000};
std::atomic<unsigned> gKeepAliveMs{30000};
constexpr int kConnectTimeoutMs = 3000;
// Events that arrive while a login reads its lists wait until it is reported.
constexpr std::size_t kMaxEarlyEvents = 65536;
constexpr std::int32_t kListPageRecords = 100'000;
// Error code of event 35 for a transfer the control gave up.
constexpr std::int32_t kDownloadFailed = 5;
// Error codes of event 1: the connection was lost, the file could not be written.
constexpr std::int32_t kTransferLost = 3;
constexpr std::int32_t kTransferWriteFailed = 9;

std::mutex gMutex;  // guards gCurrent and gAttached
std::shared_ptr<Session> gCurrent;
// Weak, so that being attached does not keep a control alive; AttachedCores skips expired entries
// and the next Detach removes them.
std::vector<std::weak_ptr<ControlCore>> gAttached;

// Answers strong references, so that the caller delivers with gMutex free. A control without an
// executor runs its sink inside Deliver, and a sink that then attached or detached a control would
// lock gMutex a second time.
std::vector<std::shared_ptr<ControlCore>> AttachedCores() {
    std::lock_guard<std::mutex> lock(gMutex);
    std::vector<std::shared_ptr<ControlCore>> out;
    for (auto& w : gAttached)
        if (auto c = w.lock()) out.push_back(std::move(c));
    return out;
}

// Events of an operation that one control started: Fire sends them only to the control that
// routes_ names for the event id. The others go to each attached control.
bool IsRouted(int id) {
    switch (id) {
    case ev::RemoteUpdate: case ev::FormatResult: case ev::UploadProgress:
    case ev::UpgradeState: case ev::UploadError: case ev::EventDownloadProgress:
    case ev::EventDownloadState:
        return true;
    default:
        return false;
    }
}

std::chrono::steady_clock::time_point DeadlineAfter(unsigned ms) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

// Cut to whole milliseconds and never negative: 2.7 ms ahead gives 2, a deadline 50 ms past gives
// 0.
int MsUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::int64_t>(0, left.count()));
}

std::string FileSystemPath(const std::wstring& windowsPath) { return win::MapPath(windowsPath); }

proto::Frame RequestFrame(std::uint32_t id, std::uint32_t code, std::vector<proto::Field> fields) {
    proto::Frame req;
    req.kind = proto::Kind::Request;
    req.id = id;
    req.code = code;
    req.fields = std::move(fields);
    return req;
}

}  // namespace

void SetReconnectInterval(unsigned ms) { gReconnectMs = ms; }
void SetCallTimeout(unsigned ms) { gCallTimeoutMs = ms; }
// At least 1 ms: with 0 a keep-alive would be due on each pass of ReadLoop.
void SetKeepAliveInterval(unsigned ms) { gKeepAliveMs = std::max(1u, ms); }

// Tells the executor how an event may be treated while it waits. Only a device record gets a
// coalesce key, taken from its device id, so that it stands in for an older record of the same
// device and not for another device's.
EventTraits TraitsOf(int eventId, const Args& args) {
    EventTraits t;
    t.eventId = eventId;
    switch (eventId) {
    case ev::DeviceInfo:
        // A device's record text holds its whole state: the newest replaces
        // any that still waits.
        if (!args.empty()) t.coalesceKey = TextItem(std::wstring_view(args[0].s), L"DEVICEID:");
        t.droppable = true;
        break;
    case ev::DeviceStatus: case ev::Gps: case ev::AlarmText: case ev::AlarmText2: case ev::ZoneAlarm:
        t.droppable = true;
        break;
    default:
        break;  // server states, operation results and pane events always arrive
    }
    return t;
}

// The work holds the control weakly and reads the sink only when it runs, so an event still queued
// when the control or its sink goes away does nothing. Without an executor it runs at once on the
// calling thread, which for platform events is the session's own.
void ControlCore::Deliver(int eventId, Args args) {
    EventTraits traits = TraitsOf(eventId, args);
    std::weak_ptr<ControlCore> weak = weak_from_this();
    auto work = [weak, eventId, args = std::move(args)] {
        auto self = weak.lock();
        if (!self) return;
        EventSink* sink;
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            sink = self->sink;
        }
        if (sink) sink->OnControlEvent(eventId, args);
    };
    // The executor is used under the lock so that SetHost(nullptr, nullptr)
    // returns only once no thread is inside Post any more; Post never waits
    // for the UI thread.
    std::unique_lock<std::mutex> lock(mutex);
    if (executor) {
        executor->PostEvent(traits, std::move(work));
        return;
    }
    // The work locks this same mutex to read the sink, so running it with the lock held would
    // deadlock.
    lock.unlock();
    work();
}

void ControlCore::RunLater(std::function<void()> work) {
    std::unique_lock<std::mutex> lock(mutex);
    if (executor) {
        executor->Post(std::move(work));
        return;
    }
    lock.unlock();
    // Detached, so nobody waits for it: the work itself must keep alive whatever it uses.
    std::thread(std::move(work)).detach();
}

std::shared_ptr<Session> Session::Current() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gCurrent;
}

std::shared_ptr<Session> Session::Start(const std::string& host, int port, const std::string& user,
                                        const std::string& password) {
    std::shared_ptr<Session> old;
    std::shared_ptr<Session> s(new Session(host, port, user, password));
    {
        std::lock_guard<std::mutex> lock(gMutex);
        old = std::move(gCurrent);
        gCurrent = s;
    }
    // Outside gMutex, because Stop joins the old session's thread, and that thread may be waiting
    // for gMutex in AttachedCores to report a state.
    if (old) old->Stop();
    // The captured pointer keeps the session alive until Run returns, even when everyone else has
    // let go of it.
    s->thread_ = std::thread([s] { s->Run(); });
    return s;
}

void Session::End(const std::shared_ptr<Session>& s) {
    if (!s) return;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        // Cleared only while it is still this session; one started in the meantime stays current.
        if (gCurrent == s) gCurrent.reset();
    }
    s->Stop();
}

void Session::Attach(const std::shared_ptr<ControlCore>& core) {
    std::lock_guard<std::mutex> lock(gMutex);
    // A second entry for the same control would give it each event twice.
    for (auto& w : gAttached)
        if (w.lock() == core) return;
    gAttached.push_back(core);
}

void Session::Detach(ControlCore* core) {
    std::lock_guard<std::mutex> lock(gMutex);
    gAttached.erase(std::remove_if(gAttached.begin(), gAttached.end(),
                                   [core](const std::weak_ptr<ControlCore>& w) {
                                       auto c = w.lock();
                                       return !c || c.get() == core;
                                   }),
                    gAttached.end());
}

Session::Session(std::string host, int port, std::string user, std::string password)
    : host_(std::move(host)), port_(port), user_(std::move(user)), password_(std::move(password)) {}

Session::~Session() {
    Stop();
    std::lock_guard<std::mutex> lock(mutex_);
    // An unfinished download loses its temporary file, while a file transfer is only closed: what
    // it wrote stays on disk, where BeginFileTransfer can take it up again.
    for (auto& [id, d] : downloads_) CloseDownloadLocked(d, false);
    for (auto& [id, t] : transfers_)
        if (t.fd >= 0) ::close(t.fd);
}

// Sets the flag first, then wakes whatever may be blocked: the shutdown ends a read on the socket,
// the notify ends the retry wait and waiting calls. A second call is harmless, since the thread is
// no longer joinable and the sinks are gone from the maps.
void Session::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        if (socket_) socket_->Shutdown();
    }
    cv_.notify_all();
    if (thread_.joinable()) {
        // The session's own thread gets here when a control without an executor ends the session
        // from inside an event, or when Run's reference was the last one. A thread cannot join
        // itself, so it is let go and finishes by stopping_.
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }
    // The streams and talks of a login end with it.
    EndEverySink();
}

bool Session::Stopping() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_;
}

int Session::UserGroup() {
    std::lock_guard<std::mutex> lock(mutex_);
    return userGroup_;
}

std::shared_ptr<const TextList> Session::Groups() {
    std::lock_guard<std::mutex> lock(mutex_);
    return groups_;
}

std::shared_ptr<const TextList> Session::Devices() {
    std::lock_guard<std::mutex> lock(mutex_);
    return devices_;
}

void Session::FireState(int state, int err) {
    // Gives for example "STATE:4 ERRCODE:0". Two 11-character numbers make 37 characters at most,
    // so 64 are enough.
    wchar_t text[64];
    std::swprintf(text, 64, L"STATE:%d ERRCODE:%d", state, err);
    for (auto& core : AttachedCores()) core->Deliver(ev::ServerState, {Value::Text(text)});
}

// A routed event whose control is gone, or for which no route was set, is dropped rather than sent
// to the other controls.
void Session::Fire(int eventId, Args args) {
    if (IsRouted(eventId)) {
        std::shared_ptr<ControlCore> target;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = routes_.find(eventId);
            if (it != routes_.end()) target = it->second.lock();
        }
        if (target) target->Deliver(eventId, std::move(args));
        return;
    }
    for (auto& core : AttachedCores()) core->Deliver(eventId, args);
}

void Session::Route(int eventId, const std::shared_ptr<ControlCore>& core) {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_[eventId] = core;
}

// Sleeps for the reconnect interval, or until Stop wakes it; false means the session is ending and
// Run must return.
bool Session::WaitBeforeRetry() {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto deadline = win::GetClock().DeadlineAfter(gReconnectMs);
    win::GetClock().WaitUntil(lock, cv_, deadline, [this] { return stopping_; });
    return !stopping_;
}

// The thread's whole life. When the very first login fails, its state is reported once and the
// thread ends without a retry. After one success the session keeps trying: a lost connection is
// reported as state 5, and failed attempts after it are silent until a login succeeds and state 4
// with code 0 is reported.
void Session::Run() {
    bool first = true;
    for (;;) {
        proto::FrameParser parser;
        std::vector<proto::Frame> early;
        const Attempt a = ConnectAndLogin(parser, early);
        if (!a.connected) {
            if (first) {
                if (!Stopping()) FireState(a.state, a.code);
                return;
            }
            if (!WaitBeforeRetry()) return;
            continue;
        }
        FireState(4, 0);
        // Live sinks stay registered through an outage, so their streams are only asked for again.
        // The order matters to hosts: first the connected state, then device states that changed
        // during the outage, and last the events that came in while the lists were read.
        if (!first) ResumeLive();
        FollowDeviceStates(!first);
        first = false;
        for (const proto::Frame& f : early) OnEvent(f);
        early.clear();
        // The parser goes along because it may already hold bytes that arrived behind the last
        // list page; a new one would start in the middle of the stream.
        ReadLoop(std::move(parser));
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Must be false before FailPending wakes the waiting calls, since this flag is what
            // they check on waking.
            connected_ = false;
            if (stopping_) break;
        }
        FailPending();
        FailTransfers(kTransferLost);
        // The platform forgot the talks with the connection.
        EndSinks({}, 0, true, 0);
        FireState(5, 1);
        if (!WaitBeforeRetry()) return;
    }
    FailPending();
}

bool Session::SendRequest(std::uint32_t id, std::uint32_t code, std::vector<proto::Field> fields) {
    return socket_->SendFrame(RequestFrame(id, code, std::move(fields)));
}

// Reads the socket itself and is therefore only for the login, before ReadLoop runs. Events met on
// the way are kept in `early` up to its limit; other responses and media frames are dropped.
// Nothing is returned on timeout, a closed connection or a broken stream.
std::optional<proto::Frame> Session::Await(proto::FrameParser& parser, std::uint32_t id,
                                           std::vector<proto::Frame>& early) {
    const auto deadline = DeadlineAfter(gCallTimeoutMs);
    char buf[65536];
    for (;;) {
        while (auto f = parser.Next()) {
            if (f->kind == proto::Kind::Response && f->id == id) return f;
            if (f->kind == proto::Kind::Event && early.size() < kMaxEarlyEvents) early.push_back(std::move(*f));
        }
        if (parser.Broken()) return std::nullopt;
        // A platform that stalls ends the login like one that cannot be spoken with.
        if (!socket_->WaitReadable(MsUntil(deadline))) return std::nullopt;
        const long n = socket_->Receive(buf, sizeof buf);
        if (n <= 0) return std::nullopt;
        parser.Feed(buf, static_cast<std::size_t>(n));
    }
}

// Fetches a list page by page, each request starting at the number of records already held: after
// a first page of 400 records the next asks from 400. `bytes` is carried from page to page. One
// missing or broken page gives up the whole list, so a caller never gets part of one.
std::shared_ptr<TextList> Session::FetchList(std::uint32_t code, proto::FrameParser& parser,
                                             std::vector<proto::Frame>& early) {
    auto list = std::make_shared<TextList>();
    std::size_t bytes = 0;
    for (;;) {
        const std::uint32_t id = NextId();
        const auto first = static_cast<std::int32_t>(list->Size());
        if (!SendRequest(id, code, {proto::Field::Of(first), proto::Field::Of(kListPageRecords)})) return nullptr;
        auto page = Await(parser, id, early);
        const ListPage read = page ? ReadListPage(*page, *list, bytes) : ListPage::Broken;
        if (read == ListPage::Broken) return nullptr;
        if (read == ListPage::Done) return list;
    }
}

// The result carries the state and code to report: 2 with 1 for no connection, 2 with 2 for a
// login that could not be sent, 2 with 3 for a missing or unusable answer or list, 4 with the
// platform's code for a refusal.
Session::Attempt Session::ConnectAndLogin(proto::FrameParser& parser, std::vector<proto::Frame>& early) {
    auto sock = std::make_shared<net::Socket>();
    if (!sock->Connect(host_, port_, kConnectTimeoutMs)) return {false, 2, 1};
    sock->SetSendTimeout(static_cast<int>(gCallTimeoutMs.load()));
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A Stop that ran before this point did not see the new socket and could not shut it down,
        // so the flag is checked under the same lock that publishes the socket.
        if (stopping_) return {false, 2, 1};
        socket_ = std::move(sock);  // so that Stop can wake the reads below
    }
    auto fail = [this](int state, int code) {
        std::lock_guard<std::mutex> lock(mutex_);
        socket_->Shutdown();
        return Attempt{false, state, code};
    };
    const std::uint32_t loginId = NextId();
    if (!SendRequest(loginId, proto::kOpLogin, {proto::Field::Of(user_), proto::Field::Of(password_)}))
        return fail(2, 2);
    auto answer = Await(parser, loginId, early);
    // A refusal of the user or password is state 4 with its code; a server
    // that cannot be spoken with is state 2.
    if (answer && answer->code == proto::kFailed) return fail(4, std::max(1, answer->Int(0)));
    if (!answer || answer->code != proto::kOk) return fail(2, 3);
    auto groups = FetchList(proto::kOpGroups, parser, early);
    auto devices = groups ? FetchList(proto::kOpDevices, parser, early) : nullptr;
    if (!devices) return fail(2, 3);
    std::lock_guard<std::mutex> lock(mutex_);
    // Checked again, since Stop may have come during the login. The lists and connected_ change
    // under one lock, so a call that finds the session connected also finds its lists.
    if (stopping_) return {false, 2, 3};
    userGroup_ = answer->Int(0);
    groups_ = std::move(groups);
    devices_ = std::move(devices);
    connected_ = true;
    return {true, 4, 0};
}

// Compares the fresh device list with reported_, the states last seen, and fires a device event
// for each text that FollowStates picks out. On the first login nothing is fired. reported_ needs
// no lock here, because this and OnEvent both run on the session's thread.
void Session::FollowDeviceStates(bool report) {
    std::shared_ptr<const TextList> devices = Devices();
    if (!devices) return;
    for (const std::string& text : FollowStates(*devices, reported_))
        if (report) Fire(ev::DeviceInfo, {Value::Text(win::Utf8ToWide(text))});
}

void Session::ReadLoop(proto::FrameParser parser) {
    char buf[65536];
    // The platform lets go of clients it has not heard from in a while, even
    // while it sends them events: the control speaks up now and then.
    auto nextKeepAlive = DeadlineAfter(gKeepAliveMs);
    for (;;) {
        while (auto f = parser.Next()) {
            if (f->kind == proto::Kind::Response) OnResponse(std::move(*f));
            else if (f->kind == proto::Kind::Event) OnEvent(*f);
            else if (f->kind == proto::Kind::Media) OnMedia(std::move(*f));
        }
        if (parser.Broken()) break;
        if (std::chrono::steady_clock::now() >= nextKeepAlive) {
            // The answer finds no slot in pending_, so OnResponse drops it.
            if (!SendRequest(NextId(), proto::kOpKeepAlive, {})) break;
            nextKeepAlive = DeadlineAfter(gKeepAliveMs);
        }
        // Waits no longer than until the next keep-alive is due. A wait that runs out goes back to
        // the top, where the keep-alive is sent.
        if (!socket_->WaitReadable(std::max(1, MsUntil(nextKeepAlive)))) continue;
        const long n = socket_->Receive(buf, sizeof buf);
        if (n <= 0) break;
        parser.Feed(buf, static_cast<std::size_t>(n));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    socket_->Shutdown();
}

void Session::OnResponse(proto::Frame f) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (auto r = resumes_.find(f.id); r != resumes_.end()) {
        // A stream asked for again after a reconnection that the platform
        // cannot give any more ends for its sinks.
        const auto key = r->second;
        resumes_.erase(r);
        if (f.code == proto::kOk) return;
        // EndSinks locks mutex_ itself.
        lock.unlock();
        EndSinks(key.first, key.second, false, f.Int(0));
        return;
    }
    // The answer to an event-file request announces the file's size before
    // its chunks arrive.
    if (auto d = downloads_.find(f.id); d != downloads_.end() && f.code == proto::kOk)
        d->second.total = f.Int(1);
    auto it = pending_.find(f.id);
    // Filled only while a caller still waits: an answer that comes after its call timed out finds
    // no slot and is dropped.
    if (it != pending_.end()) it->second = std::move(f);
    cv_.notify_all();
}

// Stores no result: the woken calls see connected_ false or stopping_ true, find their slot still
// empty and return nothing.
void Session::FailPending() {
    std::lock_guard<std::mutex> lock(mutex_);
    cv_.notify_all();
}

std::uint32_t Session::NextId() {
    std::lock_guard<std::mutex> lock(mutex_);
    return nextId_++;
}

std::optional<proto::Frame> Session::Call(std::uint32_t code, std::vector<proto::Field> fields,
                                          std::uint32_t* idOut) {
    const std::uint32_t id = NextId();
    // Set before the request goes out, so the caller has the id even when the call fails.
    if (idOut) *idOut = id;
    return CallWithId(id, code, std::move(fields));
}

// Sends a request under an id the caller already holds, so that things can be registered under
// that id first, as OpenLive does with its sink. Blocks until the answer, the call timeout, the
// loss of the connection or Stop; in the last three cases it returns nothing. It must not run on
// the session's thread, which is the one that reads the answer.
std::optional<proto::Frame> Session::CallWithId(std::uint32_t id, std::uint32_t code,
                                                std::vector<proto::Field> fields) {
    const proto::Frame req = RequestFrame(id, code, std::move(fields));
    std::unique_lock<std::mutex> lock(mutex_);
    if (!connected_ || stopping_ || !socket_) return std::nullopt;
    // The empty slot must exist before the request is sent, or a quick answer would find no one
    // waiting in OnResponse and be lost.
    pending_[id];
    std::shared_ptr<net::Socket> sock = socket_;
    lock.unlock();
    // Sent without mutex_, so that a slow send does not hold up the reading thread. The local
    // pointer keeps this socket alive if a reconnection replaces socket_ meanwhile.
    const bool sent = sock->SendFrame(req);
    lock.lock();
    std::optional<proto::Frame> out;
    if (sent) {
        const auto deadline = win::GetClock().DeadlineAfter(gCallTimeoutMs);
        win::GetClock().WaitUntil(lock, cv_, deadline, [this, id] {
            return pending_[id].has_value() || !connected_ || stopping_;
        });
        out = std::move(pending_[id]);
    }
    pending_.erase(id);
    return out;
}

// Prepares the file for an event recording. `id` must be the id of the request that asks for it,
// and this must run before that request is sent: OnResponse finds the download by it to store the
// size, and the chunks name it as their transfer id.
bool Session::BeginDownload(std::uint32_t id, std::weak_ptr<ControlCore> core, const std::wstring& folder) {
    Download d;
    d.core = std::move(core);
    d.folder = folder;
    if (!d.folder.empty() && d.folder.back() != L'\\' && d.folder.back() != L'/') d.folder += L'\\';
    d.finalPath = FileSystemPath(d.folder + L"event_audio_temp.wav");
    // A fresh name, created exclusively: never an existing file, never
    // through a symbolic link someone placed there.
    std::string part = FileSystemPath(d.folder + L".event_audio_XXXXXX");
    // mkostemp writes the name it chose into `part`, which is why partPath is taken from it only
    // afterwards. The file lies in the same folder as its final name, so the later rename does not
    // cross file systems.
    d.fd = ::mkostemp(part.data(), O_CLOEXEC);
    if (d.fd < 0) return false;
    d.partPath = std::move(part);
    std::lock_guard<std::mutex> lock(mutex_);
    routes_[ev::EventDownloadProgress] = d.core;
    routes_[ev::EventDownloadState] = d.core;
    downloads_[id] = std::move(d);
    return true;
}

// The caller holds mutex_. An fd of -1 marks a failed download: OnFileChunk ignores its further
// chunks, and the entry stays until the end event reports the failure.
void Session::CloseDownloadLocked(Download& d, bool keep) {
    if (d.fd >= 0) ::close(d.fd);
    d.fd = -1;
    if (!keep && !d.partPath.empty()) ::unlink(d.partPath.c_str());
}

void Session::CancelDownload(std::uint32_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = downloads_.find(id);
    if (it == downloads_.end()) return;
    CloseDownloadLocked(it->second, false);
    downloads_.erase(it);
}

void Session::OnFileChunk(const proto::Frame& f) {
    // Both kinds of file arrive as the same event and differ only in which map holds the id;
    // transfers are looked up first.
    if (OnTransferChunk(f)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = downloads_.find(static_cast<std::uint32_t>(f.Int(1)));
    if (it == downloads_.end() || it->second.fd < 0) return;
    Download& d = it->second;
    const std::string& bytes = f.Text(3);
    const std::int64_t offset = f.Int(2);
    const std::int64_t end = offset + static_cast<std::int64_t>(bytes.size());
    // Only what the platform announced is written; anything else fails the
    // transfer (reported when it ends).
    if (!ChunkInside(d.total, offset, bytes.size()) || ::pwrite(d.fd, bytes.data(), bytes.size(), offset) != static_cast<ssize_t>(bytes.size())) {
        CloseDownloadLocked(d, false);
        return;
    }
    // The farthest byte written, not a sum: with a total of 1000, chunks at 0 of 600 bytes and at
    // 600 of 400 bytes bring it to 1000, and a repeated chunk leaves it there. OnDownloadEnd
    // compares it with the total.
    d.end = std::max(d.end, end);
}

void Session::OnDownloadEnd(const proto::Frame& f) {
    // The transfer is complete: close the file, give it its name, then tell
    // the host where the recording is, in the folder it asked for.
    const auto transfer = static_cast<std::uint32_t>(f.Int(1));
    std::wstring path;
    bool ok = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = downloads_.find(transfer);
        if (it == downloads_.end()) return;
        Download& d = it->second;
        const bool whole = d.fd >= 0 && d.end == d.total;
        // close stands before `whole` so that the descriptor is closed for an incomplete file too;
        // a failing close also counts as failure, since write errors can surface there.
        ok = d.fd >= 0 && ::close(d.fd) == 0 && whole;
        d.fd = -1;
        // rename replaces a link of the final name rather than writing through it.
        ok = ok && std::rename(d.partPath.c_str(), d.finalPath.c_str()) == 0;
        if (!ok) CloseDownloadLocked(d, false);
        path = d.folder + win::SafePathComponent(win::Utf8ToWide(f.Text(2)));
        downloads_.erase(it);
    }
    if (!ok) {
        Fire(ev::EventDownloadProgress,
             {Value::Text(win::Utf8ToWide(f.Text(0))), Value::Long(f.Int(1)), Value::Long(kDownloadFailed),
              Value::Long(0), Value::Long(0), Value::Long(0), Value::Long(0)});
        return;
    }
    Fire(ev::EventDownloadState, {Value::Text(win::Utf8ToWide(f.Text(0))), Value::Long(f.Int(1)), Value::Text(path)});
}

// File data and the ends of streams, talks and transfers are handled here in the session; the rest
// is decoded and fired. A download progress event with an error first discards the temporary file
// and then still reaches the control.
void Session::OnEvent(const proto::Frame& f) {
    const int id = static_cast<int>(f.code);
    if (f.code == proto::kEvFileChunk) return OnFileChunk(f);
    if (f.code == proto::kEvLiveEnded) return EndSinks(f.Text(0), f.Int(1), false, f.Int(2));
    if (f.code == proto::kEvTalkEnded) return EndSinks(f.Text(0), 0, true, f.Int(1));
    if (f.code == proto::kEvFileEnd) return OnTransferEnd(f);
    if (id == ev::EventDownloadState) return OnDownloadEnd(f);
    if (id == ev::EventDownloadProgress && f.Int(2) != 0) CancelDownload(static_cast<std::uint32_t>(f.Int(1)));
    Args args;
    if (!DecodeEvent(f, args)) return;  // an event we do not know is dropped
    if (id == ev::DeviceInfo) {
        const std::string& text = f.Text(0);
        const std::string_view device = TextItem(text, "DEVICEID:");
        // Remembered so that after a reconnection FollowDeviceStates compares with what the
        // controls heard last, not with the list of the earlier login.
        if (!device.empty()) reported_[std::string(device)] = DeviceTextState(text);
    }
    Fire(id, std::move(args));
}

}  // namespace dravlink

namespace dravlink {

// True means only that the request was handed to the socket. Its answer is dropped by OnResponse
// unless the id stands in resumes_.
bool Session::SendWithoutAnswer(std::uint32_t id, std::uint32_t code, std::vector<proto::Field> fields) {
    std::shared_ptr<net::Socket> sock;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!connected_ || stopping_ || !socket_) return false;
        sock = socket_;
    }
    return sock->SendFrame(RequestFrame(id, code, std::move(fields)));
}

bool Session::SendMedia(const proto::Frame& frame) {
    std::shared_ptr<net::Socket> sock;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!connected_ || stopping_ || !socket_) return false;
        sock = socket_;
    }
    return sock->SendFrame(frame);
}

int Session::OpenLive(const std::string& device, int channel, const std::shared_ptr<MediaSink>& sink,
                      LiveFormat& format) {
    const auto key = std::make_pair(device, channel);
    std::uint32_t id = 0;
    {
        // Registered before the request goes, so that no frame of the
        // stream is lost; asked for on every open (the platform counts a
        // client once), so that each open learns the stream's format.
        std::lock_guard<std::mutex> order(liveMutex_);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            live_[key].push_back(sink);
        }
        id = NextId();
    }
    auto r = CallWithId(id, proto::kOpLiveOpen, {proto::Field::Of(device), proto::Field::Of(channel)});
    if (r && r->code == proto::kOk && r->Int(0) > 0 && r->Int(1) > 0) {
        format = LiveFormat{r->Int(0), r->Int(1), r->Int(2), r->Int(3)};
        return 0;
    }
    // Takes the sink out again after any failure. The result is the platform's own code when it
    // refused with one, say 7, and -1 for a timeout, a lost connection, a refusal without a code
    // or a picture size of zero.
    CloseLive(device, channel, sink.get());
    return r && r->code == proto::kFailed && r->Int(0) ? r->Int(0) : -1;
}

void Session::CloseLive(const std::string& device, int channel, const MediaSink* sink) {
    const auto key = std::make_pair(device, channel);
    // Held until the close request has gone out. An OpenLive for the same channel waits here
    // before it registers, so its open request follows the close; the other way round, this close
    // would end the stream just opened. liveMutex_ is always taken before mutex_.
    std::lock_guard<std::mutex> order(liveMutex_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = live_.find(key);
        if (it == live_.end()) return;
        std::erase_if(it->second, [sink](const std::weak_ptr<MediaSink>& w) {
            auto s = w.lock();
            return !s || s.get() == sink;
        });
        // The sinks of one channel share one stream, so the platform is told only when the last of
        // them has gone; expired ones do not count.
        if (!it->second.empty()) return;
        live_.erase(it);
    }
    SendWithoutAnswer(NextId(), proto::kOpLiveClose, {proto::Field::Of(device), proto::Field::Of(channel)});
}

int Session::StartTalk(const std::string& device, const std::shared_ptr<MediaSink>& sink, int& codec) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // One talk per device: a newer sink takes the place of the one before.
        talks_[device] = sink;
    }
    auto r = Call(proto::kOpTalkStart, {proto::Field::Of(device)});
    if (r && r->code == proto::kOk) {
        codec = r->Int(0);
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = talks_.find(device);
        // Removed only if it is still this call's sink, since another StartTalk may have replaced
        // it while this one waited.
        if (it != talks_.end() && it->second.lock() == sink) talks_.erase(it);
    }
    return r && r->code == proto::kFailed && r->Int(0) ? r->Int(0) : -1;
}

void Session::StopTalk(const std::string& device, const MediaSink* sink) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = talks_.find(device);
        if (it == talks_.end()) return;
        auto mine = it->second.lock();
        // Another live sink has taken over the talk, so a late stop from the earlier one must not
        // end it. An expired entry is removed by any caller.
        if (mine && mine.get() != sink) return;
        talks_.erase(it);
    }
    SendWithoutAnswer(NextId(), proto::kOpTalkStop, {proto::Field::Of(device)});
}

// Runs on the session's thread before ReadLoop, so it cannot wait for answers. It notes each
// request id in resumes_ instead, and OnResponse later ends the sinks of a stream the platform
// refuses.
void Session::ResumeLive() {
    std::vector<std::pair<std::string, int>> keys;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& [key, sinks] : live_) keys.push_back(key);
    }
    for (const auto& key : keys) {
        const std::uint32_t id = NextId();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            resumes_[id] = key;
        }
        SendWithoutAnswer(id, proto::kOpLiveOpen, {proto::Field::Of(key.first), proto::Field::Of(key.second)});
    }
}

// Gathers strong references and empties the maps under the lock, then calls the sinks without it,
// so that one may call CloseLive or StopTalk from OnEnded; those find nothing left to do.
void Session::EndEverySink() {
    std::vector<std::shared_ptr<MediaSink>> ended;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& [key, sinks] : live_)
            for (auto& w : sinks)
                if (auto s = w.lock()) ended.push_back(std::move(s));
        for (auto& [device, w] : talks_)
            if (auto s = w.lock()) ended.push_back(std::move(s));
        live_.clear();
        talks_.clear();
        resumes_.clear();
    }
    for (auto& s : ended) s->OnEnded(0);
}

// Removes the entries before the sinks hear of it, so each is told once. For talks `channel` is
// not used; for live video device and channel must both match.
void Session::EndSinks(const std::string& device, int channel, bool talk, int reason) {
    std::vector<std::shared_ptr<MediaSink>> ended;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (talk) {
            // An empty device ends every talk.
            for (auto it = talks_.begin(); it != talks_.end();) {
                if (!device.empty() && it->first != device) {
                    ++it;
                    continue;
                }
                if (auto s = it->second.lock()) ended.push_back(std::move(s));
                it = talks_.erase(it);
            }
        } else if (auto it = live_.find(std::make_pair(device, channel)); it != live_.end()) {
            for (auto& w : it->second)
                if (auto s = w.lock()) ended.push_back(std::move(s));
            live_.erase(it);
        }
    }
    for (auto& s : ended) s->OnEnded(reason);
}

// Runs on the session's thread and calls the sinks directly, so a sink that takes long holds up
// answers and events as well. A frame of an unknown kind, or one nobody listens to, is dropped.
void Session::OnMedia(proto::Frame f) {
    // device, channel, stamp, flags or codec, bytes
    if (f.fields.size() < 5 || f.Text(4).empty()) return;
    MediaFrame m;
    m.kind = f.code;
    m.channel = f.Int(1);
    m.stamp = static_cast<std::uint32_t>(f.Int(2));
    m.extra = f.Int(3);
    std::vector<std::shared_ptr<MediaSink>> to;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (f.code == proto::kMediaTalk) {
            auto it = talks_.find(f.Text(0));
            if (it != talks_.end())
                if (auto s = it->second.lock()) to.push_back(std::move(s));
        } else if (f.code == proto::kMediaVideo || f.code == proto::kMediaAudio) {
            auto it = live_.find(std::make_pair(f.Text(0), m.channel));
            if (it != live_.end())
                for (auto& w : it->second)
                    if (auto s = w.lock()) to.push_back(std::move(s));
        }
    }
    if (to.empty()) return;
    // Moved, not copied, into one constant string that the receiving sinks share. The lookups
    // above come first because they still need the frame.
    m.bytes = std::make_shared<const std::string>(std::move(f.fields[4].s));
    for (auto& s : to) s->OnMedia(m);
}

}  // namespace dravlink

namespace dravlink {

// Opens the target file and registers the transfer under the id its chunks will name. A file that
// did not exist is created and remembered in createdPath, so that a failure here or
// CancelFileTransfer removes it; one that was there before is never deleted.
bool Session::BeginFileTransfer(std::uint32_t id, std::weak_ptr<ControlCore> core, const std::wstring& device,
                                const std::wstring& localPath, std::int64_t resume) {
    FileTransfer t;
    t.core = std::move(core);
    t.device = device;
    t.localPath = localPath;
    const std::string path = FileSystemPath(localPath);
    // Never through a link someone placed at the name.
    t.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (t.fd >= 0) t.createdPath = path;
    else t.fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (t.fd < 0) return false;
    struct stat st {};
    // The file must be a regular one with at least `resume` bytes and is cut to exactly that. A
    // 5000-byte file resumed at 3000 keeps its first 3000, resume 0 empties it, and a new file
    // with any resume above 0 is refused, since it holds 0 bytes.
    if (resume < 0 || ::fstat(t.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < resume ||
        ::ftruncate(t.fd, resume) != 0) {
        ::close(t.fd);
        if (!t.createdPath.empty()) ::unlink(t.createdPath.c_str());
        return false;
    }
    t.done = resume;
    std::lock_guard<std::mutex> lock(mutex_);
    transfers_[id] = std::move(t);
    return true;
}

void Session::CancelFileTransfer(std::uint32_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = transfers_.find(id);
    if (it == transfers_.end()) return;
    if (it->second.fd >= 0) ::close(it->second.fd);
    // A transfer the platform refused leaves no file it made behind.
    if (!it->second.createdPath.empty()) ::unlink(it->second.createdPath.c_str());
    transfers_.erase(it);
}

// Ends the transfers of this device that belong to `core` or whose control is gone, without an
// event. The files stay, and chunks still on their way find no entry.
void Session::EndFileTransfers(const std::wstring& device, const ControlCore* core) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = transfers_.begin(); it != transfers_.end();) {
        auto owner = it->second.core.lock();
        if (it->second.device == device && (!owner || owner.get() == core)) {
            if (it->second.fd >= 0) ::close(it->second.fd);
            it = transfers_.erase(it);
        } else {
            ++it;
        }
    }
}

// False means that the id is not a file transfer and OnFileChunk should try the downloads; true
// means the chunk is dealt with, even if writing it failed.
bool Session::OnTransferChunk(const proto::Frame& f) {
    std::shared_ptr<ControlCore> target;
    Args args;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = transfers_.find(static_cast<std::uint32_t>(f.Int(1)));
        if (it == transfers_.end()) return false;
        FileTransfer& t = it->second;
        if (t.fd < 0) return true;  // failed already; the end reports it
        const std::string& bytes = f.Text(3);
        const std::int64_t offset = f.Int(2), total = f.Int(4);
        if (total <= 0 || !ChunkInside(total, offset, bytes.size()) ||
            ::pwrite(t.fd, bytes.data(), bytes.size(), offset) != static_cast<ssize_t>(bytes.size())) {
            ::close(t.fd);
            t.fd = -1;
            return true;
        }
        t.total = total;
        // `done` starts at the resume point. Resumed at 3000 of 10000, a chunk of 2000 bytes at
        // 3000 brings it to 5000 and is reported as 5000 of 10000.
        t.done = std::max(t.done, offset + static_cast<std::int64_t>(bytes.size()));
        // The last bytes are reported with the end, once the file is closed.
        if (t.done >= t.total) return true;
        target = t.core.lock();
        args = {Value::Text(t.device), Value::Text(t.localPath), Value::Long(0),
                Value::Long(static_cast<std::int32_t>(t.done)), Value::Long(static_cast<std::int32_t>(t.total))};
    }
    if (target) target->Deliver(ev::PlaybackEvent1, std::move(args));
    return true;
}

void Session::OnTransferEnd(const proto::Frame& f) {
    std::shared_ptr<ControlCore> target;
    Args args;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = transfers_.find(static_cast<std::uint32_t>(f.Int(1)));
        if (it == transfers_.end()) return;
        FileTransfer& t = it->second;
        std::int32_t error = f.Int(2);
        const std::int64_t total = f.Int(3);
        const bool wrote = t.fd >= 0 && ::close(t.fd) == 0;
        t.fd = -1;
        // The platform's own error is kept. If it reports success but a write or the close failed
        // here, or the bytes do not reach the announced total, the host gets the local error
        // instead.
        if (error == 0 && (!wrote || t.done != total)) error = kTransferWriteFailed;
        target = t.core.lock();
        args = {Value::Text(t.device), Value::Text(t.localPath), Value::Long(error),
                Value::Long(static_cast<std::int32_t>(t.done)), Value::Long(static_cast<std::int32_t>(total))};
        transfers_.erase(it);
    }
    if (target) target->Deliver(ev::PlaybackEvent1, std::move(args));
}

// Reports the error to each transfer's control with the bytes it had, and forgets the transfers.
// The files stay on disk, so a host can resume from there. The events are gathered under the lock
// and delivered after it, since a control may start a new transfer from its handler.
void Session::FailTransfers(std::int32_t error) {
    std::vector<std::pair<std::shared_ptr<ControlCore>, Args>> out;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& [id, t] : transfers_) {
            if (t.fd >= 0) ::close(t.fd);
            out.emplace_back(t.core.lock(), Args{Value::Text(t.device), Value::Text(t.localPath), Value::Long(error),
                                                 Value::Long(static_cast<std::int32_t>(t.done)),
                                                 Value::Long(static_cast<std::int32_t>(std::max<std::int64_t>(t.total, 0)))});
        }
        transfers_.clear();
    }
    for (auto& [core, args] : out)
        if (core) core->Deliver(ev::PlaybackEvent1, std::move(args));
}

}  // namespace dravlink
