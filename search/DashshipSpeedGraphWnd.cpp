#include "search/DashshipSpeedGraphWnd.h"

void CDashshipSpeedGraphWnd::InitChart() {
    CSpeedGraphWnd::InitChart();
    SetTitles(L"RegionDashShip_ChartSpeed");
}
