/*
 * Wraps a critical section that the guard enters on construction and leaves on destruction, so
 * early returns and exceptions unlock too.
 */
#include "shell/Locker.h"

Locker::Locker() { win::InitializeCriticalSection(&m_cs); }
Locker::~Locker() { win::DeleteCriticalSection(&m_cs); }
void Locker::Lock() { win::EnterCriticalSection(&m_cs); }
void Locker::Unlock() { win::LeaveCriticalSection(&m_cs); }

CLockerGuard::CLockerGuard(Locker* locker) : m_locker(locker) { m_locker->Lock(); }
CLockerGuard::~CLockerGuard() { m_locker->Unlock(); }
