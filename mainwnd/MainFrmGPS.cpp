/*
 * Turns a raw GPS fix into the texts of the GPS panel and shows them. InitControls comes first,
 * since formatting and refreshing do nothing without an owner. FormatGps converts speed, position
 * and time, writing results both into the fix and into a display point. Refresh copies the panel's
 * stored point to the controls if it belongs to the selected vehicle, while ShowVehicle names a
 * vehicle and blanks its readings.
 */
#include "mainwnd/MainFrmGPS.h"

#include <cmath>
#include <cwchar>

#include "mainwnd/MainFrmDlg.h"
#include "shell/GpsCorrection.h"
#include "shell/SystemDep.h"
#include "win/Format.h"

namespace {

constexpr const wchar_t* kLabels[][2] = {
    {L"MainFrm_GPS_StCar", L"MainFrm_GPS_CarNumber"},     {L"MainFrm_GPS_StID", L"History_LHdevid"},
    {L"MainFrm_GPS_StTime", L"MainFrm_GPS_Time"},         {L"MainFrm_GPS_StLatitude", L"MainFrm_GPS_Latitude"},
    {L"MainFrm_GPS_StLongitude", L"MainFrm_GPS_Longitude"}, {L"MainFrm_GPS_StSpeed", L"MainFrm_GPS_Speed"},
};

// Degrees and minutes (ddmm.mmmm) as decimal degrees.
double DecimalDegrees(const wchar_t* text) {
    // Dividing by 100 splits off the degrees: 3015.5 gives 30 degrees and 15.5 minutes, so 30 +
    // 15.5 / 60 = 30.258333.
    const double v = std::wcstod(text, nullptr);
    const double degrees = std::trunc(v / 100);
    return degrees + (v - degrees * 100) / 60;
}

// The pair of digits at `at` of a text, 0 where it holds none.
int DigitPair(const wchar_t* text, size_t at) {
    const size_t n = std::wcslen(text);
    int v = 0;
    // Stops at the text's end or at the first non-digit, so a short text gives the digits read so
    // far and is never read past its terminator.
    for (size_t i = at; i < at + 2 && i < n; ++i) {
        if (text[i] < L'0' || text[i] > L'9') break;
        v = v * 10 + (text[i] - L'0');
    }
    return v;
}

// The local time text of a fix; empty without a valid date.
std::wstring LocalTimeText(const GpsStatusRecord& fix) {
    // The date is a number in ddmmyy order, so 10100 (1 January 2000) is the smallest that can be
    // valid.
    if (fix.utcDate <= 10099) return {};
    std::wstring date = win::Format(L"%d", fix.utcDate);
    // As a number the date loses a leading zero of the day: 50324 becomes "050324" again, 5 March
    // 2024.
    if (date.size() < 6) date.insert(0, L"0");
    const int day = DigitPair(date.c_str(), 0);
    const int month = DigitPair(date.c_str(), 2);
    const int year = 2000 + DigitPair(date.c_str(), 4);
    if (month < 1 || month > 12 || day <= 0 || day > DaysInMonth(year, month)) return {};
    SYSTEMTIME utc{};
    utc.wYear = static_cast<WORD>(year);
    utc.wMonth = static_cast<WORD>(month);
    utc.wDay = static_cast<WORD>(day);
    utc.wHour = static_cast<WORD>(DigitPair(fix.utcTime, 0));
    utc.wMinute = static_cast<WORD>(DigitPair(fix.utcTime, 2));
    utc.wSecond = static_cast<WORD>(DigitPair(fix.utcTime, 4));
    SYSTEMTIME local{};
    UtcToLocalSystemTime(utc, local);
    return win::Format(L"%04d-%02d-%02d %02d:%02d:%02d", local.wYear, local.wMonth, local.wDay, local.wHour,
                       local.wMinute, local.wSecond);
}

}  // namespace

void CMainFrmGPS::InitControls(CMainFrmDlg* owner) {
    m_pOwner = owner;
    for (const auto& label : kLabels) SetLabel(label[0], label[1]);
}

// Expects the fix as received and overwrites its speed and position with converted values, so a
// second call on the same record would convert them again. Without status A, nothing is changed.
void CMainFrmGPS::FormatGps(GpsStatusRecord& fix, GpsDisplayInfo& point, const std::wstring& vehicleName) {
    if (!m_pOwner || fix.fixStatus != L'A') return;
    m_settings = m_pOwner->NativeConfig();
    point.vehicleName = vehicleName;

    // Knots to km/h, then to mph when miles are shown; each step a float.
    const float knots = std::wcstof(fix.speed, nullptr);
    // 10 knots give 18.520 km/h, or 11.508 mph.
    float speed = knots * 1.852f;
    if (program::SpeedInMiles) speed = speed / 1.609344f;
    const std::wstring speedValue = win::Format(L"%.3f", static_cast<double>(speed));
    CopyText(fix.speed, speedValue);
    point.speedText = speedValue + (program::SpeedInMiles ? L" mph" : L" km/h");

    // Without a position the speed is already converted and the point has its vehicle name and
    // speed, but its position, course and time stay as the caller passed them.
    if (!fix.latitude[0] || !fix.longitude[0]) return;
    const double lat = DecimalDegrees(fix.latitude);
    const double lon = DecimalDegrees(fix.longitude);
    // The map position equals the plain one unless the setting asks for conversion; the panel
    // texts use the unconverted degrees either way.
    double mapLon = lon, mapLat = lat;
    if (m_settings.CheckConvertgps != 0) Mars2Wgs(mapLon, lon, lat, mapLat);
    const std::wstring latText = win::Format(L"%f", lat);
    const std::wstring lonText = win::Format(L"%f", lon);
    CopyText(fix.latitude, latText);
    CopyText(fix.longitude, lonText);
    CopyText(fix.mapLatitude, win::Format(L"%f", mapLat));
    CopyText(fix.mapLongitude, win::Format(L"%f", mapLon));
    point.longitudeValue = lonText;
    point.latitudeValue = latText;
    point.longitudeText = lonText + (fix.lonHemisphere == L'E' ? L" E" : fix.lonHemisphere == L'W' ? L" W" : L"");
    point.latitudeText = latText + (fix.latHemisphere == L'N' ? L" N" : fix.latHemisphere == L'S' ? L" S" : L"");
    point.courseText = std::wstring(fix.course) + L"\u00B0";
    point.timeText = LocalTimeText(fix);
}

void CMainFrmGPS::ShowVehicle(const std::wstring& deviceId, const std::wstring& vehicleName) {
    SetText(Find(L"MainFrm_GPS_EtID"), deviceId);
    SetText(Find(L"MainFrm_GPS_EtCar"), vehicleName);
    for (LPCTSTR name : {L"MainFrm_GPS_EtSpeed", L"MainFrm_GPS_EtLongitude", L"MainFrm_GPS_EtLatitude",
                         L"MainFrm_GPS_EtTime"})
        SetText(Find(name), L"");
}

void CMainFrmGPS::Refresh() {
    // A point of another vehicle is ignored, so its fix cannot replace the selected vehicle's
    // readings.
    if (!m_pOwner || SelectedVehicleName.empty() || SelectedVehicleName != m_point.vehicleName) return;
    SetText(Find(L"MainFrm_GPS_EtID"), m_point.deviceId);
    SetText(Find(L"MainFrm_GPS_EtCar"), m_point.vehicleName);
    SetText(Find(L"MainFrm_GPS_EtSpeed"), m_point.speedText);
    SetText(Find(L"MainFrm_GPS_EtLongitude"), m_point.longitudeText);
    SetText(Find(L"MainFrm_GPS_EtLatitude"), m_point.latitudeText);
    // The year and its dash are left out.
    if (m_point.timeText.size() > 5) SetText(Find(L"MainFrm_GPS_EtTime"), m_point.timeText.substr(5));
}
