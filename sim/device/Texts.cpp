/*
 * Turns vehicle states, alarms and plain values into the one-line KEY:value texts of the device
 * protocol. Each public function works only from its arguments and returns a new string, so no
 * call depends on an earlier one. Nearly all text goes through Format, while RecState, Nmea and
 * Utc derive the bit masks, coordinates and calendar fields it prints. The order of the fields,
 * their blanks and the runs of tabs are part of the form and have to stay as they are.
 */
#include "Texts.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace sim::device {
namespace {

// Cuts the text at 1023 characters. snprintf returns the length the full text would have had, so a
// text of 1500 characters yields n = 1500 and the minimum picks 1023; a negative n, an encoding
// error, gives an empty string. The arguments reach a C vararg call, so their types must match the
// format and a std::string has to go in as c_str().
std::string Format(const char* fmt, auto... args) {
    char buf[1024];
    const int n = std::snprintf(buf, sizeof buf, fmt, args...);
    return std::string(buf, n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1));
}

// Bit i stands for channel i: with channels 0 and 2 recording the result is 1 + 4 = 5. The limit
// of 31 keeps the shift out of the sign bit of int; later channels are left out of the mask.
int RecState(const VehicleState& v) {
    int bits = 0;
    for (std::size_t i = 0; i < v.channels.size() && i < 31; ++i)
        if (v.channels[i].recording) bits |= 1 << i;
    return bits;
}

// Degrees to the NMEA form ddmm.mmmm / dddmm.mmmm.
std::string Nmea(double deg, int degDigits) {
    // The sign is dropped here, so callers must print N/S or E/W from the original value.
    deg = std::fabs(deg);
    const int whole = static_cast<int>(deg);
    const double minutes = (deg - whole) * 60.0;
    // For 22.5 with two digits, whole is 22 and minutes 30, giving "2230.0000"; 113.25 with three
    // digits gives "11315.0000". The width of 7 zero-pads the minutes, so 5.5 becomes "05.5000".
    return Format(degDigits == 2 ? "%02d%07.4f" : "%03d%07.4f", whole, minutes);
}

// gmtime_r fills the local struct instead of the static one gmtime shares, so calls from several
// threads don't disturb each other.
std::tm Utc(std::uint32_t t) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    return tm;
}

const char* const kTabs7 = "\t\t\t\t\t\t\t";

}  // namespace

std::string GroupText(const Group& g) {
    return "GROUPNAME:" + g.name + " PARENTGROUP:" + g.parent;
}

std::string DeviceText(const VehicleState& v) {
    const Vehicle& d = v.def;
    // The arguments are matched by position. The channel count fills four fields (channels, audio,
    // substreams, playback), and alarm inputs and outputs are fixed at 4 and 2. d.hdd comes from
    // the definition, where 255 yields MAXHDDNUM 0, while v.hdd is the current state.
    return Format("DEVICEID:%s DEVICENAME:%s DEVICEGROUP:%s MAXCHNNUM:%d MAXAUDIONUM:%d "
                  "MAXSUBSTREAMNUM:%d %sMAXPLAYBACKNUM:%d MAXALARMINNUM:%d MAXALARMOUTNUM:%d "
                  "MAXHDDNUM:%d STATE:%d DEVMODEL:%s DEVVER:%s BUILD:%s DEVTYPE:%d STORETYPE:%d "
                  "SD1STATE:%d SD2STATE:%d OUTSTORESTATE:%d HDDSTATE:%d RECSTATE:%d",
                  d.id.c_str(), d.name.c_str(), d.group.c_str(), d.channels, d.channels, d.channels,
                  kTabs7, d.channels, 4, 2, d.hdd == 255 ? 0 : 1, v.online ? 1 : 0, d.model.c_str(),
                  d.version.c_str(), d.build.c_str(), d.devType, d.storeType, v.sd1, v.sd2,
                  v.outStore, v.hdd, RecState(v));
}

std::string DeviceInfoText(const VehicleState& v) {
    const Vehicle& d = v.def;
    // Ends at STORETYPE, without the storage and recording states, and has a blank after the tabs
    // that DeviceText lacks. A field added to one of the two forms doesn't reach the other.
    return Format("DEVICEID:%s DEVICENAME:%s DEVICEGROUP:%s MAXCHNNUM:%d MAXAUDIONUM:%d "
                  "MAXSUBSTREAMNUM:%d %s MAXPLAYBACKNUM:%d MAXALARMINNUM:%d MAXALARMOUTNUM:%d "
                  "MAXHDDNUM:%d STATE:%d DEVMODEL:%s DEVVER:%s BUILD:%s DEVTYPE:%d STORETYPE:%d",
                  d.id.c_str(), d.name.c_str(), d.group.c_str(), d.channels, d.channels, d.channels,
                  kTabs7, d.channels, 4, 2, d.hdd == 255 ? 0 : 1, v.online ? 1 : 0, d.model.c_str(),
                  d.version.c_str(), d.build.c_str(), d.devType, d.storeType);
}

std::string StatusText(const VehicleState& v) {
    // Same bit layout as RecState: only channel 1 without video gives 2.
    int lost = 0;
    for (std::size_t i = 0; i < v.channels.size() && i < 31; ++i)
        if (v.channels[i].videoLost) lost |= 1 << i;
    // Channel segments first, storage after them; every item ends with a blank.
    std::string s = Format("DEVICEID:%s CHNFLAG:%d ", v.def.id.c_str(), lost);
    // Each segment is a Format call of its own, so the 1023-character limit applies per segment
    // and not to the whole text. Channels past the 31 of the mask are listed here too.
    for (std::size_t i = 0; i < v.channels.size(); ++i)
        s += Format("CHN:%d RECSTATE:%d VIDEOLOST:%d ", static_cast<int>(i),
                    v.channels[i].recording ? 1 : 0, v.channels[i].videoLost ? 1 : 0);
    s += Format("SD1:%d SD2:%d OUTSTORE:%d HDD:%d ", v.sd1, v.sd2, v.outStore, v.hdd);
    return s;
}

std::string GpsText(const VehicleState& v, std::uint32_t utcSeconds) {
    const std::tm tm = Utc(utcSeconds);
    // Hyphens separate the parts, which is why the coordinates must come without a sign. The time
    // is hhmmss and the date ddmmyy: 3 May 2024 has tm_mon 4 and tm_year 124, printed as "030524".
    // The A or V follows the online flag.
    return Format("DEVICEID:%s GPS:%02d%02d%02d-%c-%s-%c-%s-%c-%.1f-%.1f-%02d%02d%02d-%d",
                  v.def.id.c_str(), tm.tm_hour, tm.tm_min, tm.tm_sec, v.online ? 'A' : 'V',
                  Nmea(v.lat, 2).c_str(), v.lat >= 0 ? 'N' : 'S', Nmea(v.lon, 3).c_str(),
                  v.lon >= 0 ? 'E' : 'W', v.speedKnots, v.course, tm.tm_mday, tm.tm_mon + 1,
                  tm.tm_year % 100, 0);
}

std::string AlarmText(const std::string& deviceId, const AlarmSpec& a) {
    std::string s = Format("DEVICEID:%s ALARM:TYPE:%d STATE:%d ID:%d TIME:%u", deviceId.c_str(), a.type,
                           a.state, a.id, a.time);
    // A tail given in the spec wins over the default. The default is seeded with the alarm's id,
    // so the same type, id and time give the same text again.
    const std::string tail = a.tail.empty() ? DefaultAlarmTail(a.type, static_cast<std::uint32_t>(a.id), a.time)
                                            : a.tail;
    if (!tail.empty()) s += " " + tail;
    return s;
}

// The values are remainders of the seed, which keeps them repeatable and within range. Seed 5
// gives "GSensor:TYPE:7 DIRECT:1" for type 18, and for type 20 the id T00005 with VAL 185 and POS
// 5.
std::string DefaultAlarmTail(int type, std::uint32_t seed, std::uint32_t time) {
    switch (type) {
    case 18: return Format("GSensor:TYPE:%d DIRECT:%u", seed % 2 ? 7 : 6, seed % 4);
    case 20: return Format("TIRE:ID:T%05u VAL:%u POS:%u", seed % 100000, 180 + seed % 80, seed % 8);
    case 24:
        return Format("TIRE:ID:T%05u TIME:%u PRES:%u TEMP:%u VOLT:%u POS:%u", seed % 100000, time,
                      200 + seed % 60, 30 + seed % 30, 140 + seed % 20, seed % 8);
    case 30: return Format("BluetoothId:%u", 1000 + seed % 9000);
    default: return {};
    }
}

std::string ZoneAlarmText(const VehicleState& v, int opt, int zoneType, int zoneId, double waterVal,
                          std::uint32_t utc) {
    // The device sends its time as "YYYY-MM-DD_hh:mm:ss" (UTC).
    const std::tm tm = Utc(utc);
    // Position, speed and course come from the vehicle state, but the time is the caller's utc and
    // not the state's last fix time. tm counts years from 1900 and months from 0, hence the two
    // additions.
    return Format("DEVICEID:%s OPT:%d zoneType:%d zoneID:%d waterVal:%.1f speed:%.1f course:%.1f "
                  "latitude:%s n_s_indicator:%c longitude:%s e_w_indicator:%c utctime:%04d-%02d-%02d_%02d:%02d:%02d",
                  v.def.id.c_str(), opt, zoneType, zoneId, waterVal, v.speedKnots, v.course,
                  Nmea(v.lat, 2).c_str(), v.lat >= 0 ? 'N' : 'S', Nmea(v.lon, 3).c_str(),
                  v.lon >= 0 ? 'E' : 'W', tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
}

std::string EventText(const std::string& deviceId, int type, std::uint32_t time) {
    return Format("DEVICEID:%s EVENTTYPE:%d EVENTTIME:%u", deviceId.c_str(), type, time);
}

std::string DeviceLogText(const std::string& deviceId, int type, int subtype, std::uint32_t time,
                          const std::string& message) {
    // Type 4 has no SUBTYPE field, so the subtype argument is ignored for it. In both forms the
    // message stands last and is what Format cuts first.
    if (type == 4)
        return Format("DEVICEID:%s TYPE:%d TIME:%u MSG:%s", deviceId.c_str(), type, time, message.c_str());
    return Format("DEVICEID:%s TYPE:%d SUBTYPE:%d TIME:%u MSG:%s", deviceId.c_str(), type, subtype, time,
                  message.c_str());
}

std::string RecordFileText(const std::string& deviceId, int channel, int type, std::uint32_t start,
                           std::uint32_t end, int imgFormat, int streamFlag, int size, int offset,
                           const std::string& fileName) {
    return Format("DEVICEID:%s CH:%d TYPE:%d STARTTIME:%u ENDTIME:%u IMGFORMAT:%d STREAMFLAG:%d "
                  "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t  FILESIZE:%d FILEOFFSET:%d FILENAME:%s",
                  deviceId.c_str(), channel, type, start, end, imgFormat, streamFlag, size, offset,
                  fileName.c_str());
}

}  // namespace sim::device
