// A scripted device platform for tests of broken, stalling and flooding
// servers: it speaks the control's protocol on an ephemeral loopback port,
// answers the login and the list pages from fixed texts (or stalls on one of
// them), then hands the connection to the test's script.
//
// Threads: one accept thread and one thread per connection inside; the
// object's functions are called from the test's thread.
#pragma once

#include <atomic>
#include <climits>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dravlink/Net.h"
#include "dravlink/Protocol.h"

namespace testsupport {

class ScriptedPlatform {
public:
    enum class Stall { None, Login, Lists };
    struct Script {
        Stall stall = Stall::None;
        std::vector<std::string> groups;
        std::vector<std::string> devices;
        // Connections from this index on get no answer at all.
        int answeredConnections = INT_MAX;
        // Runs on the connection's thread once the lists are answered; the
        // connection is then read (and keep-alives answered) until it ends.
        std::function<void(int connection, dravlink::net::Socket&)> afterLogin;
        // Answers other requests after the login; false leaves the request
        // to the default answer (unknown method).
        std::function<bool(dravlink::net::Socket&, const dravlink::proto::Frame&)> onRequest;
    };

    explicit ScriptedPlatform(Script script) : script_(std::move(script)) {
        listener_.Listen("127.0.0.1", 0);
        accept_ = std::thread([this] { AcceptLoop(); });
    }
    ~ScriptedPlatform() { Stop(); }
    ScriptedPlatform(const ScriptedPlatform&) = delete;
    ScriptedPlatform& operator=(const ScriptedPlatform&) = delete;

    int Port() const { return listener_.Port(); }
    int Logins() const { return logins_; }
    int ListRequests() const { return listRequests_; }

    void Stop() {
        if (stopped_.exchange(true)) return;
        listener_.Shutdown();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (auto& s : sockets_) s->Shutdown();
        }
        if (accept_.joinable()) accept_.join();
        for (auto& t : threads_) t.join();
    }

    static dravlink::proto::Frame Answer(std::uint32_t id, std::vector<dravlink::proto::Field> fields,
                                         std::uint32_t status = dravlink::proto::kOk) {
        dravlink::proto::Frame f;
        f.kind = dravlink::proto::Kind::Response;
        f.id = id;
        f.code = status;
        f.fields = std::move(fields);
        return f;
    }
    static dravlink::proto::Frame Event(int id, std::vector<dravlink::proto::Field> fields) {
        dravlink::proto::Frame f;
        f.kind = dravlink::proto::Kind::Event;
        f.code = static_cast<std::uint32_t>(id);
        f.fields = std::move(fields);
        return f;
    }

private:
    void AcceptLoop() {
        for (int index = 0;; ++index) {
            const int fd = listener_.Accept();
            if (fd < 0) return;
            auto sock = std::make_shared<dravlink::net::Socket>(fd);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (stopped_) return;
                sockets_.push_back(sock);
            }
            threads_.emplace_back([this, sock, index] { Serve(index, *sock); });
        }
    }

    std::optional<dravlink::proto::Frame> Read(dravlink::net::Socket& s, dravlink::proto::FrameParser& parser) {
        char buf[4096];
        for (;;) {
            if (auto f = parser.Next()) return f;
            if (parser.Broken()) return std::nullopt;
            const long n = s.Receive(buf, sizeof buf);
            if (n <= 0) return std::nullopt;
            parser.Feed(buf, static_cast<std::size_t>(n));
        }
    }

    void AnswerList(dravlink::net::Socket& s, const dravlink::proto::Frame& req, const std::vector<std::string>& texts) {
        using dravlink::proto::Field;
        const std::size_t first = static_cast<std::size_t>(std::max(0, req.Int(0)));
        std::vector<Field> fields{Field::Of(static_cast<std::int32_t>(texts.size()))};
        for (std::size_t i = first; i < texts.size() && i < first + 1000; ++i) fields.push_back(Field::Of(texts[i]));
        s.SendFrame(Answer(req.id, std::move(fields)));
    }

    void Serve(int index, dravlink::net::Socket& s) {
        using namespace dravlink::proto;
        FrameParser parser;
        bool loggedIn = false, groups = false, devices = false, scripted = false;
        while (auto f = Read(s, parser)) {
            if (f->kind != Kind::Request || index >= script_.answeredConnections) continue;
            if (f->code == kOpLogin) {
                ++logins_;
                if (script_.stall == Stall::Login) continue;
                loggedIn = true;
                s.SendFrame(Answer(f->id, {Field::Of(1)}));
            } else if (!loggedIn) {
                s.SendFrame(Answer(f->id, {}, kNotLoggedIn));
            } else if (f->code == kOpGroups || f->code == kOpDevices) {
                ++listRequests_;
                if (script_.stall == Stall::Lists) continue;
                const bool isGroups = f->code == kOpGroups;
                AnswerList(s, *f, isGroups ? script_.groups : script_.devices);
                (isGroups ? groups : devices) = true;
            } else if (!script_.onRequest || !script_.onRequest(s, *f)) {
                s.SendFrame(Answer(f->id, {}, f->code == kOpKeepAlive ? kOk : kUnknownMethod));
            }
            if (groups && devices && !scripted) {
                scripted = true;
                if (script_.afterLogin) script_.afterLogin(index, s);
            }
        }
    }

    Script script_;
    dravlink::net::Listener listener_;
    std::thread accept_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<dravlink::net::Socket>> sockets_;
    std::atomic<bool> stopped_{false};
    std::atomic<int> logins_{0};
    std::atomic<int> listRequests_{0};
};

}  // namespace testsupport
