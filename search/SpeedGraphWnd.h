// CSpeedGraphWnd: a replay's speed chart ("SpeedGraphWnd.xml"): one fast-line
// series of speed in the display unit over the minutes since the first
// point. The time axis shows 0..60 minutes and grows in 60-minute steps
// while the replay runs past its end, showing only the newest span. The
// chart control lives in a native child window of the owner's paint window,
// hosted by the skin's "SpeedGraphChild" element; a second track page builds
// its own chart from the same class.
//
// Threads: UI thread only.
#pragma once

#include <memory>
#include <string>

#include "chart/ChartControl.h"
#include "dui/UIlib.h"

class CSpeedGraphWnd {
public:
    // Control id of the chart's window.
    static constexpr UINT kChartId = 80005;

    CSpeedGraphWnd(LPCTSTR skinFile, dui::CPaintManagerUI* ownerPM);
    ~CSpeedGraphWnd();
    CSpeedGraphWnd(const CSpeedGraphWnd&) = delete;
    CSpeedGraphWnd& operator=(const CSpeedGraphWnd&) = delete;

    // Builds the skin with its chart host; true when a root was built. The
    // caller's container takes the root (RootAdopted).
    bool Create();
    void InitChart();
    dui::CControlUI* GetRoot() const { return m_pRoot; }
    void RootAdopted() { m_bRootAdopted = true; }
    chart::ChartControl* GetChart() const { return m_pChart.get(); }

    void AddSpeedPoint(double elapsedSeconds, double speed);
    void ResetTimeAxis();
    void ClearPoints();
    // The whole range the time axis grew to (its maximum); the view is the
    // diagram's X axis range.
    double TimeRangeMax() const { return m_timeRangeMax; }

    // Axis titles of the speed unit; nothing without a chart.
    static void SetAxisTitlesMph(CSpeedGraphWnd* chart);
    static void SetAxisTitlesKmh(CSpeedGraphWnd* chart);

protected:
    // The time axis's title and `valueTitle` (a language text id).
    void SetTitles(const wchar_t* valueTitle);

private:
    class Factory;

    std::wstring m_skinFile;
    dui::CPaintManagerUI* m_pOwnerPM;
    dui::CControlUI* m_pRoot = nullptr;
    bool m_bRootAdopted = false;
    std::unique_ptr<chart::ChartControl> m_pChart;
    chart::ChartDiagram* m_pDiagram = nullptr;
    double m_timeRangeMax = 60;
};
