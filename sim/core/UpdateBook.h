// The platform's record of batch firmware updates, shared by the device
// service (which stores and deletes tasks and runs them) and the data
// service (which lists the tasks and the update log). One book per process:
// the simulator runs both services in one process, and so do the tests.
//
// Threads: any; every call takes the book's mutex.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

struct UpdateTask {
    long autoId = 0;
    std::string deviceId, deviceName, model, version;
    std::string file, fileModel, fileVersion;
    long long fileLength = 0;
    int type = 0;
    int state = 0;  // 0 waiting, 1 done
};

struct UpdateLogEntry {
    std::string deviceId, file, model, version;
    std::int64_t time = 0;  // seconds since 1970, UTC
    int info = 1;           // 1 started, 2 finished, other values failed
};

class UpdateBook {
public:
    static UpdateBook& Shared();

    // Adds (or replaces) the task of `file` for a device; answers its number.
    long AddTask(UpdateTask task);
    // Removes the device's task of `file`; false when there is none.
    bool RemoveTask(const std::string& file, const std::string& deviceId);
    void SetTaskState(const std::string& file, const std::string& deviceId, int state);
    void Log(UpdateLogEntry entry);
    std::vector<UpdateTask> Tasks() const;
    std::vector<UpdateLogEntry> Logs() const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<UpdateTask> tasks_;
    std::vector<UpdateLogEntry> logs_;
    long nextId_ = 1;
};

}  // namespace sim
