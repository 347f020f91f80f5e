// Readers of the control's group and device texts into the shared records.
// A text that does not match leaves the remaining fields cleared; a value
// longer than its field ends the reading there (that field stays empty).
//
// Threads: plain functions.
#pragma once

#include <string>

#include "shell/DeviceRecords.h"

// The most channels a device has: the width of its record-state word.
inline constexpr BYTE kMaxChannels = 32;

// "GROUPNAME:%s PARENTGROUP:%s"
GroupRecord ParseGroupText(const std::wstring& text);

// The full device text of the device list (through "RECSTATE"), or, with
// `full` false, the short text of the device-info event, which ends after
// "STORETYPE" and whose STORETYPE is read and not kept. The record is
// cleared first (storeType 0), `version` built from DEVVER and BUILD, and
// for the full text the SD flags and the storage words set. Two values
// differ from the rules above: a DEVICENAME longer than its field is cut to
// the field (the vehicle keeps its place in the trees), and MAXCHNNUM is at
// most kMaxChannels.
DeviceInfoRecord ParseDeviceText(const std::wstring& text, bool full);
