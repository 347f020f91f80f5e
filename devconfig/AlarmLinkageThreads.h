// The three workers of the alarm linkage. The to-do worker ends the alarm
// sound, the linked recordings and the flashing when their time is up or
// when asked; the sound worker plays the alarm sound while vehicles are in
// the sound set; the flash worker drives the flashing icons. None touches a
// window: each hands its operation to the UI thread (WM_ALARM_LINKAGE).
//
// Threads: Run on each worker's own thread (every 1000 ms); the timer
// operations and the stop requests from the UI thread. The to-do worker's
// timer lock is taken last: nothing else is locked while it is held.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "shell/KvThread.h"
#include "shell/Locker.h"

class CAlarmLinkage;
class IAlarmLinkageHost;

class CAlaramLinkTodoThread : public CKvThread {
public:
    using Callback = void (*)(int kind, const std::wstring& vehicleName, void* user);

    ~CAlaramLinkTodoThread() override;

    // The main window comes after the worker has started: the worker reads
    // it anew each cycle.
    void SetHost(IAlarmLinkageHost* host) { m_host.store(host); }
    void SetCallback(Callback callback, void* user) {
        m_callback = callback;
        m_callbackUser = user;
    }
    Callback GetCallback() const { return m_callback; }
    void* GetCallbackUser() const { return m_callbackUser; }
    void SetDurations(int soundSeconds, int recordSeconds, int flashSeconds);

    void StartSoundTimer();
    // Restarts the vehicle's recording timer and answers true, or adds one
    // started now and answers false.
    bool TouchRecordTimer(const std::wstring& vehicleName);
    void TouchFlashTimer(const std::wstring& vehicleName);
    // The stop-sound callback for the vehicle, at once.
    void NotifyStopSound(const std::wstring& vehicleName);
    // The stop-recording (flashing) callback for every vehicle of the list
    // that has a timer, at once; the timers stay.
    void StopRecordingOf(const std::vector<std::wstring>& vehicles);
    void StopFlashingOf(const std::vector<std::wstring>& vehicles);
    bool HasRecordTimer(const std::wstring& vehicleName);

    // Asks for the stop of every vehicle's sound (flashing) at the next cycle.
    std::atomic<bool> m_stopSound{false};
    std::atomic<bool> m_stopFlash{false};

    // One cycle; Run calls it.
    void Cycle();

protected:
    void Run(void*) override { Cycle(); }

private:
    void Call(int kind, const std::wstring& vehicleName);
    // The callback of `kind` for each timer's vehicle that is in `vehicles`.
    void CallForTimers(const std::map<std::wstring, std::int64_t>& timers, const std::vector<std::wstring>& vehicles,
                       int kind);

    std::atomic<IAlarmLinkageHost*> m_host{nullptr};
    Callback m_callback = nullptr;
    void* m_callbackUser = nullptr;
    Locker m_timerLock;
    int m_soundSeconds = 30, m_recordSeconds = 30, m_flashSeconds = 30;
    std::int64_t m_soundStart = 0;
    std::map<std::wstring, std::int64_t> m_recordTimers;
    std::map<std::wstring, std::int64_t> m_flashTimers;
};

// user: the CAlarmLinkage.
class CAlarmSound : public CKvThread {
public:
    ~CAlarmSound() override;
    void Cycle(CAlarmLinkage* page);

protected:
    void Run(void* user) override { Cycle(static_cast<CAlarmLinkage*>(user)); }
};

// user: the CAlarmLinkage.
class CAlarmBusNumber : public CKvThread {
public:
    ~CAlarmBusNumber() override;
    void Cycle(CAlarmLinkage* page);

protected:
    void Run(void* user) override { Cycle(static_cast<CAlarmLinkage*>(user)); }
};
