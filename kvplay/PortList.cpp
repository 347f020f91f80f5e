// The global port list and the scheduler thread's lifetime.
#include <chrono>
#include <mutex>
#include <new>
#include <thread>

#include "kvplay/PlayPort.h"

namespace kvplay {
namespace {

Locker g_listLock;
PlayPort* g_head = nullptr;
// Guards the port count and the scheduler's start and stop, so that a port
// freed while another is taken never leaves the scheduler in between.
std::mutex g_lifeMutex;
int g_portCount = 0;
std::atomic<PlayPort*> g_audible{nullptr};

}  // namespace

Locker& ListLock() { return g_listLock; }
PlayPort* ListHead() { return g_head; }
PlayPort* NextPort(PlayPort* port) { return port->next; }
std::atomic<PlayPort*>& AudiblePort() { return g_audible; }

PortRef::PortRef(KvPort handle) {
    if (!handle) return;
    auto* wanted = reinterpret_cast<PlayPort*>(handle);
    CLockerGuard guard(g_listLock);
    for (PlayPort* p = g_head; p; p = p->next) {
        if (p == wanted) {
            ++p->users;
            port_ = p;
            return;
        }
    }
}

PortRef::~PortRef() {
    if (port_) --port_->users;
}

bool IsValidPort(const PlayPort* port) {
    if (!port) return false;
    CLockerGuard guard(g_listLock);
    for (PlayPort* p = g_head; p; p = p->next)
        if (p == port) return true;
    return false;
}

bool NewPort(PlayPort*& out) {
    out = nullptr;
    auto* port = new (std::nothrow) PlayPort;
    if (!port) return false;
    port->picture.reset(new (std::nothrow) std::uint8_t[kPictureBytes]());
    if (!port->picture) {
        delete port;
        return false;
    }
    std::lock_guard<std::mutex> life(g_lifeMutex);
    if (g_portCount == 0 && !StartScheduler()) {
        port->Fail(KV_ERR_NO_MEMORY);
        delete port;
        return false;
    }
    {
        CLockerGuard guard(g_listLock);
        port->next = g_head;
        g_head = port;
    }
    ++g_portCount;
    out = port;
    return true;
}

bool UnlinkPort(PlayPort* port) {
    {
        CLockerGuard guard(g_listLock);
        PlayPort** link = &g_head;
        while (*link && *link != port) link = &(*link)->next;
        if (!*link) return false;
        *link = port->next;
        port->next = nullptr;
    }
    // Calls that validated the port before it left the list finish first.
    while (port->users.load() > 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    PlayPort* expected = port;
    g_audible.compare_exchange_strong(expected, nullptr);
    std::lock_guard<std::mutex> life(g_lifeMutex);
    if (--g_portCount == 0) StopScheduler();
    return true;
}

void DeletePort(PlayPort* port) {
    // The render thread reads the port's draw callback: end it first.
    port->renderer.Release();
    delete port;
}

}  // namespace kvplay
