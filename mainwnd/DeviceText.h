// Readers of the control's group and device texts ("KEY:value" items
// separated by blanks and tabs) into the records of the device lists.
//
// A text value is the run of non-blank characters right after its key's
// colon (it may be empty); a value longer than its field, a missing key or a
// missing number ends the reading there: that field stays empty and every
// later field keeps its cleared value.
//
// Threads: reentrant.
#pragma once

#include <string_view>

#include "shell/DeviceRecords.h"

// "GROUPNAME:%s PARENTGROUP:%s" into a cleared record.
void ParseGroupText(std::wstring_view text, GroupRecord& record);

// The full device text (the device list) or the short one (the device-info
// event, which ends after STORETYPE) into `record`, which the caller has
// cleared whole. Sets the SD flags, `version` and, for the full text, the
// storage words of STORETYPE.
void ParseDeviceText(std::wstring_view text, DeviceInfoRecord& record, bool fullText);

// A record with every byte zero (storeType 0), as the readers start from.
DeviceInfoRecord ClearedDeviceRecord();
