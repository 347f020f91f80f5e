// The chart control: series of points (pie, bar, fast line) over a 2D
// diagram with two axes, a title and a legend, in a native child window that
// a CWndUI hosts. It holds what its callers set; the window paints it with
// cairo when the display back end paints (the GTK back end), and headless it
// only holds it, so tests read the series back. Paint() also draws into any
// cairo context (screenshots of headless windows).
//
// Implements: pie series (slices with labels, rotation), bar and fast-line
// series over numeric arguments, fixed or automatic axis ranges, axis titles,
// interlaced bands, a solid diagram fill, a legend of the pie's points or the
// series' names. Lacks: zoom, scrolling, markers, stacked or 3D series.
//
// Threads: UI thread only (the window's thread).
#pragma once

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "win/WinTypes.h"

namespace chart {

enum class SeriesKind { Pie, Bar, FastLine };

struct ChartPoint {
    std::wstring label;  // the argument's text (pie slices)
    double x = 0;        // the argument (bar and line series)
    double y = 0;        // the value
};

struct ChartSeries {
    std::wstring name;
    SeriesKind kind = SeriesKind::Bar;
    bool numericalArguments = false;
    bool antialiasing = true;
    double rotation = 0;  // pie: degrees the first slice starts from
    std::vector<ChartPoint> points;
};

struct ChartAxis {
    double minValue = 0;
    double maxValue = 0;
    bool autoRange = true;
    double gridStep = 0;  // 0: the painter picks one
    bool interlaced = true;
    std::wstring title;
    bool titleVisible = false;
    std::wstring titleFont = L"Tahoma";
    int titleFontSize = 8;

    // The range the painter uses: the set one, or the points' own when automatic.
    void SetRange(double min, double max) {
        minValue = min;
        maxValue = max;
    }
};

struct ChartDiagram {
    ChartAxis axisX;
    ChartAxis axisY;
    bool filledSolid = false;
    DWORD fillColor = 0xFFFFFFFF;
};

class ChartControl {
public:
    ChartControl();
    ~ChartControl();
    ChartControl(const ChartControl&) = delete;
    ChartControl& operator=(const ChartControl&) = delete;

    // The control's window: a visible child of `parent` of a plain window
    // class of its own, with `text` and control id `id`. Null on failure.
    HWND Create(HWND parent, const std::wstring& text, UINT id);
    HWND GetHWND() const { return m_hWnd; }

    // Series. Adding answers the new series' index.
    int AddSeries(const std::wstring& name, SeriesKind kind);
    int GetSeriesCount() const { return static_cast<int>(m_series.size()); }
    // Null for an index out of range.
    ChartSeries* GetSeries(int index);
    const ChartSeries* GetSeries(int index) const;
    void RemoveAllSeries();
    // Removes every point of every series; series and axes stay.
    void ClearPoints();
    // False when the series does not exist.
    bool AddPoint(int series, const ChartPoint& point);

    // The 2D diagram of the bar and line series; null while the chart has
    // no series of those kinds.
    ChartDiagram* GetDiagram();
    const ChartDiagram* GetDiagram() const;

    void SetTitle(const std::wstring& title);
    const std::wstring& GetTitle() const { return m_title; }
    void SetLegendVisible(bool visible);
    bool IsLegendVisible() const { return m_legendVisible; }

    // Asks the window to paint again (call after changing series or axes).
    void Invalidate();
    // Draws the chart into `cr` at (0, 0) with the given size.
    void Paint(cairo_t* cr, int width, int height) const;

private:
    static LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void OnPaint();

    HWND m_hWnd = nullptr;
    std::vector<ChartSeries> m_series;
    ChartDiagram m_diagram;
    std::wstring m_title;
    bool m_legendVisible = false;
};

}  // namespace chart
