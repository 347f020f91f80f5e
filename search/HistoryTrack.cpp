/*
 * Prepares a vehicle's recorded track for the list, the chart, the map page and track files.
 * AddTrackPoint takes one record through FillDisplayRow for the texts and through
 * ConvertCoordinates for signed decimal degrees, then hands both to a TrackPathPacker, whose
 * Script sends the collected points to the page in one call. TrackFileBytes and ParseTrackFile are
 * a pair that must agree on field order and line ends, with separate functions for the disk
 * access. Small helpers cover query times, range checks, page counts and the choice of map page.
 */
#include "search/HistoryTrack.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include "shell/GpsCorrection.h"
#include "shell/SystemDep.h"
#include "shell/web/JsText.h"
#include "win/CodePage.h"
#include "win/Format.h"
#include "win/FreshFile.h"
#include "win/Path.h"

// Integer division by 100 cuts off the minutes: 2233.5678 gives 22 degrees and 33.5678 minutes, so
// 22 + 33.5678 / 60 = 22.559463. Truncation gives both parts the same sign, so a negative value
// converts correctly too.
double TrackDegrees(double v) {
    const long long degrees = static_cast<long long>(std::trunc(v)) / 100;
    const double minutes = v - 100.0 * static_cast<double>(degrees);
    return static_cast<double>(degrees) + minutes / 60.0;
}

namespace {

std::string DecimalText(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", v);
    return buf;
}

// "%f" of the degrees with the hemisphere letter; empty for an empty text.
std::wstring CoordinateText(const std::string& text, const std::string& indicator, const char* positive,
                            const char* negative, const wchar_t* posLetter, const wchar_t* negLetter) {
    if (text.empty()) return std::wstring();
    std::wstring out = win::Cp936ToWide(DecimalText(TrackDegrees(std::atof(text.c_str()))));
    if (indicator == positive) out += posLetter;
    else if (indicator == negative) out += negLetter;
    return out;
}

}  // namespace

// Fills only its own fields of the row. When the date is empty or "0", timeText and timeSeconds
// keep what they held before the call.
void FillDisplayRow(const HistoryGPS_t& r, bool miles, GpsDisplayInfo& row) {
    row.vehicleName = win::Cp936ToWide(r.busid);

    float speed = static_cast<float>(std::atof(r.speed_over_ground.c_str())) * 1.852f;
    if (miles) speed = static_cast<float>(speed / 1.609344);
    std::wstring speedText = win::Format(L"%.3f", static_cast<double>(speed));
    if (speedText == L"0.000") speedText = L"0";
    row.speedText = speedText + (miles ? L" MPH" : L" km/h");
    // The chart gets the speed in the unit of the text, so both depend on the miles setting.
    row.chartValue = speed;

    row.longitudeText = CoordinateText(r.longitude, r.e_w_indicator, "69", "87", L" E", L" W");
    row.latitudeText = CoordinateText(r.latitude, r.n_s_indicator, "78", "83", L" N", L" S");

    if (!r.date.empty() && r.date != "0") {
        std::string d = r.date;
        // Restores the leading zero of a day below 10, so that day, month and year stand at places
        // 0, 2 and 4.
        if (d.size() < 6) d = "0" + d;
        auto two = [](const std::string& s, size_t at) {
            return s.size() >= at + 2 ? std::atoi(s.substr(at, 2).c_str()) : 0;
        };
        // Keeps hhmmss and drops a fraction of a second; a shorter text gives 0 for the parts it
        // lacks.
        const std::string u = r.utc_position.substr(0, 6);
        SYSTEMTIME utc{};
        utc.wYear = static_cast<WORD>(2000 + two(d, 4));
        utc.wMonth = static_cast<WORD>(two(d, 2));
        utc.wDay = static_cast<WORD>(two(d, 0));
        utc.wHour = static_cast<WORD>(two(u, 0));
        utc.wMinute = static_cast<WORD>(two(u, 2));
        utc.wSecond = static_cast<WORD>(two(u, 4));
        // Seconds come from the UTC time, before the conversion below; only the text is in local
        // time.
        row.timeSeconds = static_cast<std::int32_t>(SystemTimeToUnixTime(utc));
        SYSTEMTIME local{};
        UtcToLocalSystemTime(utc, local);
        row.timeText = win::Format(L"%04d-%02d-%02d %02d:%02d:%02d", local.wYear, local.wMonth, local.wDay,
                                   local.wHour, local.wMinute, local.wSecond);
    }

    // Parsing stops at the decimal point: "1234.6" counts as 1234 km for the number and for the
    // miles conversion.
    const long km = std::strtol(r.km.c_str(), nullptr, 10);
    std::wstring mileage;
    if (miles) {
        mileage = win::Format(L"%.3f", static_cast<double>(km) / 1.609344);
        // Read back from the text, so that the number equals the three decimals shown.
        row.floatValue = static_cast<float>(std::wcstod(mileage.c_str(), nullptr));
    } else {
        // In kilometres the text shows the record's own figure, decimals included, while
        // floatValue holds whole kilometres.
        mileage = win::Cp936ToWide(r.km);
        row.floatValue = static_cast<float>(km);
    }
    std::wstring compact;
    for (wchar_t c : mileage)
        if (c != L' ') compact += c;
    row.extraText1 = compact + (miles ? L" mile" : L" km");
}

// Rewrites both texts from ddmm.mmmm to decimal degrees. Returns 0 when corrected, -1 when no
// correction was asked for and -2 when it failed; in the last two cases the texts hold the
// uncorrected degrees. Hemisphere letters are not seen here, so the caller adds the sign.
int ConvertCoordinates(std::string& latitude, std::string& longitude, bool correct) {
    const double lat = TrackDegrees(std::atof(latitude.c_str()));
    const double lon = TrackDegrees(std::atof(longitude.c_str()));
    int answer = -1;
    double outLat = lat, outLon = lon;
    if (correct) {
        answer = Mars2Wgs(outLon, lon, lat, outLat);
        if (answer != 0) {
            DebugLogA("HistoryTrack.cpp(ConvertCoordinates)", "KvCLIENT---Mars2WgsHistory return");
            // A failed call may not leave a half-changed pair, so both values go back to the
            // input.
            outLat = lat;
            outLon = lon;
            answer = -2;
        }
    }
    latitude = DecimalText(outLat);
    longitude = DecimalText(outLon);
    return answer;
}

long long TrackZoneShiftSeconds() {
    tzset();
    // `timezone` is the standard offset west of UTC in seconds: the bias.
    const long biasMinutes = ::timezone / 60;
    // The bias is negative east of Greenwich: at UTC+8 it is -480 minutes, and -480 / -60 * 3600
    // gives 28800. The integer division yields whole hours.
    return static_cast<long long>(biasMinutes / -60) * 3600;
}

std::string TrackQueryTime(const SYSTEMTIME& picker, long long shift) {
    // Subtracting in seconds carries over day, month and year: with a shift of 28800, 2024-03-01
    // 05:00:00 becomes 2024-02-29 21:00:00.
    const long long t = static_cast<long long>(SystemTimeToUnixTime(picker)) - shift;
    SYSTEMTIME st{};
    UnixTimeToSystemTime(static_cast<std::int32_t>(t), st);
    return win::Format("%04d-%02d-%02d %02d:%02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                       st.wSecond);
}

bool TrackRangeValid(const SYSTEMTIME& start, const SYSTEMTIME& end) {
    const long long a = static_cast<long long>(SystemTimeToUnixTime(start));
    const long long b = static_cast<long long>(SystemTimeToUnixTime(end));
    // Equal times pass, and so does a span of exactly kMaxTrackSeconds.
    return a <= b && b - a <= kMaxTrackSeconds;
}

int TrackPageCount(int rows) {
    // The addition below would overflow for a row count near the int limit, so such a count gives
    // 0 pages, as does zero or a negative one.
    if (rows <= 0 || rows > std::numeric_limits<int>::max() - (kTrackPageRows - 1)) return 0;
    // Rounds up: a full page gives 1, one row more gives 2.
    return (rows + kTrackPageRows - 1) / kTrackPageRows;
}

std::wstring TrackMileageText(const std::string& firstKm, const std::string& lastKm, bool miles) {
    // Both readings are cut to whole kilometres before subtracting: "1000.9" to "1010.2" gives 10.
    const long d = std::strtol(lastKm.c_str(), nullptr, 10) - std::strtol(firstKm.c_str(), nullptr, 10);
    if (miles) return win::Format(L"%.3f%s", static_cast<double>(d) / 1.609344, L" miles");
    return win::Format(L"%ld%s", d, L" km");
}

std::wstring AddHistoryPathScript(const std::wstring& vehicle, const std::wstring& latitude,
                                  const std::wstring& longitude, const std::wstring& course, const std::wstring& time,
                                  const std::wstring& speed, const std::wstring& mileage) {
    using kvweb::JsQuote;
    // No quotes are written around the arguments here; they have to come from JsQuote. The eighth
    // argument is always an empty text.
    return L"AddHistoryPath(" + JsQuote(vehicle) + L"," + JsQuote(latitude) + L"," + JsQuote(longitude) + L"," +
           JsQuote(course) + L"," + JsQuote(time) + L"," + JsQuote(speed) + L"," + JsQuote(mileage) + L",'')";
}

namespace {

// Millionths of a degree of a decimal-degree text, or none (-2^31) for a
// text that is no number or lies beyond `limit`.
std::int32_t Microdegrees(const std::wstring& text, double limit) {
    constexpr std::int32_t kNone = INT32_MIN;
    if (!kvweb::IsJsNumber(text)) return kNone;
    const double v = std::wcstod(text.c_str(), nullptr);
    // The limit is checked before the cast: 180 degrees are 180000000, well inside 32 bits and far
    // from kNone. A NaN fails the comparison and gives kNone.
    return std::fabs(v) <= limit ? static_cast<std::int32_t>(std::llround(v * 1e6)) : kNone;
}

void AppendLittleEndian(std::string& out, std::int32_t v) {
    // Shifting the unsigned form takes the bytes of a negative value as its two's complement, so
    // -1 becomes four FF bytes.
    const auto u = static_cast<std::uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>(u >> shift & 0xFF);
}

// One text of a column: escaped, after a separator unless it is the first.
void AppendColumnText(std::wstring& column, bool first, const std::wstring& text) {
    // Writes a backslash and an n, which the page's script reads as a line break inside the string
    // literal.
    if (!first) column += L"\\n";
    if (text.find(L'\n') == std::wstring::npos) {
        kvweb::JsEscapeTo(column, text);
        return;
    }
    std::wstring oneLine = text;
    // A line break inside a text would count as a separator and move the later entries of this
    // column to the wrong points.
    std::replace(oneLine.begin(), oneLine.end(), L'\n', L' ');
    kvweb::JsEscapeTo(column, oneLine);
}

}  // namespace

void TrackPathPacker::Add(const std::wstring& vehicle, const std::wstring& latitude, const std::wstring& longitude,
                          const std::wstring& course, const std::wstring& time, const std::wstring& speed) {
    // Counts runs, not totals per vehicle: points of A, A, B, A give A 2, B 1, A 1. The positions
    // carry no vehicle, so the order of the runs is what assigns them.
    if (vehicles_.empty() || vehicles_.back().first != vehicle) vehicles_.emplace_back(vehicle, 0);
    ++vehicles_.back().second;
    std::int32_t lat = Microdegrees(latitude, 90), lon = Microdegrees(longitude, 180);
    // A point with one bad coordinate loses both, but still takes its 8 bytes, so that positions
    // stay in step with the text columns.
    if (lat == INT32_MIN || lon == INT32_MIN) lat = lon = INT32_MIN;
    AppendLittleEndian(positions_, lat);
    AppendLittleEndian(positions_, lon);
    // Decided by the count and not by an empty column, because a first text may itself be empty
    // and still needs a separator after it.
    const bool first = count_ == 0;
    AppendColumnText(courses_, first, course);
    AppendColumnText(times_, first, time);
    AppendColumnText(speeds_, first, speed);
    ++count_;
}

std::wstring TrackPathPacker::Script() const {
    std::wstring s = L"AddHistoryPathPacked([";
    for (std::size_t i = 0; i < vehicles_.size(); ++i) {
        if (i) s += L',';
        s += L'[' + kvweb::JsQuote(vehicles_[i].first) + L',' + std::to_wstring(vehicles_[i].second) + L']';
    }
    const std::wstring positions = kvweb::Base64Text(positions_);
    // The 32 covers the fixed pieces added below, which come to 14 characters.
    s.reserve(s.size() + positions.size() + courses_.size() + times_.size() + speeds_.size() + 32);
    s += L"],'";
    s += positions;
    s += L"','";
    // The columns were escaped as they were added, so they go in as they are, between quotes
    // written here.
    s += courses_;
    s += L"','";
    s += times_;
    s += L"','";
    s += speeds_;
    s += L"')";
    return s;
}

void AddTrackPoint(const HistoryGPS_t& r, bool miles, bool correct, GpsDisplayInfo& row, TrackPathPacker& path) {
    FillDisplayRow(r, miles, row);
    // Works on copies, since the conversion overwrites its arguments and the record has to stay in
    // its raw form.
    std::string lat = r.latitude, lon = r.longitude;
    ConvertCoordinates(lat, lon, correct);
    // The sign goes on after the conversion, which reads the record's number without its
    // hemisphere: 87 is the code of W, 83 of S.
    if (std::atoi(r.e_w_indicator.c_str()) == 87) lon = "-" + lon;
    if (std::atoi(r.n_s_indicator.c_str()) == 83) lat = "-" + lat;
    row.latitudeValue = win::Cp936ToWide(lat);
    row.longitudeValue = win::Cp936ToWide(lon);
    // Needs the time and speed texts that FillDisplayRow has put into the row above.
    path.Add(win::Cp936ToWide(r.busid), row.latitudeValue, row.longitudeValue, win::Cp936ToWide(r.course_over_ground),
             row.timeText, row.speedText);
}

// ---- track files ----

const wchar_t* const kTrackFileHeaderIds[10] = {
    L"History_LHcar",         L"History_GpsDate",  L"History_LHtime",   L"History_E_w_indicator",
    L"History_Longitude",     L"History_N_S_indicator", L"History_Latitude", L"History_LHdirect",
    L"History_LHspeed",       L"History_LHmile"};

std::string TrackFileBytes(const std::vector<std::wstring>& header, const std::vector<HistoryGPS_t>& rows) {
    std::string out;
    for (size_t i = 0; i < header.size(); ++i) {
        if (i) out += ',';
        out += win::WideToCp936(header[i]);
    }
    for (const HistoryGPS_t& r : rows) {
        // The line break goes before each row, so the file ends without one. ParseTrackFields
        // relies on this: a break at the end would give it one more row of empty fields.
        out += "\r\n";
        // The fields go out as the record holds them: nothing is quoted.
        for (const std::string* f : {&r.busid, &r.date, &r.utc_position, &r.e_w_indicator, &r.longitude,
                                     &r.n_s_indicator, &r.latitude, &r.course_over_ground, &r.speed_over_ground}) {
            out += *f;
            out += ',';
        }
        out += r.km;
    }
    return out;
}

int WriteTrackFileBytes(const std::wstring& path, const std::string& bytes) {
    // Stops at the first step that fails, so Commit is reached only after a complete write.
    win::FreshFile file;
    return file.Create(win::MapPath(path), 0644) && file.Write(bytes.data(), bytes.size()) && file.Commit() ? 0 : -1;
}

// headerFields counts the header names before the last one, which the line end closes: 9 for the
// 10 columns. fields counts all columns of a row and must be at least 1.
std::vector<std::vector<std::string>> ParseTrackFields(const std::string& bytes, int headerFields, int fields) {
    // Text mode: each "\r\n" pair reads as one "\n".
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        text += bytes[i];
    }
    std::istringstream in(text);
    std::string token;
    // Tokens are not bound to lines: a field with a comma shifts the rest.
    for (int i = 0; i < headerFields; ++i) std::getline(in, token, ',');
    std::getline(in, token, '\n');
    std::vector<std::vector<std::string>> rows;
    // Reading the last row reaches the end of the text and ends the loop. A file with just a
    // header gives no rows.
    while (!in.eof() && !in.fail()) {
        // Created at full size, so a row cut short has empty texts at its end and callers can
        // index all fields.
        std::vector<std::string> row(static_cast<size_t>(fields));
        for (int f = 0; f + 1 < fields; ++f) std::getline(in, row[static_cast<size_t>(f)], ',');
        std::getline(in, row.back(), '\n');
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<HistoryGPS_t> ParseTrackFile(const std::string& bytes) {
    std::vector<HistoryGPS_t> rows;
    for (std::vector<std::string>& f : ParseTrackFields(bytes, 9, 10)) {
        HistoryGPS_t r;
        // The order must match the one TrackFileBytes writes, as the header names are skipped and
        // not compared.
        std::string* fields[] = {&r.busid, &r.date, &r.utc_position, &r.e_w_indicator, &r.longitude,
                                 &r.n_s_indicator, &r.latitude, &r.course_over_ground, &r.speed_over_ground, &r.km};
        for (size_t i = 0; i < 10; ++i) *fields[i] = std::move(f[i]);
        rows.push_back(std::move(r));
    }
    return rows;
}

int ReadTrackFileBytes(const std::wstring& path, std::string& bytes) {
    bytes.clear();
    // Binary mode leaves the line ends to ParseTrackFields. An empty file counts as success with
    // no bytes.
    std::ifstream f(win::MapPath(path), std::ios::binary);
    if (!f) return -1;
    bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return 0;
}

int ReadTrackFileRows(const std::wstring& path, std::vector<HistoryGPS_t>& rows) {
    // Cleared first, so after a failure the caller holds no rows of an earlier file.
    rows.clear();
    std::string bytes;
    if (ReadTrackFileBytes(path, bytes) != 0) return -1;
    rows = ParseTrackFile(bytes);
    return 0;
}

std::wstring TrackMapPage(int mapType, int langIndex) {
    if (mapType == 0) return L"map\\amapMap.html";
    if (mapType == 2) return L"map\\baiduMap.html";
    if (mapType == 1 && langIndex == 0) return L"map\\GoogleMap.html";
    if (mapType == 1 && langIndex == 1) return L"map\\GoogleMapTW.html";
    // Reached by map type 1 with another language and by map types other than 0, 1 and 2.
    return L"map\\GoogleMapEN.html";
}
