#include "dravlink/Session.h"

#include "dravlink/EventDecode.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "win/Clock.h"
#include "win/CodePage.h"
#include "win/Path.h"

namespace dravlink {
namespace {

std::atomic<unsigned> gReconnectMs{3000};
std::atomic<unsigned> gCallTimeoutMs{15000};
constexpr int kConnectTimeoutMs = 3000;

std::mutex gMutex;  // guards gCurrent and gAttached
std::shared_ptr<Session> gCurrent;
std::vector<std::weak_ptr<ControlCore>> gAttached;

std::vector<std::shared_ptr<ControlCore>> AttachedCores() {
    std::lock_guard<std::mutex> lock(gMutex);
    std::vector<std::shared_ptr<ControlCore>> out;
    for (auto& w : gAttached)
        if (auto c = w.lock()) out.push_back(std::move(c));
    return out;
}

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

}  // namespace

void SetReconnectInterval(unsigned ms) { gReconnectMs = ms; }
void SetCallTimeout(unsigned ms) { gCallTimeoutMs = ms; }

void ControlCore::Deliver(int eventId, Args args) {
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
        executor->Post(std::move(work));
        return;
    }
    lock.unlock();
    work();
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
    if (old) old->Stop();
    s->thread_ = std::thread([s] { s->Run(); });
    return s;
}

void Session::End(const std::shared_ptr<Session>& s) {
    if (!s) return;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (gCurrent == s) gCurrent.reset();
    }
    s->Stop();
}

void Session::Attach(const std::shared_ptr<ControlCore>& core) {
    std::lock_guard<std::mutex> lock(gMutex);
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
    for (auto& [id, d] : downloads_)
        if (d.file) std::fclose(d.file);
}

void Session::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        if (socket_) socket_->Shutdown();
    }
    cv_.notify_all();
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }
}

int Session::UserGroup() {
    std::lock_guard<std::mutex> lock(mutex_);
    return userGroup_;
}

void Session::FireState(int state, int err) {
    wchar_t text[64];
    std::swprintf(text, 64, L"STATE:%d ERRCODE:%d", state, err);
    for (auto& core : AttachedCores()) core->Deliver(ev::ServerState, {Value::Text(text)});
}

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

void Session::Run() {
    if (!ConnectAndLogin(true)) return;
    for (;;) {
        ReadLoop();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            connected_ = false;
            if (stopping_) break;
        }
        FailPending();
        FireState(5, 1);
        bool back = false;
        while (!back) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                const auto deadline = win::GetClock().DeadlineAfter(gReconnectMs);
                win::GetClock().WaitUntil(lock, cv_, deadline, [this] { return stopping_; });
                if (stopping_) return;
            }
            back = ConnectAndLogin(false);
        }
        FireState(4, 0);
    }
    FailPending();
}

bool Session::ConnectAndLogin(bool first) {
    auto sock = std::make_shared<net::Socket>();
    if (!sock->Connect(host_, port_, kConnectTimeoutMs)) {
        if (first) FireState(2, 1);
        return false;
    }
    proto::Frame login;
    login.kind = proto::Kind::Request;
    login.id = NextId();
    login.code = proto::kOpLogin;
    login.fields = {proto::Field::Of(user_), proto::Field::Of(password_)};
    if (!sock->SendFrame(login)) {
        if (first) FireState(2, 2);
        return false;
    }
    proto::FrameParser parser;
    char buf[4096];
    std::optional<proto::Frame> answer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return false;
        socket_ = std::move(sock);  // so that Stop can wake the read below
    }
    while (!answer) {
        const long n = socket_->Receive(buf, sizeof buf);
        if (n <= 0) break;
        parser.Feed(buf, static_cast<std::size_t>(n));
        while (auto f = parser.Next()) {
            if (f->kind == proto::Kind::Response && f->id == login.id) {
                answer = std::move(f);
                break;
            }
        }
        if (parser.Broken()) break;
    }
    if (!answer || answer->code != proto::kOk) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            socket_->Shutdown();
        }
        if (first) {
            // A refusal of the user or password is state 4 with its code; a
            // server that cannot be spoken with is state 2.
            if (answer && answer->code == proto::kFailed)
                FireState(4, std::max(1, answer->Int(0)));
            else
                FireState(2, 3);
        }
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        userGroup_ = answer->Int(0);
        connected_ = true;
        pendingParser_ = std::move(parser);
    }
    if (first) FireState(4, 0);
    return true;
}

void Session::ReadLoop() {
    proto::FrameParser parser = std::move(pendingParser_);
    char buf[65536];
    for (;;) {
        while (auto f = parser.Next()) {
            if (f->kind == proto::Kind::Response) {
                std::lock_guard<std::mutex> lock(mutex_);
                auto it = pending_.find(f->id);
                if (it != pending_.end()) it->second = std::move(*f);
                cv_.notify_all();
            } else if (f->kind == proto::Kind::Event) {
                OnEvent(*f);
            }
        }
        if (parser.Broken()) break;
        const long n = socket_->Receive(buf, sizeof buf);
        if (n <= 0) break;
        parser.Feed(buf, static_cast<std::size_t>(n));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    socket_->Shutdown();
}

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
    if (idOut) *idOut = id;
    return CallWithId(id, code, std::move(fields));
}

std::optional<proto::Frame> Session::CallWithId(std::uint32_t id, std::uint32_t code,
                                                std::vector<proto::Field> fields) {
    proto::Frame req;
    req.kind = proto::Kind::Request;
    req.id = id;
    req.code = code;
    req.fields = std::move(fields);
    std::unique_lock<std::mutex> lock(mutex_);
    if (!connected_ || stopping_ || !socket_) return std::nullopt;
    pending_[id];
    std::shared_ptr<net::Socket> sock = socket_;
    lock.unlock();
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

bool Session::BeginDownload(std::uint32_t id, std::weak_ptr<ControlCore> core,
                            const std::wstring& folder) {
    Download d;
    d.core = std::move(core);
    d.folder = folder;
    if (!d.folder.empty() && d.folder.back() != L'\\' && d.folder.back() != L'/') d.folder += L'\\';
    d.tempPath = win::MapPath(d.folder + L"event_audio_temp.wav");
    d.file = std::fopen(d.tempPath.c_str(), "wb");
    if (!d.file) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    routes_[ev::EventDownloadProgress] = d.core;
    routes_[ev::EventDownloadState] = d.core;
    downloads_[id] = std::move(d);
    return true;
}

void Session::CancelDownload(std::uint32_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = downloads_.find(id);
    if (it == downloads_.end()) return;
    if (it->second.file) std::fclose(it->second.file);
    std::remove(it->second.tempPath.c_str());
    downloads_.erase(it);
}

void Session::OnEvent(const proto::Frame& f) {
    const int id = static_cast<int>(f.code);
    if (f.code == proto::kEvFileChunk) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = downloads_.find(static_cast<std::uint32_t>(f.Int(1)));
        if (it == downloads_.end() || !it->second.file) return;
        const std::string& bytes = f.Text(3);
        if (std::fseek(it->second.file, f.Int(2), SEEK_SET) != 0 ||
            std::fwrite(bytes.data(), 1, bytes.size(), it->second.file) != bytes.size()) {
            std::fclose(it->second.file);
            it->second.file = nullptr;  // reported as failed when the transfer ends
        }
        return;
    }
    if (id == ev::EventDownloadState) {
        // The transfer is complete: close the file, then tell the host where
        // the recording is, in the folder it asked for.
        const auto transfer = static_cast<std::uint32_t>(f.Int(1));
        std::wstring path;
        bool ok = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = downloads_.find(transfer);
            if (it == downloads_.end()) return;
            ok = it->second.file && std::fclose(it->second.file) == 0;
            it->second.file = nullptr;
            path = it->second.folder + win::SafePathComponent(win::Utf8ToWide(f.Text(2)));
            if (!ok) std::remove(it->second.tempPath.c_str());
            downloads_.erase(it);
        }
        if (!ok) {
            Fire(ev::EventDownloadProgress,
                 {Value::Text(win::Utf8ToWide(f.Text(0))), Value::Long(f.Int(1)), Value::Long(5),
                  Value::Long(0), Value::Long(0), Value::Long(0), Value::Long(0)});
            return;
        }
        Fire(id, {Value::Text(win::Utf8ToWide(f.Text(0))), Value::Long(f.Int(1)), Value::Text(path)});
        return;
    }
    if (id == ev::EventDownloadProgress && f.Int(2) != 0) CancelDownload(static_cast<std::uint32_t>(f.Int(1)));
    Args args;
    if (!DecodeEvent(f, args)) return;  // an event we do not know is dropped
    Fire(id, std::move(args));
}

}  // namespace dravlink
