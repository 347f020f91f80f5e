// Readers of the control's group, device, alarm and GPS texts into the
// shared records.
// A text that does not match leaves the remaining fields cleared; a value
// longer than its field ends the reading there (that field stays empty).
//
// Threads: plain functions.
#pragma once

#include <cstdint>
#include <string>

#include "shell/DeviceRecords.h"

// The most channels a device has: the width of its record-state word.
inline constexpr BYTE kMaxChannels = 32;

// "GROUPNAME:%s PARENTGROUP:%s"; a name longer than its field is cut to it.
GroupRecord ParseGroupText(const std::wstring& text);

// The full device text of the device list (through "RECSTATE"), or, with
// `full` false, the short text of the device-info event, which ends after
// "STORETYPE" and whose STORETYPE is read and not kept. The record is
// cleared first (storeType 0), `version` built from DEVVER and BUILD, and
// for the full text the SD flags and the storage words set. Three values
// differ from the rules above: a DEVICENAME or DEVICEGROUP longer than its
// field is cut to the field (the vehicle keeps its place in the trees), and
// MAXCHNNUM is at most kMaxChannels.
DeviceInfoRecord ParseDeviceText(const std::wstring& text, bool full);

// One alarm as the router takes it; every field is zero before a text is read.
struct ParsedAlarm {
    wchar_t deviceId[32] = {};
    std::int32_t alarmType = 0;
    std::int32_t alarmState = 0;  // 1 raised, 2 ended
    // Channel or input bit mask; for memory-card alarms the card index (0, 1).
    std::int32_t alarmId = 0;
    std::uint32_t alarmTime = 0;  // seconds since 1970, UTC
    std::int32_t gsensorType = 0;
    std::int32_t gsensorDirection = 0;
    wchar_t tyreId[10] = {};
    std::int32_t tyreValue = 0;
    std::int32_t tyrePosition = 0;
    std::uint32_t tyreTime = 0;
    std::int32_t tyreTemperature = 0;
    float tyreVoltage = 0;
    // Memory-card alarms: 1 one card without a number, 2 numbered cards.
    std::int32_t sdCount = 0;
};

// Reads an alarm text of the control: the common head, then the tail of
// types 18, 20, 24 and 30. A value that cannot be read stops the reading.
ParsedAlarm ParseAlarmText(const std::wstring& text);

// Reads a GPS text "DEVICEID:id GPS:t-A-lat-N-lon-E-speed-course-date-value"
// into `gps` and the id into `deviceId`; false when the text lacks a blank
// or nine "-". Missing or empty fields keep their cleared values; a field
// longer than its record field is cut to it.
bool ParseGpsText(const std::wstring& text, std::wstring& deviceId, GpsStatusRecord& gps);
