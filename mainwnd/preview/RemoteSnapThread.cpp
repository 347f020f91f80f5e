/*
 * Runs a timed loop that has the online vehicles store pictures. Run sleeps on events while there
 * is no owner or the worker is disabled, otherwise compares tick counts until the interval is
 * over, then calls CapturePass. Waits between steps also watch the stop event, so stopping does
 * not have to sit out an interval.
 */
#include "preview/RemoteSnapThread.h"

#include <string>
#include <vector>

#include "control/Dravlink.h"
#include "shell/DeviceRecords.h"
#include "shell/SavePaths.h"
#include "win/Clock.h"
#include "win/Sync.h"

std::int16_t CRemoteSnapThread::ChannelMask(int channels) {
    if (channels <= 0) return 0;
    const std::uint8_t bits = channels >= 8 ? 0xFF : static_cast<std::uint8_t>((1u << channels) - 1);
    // Going through int8_t extends the sign: 3 channels give 7, 7 give 127, and 8 give 0xFF, which
    // becomes -1.
    return static_cast<std::int16_t>(static_cast<std::int8_t>(bits));
}

void CRemoteSnapThread::Run() {
    // Waits `ms` unless stopped meanwhile; false once stopped.
    auto pause = [this](DWORD ms) { return win::WaitForSingleObject(StopEvent(), ms) != WAIT_OBJECT_0; };
    // Waits for a change of owner or setting (false once stopped).
    auto idle = [this] {
        // The stop event comes first because the lowest signalled index is returned, so a stop
        // wins over a simultaneous wake.
        const HANDLE events[] = {StopEvent(), WakeEvent()};
        return win::WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0;
    };
    while (!IsStopping()) {
        if (!m_owner.load() || !m_enabled.load()) {
            if (!idle()) return;
            continue;
        }
        if (m_lastTick == 0 || m_currentTick == 0) {
            m_lastTick = m_currentTick = win::GetTickCount();
            if (!pause(10)) return;
            continue;
        }
        m_currentTick = win::GetTickCount();
        const std::uint32_t interval = static_cast<std::uint32_t>(m_interval.load()) * 60000u;
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 is
        // 512 ms.
        if (m_currentTick - m_lastTick < interval) {
            // SetInterval does not wake the worker; this one-second step is what picks up a new
            // interval.
            if (!pause(1000)) return;
            continue;
        }
        // Taken before the pass, so the pass's own duration counts towards the next interval.
        m_lastTick = m_currentTick;
        CapturePass();
    }
}

void CRemoteSnapThread::CapturePass() {
    struct Device {
        std::wstring id;
        int channels;
    };
    std::vector<Device> online;
    {
        // The lock covers only the copying, not the slow control calls below.
        CLockerGuard lock(DeviceListLock());
        for (const DeviceInfoRecord& d : DeviceList)
            if (d.state == 1) online.push_back({d.deviceId, d.maxChannels});
    }
    const std::wstring folder = GetPictureSavePath() + L"\\RemoteSnap\\";
    for (const Device& d : online) {
        if (!m_enabled.load() || IsStopping()) return;
        CDravlink* control = GetCurrentControl();
        if (!control) return;
        if (control->CaptureToFolder(d.id, folder, ChannelMask(d.channels)) == 0 &&
            win::WaitForSingleObject(StopEvent(), 10) == WAIT_OBJECT_0)
            return;
    }
}
