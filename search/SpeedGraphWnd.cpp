/*
 * Builds a skin holding a chart control and feeds it a speed curve over minutes. Create runs the
 * dialog builder, and the Factory makes m_pChart as the builder reaches the host element.
 * InitChart then adds the one series and fetches m_pDiagram, which the axis and title methods
 * need; until then they do nothing. AddSpeedPoint moves the visible time span, with m_timeRangeMax
 * remembering its upper end between calls.
 */
#include "search/SpeedGraphWnd.h"

#include <cmath>

#include "search/SearchChart.h"
#include "shell/SystemDep.h"

// The chart skin's factory: its "SpeedGraphChild" element hosts the chart.
class CSpeedGraphWnd::Factory : public dui::IDialogBuilderCallback {
public:
    Factory(CSpeedGraphWnd* owner, HWND paintWnd) : m_owner(owner), m_paintWnd(paintWnd) {}
    dui::CControlUI* CreateControl(LPCTSTR pstrClass) override {
        // Null for other class names makes no control here; only the chart element is this
        // factory's business.
        if (!m_owner || dui::CompareNoCase(pstrClass, L"SpeedGraphChild") != 0) return nullptr;
        m_owner->m_pChart = std::make_unique<chart::ChartControl>();
        auto* host = new dui::CWndUI;
        // The host goes back to the builder even if the chart window could not be made; it then
        // has nothing attached.
        if (HWND hwnd = m_owner->m_pChart->Create(m_paintWnd, L"SpeedGraphWnd", kChartId)) host->Attach(hwnd);
        return host;
    }

private:
    CSpeedGraphWnd* m_owner;
    HWND m_paintWnd;
};

CSpeedGraphWnd::CSpeedGraphWnd(LPCTSTR skinFile, dui::CPaintManagerUI* ownerPM)
    : m_skinFile(skinFile ? skinFile : L""), m_pOwnerPM(ownerPM) {}

CSpeedGraphWnd::~CSpeedGraphWnd() {
    // Once a container has adopted the root, it deletes it. Otherwise the root goes here, before
    // the members and so before m_pChart.
    if (!m_bRootAdopted) delete m_pRoot;
}

bool CSpeedGraphWnd::Create() {
    // A second call keeps the existing root and chart.
    if (m_pRoot) return true;
    Factory factory(this, m_pOwnerPM ? m_pOwnerPM->GetPaintWindow() : nullptr);
    dui::CDialogBuilder builder;
    m_pRoot = builder.Create(m_skinFile.c_str(), nullptr, &factory);
    return m_pRoot != nullptr;
}

void CSpeedGraphWnd::InitChart() {
    if (!m_pChart) return;
    // Starting from no series keeps a repeated call from piling them up; AddSpeedPoint writes to
    // series 0.
    m_pChart->RemoveAllSeries();
    const int s = m_pChart->AddSeries(L"Series", chart::SeriesKind::FastLine);
    chart::ChartSeries* series = m_pChart->GetSeries(s);
    series->antialiasing = true;
    series->numericalArguments = true;
    m_pDiagram = m_pChart->GetDiagram();
    if (!m_pDiagram) return;
    chart::ChartAxis& speed = m_pDiagram->axisY;
    speed.SetRange(0, 200);
    speed.autoRange = false;
    speed.gridStep = 10;
    chart::ChartAxis& time = m_pDiagram->axisX;
    time.SetRange(0, 60);
    time.autoRange = false;
    time.gridStep = 10;
    m_timeRangeMax = 60;
    speed.interlaced = time.interlaced = false;
    m_pDiagram->filledSolid = true;
    // SetTitles needs m_pDiagram, so this comes after it is fetched.
    SetAxisTitlesKmh(this);
    m_pChart->Invalidate();
}

void CSpeedGraphWnd::AddSpeedPoint(double elapsedSeconds, double speed) {
    if (!m_pChart || m_pChart->GetSeriesCount() == 0) return;
    // The axis counts minutes: 90 seconds become 1.5.
    const double x = elapsedSeconds / 60.0;
    m_pChart->AddPoint(0, {std::wstring(), x, speed});
    if (m_pDiagram && x < m_pDiagram->axisX.minValue) {
        // A seek back: the view moves to the hour the point lies in, or
        // the points of the replay go on out of sight.
        const double from = std::trunc(x / 60.0) * 60.0;
        // With 120..180 in view, a point at 70 gives 60 here, so the view becomes 60..120.
        m_timeRangeMax = from + 60;
        m_pDiagram->axisX.SetRange(from, m_timeRangeMax);
        m_pDiagram->axisX.autoRange = false;
    } else if (x > 60 && m_pDiagram) {
        const double m = std::trunc(m_timeRangeMax);
        // At 65 minutes with a maximum of 60, k is 0 and growth 60: the view becomes 60..120 and
        // the maximum 120.
        if (x >= m) {
            const double k = std::trunc((x - m) / 60.0);
            const double growth = k < 1 ? 60 : k * 60;
            m_timeRangeMax = m + growth;
            // Only the newest span shows: from the old maximum to the new one.
            m_pDiagram->axisX.SetRange(m, m + growth);
            m_pDiagram->axisX.autoRange = false;
        }
    }
    m_pChart->Invalidate();
}

// Brings back the first hour only; the points stay.
void CSpeedGraphWnd::ResetTimeAxis() {
    if (!m_pChart || !m_pDiagram) return;
    m_timeRangeMax = 60;
    m_pDiagram->axisX.SetRange(0, 60);
    m_pDiagram->axisX.autoRange = false;
    m_pChart->Invalidate();
}

// Drops the points but leaves m_timeRangeMax and the view, so a new replay also needs
// ResetTimeAxis.
void CSpeedGraphWnd::ClearPoints() {
    if (!m_pChart) return;
    m_pChart->ClearPoints();
    m_pChart->Invalidate();
}

void CSpeedGraphWnd::SetTitles(const wchar_t* speedTitle) {
    if (!m_pDiagram) return;
    SetChartAxisTitles(m_pDiagram, GetLangText(L"History_ChartMinute"), GetLangText(speedTitle));
    if (m_pChart) m_pChart->Invalidate();
}

void CSpeedGraphWnd::SetAxisTitlesMph(CSpeedGraphWnd* chart) {
    if (chart) chart->SetTitles(L"History_ChartSpeedMPH");
}

void CSpeedGraphWnd::SetAxisTitlesKmh(CSpeedGraphWnd* chart) {
    if (chart) chart->SetTitles(L"History_ChartSpeed");
}
