/*
 * Ends the alarm sound, the linked recordings and the flashing once their seconds are up, and
 * keeps the sound and the flashing icons going while vehicles call for them. Start times enter
 * through StartSoundTimer, TouchRecordTimer and TouchFlashTimer; the to-do worker's Cycle compares
 * them with the clock and posts what has expired to the host. A stop can also go straight to the
 * callback on the calling thread, which leaves the timers running. Timers and durations share one
 * lock, and posts and callbacks are made after it is released.
 */
#include "devconfig/AlarmLinkageThreads.h"

#include <algorithm>

#include "devconfig/AlarmLinkage.h"
#include "devconfig/AlarmLinkageHost.h"
#include "win/Clock.h"

// Stops the worker while the derived part still exists: once this destructor has finished, the
// timers and their lock are destroyed and Run no longer leads to Cycle.
CAlaramLinkTodoThread::~CAlaramLinkTodoThread() { Stop(); }

void CAlaramLinkTodoThread::SetDurations(int soundSeconds, int recordSeconds, int flashSeconds) {
    CLockerGuard lock(m_timerLock);
    m_soundSeconds = soundSeconds;
    m_recordSeconds = recordSeconds;
    m_flashSeconds = flashSeconds;
}

void CAlaramLinkTodoThread::StartSoundTimer() {
    CLockerGuard lock(m_timerLock);
    m_soundStart = win::GetClock().UnixSeconds();
}

bool CAlaramLinkTodoThread::TouchRecordTimer(const std::wstring& vehicleName) {
    CLockerGuard lock(m_timerLock);
    // Looked up before the assignment, because operator[] would create the entry and make every
    // vehicle seem known.
    const bool had = m_recordTimers.count(vehicleName) != 0;
    m_recordTimers[vehicleName] = win::GetClock().UnixSeconds();
    return had;
}

void CAlaramLinkTodoThread::TouchFlashTimer(const std::wstring& vehicleName) {
    CLockerGuard lock(m_timerLock);
    m_flashTimers[vehicleName] = win::GetClock().UnixSeconds();
}

bool CAlaramLinkTodoThread::HasRecordTimer(const std::wstring& vehicleName) {
    CLockerGuard lock(m_timerLock);
    return m_recordTimers.count(vehicleName) != 0;
}

void CAlaramLinkTodoThread::Call(int kind, const std::wstring& vehicleName) {
    if (m_callback) m_callback(kind, vehicleName, m_callbackUser);
}

void CAlaramLinkTodoThread::NotifyStopSound(const std::wstring& vehicleName) { Call(0, vehicleName); }

void CAlaramLinkTodoThread::CallForTimers(const std::map<std::wstring, std::int64_t>& timers,
                                          const std::vector<std::wstring>& vehicles, int kind) {
    // The names are copied under the lock and called afterwards, so the callback does not run with
    // the timer lock held.
    std::vector<std::wstring> named;
    {
        CLockerGuard lock(m_timerLock);
        for (const auto& [name, start] : timers)
            if (std::find(vehicles.begin(), vehicles.end(), name) != vehicles.end()) named.push_back(name);
    }
    for (const std::wstring& name : named) Call(kind, name);
}

void CAlaramLinkTodoThread::StopRecordingOf(const std::vector<std::wstring>& vehicles) {
    CallForTimers(m_recordTimers, vehicles, 1);
}

void CAlaramLinkTodoThread::StopFlashingOf(const std::vector<std::wstring>& vehicles) {
    CallForTimers(m_flashTimers, vehicles, 2);
}

void CAlaramLinkTodoThread::Cycle() {
    IAlarmLinkageHost* host = m_host.load();
    if (!host) return;
    // The exchange reads and clears the request in one step. One request is served per cycle: with
    // both set, the sound stops now and the flashing in the next cycle, and the timers wait as
    // well.
    if (m_stopSound.exchange(false)) {
        host->PostAlarmLinkage(kLinkageStopSound, L"");
        return;
    }
    if (m_stopFlash.exchange(false)) {
        host->PostAlarmLinkage(kLinkageStopFlash, L"");
        return;
    }
    const std::int64_t now = win::GetClock().UnixSeconds();
    std::vector<std::pair<int, std::wstring>> posts;
    {
        CLockerGuard lock(m_timerLock);
        // A start of 0 means that no sound timer runs. Started at 1000 with 30 seconds, it expires
        // in the first cycle at 1030 or later; recordings and flashing are then checked one cycle
        // later.
        if (m_soundStart != 0 && now - m_soundStart >= m_soundSeconds) {
            m_soundStart = 0;
            posts.emplace_back(kLinkageStopSound, L"");
        } else {
            for (auto it = m_recordTimers.begin(); it != m_recordTimers.end();) {
                if (now - it->second >= m_recordSeconds) {
                    posts.emplace_back(kLinkageStopRecord, it->first);
                    it = m_recordTimers.erase(it);
                } else {
                    ++it;
                }
            }
            for (auto it = m_flashTimers.begin(); it != m_flashTimers.end();) {
                if (now - it->second >= m_flashSeconds) {
                    posts.emplace_back(kLinkageStopFlash, it->first);
                    it = m_flashTimers.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }
    for (const auto& [operation, name] : posts) host->PostAlarmLinkage(operation, name);
}

CAlarmSound::~CAlarmSound() { Stop(); }

void CAlarmSound::Cycle(CAlarmLinkage* page) {
    if (!page || !page->Host()) return;
    if (page->SoundVehicleCount() > 0) {
        page->Host()->PostAlarmLinkage(kLinkageShowLabel, L"");
        page->PlayAlarmSound();
    } else {
        page->Host()->PostAlarmLinkage(kLinkageHideLabel, L"");
    }
}

CAlarmBusNumber::~CAlarmBusNumber() { Stop(); }

void CAlarmBusNumber::Cycle(CAlarmLinkage* page) {
    if (page && page->Host() && page->FlashVehicleCount() > 0) page->Host()->PostAlarmLinkage(kLinkageFlashTick, L"");
}
