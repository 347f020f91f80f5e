// CDashshipHistroyFrmGPS: the zone track replay's point list
// ("RegionDashShipFrm_GPS.xml"): one row per replayed point with the boat,
// the time, the coordinates, the speed, the water value and an address
// asked of the geocoder when the row is first drawn. It is the history
// replay's point list with its own columns; its rows are posted to the zone
// alarm window (WM_HISTORY_GPS_ROW).
//
// Threads: AddRow on the replaying worker; every other operation on the UI
// thread, as for the history list.
#pragma once

#include "search/HistroyFrmGPS.h"

class CDashshipHistroyFrmGPS : public CHistroyFrmGPS {
public:
    CDashshipHistroyFrmGPS(LPCTSTR skinFile, HWND zoneWindow);

protected:
    std::vector<ListColumn> Columns() const override;
    int AddressColumn() const override { return 6; }
    std::wstring CellText(const GpsDisplayInfo& row, int column) const override;
};
