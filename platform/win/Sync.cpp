/*
 * Builds Windows events, waits and critical sections on C++ mutexes and condition variables. A
 * handle leads to a shared Waitable whose signaled flag is read and written here under the one
 * KernelMutex(), so a setter cannot slip in between a waiter's test and its sleep. A wait first
 * resolves its handles, then tests them under that lock and, if it must block, lists its own
 * condition variable with them until they are ready or the deadline passes. Event's destructor
 * takes the same lock, so the last reference to an event has to be dropped while KernelMutex() is
 * free.
 */
#include "win/Sync.h"

#include "win/Clock.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace win {
namespace {

struct Event : Waitable {
    std::wstring name;
    ~Event() override;
};

// Named events by name; guarded by KernelMutex().
std::map<std::wstring, std::weak_ptr<Event>>& NamedEvents() {
    static auto* events = new std::map<std::wstring, std::weak_ptr<Event>>;
    return *events;
}

Event::~Event() {
    if (name.empty()) return;
    std::lock_guard<std::mutex> g(KernelMutex());
    auto it = NamedEvents().find(name);
    // A new event may have taken the name before this lock was won; its entry is not expired and
    // must stay.
    if (it != NamedEvents().end() && it->second.expired()) NamedEvents().erase(it);
}

}  // namespace

HANDLE CreateEventW(void*, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    std::shared_ptr<Event> event;
    bool existed = false;
    {
        std::lock_guard<std::mutex> g(KernelMutex());
        if (name && *name) {
            auto it = NamedEvents().find(name);
            // lock() gives null for an event whose last reference is gone but whose destructor has
            // not removed the entry yet; a fresh event then replaces it.
            if (it != NamedEvents().end()) event = it->second.lock();
            existed = event != nullptr;
        }
        // Both flags count for a new event alone; an existing one keeps its mode and its present
        // state.
        if (!event) {
            event = std::make_shared<Event>();
            event->autoReset = !manualReset;
            event->signaled = initialState != FALSE;
            if (name && *name) {
                event->name = name;
                NamedEvents()[name] = event;
            }
        }
    }
    HANDLE h = RegisterHandle(event);
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name) {
    std::shared_ptr<Event> event;
    if (name && *name) {
        std::lock_guard<std::mutex> g(KernelMutex());
        auto it = NamedEvents().find(name);
        if (it != NamedEvents().end()) event = it->second.lock();
    }
    if (!event) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return RegisterHandle(event);
}

static BOOL SetSignal(HANDLE handle, bool on) {
    auto event = LookupHandleAs<Event>(handle);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> g(KernelMutex());
    event->signaled = on;
    if (on) event->Notify();
    return TRUE;
}

BOOL SetEvent(HANDLE event) { return SetSignal(event, true); }
BOOL ResetEvent(HANDLE event) { return SetSignal(event, false); }

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    if (count == 0 || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<Waitable>> objects;
    objects.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        auto w = LookupHandleAs<Waitable>(handles[i]);
        if (!w) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        objects.push_back(std::move(w));
    }
    Clock& clock = GetClock();
    std::uint64_t deadline = clock.DeadlineAfter(milliseconds);
    std::unique_lock<std::mutex> lock(KernelMutex());
    DWORD index = 0;
    auto ready = [&] {
        if (waitAll) {
            for (auto& o : objects)
                if (!o->signaled) return false;
            return true;
        }
        for (DWORD i = 0; i < count; ++i) {
            if (objects[i]->signaled) {
                index = i;
                return true;
            }
        }
        return false;
    };
    bool ok = ready();
    if (!ok && milliseconds != 0) {
        // Only a change of these objects wakes this wait.
        std::condition_variable cv;
        for (auto& o : objects) o->waiters.push_back(&cv);
        ok = clock.WaitUntil(lock, cv, deadline, ready);
        // cv dies at the end of this block, so its address must leave the lists first. A handle
        // passed twice was listed twice and is removed twice.
        for (auto& o : objects) o->waiters.erase(std::find(o->waiters.begin(), o->waiters.end(), &cv));
    }
    if (!ok) return WAIT_TIMEOUT;
    // The signals are consumed under the lock that saw them, so two waiters cannot both take one
    // auto-reset signal. With waitAll none is taken until every object is signaled.
    if (waitAll) {
        for (auto& o : objects)
            if (o->autoReset) o->signaled = false;
        return WAIT_OBJECT_0;
    }
    if (objects[index]->autoReset) objects[index]->signaled = false;
    // The lowest ready index wins: with objects 1 and 2 of three signaled the answer is 1, and
    // object 2 keeps its signal.
    return WAIT_OBJECT_0 + index;
}

void InitializeCriticalSection(CRITICAL_SECTION* cs) { cs->impl = new std::recursive_mutex; }
void EnterCriticalSection(CRITICAL_SECTION* cs) { cs->impl->lock(); }
BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs) { return cs->impl->try_lock() ? TRUE : FALSE; }
void LeaveCriticalSection(CRITICAL_SECTION* cs) { cs->impl->unlock(); }
void DeleteCriticalSection(CRITICAL_SECTION* cs) {
    delete cs->impl;
    cs->impl = nullptr;
}

}  // namespace win
