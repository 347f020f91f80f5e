// The records that carry what the program knows about a vehicle device
// between the control's events, the device trees, the panels and the map,
// and the process-wide containers that hold them.
//
// Texts in the fixed records are fixed wide arrays, NUL-terminated inside
// the array: a writer copies at most the array's length less one (CopyText).
//
// Threads: the containers are filled once on the UI thread after login.
// DeviceList's records change afterwards (device-info events on the UI
// thread, disk and card fields from the alarm worker) and workers walk it:
// every write, and every read off the UI thread, holds DeviceListLock(); so
// does every read of the fields the alarm worker writes (hasHdd, sdCount, the
// disk and card flag bytes and error words). The maps are read without a
// lock. TreeItemData payloads of the main trees are used under the main
// window's tree lock.
#pragma once

#include "shell/Locker.h"
#include "win/WinTypes.h"

#include <cwchar>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The device tree's node (dui/UITreeList.h).
namespace dui {
struct TreeListNode;
}
using dui::TreeListNode;

// Copies `text` into a fixed array, cut to fit with its NUL.
template <size_t N>
void CopyText(wchar_t (&dest)[N], std::wstring_view text) {
    size_t n = text.size() < N - 1 ? text.size() : N - 1;
    text.copy(dest, n);
    dest[n] = L'\0';
}

struct DeviceInfoRecord {
    wchar_t deviceId[32];
    wchar_t deviceName[32];
    wchar_t groupName[32];
    BYTE maxChannels;
    BYTE maxAudio;
    BYTE maxSubStreams;
    BYTE maxPlayback;
    BYTE maxAlarmIn;
    BYTE maxAlarmOut;
    BYTE maxHdd;
    BYTE state;  // 1 online, anything else offline
    wchar_t model[15];
    wchar_t version[32];
    BYTE devType;
    BYTE channelFlag;
    BYTE statusHead[128];
    // Disk state flags, one byte each (1 = set): [0] absent, [1] not
    // formatted, [2] full, [3] read/write error.
    BYTE hddFlags[4];
    BYTE outStoreFlags[4];
    BYTE sd1Flags[4];
    BYTE sd2Flags[4];
    std::int32_t hasHdd;
    std::int32_t sdCount;
    std::int32_t hasOutStore;
    std::int32_t recState;       // bit i set: channel i+1 records
    std::int32_t hddErrorAlarm;  // 1 while raised
    std::int32_t sdErrorAlarm;   // 2 while raised
    std::int32_t statusSpare[2];
    BYTE storeType;

    // Clears identity, model, version, state, channel flag and the whole
    // status area; storeType 255. The counts are left: fillers clear the
    // whole record before parsing.
    DeviceInfoRecord();
};

// Sets storeType and the storage words that follow from it.
void SetStoreType(DeviceInfoRecord& record, BYTE storeType);
// Device-text disk state (2 absent, 3 not formatted, 4 full, 5 error) to the
// four flag bytes; any other state sets none.
void SetDiskStateFlags(BYTE (&flags)[4], int state);

struct GpsStatusRecord {
    wchar_t utcTime[16];      // hhmmss
    wchar_t fixStatus;        // 'A' valid, 'V' invalid
    wchar_t latitude[16];     // ddmm.mmmm
    wchar_t latHemisphere;    // 'N' / 'S'
    wchar_t longitude[16];    // dddmm.mmmm
    wchar_t lonHemisphere;    // 'E' / 'W'
    wchar_t speed[16];        // knots
    wchar_t course[16];       // degrees
    std::int32_t utcDate;     // ddmmyy as a number; 10099 or less: no date
    std::int32_t gpsValue;
    wchar_t mapLongitude[16]; // corrected, "%f"
    wchar_t mapLatitude[16];

    GpsStatusRecord();
};

struct ChannelEntry {
    TreeListNode* node = nullptr;
    std::uint32_t statusValue = 0;  // second item of the device-status text
    std::uint32_t recording = 0;
    std::uint32_t videoLost = 0;    // 1 = video lost
};

constexpr std::size_t kTreeItemLongTextChars = 2048;

struct TreeItemData {
    std::int32_t headFlag;
    std::int32_t headValue;
    wchar_t shortText[50];
    // The vehicle's alarm text, at most kTreeItemLongTextChars characters.
    // Growable: a fixed buffer cost 8 KB per vehicle in each tree, gigabytes
    // for a national fleet.
    std::wstring longText;
    std::int32_t tailValue;
    DeviceInfoRecord device;  // all zero after construction (storeType 0)
    GpsStatusRecord gps;
    TreeListNode* deviceNode;
    std::uint32_t mapStamp = 0;  // the live map's value, kept with the record
    std::vector<ChannelEntry> channels;

    TreeItemData();
};

struct GpsDisplayInfo {
    // The owners set the numbers; they start at 0 so an unset one reads as 0.
    std::int32_t index = 0;
    std::wstring vehicleName;
    std::wstring deviceId;
    std::wstring speedText;
    std::wstring longitudeText;
    std::wstring latitudeText;
    std::wstring courseText;
    std::wstring timeText;
    std::wstring addressText;
    std::wstring extraText1;
    std::wstring extraText2;
    std::wstring longitudeValue;
    std::wstring latitudeValue;
    float floatValue = 0;
    std::int32_t timeSeconds = 0;
    double chartValue = 0;
    double extraValue = 0;
    std::wstring lastGeocodeTime;
    std::uint32_t ownerLink = 0;
    BYTE pending = 0;

    GpsDisplayInfo() = default;
};

struct GroupRecord {
    wchar_t groupName[32] = {};
    wchar_t parentGroup[32] = {};  // empty: a top-level group
};

// Filled once when the lists arrive after login; never emptied.
extern std::vector<DeviceInfoRecord> DeviceList;               // in the control's order
extern std::map<std::wstring, DeviceInfoRecord> DeviceMap;     // deviceId -> first record
extern std::map<std::wstring, std::wstring> DeviceNameMap;     // deviceId -> first name
extern std::vector<GroupRecord> GroupList;                     // in the control's order

// Guards DeviceList (see above).
Locker& DeviceListLock();

// The vehicle name of a device id (DeviceNameMap); empty when unknown.
std::wstring GetDeviceNameById(const std::wstring& deviceId);
