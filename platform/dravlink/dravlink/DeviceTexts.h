// The few items of the platform's key:value texts that the control reads
// itself: a device text's id and online state (to follow what it reported to
// its hosts) and the device-info form of a full device text.
//
// Threads: pure functions.
#pragma once

#include <string>
#include <string_view>

namespace dravlink {

// The value of `key` (e.g. "DEVICEID:") where the key starts the text or
// follows a blank or tab; the value runs to the next blank or tab. Empty when
// the key is missing.
std::string_view TextItem(std::string_view text, std::string_view key);
std::wstring_view TextItem(std::wstring_view text, std::wstring_view key);

// The "STATE:" item of a device text; -1 when it is missing or no number.
int DeviceTextState(std::string_view text);

// The device-info event's form of a full device-list text: one blank more
// after the tab run, and cut after the STORETYPE item.
std::string ShortDeviceText(std::string_view full);

}  // namespace dravlink
