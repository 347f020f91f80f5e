/*
 * Plays the server side of one loopback connection and collects the client's state reports for a
 * waiting test. Serve runs on its own thread, turning each parsed request into scripted bytes,
 * while StateSink passes states from the calling thread to NextState through a mutex-guarded list.
 */
#include "FakePlatform.h"

#include <chrono>
#include <cstdlib>
#include <cwchar>

namespace fuzzdrav {

FakePlatform::FakePlatform(Script script) : script_(std::move(script)) {
    // Listening starts before the thread does, so Port() is usable once the constructor returns.
    if (!listener_.Listen("127.0.0.1", 0)) std::abort();
    thread_ = std::thread([this] { Serve(); });
}

FakePlatform::~FakePlatform() {
    // Shutdown comes first to release a Serve still waiting in Accept, which join would wait on;
    // Close comes last, when the thread no longer uses the listener.
    listener_.Shutdown();
    thread_.join();
    listener_.Close();
}

void FakePlatform::Serve() {
    const int fd = listener_.Accept();
    if (fd < 0) return;
    dravlink::net::Socket socket(fd);
    dravlink::proto::FrameParser parser;
    dravlink::proto::FrameParser sent;  // what the control reads
    char buf[4096];
    for (int n = 0;;) {
        while (auto request = parser.Next()) {
            const std::optional<Reply> reply = script_(n++, *request);
            // The socket closes as this returns.
            if (!reply || !socket.SendAll(reply->bytes) || reply->last) return;
            // This parser lives across replies, so a frame begun in one reply can be completed by
            // the next.
            sent.Feed(reply->bytes.data(), reply->bytes.size());
            bool answered = false;
            while (auto f = sent.Next())
                answered = answered || (f->kind == dravlink::proto::Kind::Response && f->id == request->id);
            if (!answered || sent.Broken()) return;
        }
        if (parser.Broken()) return;
        const long got = socket.Receive(buf, sizeof buf);
        if (got <= 0) return;
        parser.Feed(buf, static_cast<std::size_t>(got));
    }
}

int StateSink::OnControlEvent(int eventId, const dravlink::Args& args) {
    if (eventId != dravlink::ev::ServerState || args.empty()) return 0;
    // Numbers missing from the text stay 0: "STATE:4" alone gives (4, 0).
    int state = 0, error = 0;
    std::swscanf(args[0].s.c_str(), L"STATE:%d ERRCODE:%d", &state, &error);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        states_.emplace_back(state, error);
    }
    cv_.notify_all();
    return 0;
}

std::pair<int, int> StateSink::NextState(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate also sees states queued before the call, so an early report is not lost.
    if (!cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return states_.size() > taken_; })) return {0, 0};
    return states_[taken_++];
}

std::vector<std::string> Split(const std::string& input, const std::string& mark) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = input.find(mark, start);
        // An input ending in the mark yields a final empty piece, and an empty input yields one
        // empty piece. The mark must not be empty, or `start` would never advance.
        out.push_back(input.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return out;
        start = at + mark.size();
    }
}

}  // namespace fuzzdrav
