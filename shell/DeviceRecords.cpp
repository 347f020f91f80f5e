/*
 * Holds the process-wide device lists and maps, gives new records a defined blank state, and turns
 * storage codes and disk states into record fields. Lookups by device id go to the maps without a
 * lock, so they rely on the maps staying unchanged once filled; DeviceListLock guards the list
 * alone.
 */
#include "shell/DeviceRecords.h"

#include "shell/SystemDep.h"

#include <cstring>
#include <type_traits>

// The constructors below blank records with memset, so a member such as std::wstring must stop the
// build here.
static_assert(std::is_trivially_copyable_v<DeviceInfoRecord>, "records are copied byte for byte");
static_assert(std::is_trivially_copyable_v<GpsStatusRecord>, "records are copied byte for byte");

std::vector<DeviceInfoRecord> DeviceList;
std::map<std::wstring, DeviceInfoRecord> DeviceMap;
std::map<std::wstring, std::wstring> DeviceNameMap;
std::vector<GroupRecord> GroupList;

// The local static is built on first use, so the lock is ready even for code that runs during
// static initialisation.
Locker& DeviceListLock() {
    static Locker lock;
    return lock;
}

std::wstring GetDeviceNameById(const std::wstring& deviceId) {
    // find, unlike operator[], adds no entry for an unknown id, so the map stays unchanged for its
    // other readers.
    auto it = DeviceNameMap.find(deviceId);
    return it == DeviceNameMap.end() ? std::wstring() : it->second;
}

// Only the first character of the three name texts is cleared; what follows the NUL stays unset,
// so records must not be compared byte for byte.
DeviceInfoRecord::DeviceInfoRecord() {
    deviceId[0] = deviceName[0] = groupName[0] = L'\0';
    std::memset(model, 0, sizeof(model));
    std::memset(version, 0, sizeof(version));
    state = 0;
    channelFlag = 0;
    std::memset(statusHead, 0, sizeof(statusHead));
    std::memset(hddFlags, 0, sizeof(hddFlags));
    std::memset(outStoreFlags, 0, sizeof(outStoreFlags));
    std::memset(sd1Flags, 0, sizeof(sd1Flags));
    std::memset(sd2Flags, 0, sizeof(sd2Flags));
    hasHdd = sdCount = hasOutStore = recState = hddErrorAlarm = sdErrorAlarm = 0;
    statusSpare[0] = statusSpare[1] = 0;
    storeType = 255;
    // The counts stay unset as the record's contract says, but a reader of an
    // unfilled record must not see indeterminate bytes.
    maxChannels = maxAudio = maxSubStreams = maxPlayback = maxAlarmIn = maxAlarmOut = maxHdd = 0;
    devType = 0;
}

// The triples are hard disk, card count, external store: code 5 gives hasHdd 0, sdCount 2,
// hasOutStore 1. An unknown code is still kept in storeType as it came.
void SetStoreType(DeviceInfoRecord& r, BYTE storeType) {
    struct Storage {
        int hdd, sd, out;
    };
    Storage s{0, 1, 0};  // 6 and any unknown code: one memory card
    switch (storeType) {
    case 1: s = {0, 0, 0}; break;
    case 2: s = {1, 1, 0}; break;
    case 3: s = {1, 1, 1}; break;
    case 4: s = {0, 2, 0}; break;
    case 5: s = {0, 2, 1}; break;
    case 7: s = {0, 1, 1}; break;
    case 8: s = {1, 0, 0}; break;
    case 9: s = {1, 0, 1}; break;
    default: break;
    }
    r.storeType = storeType;
    r.hasHdd = s.hdd;
    r.sdCount = s.sd;
    r.hasOutStore = s.out;
}

// State 4 sets flags[2]. Flags already set are not cleared, so a caller that wants just the
// present state zeroes the array first.
void SetDiskStateFlags(BYTE (&flags)[4], int state) {
    if (state >= 2 && state <= 5) flags[state - 2] = 1;
}

GpsStatusRecord::GpsStatusRecord() {
    std::memset(this, 0, sizeof(*this));
}

TreeItemData::TreeItemData() : device(), gps(), deviceNode(nullptr) {
    headFlag = headValue = tailValue = 0;
    std::memset(shortText, 0, sizeof(shortText));
    // Undoes the storeType 255 set by the record's constructor and clears the text tails. The
    // members are zeroed one by one because the whole item holds a string and a vector, which
    // memset would corrupt.
    std::memset(static_cast<void*>(&device), 0, sizeof(device));
    std::memset(static_cast<void*>(&gps), 0, sizeof(gps));
}

// New means a model starting with "QX" or a devType of 2 or more; an unknown id counts as old.
// Both tests run, so the log shows each reason that applies.
bool bNewDeviceType(std::wstring_view deviceId) {
    auto it = DeviceMap.find(std::wstring(deviceId));
    if (it == DeviceMap.end()) return false;
    std::string id = WStringToString(std::wstring(deviceId));
    CodeConv conv;
    conv.codePage = 936;
    conv.ToNarrow(it->second.model);
    bool isNew = false;
    if (conv.narrow[0] == 'Q' && conv.narrow[1] == 'X') {
        isNew = true;
        DebugLogA("SystemDep[953]:bNewDeviceType", "model contail QX, new device:%s", id.c_str());
    }
    if (it->second.devType >= 2) {
        isNew = true;
        DebugLogA("SystemDep[959]:bNewDeviceType", "iter->second.devtype >= 2, new device:%s", id.c_str());
    }
    if (!isNew) DebugLogA("SystemDep[964]:bNewDeviceType", "device %s is old device", id.c_str());
    return isNew;
}
