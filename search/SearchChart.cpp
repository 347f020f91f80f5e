/*
 * Shows search and statistics results as charts in small skinned windows. While the skin is built,
 * CreateControl puts a chart control into the placeholder element, and the window classes then
 * fill that chart. The alarm window counts the page's raised alarms by type into a pie, while the
 * mileage and flow windows share one bar chart setup with fixed axis ranges. The chart can be
 * absent when the skin lacks the placeholder, so the filling methods check for it.
 */
#include "search/SearchChart.h"

#include <cstdlib>
#include <map>

#include "search/SearchAlarm.h"
#include "shell/SystemDep.h"
#include "win/Window.h"

void SetChartAxisTitles(chart::ChartDiagram* diagram, const std::wstring& first, const std::wstring& second) {
    if (!diagram) return;
    for (auto [axis, title] : {std::pair{&diagram->axisX, &first}, std::pair{&diagram->axisY, &second}}) {
        axis->title = *title;
        axis->titleVisible = true;
        axis->titleFont = L"Tahoma";
        axis->titleFontSize = 8;
    }
}

// Counts raised alarms (state "1") for each type in the comma-separated list. Listed types without
// alarms stay in the result with 0, and rows of unlisted types are ignored. The order is that of
// text, so "10" comes before "2".
std::vector<std::pair<std::string, int>> CountAlarmTypes(const std::string& types,
                                                         const std::vector<AlarmData_t>& rows) {
    std::map<std::string, int> counts;
    size_t start = 0;
    for (;;) {
        const size_t comma = types.find(',', start);
        // For "1,13" the first pass finds the comma at 1 and adds "1"; the second starts at 2,
        // finds no comma and adds "13".
        counts[types.substr(start, comma == std::string::npos ? std::string::npos : comma - start)] = 0;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    for (const AlarmData_t& row : rows) {
        auto it = counts.find(row.ALARMTYPENAME);
        if (it != counts.end() && row.StateID == "1") ++it->second;
    }
    return {counts.begin(), counts.end()};
}

// ---- CChartWindow ------------------------------------------------------------

CChartWindow::CChartWindow(LPCTSTR skinFile, LPCTSTR hostClass, LPCTSTR chartText, UINT chartId,
                           LPCTSTR closeButton)
    : CSmallWindow(skinFile), m_hostClass(hostClass), m_chartText(chartText), m_closeButton(closeButton),
      m_chartId(chartId) {}

dui::CControlUI* CChartWindow::CreateControl(LPCTSTR pstrClass) {
    // Only the first element of the host class gets a chart; a second one would replace m_pChart
    // while the first host still shows its window.
    if (dui::CompareNoCase(pstrClass, m_hostClass.c_str()) != 0 || m_pChart) return nullptr;
    auto* host = new dui::CWndUI;
    m_pChart = std::make_unique<chart::ChartControl>();
    if (HWND hwnd = m_pChart->Create(m_hWnd, m_chartText, m_chartId)) host->Attach(hwnd);
    return host;
}

void CChartWindow::Notify(dui::TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == m_closeButton) Close(1);
}

// ---- CSearchChart --------------------------------------------------------------

CSearchChart::CSearchChart(CSearchAlarm* page)
    : CChartWindow(L"SearchChart.xml", L"SearchChartChild", L"SpeedGraphWnd", 80007, L"SearchChart_bt_Close"),
      m_pPage(page) {}

void CSearchChart::InitWindow() {
    if (dui::CControlUI* title = m_PaintManager.FindControl(L"SearchChart_Title"))
        title->SetText(GetLangText(L"SearchChart_Title").c_str());
    if (!m_pChart || !m_pPage) return;
    std::vector<std::pair<std::string, int>> counts;
    {
        // The counts are taken under the lock and drawn without it.
        std::lock_guard<std::mutex> lock(m_pPage->PageLock);
        counts = CountAlarmTypes(m_pPage->AlarmTypes, m_pPage->ResultRows);
    }
    const int series = m_pChart->AddSeries(L"Series 1", chart::SeriesKind::Pie);
    m_pChart->SetLegendVisible(true);
    for (const auto& [id, count] : counts) {
        // Types without alarms would only add empty entries to the pie and legend.
        if (count == 0) continue;
        // The text ids are numbered one above the type, so id "3" takes the text
        // SearchAlarm_AlarmType4.
        const std::wstring label = GetLangText(L"SearchAlarm_AlarmType" + std::to_wstring(std::atoi(id.c_str()) + 1));
        m_pChart->AddPoint(series, {label, 0, static_cast<double>(count)});
    }
    m_pChart->GetSeries(series)->rotation = 20;
}

// ---- CMileageWnd and CFlowWnd ----------------------------------------------------

CMileageWnd::CMileageWnd()
    : CChartWindow(L"MileageWnd.xml", L"MileageChild", L"MileageWnd", 80014, L"MileageWnd_btn_close") {}

void CMileageWnd::InitWindow() {
    if (dui::CControlUI* title = m_PaintManager.FindControl(L"MileageWnd_Title"))
        title->SetText(win::GetWindowText(m_hWnd).c_str());
}

void CMileageWnd::PrepareBars(double xMax, double yMax, const std::wstring& xTitle, const std::wstring& yTitle) {
    if (!m_pChart) return;
    // Old series go first, so a repeated call replaces the bars and the new series has index 0,
    // which AddPoint relies on.
    m_pChart->RemoveAllSeries();
    const int s = m_pChart->AddSeries(L"Series", chart::SeriesKind::Bar);
    // Bars are placed by their x number; AddPoint passes an empty label.
    m_pChart->GetSeries(s)->numericalArguments = true;
    chart::ChartDiagram* d = m_pChart->GetDiagram();
    d->axisY.SetRange(0, yMax);
    d->axisX.SetRange(0, xMax);
    for (chart::ChartAxis* axis : {&d->axisX, &d->axisY}) {
        // Keeps the ranges set above instead of fitting them to the data.
        axis->autoRange = false;
        axis->interlaced = false;
        axis->gridStep = 1;
    }
    d->filledSolid = true;
    SetChartAxisTitles(d, xTitle, yTitle);
}

void CMileageWnd::SetChartData(int timeMax, int distanceMax, const std::wstring& timeTitle,
                               const std::wstring& distanceTitle, int periodKind,
                               const std::vector<StatisticsData_t>& rows) {
    PrepareBars(timeMax, distanceMax, timeTitle, distanceTitle);
    for (const StatisticsData_t& row : rows) {
        // atoi drops the fraction, so "12.7" is drawn as 12.
        const double y = std::atoi(row.km.c_str());
        const std::string& t = row.startTime;
        double x = 0;
        // Picks x from fixed positions in the start time. For "2020-05-17 08:30" a nonzero kind
        // gives day 17, and kind 0 gives 8 + 30 / 60.0 = 8.5 hours. Texts too short for these
        // positions are skipped, since substr throws when it starts past the end.
        if (periodKind != 0) {
            if (t.size() < 10) continue;
            x = std::atoi(t.substr(8, 2).c_str());
        } else {
            if (t.size() < 16) continue;
            x = std::atoi(t.substr(11, 2).c_str()) + std::atoi(t.substr(14, 2).c_str()) / 60.0;
        }
        AddPoint(x, y);
    }
}

void CMileageWnd::AddPoint(double x, double y) {
    // Points that arrive before PrepareBars has made a series are dropped.
    if (m_pChart && m_pChart->GetSeriesCount() > 0) m_pChart->AddPoint(0, {L"", x, y});
}

void CFlowWnd::InitChart(const std::wstring& timeTitle, const std::wstring& valueTitle, double valueMax) {
    // The x axis runs from 0 to 31 and no bars are added here.
    PrepareBars(31, valueMax, timeTitle, valueTitle);
}
