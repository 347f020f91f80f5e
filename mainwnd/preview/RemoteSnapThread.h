// CRemoteSnapThread: the main window's remote-snapshot worker. While enabled
// it asks every online vehicle, once per interval, to store a picture of each
// of its cameras in the picture folder's "RemoteSnap" folder
// (CDravlink::CaptureToFolder). The first pass comes one full interval after
// the worker is enabled.
//
// Threads: the main window sets the settings on the UI thread and starts and
// stops the worker; Run walks a copy of DeviceList (taken under its lock) and
// calls the current control on the worker.
#pragma once

#include <atomic>
#include <cstdint>

#include "shell/SThread.h"

class CMainFrmDlg;

class CRemoteSnapThread : public SThread {
public:
    // Waits for a pass in flight: its control calls end within the control's
    // call time-out, and it uses this object.
    ~CRemoteSnapThread() override { Stop(INFINITE); }

    // Each wakes the worker, which sleeps while it has no owner or is disabled.
    void SetOwner(CMainFrmDlg* owner) {
        m_owner.store(owner);
        Wake();
    }
    void SetEnabled(bool enabled) {
        m_enabled.store(enabled);
        Wake();
    }
    bool IsEnabled() const { return m_enabled.load(); }
    // Minutes between passes (1 to 1440).
    void SetInterval(std::int32_t minutes) { m_interval.store(minutes); }
    std::int32_t Interval() const { return m_interval.load(); }

    // The channel mask of a device with `channels` cameras: bits 0 to
    // channels - 1 of 8 bits, as a signed 16-bit value (8 or more: -1).
    static std::int16_t ChannelMask(int channels);

protected:
    void Run() override;

private:
    // One pass over the online devices; ends early when disabled or stopped.
    void CapturePass();

    std::atomic<bool> m_enabled{false};
    std::atomic<std::int32_t> m_interval{5};
    std::uint32_t m_lastTick = 0;
    std::uint32_t m_currentTick = 0;
    std::atomic<CMainFrmDlg*> m_owner{nullptr};
};
