// The chart control holds its series, points and axes for its callers, keeps
// its window, and draws pies and bars with cairo.
#include <gtest/gtest.h>

#include <cairo.h>

#include "chart/ChartControl.h"
#include "dui/test/DuiTest.h"
#include "win/Window.h"

namespace {

using chart::ChartControl;
using chart::ChartPoint;
using chart::SeriesKind;

TEST(ChartControl, HoldsSeriesPointsAndAxes) {
    ChartControl c;
    EXPECT_EQ(c.GetDiagram(), nullptr);
    const int pie = c.AddSeries(L"Series 1", SeriesKind::Pie);
    EXPECT_EQ(c.GetDiagram(), nullptr);  // a pie has no axes
    EXPECT_TRUE(c.AddPoint(pie, {L"Emergency", 0, 3}));
    EXPECT_FALSE(c.AddPoint(5, {L"x", 0, 1}));
    EXPECT_EQ(c.GetSeries(5), nullptr);
    EXPECT_EQ(c.GetSeries(-1), nullptr);

    c.RemoveAllSeries();
    const int bars = c.AddSeries(L"Series", SeriesKind::Bar);
    c.AddPoint(bars, {L"", 8.5, 12});
    c.AddPoint(bars, {L"", 9, 30});
    ASSERT_NE(c.GetDiagram(), nullptr);
    c.GetDiagram()->axisX.SetRange(0, 24);
    c.GetDiagram()->axisX.autoRange = false;
    c.ClearPoints();
    ASSERT_EQ(c.GetSeriesCount(), 1);
    EXPECT_TRUE(c.GetSeries(0)->points.empty());
    EXPECT_EQ(c.GetDiagram()->axisX.maxValue, 24);  // axes stay
}

LRESULT HostProc(HWND h, UINT m, WPARAM w, LPARAM l) { return win::DefWindowProc(h, m, w, l); }

TEST(ChartControl, LivesInAChildWindowOfItsParent) {
    win::EnsureClass(L"ChartTestHost", &HostProc);
    HWND parent = win::CreateWindowEx(0, L"ChartTestHost", L"host", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                                      nullptr);
    {
        ChartControl c;
        HWND h = c.Create(parent, L"SpeedGraphWnd", 80007);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(win::GetParent(h), parent);
        EXPECT_EQ(win::GetWindowText(h), L"SpeedGraphWnd");
        EXPECT_EQ(c.Create(parent, L"again", 1), nullptr);  // one window per control
        c.AddSeries(L"Series 1", SeriesKind::Pie);
        dui::test::PumpPending();  // headless paints nothing and holds the series
        EXPECT_EQ(c.GetSeriesCount(), 1);
    }
    win::DestroyWindow(parent);
    dui::test::PumpPending();
}

// Pixel colour at (x, y) of an ARGB image.
uint32_t Pixel(cairo_surface_t* s, int x, int y) {
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    return *reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(s) + x * 4) & 0xFFFFFF;
}

TEST(ChartControl, DrawsPieSlicesAndBars) {
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 300);
    cairo_t* cr = cairo_create(img);
    uint32_t first = 0;
    {
        ChartControl c;
        const int s = c.AddSeries(L"Series 1", SeriesKind::Pie);
        c.AddPoint(s, {L"A", 0, 1});
        c.Paint(cr, 400, 300);
        // One slice covers the whole pie: its centre has the first colour.
        first = Pixel(img, 200, 150);
        EXPECT_NE(first, 0xFFFFFFu);
        EXPECT_EQ(Pixel(img, 2, 2), 0xFFFFFFu);
    }
    {
        ChartControl c;
        const int s = c.AddSeries(L"Series", SeriesKind::Bar);
        c.GetDiagram()->axisY.SetRange(0, 10);
        c.GetDiagram()->axisY.autoRange = false;
        c.GetDiagram()->axisX.SetRange(0, 10);
        c.GetDiagram()->axisX.autoRange = false;
        c.AddPoint(s, {L"", 5, 10});
        c.Paint(cr, 400, 300);
        // The bar at x = 5 reaches the top of the plot; beside it is background.
        const int plotLeft = 4 + 56, plotRight = 4 + 392 - 14;
        const int x = plotLeft + (plotRight - plotLeft) / 2;
        EXPECT_EQ(Pixel(img, x, 40), first);  // the first series' colour
        EXPECT_NE(Pixel(img, plotLeft + 3, 40), first);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(img);
}

}  // namespace
