// CDeviceAlarmThread: the alarm text worker of the live-preview page. The
// main window copies each alarm text of the control into its queue; the
// worker parses it into a ParsedAlarm, records disk and memory-card alarms in
// the vehicle's device records and posts the alarm (WM_ALARM_PARSED, a heap
// copy) to the main window, whose UI thread shows and routes it.
//
// Threads: Push on the UI thread; Run on the worker thread. m_lock guards the
// queue only and is held just to append or to take entries. A DeviceList
// record is read and changed under DeviceListLock(), its tree copy under the
// main window's tree lock; each is taken after the other has been left, and
// after m_lock.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>

#include "shell/control/DeviceText.h"
#include "shell/KvThread.h"
#include "shell/Locker.h"
#include "win/WinTypes.h"

class CKvPreview;

class CDeviceAlarmThread : public CKvThread {
public:
    // The longest text kept; a longer one is cut to it.
    static constexpr size_t kMaxTextChars = 2047;

    CDeviceAlarmThread() = default;
    ~CDeviceAlarmThread() override;

    // Queues a copy of `text`: flag 1 for WM_ALARM_TEXT, 0 for WM_ALARM_TEXT2.
    void Push(const wchar_t* text, BYTE flag);
    size_t QueuedCount();

protected:
    // user: the CKvPreview.
    void Run(void* user) override;

private:
    struct Entry {
        BYTE flag = 0;
        std::wstring text;
    };
    // Handles one text; false when the alarm is dropped.
    bool Handle(CKvPreview* page, const Entry& entry, ParsedAlarm& out);
    void UpdateStorage(CKvPreview* page, ParsedAlarm& alarm, bool& drop);
    // The first DeviceList record of an id, or -1; under DeviceListLock().
    long FindDevice(const wchar_t* deviceId);

    Locker m_lock;
    std::deque<Entry> m_queue;
    // DeviceList position of each id, made once the list is there.
    std::unordered_map<std::wstring, size_t> m_index;
    size_t m_indexedCount = 0;
};
