#include "search/SpeedGraphWnd.h"

#include "shell/SystemDep.h"

void CSpeedGraphWnd::AddSpeedPoint(CSpeedGraphWnd* chart, double elapsed, double speed) {
    if (chart) chart->m_points.emplace_back(elapsed, speed);
}

void CSpeedGraphWnd::SetAxisTitlesMph(CSpeedGraphWnd* chart) {
    if (!chart) return;
    chart->m_vertical = GetLangText(L"History_ChartSpeedMPH");
    chart->m_horizontal = GetLangText(L"History_ChartMinute");
}

void CSpeedGraphWnd::SetAxisTitlesKmh(CSpeedGraphWnd* chart) {
    if (!chart) return;
    chart->m_vertical = GetLangText(L"History_ChartSpeed");
    chart->m_horizontal = GetLangText(L"History_ChartMinute");
}
