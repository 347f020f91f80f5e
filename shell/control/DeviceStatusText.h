// Reader of the control's device status text: the device id, the second
// item's value, the four storage states and the channels' record and
// video-loss digits, read by position as the device sends them. The
// storage alarms each storage state stands for are listed here too.
//
// Threads: plain functions.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/DeviceRecords.h"

struct DeviceStatusChannel {
    std::int32_t index = 0;    // 0-based position in the vehicle's channels
    std::uint32_t recording = 0;  // the record digit (1 = recording)
    std::uint32_t videoLost = 0;  // the video-loss digit (1 = video lost)
};

struct DeviceStatusText {
    std::wstring deviceId;  // empty when the first item cannot be read
    std::int32_t secondValue = 0;
    bool hasStorage = false;  // an item beginning with "SD1:" follows item 2
    // Memory card 1, memory card 2, outside store, disk; a missing value is 0.
    std::array<std::int32_t, 4> storage{};
    // The channel segments in order, up to the first malformed one. Indexes
    // are not checked against a vehicle.
    std::vector<DeviceStatusChannel> channels;
};

// The storage state that means "does not report": no in-order row for it.
inline constexpr std::int32_t kStorageNotReported = 255;

DeviceStatusText ParseDeviceStatusText(const std::wstring& text);

// The four flag bytes of one storage state: 2, 3, 4, 5 set [0] absent,
// [1] not formatted, [2] full, [3] read/write error; any other value none.
void StorageFlagsOf(std::int32_t state, BYTE (&flags)[4]);

// One call of the alarm router that a status text's storage part makes.
struct StorageAlarmCall {
    std::int32_t alarmType = 0;
    bool raised = false;  // a set flag: state 1 and the alarm id below
    std::int32_t alarmId = 0;
};
// The router calls of one storage part, in order: card 1, card 2, disk,
// outside store; per storage one call per set flag, or its "in order"
// pseudo-type when no flag is set and the state is reported.
std::vector<StorageAlarmCall> StorageAlarmCalls(const std::array<std::int32_t, 4>& storage);
