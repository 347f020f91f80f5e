/*
 * Converts the control's group, device, alarm and GPS texts into fixed-size records. The group,
 * device and alarm readers each pull keyed items in sequence through an ItemReader, so the order
 * of the calls has to follow the order of the items in the text. An alarm's type, read in the
 * head, selects which tail items are read. The GPS text has no keys after its prefix and is split
 * at its dashes instead. Records start cleared, so unread items show as zero or empty.
 */
#include "shell/control/DeviceText.h"

#include "shell/control/ItemReader.h"

#include <algorithm>
#include <cwchar>
#include <string_view>
#include <type_traits>
#include <vector>

GroupRecord ParseGroupText(const std::wstring& text) {
    GroupRecord g;
    ItemReader r(text);
    // Names longer than their field are cut to it, as the vehicles' group
    // names are: the group keeps its name and its vehicles.
    r.TextCut(L"GROUPNAME:", g.groupName);
    r.TextCut(L"PARENTGROUP:", g.parentGroup);
    return g;
}

DeviceInfoRecord ParseDeviceText(const std::wstring& text, bool full) {
    DeviceInfoRecord d;  // leaves the counts: clear them too
    d.maxChannels = d.maxAudio = d.maxSubStreams = d.maxPlayback = 0;
    d.maxAlarmIn = d.maxAlarmOut = d.maxHdd = d.devType = d.storeType = 0;
    ItemReader r(text);
    r.Text(L"DEVICEID:", d.deviceId);
    // A vehicle with a name longer than its field keeps the name's beginning
    // rather than losing the rest of its record.
    r.TextCut(L"DEVICENAME:", d.deviceName);
    r.TextCut(L"DEVICEGROUP:", d.groupName);
    r.Byte(L"MAXCHNNUM:", d.maxChannels);
    // A channel's flags are one bit of a 32-bit word: there are no more channels.
    d.maxChannels = std::min<BYTE>(d.maxChannels, kMaxChannels);
    r.Byte(L"MAXAUDIONUM:", d.maxAudio);
    r.Byte(L"MAXSUBSTREAMNUM:", d.maxSubStreams);
    r.Byte(L"MAXPLAYBACKNUM:", d.maxPlayback);
    r.Byte(L"MAXALARMINNUM:", d.maxAlarmIn);
    r.Byte(L"MAXALARMOUTNUM:", d.maxAlarmOut);
    r.Byte(L"MAXHDDNUM:", d.maxHdd);
    r.Byte(L"STATE:", d.state);
    r.Text(L"DEVMODEL:", d.model);
    wchar_t devVer[20] = {};
    wchar_t build[30] = {};
    r.Text(L"DEVVER:", devVer);
    r.Text(L"BUILD:", build);
    r.Byte(L"DEVTYPE:", d.devType);
    long storeType = 0;
    r.Number(L"STORETYPE:", storeType);
    if (full) {
        // These start at 0 because the setters below run whether or not the items were found; a
        // text that ends early passes them 0.
        long sd1 = 0, sd2 = 0, outStore = 0, hdd = 0, rec = 0;
        r.Number(L"SD1STATE:", sd1);
        r.Number(L"SD2STATE:", sd2);
        r.Number(L"OUTSTORESTATE:", outStore);
        r.Number(L"HDDSTATE:", hdd);
        r.Number(L"RECSTATE:", rec);
        SetDiskStateFlags(d.sd1Flags, static_cast<int>(sd1));
        SetDiskStateFlags(d.sd2Flags, static_cast<int>(sd2));
        d.recState = static_cast<std::int32_t>(rec);
        // Only the low byte of the number reaches the record: 258 would be stored as type 2. The
        // short text skips this step, so its storeType keeps the 0 set above.
        SetStoreType(d, static_cast<BYTE>(storeType & 0xFF));
    }

    std::wstring version;
    if (devVer[0]) {
        version = devVer;
        // Device types 2 and 4 show the version alone: "1.2" with build "77" becomes "1.2
        // BUILD:77" for type 1 but stays "1.2" for type 2. Without a DEVVER the build is dropped
        // as well.
        if (d.devType != 2 && d.devType != 4) version += std::wstring(L" BUILD:") + build;
    }
    CopyText(d.version, version);
    return d;
}

// ---- alarm texts --------------------------------------------------------------------

namespace {

void ReadHead(ItemReader& r, ParsedAlarm& a) {
    long type = 0, state = 0, id = 0, time = 0;
    r.Text(L"DEVICEID:", a.deviceId);
    // Each field is written only when its number was read, so a failed read leaves the earlier
    // value in place.
    if (r.Number(L"ALARM:TYPE:", type)) a.alarmType = static_cast<std::int32_t>(type);
    if (r.Number(L"STATE:", state)) a.alarmState = static_cast<std::int32_t>(state);
    if (r.Number(L"ID:", id)) a.alarmId = static_cast<std::int32_t>(id);
    if (r.Number(L"TIME:", time)) a.alarmTime = static_cast<std::uint32_t>(time);
}

void ReadTail(ItemReader& r, ParsedAlarm& a) {
    long v = 0;
    // Converts the number to whatever integer type the destination has, and leaves the destination
    // alone when the read fails. The keys must be asked for in the order of the text.
    auto number = [&](std::wstring_view key, auto& dest) {
        if (r.Number(key, v)) dest = static_cast<std::remove_reference_t<decltype(dest)>>(v);
    };
    switch (a.alarmType) {
    case 18:
        number(L"GSensor:TYPE:", a.gsensorType);
        number(L"DIRECT:", a.gsensorDirection);
        break;
    case 20:
        r.Text(L"TIRE:ID:", a.tyreId);
        number(L"VAL:", a.tyreValue);
        number(L"POS:", a.tyrePosition);
        break;
    case 24:
        r.Text(L"TIRE:ID:", a.tyreId);
        number(L"TIME:", a.tyreTime);
        // The pressure goes into the same field as VAL of type 20, so tyreValue can be interpreted
        // only together with alarmType.
        number(L"PRES:", a.tyreValue);
        number(L"TEMP:", a.tyreTemperature);
        r.Decimal(L"VOLT:", a.tyreVoltage);
        number(L"POS:", a.tyrePosition);
        break;
    case 30: {
        long bluetooth = 0;
        r.Number(L"BluetoothId:", bluetooth);  // read as the device sends it, not kept
        break;
    }
    default:
        break;
    }
}

}  // namespace

ParsedAlarm ParseAlarmText(const std::wstring& text) {
    ParsedAlarm a;
    {
        ItemReader head(text);
        head.Text(L"DEVICEID:", a.deviceId);
        long type = 0;
        if (head.Number(L"ALARM:TYPE:", type)) a.alarmType = static_cast<std::int32_t>(type);
    }
    // Head and tail share one reader: the tail goes on from where the head stopped, and its switch
    // needs the alarmType that ReadHead has stored.
    ItemReader r(text);
    ReadHead(r, a);
    ReadTail(r, a);
    return a;
}

// ---- GPS texts ------------------------------------------------------------------------

namespace {

// "%d" of a field: an optional sign and the leading digits; 0 for a non-number.
std::int32_t LeadingInt(std::wstring_view field) {
    size_t i = 0;
    while (i < field.size() && (field[i] == L' ' || field[i] == L'\t')) ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == L'-' || field[i] == L'+')) negative = field[i++] == L'-';
    long long v = 0;
    for (; i < field.size() && field[i] >= L'0' && field[i] <= L'9'; ++i) {
        v = v * 10 + (field[i] - L'0');
        if (v > 0x7FFFFFFF) break;
    }
    return static_cast<std::int32_t>(negative ? -v : v);
}

wchar_t FirstChar(std::wstring_view field) { return field.empty() ? L'\0' : field[0]; }

}  // namespace

bool ParseGpsText(const std::wstring& text, std::wstring& deviceId, GpsStatusRecord& gps) {
    // Both outputs are cleared before the first check, so a false result leaves no data of an
    // earlier text in them.
    gps = GpsStatusRecord();
    deviceId.clear();
    const size_t blank = text.find(L' ');
    if (blank == std::wstring::npos || std::count(text.begin(), text.end(), L'-') < 9) return false;

    constexpr std::wstring_view kIdKey = L"DEVICEID:";
    const std::wstring_view head = std::wstring_view(text).substr(0, blank);
    // The prefix test comes first and keeps the subtraction from wrapping below zero. An id of
    // more than 63 characters leaves deviceId empty, yet the reading goes on and can return true.
    if (head.substr(0, kIdKey.size()) == kIdKey && head.size() - kIdKey.size() <= 63)
        deviceId = head.substr(kIdKey.size());

    std::wstring rest = text.substr(blank + 1);
    // Drops the four characters of "GPS:" by count, without comparing them; a shorter remainder
    // becomes empty.
    rest.erase(0, std::min<size_t>(4, rest.size()));
    // The added dash closes the last field, so the loop finds ten fields with nine dashes. It must
    // be added before the views are taken, as growing the string may move its characters.
    rest += L'-';
    std::vector<std::wstring_view> fields;
    std::wstring_view view(rest);
    for (size_t start = 0, dash; fields.size() < 10 && (dash = view.find(L'-', start)) != std::wstring_view::npos;
         start = dash + 1)
        fields.push_back(view.substr(start, dash - start));
    // Pads with empty views so that the indexes 0 to 9 below exist even when fewer fields were
    // found.
    fields.resize(10);

    CopyText(gps.utcTime, fields[0]);
    gps.fixStatus = FirstChar(fields[1]);
    CopyText(gps.latitude, fields[2]);
    gps.latHemisphere = FirstChar(fields[3]);
    CopyText(gps.longitude, fields[4]);
    gps.lonHemisphere = FirstChar(fields[5]);
    CopyText(gps.speed, fields[6]);
    CopyText(gps.course, fields[7]);
    // Read as a number, the date loses leading zeros: "010324" is stored as 10324.
    gps.utcDate = LeadingInt(fields[8]);
    gps.gpsValue = LeadingInt(fields[9]);
    return true;
}
