#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "kvplay/KvWorker.h"
#include "win/Sync.h"

namespace {

// The routine ends by its running flag; Stop never raises the stop flag while
// it runs, but does set the stop event, and waits for the routine.
TEST(KvWorker, StopWaitsForTheRoutineWithoutItsStopFlag) {
    std::atomic<bool> running{true}, sawFlag{false}, sawEvent{false}, ended{false};
    kvplay::KvWorker* self = nullptr;
    kvplay::KvWorker worker([&] {
        while (running) {
            if (self->IsStopping()) sawFlag = true;
            if (win::WaitForSingleObject(self->StopEvent(), 0) == WAIT_OBJECT_0) {
                sawEvent = true;
                running = false;  // the owner would clear this flag
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ended = true;
    });
    self = &worker;
    ASSERT_TRUE(worker.Start(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    worker.Stop(2000);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(sawEvent);
    EXPECT_FALSE(sawFlag);
    EXPECT_EQ(worker.StartedThreads(), 0);
    running = true;
    ended = false;
    ASSERT_TRUE(worker.Start(1));  // a new run after a stop
    running = false;
    worker.Stop(2000);
    EXPECT_TRUE(ended);
}

}  // namespace
