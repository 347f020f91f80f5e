/*
 * Runs the inherited speed chart with a value axis suited to small values. Each method calls its
 * base version first and then adjusts the axis, which starts at 0 to 10, grows with high points
 * and returns to 0 to 10 on clearing.
 */
#include "search/DashshipSpeedGraphWnd.h"

namespace {
constexpr double kWaterAxisMax = 10;
}  // namespace

void CDashshipSpeedGraphWnd::InitChart() {
    CSpeedGraphWnd::InitChart();
    SetTitles(L"RegionDashShip_ChartSpeed");
    if (chart::ChartControl* chart = GetChart(); chart && chart->GetDiagram()) {
        chart->GetDiagram()->axisY.SetRange(0, kWaterAxisMax);
        chart->GetDiagram()->axisY.gridStep = 1;
    }
}

void CDashshipSpeedGraphWnd::AddSpeedPoint(double elapsedSeconds, double value) {
    CSpeedGraphWnd::AddSpeedPoint(elapsedSeconds, value);
    chart::ChartControl* chart = GetChart();
    if (!chart || !chart->GetDiagram()) return;
    chart::ChartAxis& axis = chart->GetDiagram()->axisY;
    // The same room above the top value as the statistics charts leave.
    if (value + value / 10 > axis.maxValue) {
        // A value of 9 needs 9.9 and leaves the axis alone; 10 needs 11 and sets it to 0 to 12.
        // The axis never shrinks here, since a range is set only when the present one is too
        // small.
        axis.SetRange(0, value + value / 10 + 1);
        axis.gridStep = 0;
    }
}

void CDashshipSpeedGraphWnd::ClearPoints() {
    CSpeedGraphWnd::ClearPoints();
    if (chart::ChartControl* chart = GetChart(); chart && chart->GetDiagram()) {
        chart->GetDiagram()->axisY.SetRange(0, kWaterAxisMax);
        chart->GetDiagram()->axisY.gridStep = 1;
    }
}
