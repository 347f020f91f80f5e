// A fleet for the main window's benchmarks: `vehicles` vehicles with four
// channels each (device ids from 1000000, names "Bus-<n>", a tenth offline)
// in 100 groups (a tenth of them top groups, the others below them), or one
// group per 250 vehicles in the larger fleets.
#pragma once

#include <algorithm>
#include <string>

#include "shell/DeviceRecords.h"

inline void MakeFleet(int vehicles) {
    GroupList.clear();
    DeviceList.clear();
    DeviceNameMap.clear();
    const int groups = std::max(100, vehicles / 250);
    const int topGroups = groups / 10;
    for (int g = 0; g < groups; ++g) {
        GroupRecord r;
        CopyText(r.groupName, L"Group-" + std::to_wstring(g));
        if (g >= topGroups) CopyText(r.parentGroup, L"Group-" + std::to_wstring(g % topGroups));
        GroupList.push_back(r);
    }
    for (int v = 0; v < vehicles; ++v) {
        DeviceInfoRecord d;
        CopyText(d.deviceId, std::to_wstring(1000000 + v));
        CopyText(d.deviceName, L"Bus-" + std::to_wstring(v));
        CopyText(d.groupName, L"Group-" + std::to_wstring(v % groups));
        d.maxChannels = 4;
        d.state = v % 10 == 0 ? 0 : 1;
        d.recState = 5;
        DeviceList.push_back(d);
        DeviceNameMap[d.deviceId] = d.deviceName;
    }
}
