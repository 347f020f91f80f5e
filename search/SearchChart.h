// The statistics chart windows: CSearchChart, the pie of alarm types of the
// alarm search page, and CMileageWnd / CFlowWnd, the bars of mileage per day
// or month and of data flow per day. Each is a small modal DuiLib window whose
// skin holds a host control for the chart control's window; each deletes
// itself when its window is gone. SetChartAxisTitles sets a diagram's titles.
//
// Threads: UI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "chart/ChartControl.h"
#include "dui/UIlib.h"
#include "quillet/QuilletTypes.h"
#include "shell/ui/SmallWindow.h"

class CSearchAlarm;

// Titles of the diagram's horizontal and vertical axes, shown in Tahoma 8;
// nothing without a diagram.
void SetChartAxisTitles(chart::ChartDiagram* diagram, const std::wstring& first, const std::wstring& second);

// The per-type counts the pie shows: every id of `types` (comma-separated)
// with the number of rows of that type whose state is "1", in the ids' text
// order.
std::vector<std::pair<std::string, int>> CountAlarmTypes(const std::string& types,
                                                         const std::vector<AlarmData_t>& rows);

// The windows' shared parts: the skin with its chart host, close button,
// round corners and caption.
class CChartWindow : public CSmallWindow {
public:
    chart::ChartControl* GetChart() const { return m_pChart.get(); }

protected:
    CChartWindow(LPCTSTR skinFile, LPCTSTR hostClass, LPCTSTR chartText, UINT chartId, LPCTSTR closeButton);
    dui::CControlUI* CreateControl(LPCTSTR pstrClass) override;
    void Notify(dui::TNotifyUI& msg) override;

    std::unique_ptr<chart::ChartControl> m_pChart;

private:
    std::wstring m_hostClass, m_chartText, m_closeButton;
    UINT m_chartId;
};

class CSearchChart : public CChartWindow {
public:
    explicit CSearchChart(CSearchAlarm* page);

protected:
    LPCTSTR GetWindowClassName() const override { return L"SearchChart"; }
    void InitWindow() override;

private:
    CSearchAlarm* m_pPage;
};

class CMileageWnd : public CChartWindow {
public:
    CMileageWnd();
    // Rebuilds the chart from the rows: bars of `km` over the day of the
    // month (periodKind not 0) or the hour of the day.
    virtual void SetChartData(int timeMax, int distanceMax, const std::wstring& timeTitle,
                              const std::wstring& distanceTitle, int periodKind,
                              const std::vector<StatisticsData_t>& rows);
    // One point of the first series; nothing without a series.
    virtual void AddPoint(double x, double y);

protected:
    LPCTSTR GetWindowClassName() const override { return L"MileageWnd"; }
    // The caption band shows the window's title.
    void InitWindow() override;
    void PrepareBars(double xMax, double yMax, const std::wstring& xTitle, const std::wstring& yTitle);
};

class CFlowWnd : public CMileageWnd {
public:
    // Bars of a month of flow values: 0..31 days against 0..valueMax.
    void InitChart(const std::wstring& timeTitle, const std::wstring& valueTitle, double valueMax);
};
