/*
 * Turns the raw text fields of a GPS record into the display texts of one search row. BuildGpsRow
 * drives the work: it formats the time, lets ChangeGPS rewrite the coordinates inside the record,
 * then copies those and the course, speed and mileage texts into the row. The remaining functions
 * read the display texts back, as numbers for a speed, as signed decimals for coordinates and as
 * seconds when ThinRows spaces rows out in time. A change to a text format therefore has to be
 * matched in the function that reads it.
 */
#include "search/GpsRows.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "shell/GpsCorrection.h"
#include "shell/SystemDep.h"
#include "win/CodePage.h"
#include "win/Format.h"

// Splits the value into degrees, whole minutes and the fraction of a minute. 11404.5 gives 114, 4
// and 0.5, and 0.5 * 100 / 6000 is 0.5 / 60, so the result is 114 + 4/60 + 0.5/60 = 114.075.
double DegreesOf(double v) {
    const long long d = static_cast<long long>(v) / 100;
    const double rest = v - 100.0 * static_cast<double>(d);
    const double m = std::trunc(rest);
    const double f = v - std::trunc(v);
    return static_cast<double>(d) + m / 60.0 + f * 100.0 / 6000.0;
}

namespace {

std::string Coordinate(double value, const std::string& indicator, const char* positive, const char* negative,
                       const char* posLetter, const char* negLetter) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", value);
    std::string text = std::string(buf).substr(0, 16);
    // The indicators hold character codes as decimal text: "69" is E, "87" W, "78" N and "83" S.
    // With another indicator the number goes out without a letter.
    if (indicator == positive) text += posLetter;
    else if (indicator == negative) text += negLetter;
    return text;
}

}  // namespace

// Must run once per record: it replaces the ddmm.mmmm texts it reads with decimal degrees, and a
// second run would split those again as degrees and minutes.
void ChangeGPS(HistoryGPS_t& record, bool correct) {
    double lat = DegreesOf(std::atof(record.latitude.c_str()));
    double lon = DegreesOf(std::atof(record.longitude.c_str()));
    if (correct) {
        // Outside the correction grid the point stays as it is.
        double wgsLon = lon, wgsLat = lat;
        Mars2Wgs(wgsLon, lon, lat, wgsLat);
        lon = wgsLon;
        lat = wgsLat;
    }
    // An empty field parses as 0, so it is kept empty here instead of showing as a coordinate on
    // the equator or the zero meridian.
    const bool emptyLat = record.latitude.empty(), emptyLon = record.longitude.empty();
    record.longitude = emptyLon ? std::string() : Coordinate(lon, record.e_w_indicator, "69", "87", " E", " W");
    record.latitude = emptyLat ? std::string() : Coordinate(lat, record.n_s_indicator, "78", "83", " N", " S");
}

std::wstring FormatGpsTime(const HistoryGPS_t& record) {
    const int d = std::atoi(record.date.c_str());
    // The date is ddmmyy read as a number, so 10100 is 010100, 1 January 2000, the smallest valid
    // date.
    if (d < 10100) return std::wstring();
    std::string t = std::to_string(d);
    // The number has lost the leading zero of days 1 to 9. 50324 becomes "050324" again, which
    // reads as 5 March 2024.
    if (t.size() < 6) t = "0" + t;
    const int year = 2000 + std::atoi(t.substr(4, 2).c_str());
    const int month = std::atoi(t.substr(2, 2).c_str());
    const int day = std::atoi(t.substr(0, 2).c_str());
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return std::wstring();
    const std::string& u = record.utc_position;
    // Two digits at the given place of hhmmss; digits that are absent count as 0, so "0815" is
    // 08:15:00.
    auto part = [&u](size_t at) { return u.size() >= at + 2 ? std::atoi(u.substr(at, 2).c_str()) : 0; };
    SYSTEMTIME utc{};
    utc.wYear = static_cast<WORD>(year);
    utc.wMonth = static_cast<WORD>(month);
    utc.wDay = static_cast<WORD>(day);
    utc.wHour = static_cast<WORD>(part(0));
    utc.wMinute = static_cast<WORD>(part(2));
    utc.wSecond = static_cast<WORD>(part(4));
    SYSTEMTIME local{};
    UtcToLocalSystemTime(utc, local);
    wchar_t buf[64];
    std::swprintf(buf, 64, L"%d-%02d-%02d %02d:%02d:%02d", local.wYear, local.wMonth, local.wDay, local.wHour,
                  local.wMinute, local.wSecond);
    return buf;
}

const std::wstring& CourseText(const std::string& course, const DirectionTexts& directions) {
    const int c = std::atoi(course.c_str());
    // Adding 22 centres each 45-degree sector on its direction: 22 still gives index 0, 23 gives
    // 1, and 338 gives 8, which wraps to 0 for north. The mask keeps the index within 0 to 7 for a
    // negative course as well.
    return directions[static_cast<size_t>(((c + 22) / 45) % 8) & 7];
}

std::wstring SpeedText(const std::string& knots, bool miles) {
    float s = static_cast<float>(std::atof(knots.c_str()));
    s = s * 1.852f;
    if (miles) s = static_cast<float>(s / 1.609344);
    wchar_t buf[64];
    std::swprintf(buf, 64, L"%.3f", static_cast<double>(s));
    std::wstring text = std::wstring(buf).substr(0, 30);
    // The test is on the rounded text, so a speed that rounds to zero also shows as "0".
    if (text == L"0.000") text = L"0";
    return text + (miles ? L" MPH" : L" km/h");
}

std::wstring MileageText(const std::string& km, bool miles) {
    const double m = std::atof(km.c_str());
    if (miles) {
        const double x = m / 1.609344;
        wchar_t buf[64];
        std::swprintf(buf, 64, L"%.3f", x);
        std::wstring text = buf;
        if (text == L"0.000") text = L"0";
        return text + (x > 0 ? L" miles" : L" mile");
    }
    wchar_t buf[64];
    std::swprintf(buf, 64, L"%.1f", m);
    std::wstring text = buf;
    if (text == L"0.0") text = L"0";
    return text + L" km";
}

GpsSearchRow BuildGpsRow(HistoryGPS_t& r, int index, const std::wstring& vehicle, const DirectionTexts& directions,
                         bool miles, bool correct) {
    GpsSearchRow row;
    row.index = index;
    row.recordId = std::strtoll(r.autoid.c_str(), nullptr, 10);
    row.vehicle = vehicle;
    if (!r.addr.empty()) row.address = win::Cp936ToWide(r.addr);
    row.gpsTime = FormatGpsTime(r);
    // Comes before the coordinates are copied, as the row takes the rewritten texts. It changes
    // the caller's record, so a record can be built into a row only once.
    ChangeGPS(r, correct);
    // Widening character by character is enough because ChangeGPS leaves only digits, signs, a
    // point, a blank and a letter.
    row.latitude = std::wstring(r.latitude.begin(), r.latitude.end());
    row.longitude = std::wstring(r.longitude.begin(), r.longitude.end());
    row.course = CourseText(r.course_over_ground, directions);
    row.speed = SpeedText(r.speed_over_ground, miles);
    row.mileage = MileageText(r.km, miles);
    return row;
}

// Parsing stops at the blank before the unit, so km/h and MPH texts are not told apart.
float SpeedValueOf(const std::wstring& speedText) { return std::wcstof(speedText.c_str(), nullptr); }

std::wstring GeoCoordinate(const std::wstring& text) {
    const size_t blank = text.find(L' ');
    if (blank == std::wstring::npos) return text;
    const std::wstring number = text.substr(0, blank);
    const std::wstring letter = text.substr(blank + 1);
    return (letter == L"S" || letter == L"W") ? L"-" + number : number;
}

namespace {
bool ReadTime(const std::wstring& text, long long& seconds) {
    SYSTEMTIME st{};
    int y, mo, d, h, mi, s;
    // The empty text that FormatGpsTime gives for an invalid date fails here, and seconds is then
    // left unchanged.
    if (std::swscanf(text.c_str(), L"%04d-%02d-%02d %02d:%02d:%02d", &y, &mo, &d, &h, &mi, &s) != 6) return false;
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(mo);
    st.wDay = static_cast<WORD>(d);
    st.wHour = static_cast<WORD>(h);
    st.wMinute = static_cast<WORD>(mi);
    st.wSecond = static_cast<WORD>(s);
    seconds = static_cast<long long>(SystemTimeToUnixTime(st));
    return true;
}
}  // namespace

// The pointers lead into the caller's map, so they hold only while its rows exist. With step 60
// and times 0, 30, 60, 100 and 125 s, the rows at 0, 60 and 125 are kept.
std::vector<const GpsSearchRow*> ThinRows(const GpsRowsByVehicle& rows, int step) {
    std::vector<const GpsSearchRow*> kept;
    for (const auto& [vehicle, byId] : rows) {
        bool haveReference = false;
        long long reference = 0;
        for (const auto& [id, row] : byId) {
            if (step <= 0) {
                kept.push_back(&row);
                continue;
            }
            long long t = 0;
            // A row whose time cannot be read is kept only as its vehicle's first.
            const bool readable = ReadTime(row.gpsTime, t);
            if (!haveReference) {
                kept.push_back(&row);
                // Only a readable time becomes the reference; until one comes, each row of the
                // vehicle is kept.
                haveReference = readable;
                reference = t;
                continue;
            }
            // A row older than the last kept one is dropped and does not move the reference back.
            if (!readable || t < reference) continue;
            if (t - reference >= step) {
                kept.push_back(&row);
                reference = t;
            }
        }
    }
    return kept;
}
