// The vehicle trees of the configuration area: the device part's two trees
// and the batch update's device tree are filled the same way from the
// program's group and device lists, and keep their vehicles' online icons.
//
// Threads: UI thread; the vehicle index is written and read under the lock
// its owner passes.
#pragma once

#include <map>
#include <string>

#include "dui/UIlib.h"
#include "shell/DeviceRecords.h"
#include "shell/Locker.h"

namespace configtree {

// One group of a tree.
struct GroupEntry {
    wchar_t groupName[32] = {};
    wchar_t parentGroup[32] = {};
    dui::TreeListNode* node = nullptr;
};
// One vehicle of a tree: its device id and its node (the device record
// stays in the program's list: a fleet's trees would hold copies by the
// hundred thousand).
struct VehicleEntry {
    std::wstring deviceId;
    dui::TreeListNode* node = nullptr;
};
using GroupIndex = std::map<std::wstring, GroupEntry>;
using VehicleIndex = std::map<std::wstring, VehicleEntry>;

// Adds the root, the groups (a group whose parent is not yet known is left
// out, with its vehicles) and, when `withVehicles`, the vehicles under their
// groups, each vehicle entering `vehicles` under `lock`. Every row carries
// an unticked check box when `withCheck`. Nothing unless both lists hold
// entries.
void Fill(dui::CTreeListUI* tree, GroupIndex& groups, VehicleIndex& vehicles, bool withCheck, bool withVehicles,
          Locker& lock);

// Marks the vehicle online (car-up icon, state 1) or offline; false when the
// index has no node for it. The caller holds the index's lock.
bool SetOnline(VehicleIndex& vehicles, const std::wstring& vehicleName, bool online);

}  // namespace configtree
