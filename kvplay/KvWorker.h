// KvWorker: the player's worker object, an SThread whose threads run one
// routine and end by their owner's running flag. Its Stop sets the stop event
// but not the stop flag (a routine never sees IsStopping() turn true) and
// waits for the threads to return; destruction waits for them without a time
// limit, so no thread can start its routine on a freed worker.
//
// Threads: Start and Stop by the owner (under the owner's lock); the routine
// on the worker threads.
#pragma once

#include <atomic>
#include <functional>

#include "shell/SThread.h"

namespace kvplay {

class KvWorker : public SThread {
public:
    explicit KvWorker(std::function<void()> routine);
    ~KvWorker() override;

    bool Start(int count = 1) override;
    void Stop(DWORD ms) override;

protected:
    void Run() override;

private:
    std::function<void()> routine_;
    std::atomic<int> active_{0};
    HANDLE finished_ = nullptr;  // manual reset: set when the last routine returned
};

}  // namespace kvplay
