// What the alarm linkage asks of the main window: pictures, linked
// recordings, the flashing vehicle icon and the hand-off of the workers'
// operations to the UI thread (WM_ALARM_LINKAGE).
//
// Threads: PostAlarmLinkage from any thread; the rest on the UI thread.
#pragma once

#include <string>

// Operations of WM_ALARM_LINKAGE (wParam).
enum AlarmLinkageOperation {
    kLinkageStopSound = 0,
    kLinkageStopRecord = 1,
    kLinkageStopFlash = 2,
    kLinkageFlashTick = 3,
    kLinkageShowLabel = 4,
    kLinkageHideLabel = 5,
};

class IAlarmLinkageHost {
public:
    virtual ~IAlarmLinkageHost() = default;
    // Snapshots of the channels in `channelMask` into the picture folder's "AlarmLink".
    virtual void PrepareAlarmLinkFolder(const std::wstring& deviceId, int channelMask) = 0;
    // Starts the linked recording of every channel of the vehicle.
    virtual void StartAlarmRecord(const std::wstring& deviceId, const std::wstring& vehicleName) = 0;
    // Stops the linked recording at `path` and resets the vehicle's channel rows.
    virtual void StopAlarmRecord(const std::wstring& vehicleName, const std::wstring& path) = 0;
    // One flash phase (restore 0) or the normal icon (restore 1).
    virtual void SetCarIcon(const std::wstring& vehicleName, int restore) = 0;
    // Hands an operation to the UI thread; `vehicleName` only for 0 to 2
    // (empty: every vehicle).
    virtual void PostAlarmLinkage(int operation, const std::wstring& vehicleName) = 0;
};
