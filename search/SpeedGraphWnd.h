// CSpeedGraphWnd: the history replay's speed chart: points of elapsed
// minutes against speed, and the axis titles of the speed unit.
//
// Threads: UI thread only.
#pragma once

#include <string>
#include <utility>
#include <vector>

class CSpeedGraphWnd {
public:
    static void AddSpeedPoint(CSpeedGraphWnd* chart, double elapsed, double speed);
    static void SetAxisTitlesMph(CSpeedGraphWnd* chart);
    static void SetAxisTitlesKmh(CSpeedGraphWnd* chart);

    const std::vector<std::pair<double, double>>& Points() const { return m_points; }
    const std::wstring& VerticalTitle() const { return m_vertical; }
    const std::wstring& HorizontalTitle() const { return m_horizontal; }

private:
    std::vector<std::pair<double, double>> m_points;
    std::wstring m_vertical;
    std::wstring m_horizontal;
};
