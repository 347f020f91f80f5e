// The rows of the GPS search: one GPS record of the data service turned into
// display texts, and the reading back of those texts that the filters and
// the geocoding need. Pure functions; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "quillet/QuilletTypes.h"

namespace dui {
class CControlUI;
}

struct GpsSearchRow {
    std::int32_t index = 0;
    std::int64_t recordId = 0;  // the service's "autoid": time order across days and fleets
    std::wstring vehicle;
    std::wstring latitude;
    std::wstring longitude;
    std::wstring speed;
    std::wstring course;
    std::wstring gpsTime;
    std::wstring mileage;
    std::wstring address;
    dui::CControlUI* element = nullptr;  // owned by the list
    std::uint8_t addressRequested = 0;
};

// The eight direction texts, north first, clockwise.
using DirectionTexts = std::array<std::wstring, 8>;

// ddmm.mmmm (or dddmm.mmmm) as decimal degrees.
double DegreesOf(double degreesMinutes);
// Rewrites the record's latitude and longitude as "%f" decimal degrees with
// their hemisphere letter; `correct` runs the pair through Mars2Wgs.
void ChangeGPS(HistoryGPS_t& record, bool correct);
// The record's UTC date and time as local "%d-%02d-%02d %02d:%02d:%02d", or
// empty for an invalid date.
std::wstring FormatGpsTime(const HistoryGPS_t& record);
// The compass text of a course in degrees.
const std::wstring& CourseText(const std::string& course, const DirectionTexts& directions);
// "18.520 km/h" or "11.508 MPH" from knots; "0 km/h" for 0.
std::wstring SpeedText(const std::string& knots, bool miles);
// "1234.6 km", or "767.120 miles" / "0 mile" in miles mode.
std::wstring MileageText(const std::string& km, bool miles);
// The whole row of record `r` at `index` (the record is changed by ChangeGPS).
GpsSearchRow BuildGpsRow(HistoryGPS_t& r, int index, const std::wstring& vehicle, const DirectionTexts& directions,
                         bool miles, bool correct);

// The leading number of a speed text (the unit ignored), single precision.
float SpeedValueOf(const std::wstring& speedText);
// A display coordinate ("22.559463 S") as the signed decimal the geocoder
// takes ("-22.559463"); the text as it is when it carries no letter.
std::wstring GeoCoordinate(const std::wstring& displayText);

// Rows by vehicle (code-page-936 name) and record id.
using GpsRowsByVehicle = std::map<std::string, std::map<std::int64_t, GpsSearchRow>>;
// The rows an export option keeps: every row (step 0), or per vehicle the
// rows at least `step` seconds after the last row kept.
std::vector<const GpsSearchRow*> ThinRows(const GpsRowsByVehicle& rows, int step);
