// The zone (dash-ship) alarms' pure parts, shared by the zone alarm log and
// the zone track replay: one record of the data service as a ZoneAlarmRow,
// the query's time texts, a replayed point's display fields, the map page's
// path call, and the ".gps_dash_ship" track file (writer and reader).
//
// A replayed point uses these fields of GpsDisplayInfo: vehicleName (busid),
// speedText, longitudeText and latitudeText (with hemisphere), timeText
// (dbtime), addressText (geocoded), longitudeValue and latitudeValue (the
// corrected coordinates), timeSeconds (utc_position), chartValue (water
// value) and pending (asked of the geocoder).
//
// Threads: any; nothing is shared.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "quillet/QuilletTypes.h"
#include "shell/DeviceRecords.h"
#include "win/WinTypes.h"

// The sixteen texts of one zone alarm, in the file's column order.
enum ZoneField {
    kZoneAutoId, kZoneBusId, kZoneSign, kZoneStatus, kZoneLatitude, kZoneLongitude, kZoneHeight, kZoneSpeed,
    kZoneCourse, kZoneOpt, kZoneType, kZoneId, kZoneDbTime, kZoneWaterVal, kZoneUtcPosition, kZoneReservedId,
    kZoneFields
};

struct ZoneAlarmRow {
    std::array<std::wstring, kZoneFields> text;
    const std::wstring& operator[](int field) const { return text[static_cast<size_t>(field)]; }
    std::wstring& operator[](int field) { return text[static_cast<size_t>(field)]; }
};

// A record of the data service: texts from code page 936, coordinates from
// millionths of a degree to "%f" degrees.
ZoneAlarmRow MakeZoneAlarmRow(const region_dashship_data& record);
// A picker's local date-time as the query sends it: converted to UTC, then
// seconds since 1970 as decimal text (the low 32 bits, as "%d").
std::string ZoneQueryTime(const SYSTEMTIME& localPicker);

// The speed as shown: the stored number, or in mph when `miles`; " km/h" or " MPH".
std::wstring ZoneSpeedText(const std::wstring& speed, bool miles);
// Both texts corrected from GCJ-02 to WGS-84 and rewritten "%f": 0, or -2
// outside the grid's bounds (the values unchanged).
int Mars2WgsText(std::wstring& latitude, std::wstring& longitude);
// A replayed point of a row (the corrected coordinates included).
void FillPointInfo(const ZoneAlarmRow& row, bool miles, GpsDisplayInfo& point);
// The path call of one point; every text goes in as a quoted literal.
std::wstring AddHistoryPathDashshipScript(const GpsDisplayInfo& point, const ZoneAlarmRow& row);

// ---- track files ----

// The file's first line.
extern const char kZoneTrackHeader[];
// The file's bytes: the header, then one line per row of its sixteen texts in
// code page 936 joined by ","; lines joined by "\r\n", none after the last.
std::string ZoneTrackFileBytes(const std::vector<ZoneAlarmRow>& rows);
// Parses a file's bytes: the header is dropped, every started line is a row.
std::vector<ZoneAlarmRow> ParseZoneTrackFile(const std::string& bytes);
// Writes `rows` to `path` (a Windows path), replacing a file: 0 or -1.
int WriteZoneTrackFile(const std::wstring& path, const std::vector<ZoneAlarmRow>& rows);
// Reads `path` into `rows`: 0, or -1 when it cannot be opened (no rows).
int ReadZoneTrackFile(const std::wstring& path, std::vector<ZoneAlarmRow>& rows);
