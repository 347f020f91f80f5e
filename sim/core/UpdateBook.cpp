/*
 * Keeps update tasks and log entries in memory, matching tasks by the pair of file and device id
 * when they are added, removed or changed. Readers get copies made under the lock, so they can
 * walk them while other threads write.
 */
#include "UpdateBook.h"

#include <algorithm>

namespace sim {

UpdateBook& UpdateBook::Shared() {
    static UpdateBook book;
    return book;
}

long UpdateBook::AddTask(UpdateTask task) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(tasks_, [&](const UpdateTask& t) { return t.file == task.file && t.deviceId == task.deviceId; });
    // A replacement gets a new number and moves to the end of the list. Clear leaves nextId_
    // alone, so a number is not given out again later.
    task.autoId = nextId_++;
    tasks_.push_back(std::move(task));
    return tasks_.back().autoId;
}

bool UpdateBook::RemoveTask(const std::string& file, const std::string& deviceId) {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::erase_if(tasks_, [&](const UpdateTask& t) { return t.file == file && t.deviceId == deviceId; }) > 0;
}

void UpdateBook::SetTaskState(const std::string& file, const std::string& deviceId, int state) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (UpdateTask& t : tasks_)
        if (t.file == file && t.deviceId == deviceId) t.state = state;
}

void UpdateBook::Log(UpdateLogEntry entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    logs_.push_back(std::move(entry));
}

std::vector<UpdateTask> UpdateBook::Tasks() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tasks_;
}

std::vector<UpdateLogEntry> UpdateBook::Logs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return logs_;
}

void UpdateBook::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.clear();
    logs_.clear();
}

}  // namespace sim
