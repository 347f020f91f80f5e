/*
 * Keeps a table from numeric handles to shared objects, and a last error for each thread.
 * RegisterHandle puts an object in, LookupHandle hands out a shared reference, and CloseHandle
 * drops the table's own. The table has its own mutex, separate from KernelMutex.
 */
#include "win/Handle.h"

#include <atomic>
#include <unordered_map>

namespace win {
namespace {

struct Table {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> objects;
    std::uintptr_t next = 0x1000;
};

Table& GetTable() {
    static Table* table = new Table;  // outlives every static destructor that closes handles
    return *table;
}

thread_local DWORD t_lastError = 0;

}  // namespace

std::mutex& KernelMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}

HANDLE RegisterHandle(std::shared_ptr<KernelObject> object) {
    Table& t = GetTable();
    std::lock_guard<std::mutex> g(t.mutex);
    // Ids grow by 4 (0x1000, 0x1004, 0x1008) and a closed one is not put back into use, so a stale
    // handle finds nothing.
    std::uintptr_t id = t.next;
    t.next += 4;
    t.objects.emplace(id, std::move(object));
    return reinterpret_cast<HANDLE>(id);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
    Table& t = GetTable();
    std::lock_guard<std::mutex> g(t.mutex);
    auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    // The shared_ptr keeps the object alive for the caller even when another thread closes the
    // handle meanwhile.
    return it == t.objects.end() ? nullptr : it->second;
}

BOOL CloseHandle(HANDLE handle) {
    std::shared_ptr<KernelObject> released;  // destroyed outside the table lock
    Table& t = GetTable();
    {
        std::lock_guard<std::mutex> g(t.mutex);
        auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
        if (it == t.objects.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // An object's destructor may close further handles, which locks this mutex again, so the
        // last reference must go after the inner block.
        released = std::move(it->second);
        t.objects.erase(it);
    }
    return TRUE;
}

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }

}  // namespace win
