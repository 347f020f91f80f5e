/*
 * Carries zone alarms between four forms: service record, row of texts, replay point with its map
 * script, and track file. MakeZoneAlarmRow and ParseZoneTrackFile both yield the same row type, so
 * the replay side need not know where a row came from. FillPointInfo must run before
 * AddHistoryPathDashshipScript, which takes most values from the point but the course from the
 * row, so both arguments must describe the same alarm.
 */
#include "fences/ZoneTrack.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <iterator>

#include "search/HistoryTrack.h"
#include "shell/GpsCorrection.h"
#include "shell/SystemDep.h"
#include "shell/web/JsText.h"
#include "win/CodePage.h"
#include "win/Format.h"

namespace {

// Six decimals keep every digit of the millionths: "31234567" becomes "31.234567". Text that is
// not a number, or is empty, gives "0.000000".
std::wstring Degrees(const std::string& millionths) {
    return win::Format(L"%f", std::atof(millionths.c_str()) / 1000000.0);
}

}  // namespace

ZoneAlarmRow MakeZoneAlarmRow(const region_dashship_data& r) {
    ZoneAlarmRow row;
    // The order must match ZoneField, since the position in this table is the row's index. The two
    // null entries are latitude and longitude, which need scaling and are filled after the loop.
    const std::string* asIs[kZoneFields] = {&r.autoid, &r.BusId,  &r.sign,    &r.status, nullptr,      nullptr,
                                            &r.height, &r.speed,  &r.course,  &r.opt,    &r.zoneType,  &r.zoneID,
                                            &r.dbtime, &r.waterVal, &r.utc_position, &r.reservedid};
    for (int f = 0; f < kZoneFields; ++f)
        if (asIs[f]) row[f] = win::Cp936ToWide(*asIs[f]);
    row[kZoneLatitude] = Degrees(r.latitude);
    row[kZoneLongitude] = Degrees(r.longitude);
    return row;
}

std::string ZoneQueryTime(const SYSTEMTIME& localPicker) {
    SYSTEMTIME utc{};
    LocalToUtcSystemTime(localPicker, utc);
    return std::to_string(static_cast<int>(static_cast<std::uint32_t>(SystemTimeToUnixTime(utc))));
}

std::wstring ZoneSpeedText(const std::wstring& speed, bool miles) {
    float value = static_cast<float>(std::wcstod(speed.c_str(), nullptr));
    if (miles) value = static_cast<float>(value * 1.852 / 1.609344);
    std::wstring text = win::Format(L"%.3f", static_cast<double>(value));
    // The comparison comes after rounding, so a speed of 0.0004 also shows as a plain "0" before
    // its unit.
    if (text == L"0.000") text = L"0";
    return text + (miles ? L" MPH" : L" km/h");
}

int Mars2WgsText(std::wstring& latitude, std::wstring& longitude) {
    const double lat = std::wcstod(latitude.c_str(), nullptr);
    const double lon = std::wcstod(longitude.c_str(), nullptr);
    double outLat = lat, outLon = lon;
    const int answer = Mars2Wgs(outLon, lon, lat, outLat) == 0 ? 0 : -2;
    // The inputs are put back on failure, so whatever the call left in the outputs is not used.
    // The texts are still rewritten below: "31.2" comes back as "31.200000" even with -2.
    if (answer != 0) {
        outLat = lat;
        outLon = lon;
    }
    latitude = win::Format(L"%f", outLat);
    longitude = win::Format(L"%f", outLon);
    return answer;
}

void FillPointInfo(const ZoneAlarmRow& row, bool miles, GpsDisplayInfo& point) {
    point.vehicleName = row[kZoneBusId];
    point.speedText = ZoneSpeedText(row[kZoneSpeed], miles);
    // The hemisphere follows the sign of the degrees.
    const double lat = std::wcstod(row[kZoneLatitude].c_str(), nullptr);
    const double lon = std::wcstod(row[kZoneLongitude].c_str(), nullptr);
    point.longitudeText = row[kZoneLongitude] + (lon < 0 ? L" W" : L" E");
    point.latitudeText = row[kZoneLatitude] + (lat < 0 ? L" S" : L" N");
    point.timeText = row[kZoneDbTime];
    point.addressText.clear();
    // Mars2WgsText works in place, so it gets copies; the display texts above keep the row's
    // uncorrected degrees. Its answer can be ignored because a failed correction leaves the
    // original coordinates.
    point.latitudeValue = row[kZoneLatitude];
    point.longitudeValue = row[kZoneLongitude];
    Mars2WgsText(point.latitudeValue, point.longitudeValue);
    point.timeSeconds = static_cast<std::int32_t>(std::wcstol(row[kZoneUtcPosition].c_str(), nullptr, 10));
    point.chartValue = std::wcstod(row[kZoneWaterVal].c_str(), nullptr);
    point.pending = 0;
}

std::wstring AddHistoryPathDashshipScript(const GpsDisplayInfo& point, const ZoneAlarmRow& row) {
    using kvweb::JsQuote;
    // The coordinates are the corrected ones. The chart value loses its fraction here, so 12.7 is
    // sent as '12'.
    return L"AddHistoryPath_dashship(" + JsQuote(point.vehicleName) + L"," + JsQuote(point.latitudeValue) + L"," +
           JsQuote(point.longitudeValue) + L"," + JsQuote(row[kZoneCourse]) + L"," + JsQuote(point.timeText) + L"," +
           JsQuote(point.speedText) + L"," + win::Format(L"'%d'", static_cast<int>(point.chartValue)) + L",'','')";
}

// ---- track files ----

const char kZoneTrackHeader[] =
    "autoid,busid,sign,status,latitude,longitude,height,speed,course,opt,zonetype,zoneid,dbtime,waterva,"
    "utc_position,reservedid";

std::string ZoneTrackFileBytes(const std::vector<ZoneAlarmRow>& rows) {
    std::string out = kZoneTrackHeader;
    for (const ZoneAlarmRow& row : rows) {
        // The break goes before each row, so an empty list yields the header alone.
        out += "\r\n";
        // The texts go out as they are held: nothing is quoted.
        for (int f = 0; f < kZoneFields; ++f) {
            if (f) out += ',';
            out += win::WideToCp936(row[f]);
        }
    }
    return out;
}

std::vector<ZoneAlarmRow> ParseZoneTrackFile(const std::string& bytes) {
    std::vector<ZoneAlarmRow> rows;
    // The loop below indexes sixteen fields without a check, so it relies on ParseTrackFields
    // giving each line that many.
    for (const std::vector<std::string>& fields : ParseTrackFields(bytes, 5, kZoneFields)) {
        ZoneAlarmRow row;
        for (int f = 0; f < kZoneFields; ++f) {
            const std::string& text = fields[static_cast<size_t>(f)];
            // Keeps the text up to its first NUL; without one, find returns npos and substr takes
            // the whole field.
            row[f] = win::Cp936ToWide(text.substr(0, text.find('\0')));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

int WriteZoneTrackFile(const std::wstring& path, const std::vector<ZoneAlarmRow>& rows) {
    return WriteTrackFileBytes(path, ZoneTrackFileBytes(rows));
}

int ReadZoneTrackFile(const std::wstring& path, std::vector<ZoneAlarmRow>& rows) {
    rows.clear();
    std::string bytes;
    // The return value, not an empty `rows`, tells a failed read from a file without alarms.
    if (ReadTrackFileBytes(path, bytes) != 0) return -1;
    rows = ParseZoneTrackFile(bytes);
    return 0;
}
