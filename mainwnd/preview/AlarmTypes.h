// The table of alarm types: what the number after "ALARM:TYPE:" means, the
// alarm text it gives in the operator's language, the live panel that lists
// it and the linkage type the alarm linkage acts on. Types 1000 and above
// are the status pseudo-types of the device-status handling.
//
// Threads: plain functions (the language texts are read at every call).
#pragma once

#include <cstdint>
#include <string>

#include "preview/DeviceAlarmThread.h"

// The panels an alarm can go to (the page's tab pages).
enum class AlarmPanelKind { Other, Hdd, Exigence, Overspeed, Tyre };

// "Name:" and the words of the alarm by its type and state, with the
// channel, input, card, G-sensor and tyre additions of its type.
std::wstring BuildAlarmText(const ParsedAlarm& alarm, const std::wstring& vehicleName);
// Seconds since 1970 as the UTC calendar time "YYYY-MM-DD hh:mm:ss".
std::wstring AlarmTimeText(std::uint32_t seconds);
// The type and state the store, the linkage and the panel choice take:
// storage alarms count as raised; the "in order" pseudo-types become the
// storage type they end.
void NormaliseAlarm(int& type, int& state);
// Whether the alarm linkage hears of the (normalised) type.
bool HandsToLinkage(int type);
// The panel of a normalised type while its tab is shown.
AlarmPanelKind AlarmPanelOf(int type);
