// The program's lock and its scope guard. A Locker is recursive for the
// thread that holds it. Every scope that reads or writes data guarded by a
// Locker holds a CLockerGuard on it; never hold one while waiting for the UI
// thread.
#pragma once

#include "win/Sync.h"

class Locker {
public:
    Locker();
    virtual ~Locker();
    Locker(const Locker&) = delete;
    Locker& operator=(const Locker&) = delete;

    void Lock();
    void Unlock();

private:
    win::CRITICAL_SECTION m_cs;
};

class CLockerGuard {
public:
    explicit CLockerGuard(Locker* locker);
    explicit CLockerGuard(Locker& locker) : CLockerGuard(&locker) {}
    virtual ~CLockerGuard();
    CLockerGuard(const CLockerGuard&) = delete;
    CLockerGuard& operator=(const CLockerGuard&) = delete;

private:
    Locker* m_locker;
};
