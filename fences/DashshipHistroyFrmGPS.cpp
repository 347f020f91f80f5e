/*
 * Gives the history point list the columns and cell texts of the zone track replay, with a water
 * value and an address at the end.
 */
#include "fences/DashshipHistroyFrmGPS.h"

#include "shell/host/PageHost.h"
#include "win/Format.h"

CDashshipHistroyFrmGPS::CDashshipHistroyFrmGPS(LPCTSTR skinFile, HWND zoneWindow)
    : CHistroyFrmGPS(skinFile, zoneWindow, WM_HISTORY_GPS_ROW) {}

// A column's place in this list is the number CellText and AddressColumn go by: water is 5, the
// address 6.
std::vector<CHistroyFrmGPS::ListColumn> CDashshipHistroyFrmGPS::Columns() const {
    return {{L"history_listitemcar", L"History_LHcar"},
            {L"history_listitemtime", L"History_LHtime"},
            {L"history_listitemlatitude", L"MainFrm_GPS_Latitude"},
            {L"history_listitemlongitude", L"MainFrm_GPS_Longitude"},
            {L"history_listitemspeed", L"History_LHspeed"},
            {L"history_listitemwaterval", L"RegionDashShip_waterVal"},
            {L"history_listitempos", L"MainFrm_GPS_Pos"}};
}

std::wstring CDashshipHistroyFrmGPS::CellText(const GpsDisplayInfo& row, int column) const {
    // The water value shows as a whole number (truncated).
    if (column == 5) return win::Format(L"%d", static_cast<int>(row.chartValue));
    // The base class is asked only for columns below 5; the address cell gets no text here.
    return column < 5 ? CHistroyFrmGPS::CellText(row, column) : std::wstring();
}
