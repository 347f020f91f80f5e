// CDeviceGPSThread: the main window's GPS text worker. The main window copies
// each GPS text of the control into its queue (and the tree click queues a
// vehicle's stored fix, or a request for an offline vehicle's last fix); the
// worker parses the texts into GpsStatusRecords and posts each result
// (WM_GPS_PARSED, a heap GpsHandOff) to the main window, whose UI thread
// applies it to the tree data, the GPS panels and the map. The worker also
// carries out the close of the main window that waits for the history page.
//
// Live GPS texts are taken at most every kLivePaceMs: a fleet's fixes come
// spread over its GPS interval, and the main window applies the few of a
// round together instead of waking for each. A tree click's job is taken at
// once, with whatever waits before it.
//
// Threads: Push and PushEntry on the UI thread; Run on the worker thread,
// which sleeps until a push or the close wakes it, or the paced round is
// due. m_lock guards the queue only and is held just to append or take
// entries.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "shell/control/DeviceText.h"
#include "shell/DeviceRecords.h"
#include "shell/KvThread.h"
#include "shell/Locker.h"

class CMainFrmDlg;

struct GpsQueueEntry {
    std::wstring text;       // a GPS text (isText 1), at most 255 characters
    GpsStatusRecord stored;  // a stored fix (isText 0)
    BYTE isText = 1;
    BYTE requery = 0;        // fetch the vehicle's last fix from the control first
    std::wstring deviceId;   // tree-click jobs
    std::wstring deviceName;
};

// One parsed job, posted to the main window.
struct GpsHandOff {
    std::wstring deviceId;
    GpsStatusRecord gps;
    BYTE fromText = 0;  // 1 parsed from a GPS text, 0 a stored fix
    BYTE requery = 0;
    std::wstring requeryDeviceId;  // the clicked node's key
};

class CDeviceGPSThread : public CKvThread {
public:
    static constexpr size_t kMaxTextChars = 255;
    // How often a pending close looks at the history page.
    static constexpr DWORD kClosePollMs = 10;
    // How long a pending close waits for the history page to stop.
    static constexpr std::uint32_t kCloseWaitMs = 3000;
    // Shortest time between two rounds that take live texts only.
    static constexpr DWORD kLivePaceMs = 250;

    CDeviceGPSThread() = default;
    ~CDeviceGPSThread() override;

    void Push(const wchar_t* text);
    void PushEntry(GpsQueueEntry entry);
    size_t QueuedCount();

protected:
    // user: the main window.
    void Run(void* user) override;

private:
    // The close that waited for the history page to be idle.
    void ClosePending(CMainFrmDlg* main);
    void Handle(CMainFrmDlg* main, GpsQueueEntry& entry);

    Locker m_lock;
    std::deque<GpsQueueEntry> m_queue;
    size_t m_clicks = 0;  // tree-click jobs in m_queue
    // When the last round took the queue (worker thread).
    bool m_tookOnce = false;
    std::uint32_t m_tookTick = 0;
};
