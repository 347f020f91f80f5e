// The history track's pure parts: one GPS record of the data service as a
// display row, the coordinate conversion of the drawn path, the query's time
// texts with the zone shift, the 48-hour range check, the distance label,
// the map page's path call, and the ".gps" track file (writer and reader).
//
// A display row uses these fields of GpsDisplayInfo: vehicleName, speedText
// and chartValue (speed), longitudeText, latitudeText, timeText and
// timeSeconds (UTC), extraText1 (mileage text) and floatValue (mileage),
// extraText2 (distance since the first row), longitudeValue and
// latitudeValue (corrected position), addressText and pending (asked of the
// geocoder).
//
// Threads: any; nothing is shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "quillet/QuilletTypes.h"
#include "shell/DeviceRecords.h"
#include "win/WinTypes.h"

// Longest span of a track query, inclusive.
constexpr long long kMaxTrackSeconds = 48 * 3600;
// Rows per data call of a track query.
constexpr int kTrackPageRows = 10000;

// ddmm.mmmm as decimal degrees: whole degrees from the integer part / 100.
double TrackDegrees(double degreesMinutes);
// The display row of one point; `miles` selects mph and miles.
void FillDisplayRow(const HistoryGPS_t& record, bool miles, GpsDisplayInfo& row);
// Both texts become "%f" decimal degrees, corrected through the GPS grid when
// `correct`: 0 corrected, -1 not asked, -2 outside the grid (uncorrected).
int ConvertCoordinates(std::string& latitude, std::string& longitude, bool correct);

// The zone shift of the query times in seconds: the whole hours of the
// standard-time offset east of UTC (daylight saving not applied).
long long TrackZoneShiftSeconds();
// A picker time taken as UTC, less `shift`, as "YYYY-MM-DD hh:mm:ss".
std::string TrackQueryTime(const SYSTEMTIME& picker, long long shift);
// start <= end and at most 48 hours apart, both taken as UTC.
bool TrackRangeValid(const SYSTEMTIME& start, const SYSTEMTIME& end);
// Pages of a count of rows; 0 for no rows and for a count too large to page
// (the service's count is then taken as failed).
int TrackPageCount(int rows);

// The distance label from the "km" texts of the first and the last point.
std::wstring TrackMileageText(const std::string& firstKm, const std::string& lastKm, bool miles);
// The path call of one point, every argument a quoted script string.
std::wstring AddHistoryPathScript(const std::wstring& vehicle, const std::wstring& latitude,
                                  const std::wstring& longitude, const std::wstring& course,
                                  const std::wstring& time, const std::wstring& speed, const std::wstring& mileage);

// A whole track for the map page in one call, in place of a path call per
// point (a script per point takes the page seconds at fleet scale):
// "AddHistoryPathPacked(vehicles, positions, courses, times, speeds)".
//   vehicles   runs of points of one vehicle: [['name', count], ...]
//   positions  base64 of little-endian 32-bit millionths of a degree,
//              latitude then longitude of each point; both -2^31 for a point
//              whose texts are no decimal degrees within range
//   courses, times, speeds
//              one text per point, joined by line breaks (a line break
//              within a text becomes a space)
// Every text is a quoted script string.
class TrackPathPacker {
public:
    // Appends a point: the texts of the per-point call but the mileage.
    void Add(const std::wstring& vehicle, const std::wstring& latitude, const std::wstring& longitude,
             const std::wstring& course, const std::wstring& time, const std::wstring& speed);
    std::size_t Count() const { return count_; }
    std::wstring Script() const;

private:
    std::vector<std::pair<std::wstring, std::size_t>> vehicles_;
    std::string positions_;
    std::wstring courses_, times_, speeds_;  // escaped texts, an escaped line break between them
    std::size_t count_ = 0;
};

// One point of a track being replayed: its display row (mph and miles when
// `miles`) with the position converted (corrected through the GPS grid when
// `correct`) and signed by its indicators, as the path and the geocoder take
// it, and the point added to `path`.
void AddTrackPoint(const HistoryGPS_t& record, bool miles, bool correct, GpsDisplayInfo& row, TrackPathPacker& path);

// ---- track files ----

// Header text ids of a track file, in order.
extern const wchar_t* const kTrackFileHeaderIds[10];
// The file's bytes: the header line of `header` (wide, to code page 936),
// then one line per row of its ten fields as they are held; lines joined by
// "\r\n", none after the last.
std::string TrackFileBytes(const std::vector<std::wstring>& header, const std::vector<HistoryGPS_t>& rows);
// Writes the bytes to `path` (a Windows path), replacing a file: 0 or -1.
int WriteTrackFileBytes(const std::wstring& path, const std::string& bytes);
// Parses a file's bytes: the header is dropped, every started line is a row.
std::vector<HistoryGPS_t> ParseTrackFile(const std::string& bytes);
// The rows of a track file's bytes, as the track files are read: "\r\n"
// read as "\n"; the header is `headerFields` texts up to "," and the rest
// of its line; a row is `fields` - 1 texts up to the next "," (not bound to
// lines) and the rest of its line; every started line is a row.
std::vector<std::vector<std::string>> ParseTrackFields(const std::string& bytes, int headerFields, int fields);
// The whole file at `path`: 0, or -1 when it cannot be opened.
int ReadTrackFileBytes(const std::wstring& path, std::string& bytes);
// Reads and parses `path`: 0, or -1 when it cannot be opened.
int ReadTrackFileRows(const std::wstring& path, std::vector<HistoryGPS_t>& rows);

// The map page of a track page by the settings' map type and the language.
std::wstring TrackMapPage(int mapType, int langIndex);
