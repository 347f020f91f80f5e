// A scripted platform for the control's fuzz targets: listens on an ephemeral
// loopback port, takes one connection, and answers each request frame it
// reads with the bytes the script gives for it. It closes the connection when
// the script has no more, or when the stream it sent, read as the control
// reads it, holds no answer to the request (so that no call waits out its
// time-out). Also a sink that waits for the control's
// server-state texts. Threads: the platform serves on a thread of its own;
// the sink is called on the control's network thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dravlink/Control.h"
#include "dravlink/Net.h"
#include "dravlink/Protocol.h"

namespace fuzzdrav {

// What the platform sends for a request; with `last` it closes the
// connection after it.
struct Reply {
    std::string bytes;
    bool last = false;
};
// The reply to the n-th request (from 0), or nothing to close at once.
using Script = std::function<std::optional<Reply>(int n, const dravlink::proto::Frame& request)>;

class FakePlatform {
public:
    explicit FakePlatform(Script script);
    ~FakePlatform();  // closes the connection and joins the thread
    int Port() const { return listener_.Port(); }

private:
    void Serve();
    Script script_;
    dravlink::net::Listener listener_;
    std::thread thread_;
};

class StateSink final : public dravlink::EventSink {
public:
    int OnControlEvent(int eventId, const dravlink::Args& args) override;
    // The state and error code of the next server-state text, or (0, 0) when
    // none came within `ms`.
    std::pair<int, int> NextState(int ms);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::pair<int, int>> states_;
    std::size_t taken_ = 0;
};

// The input cut at each occurrence of `mark`.
std::vector<std::string> Split(const std::string& input, const std::string& mark);

}  // namespace fuzzdrav
