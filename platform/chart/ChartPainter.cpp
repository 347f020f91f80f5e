// Drawing of the chart control with cairo and pango.
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "chart/ChartControl.h"
#include "win/CodePage.h"

namespace chart {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Channels run from 0 to 1, as cairo takes them.
struct Rgb {
    double r, g, b;
};

// Slice and series colours, in order.
const Rgb kPalette[] = {{0.30, 0.51, 0.74}, {0.75, 0.31, 0.30}, {0.61, 0.73, 0.35}, {0.50, 0.39, 0.64},
                        {0.29, 0.67, 0.78}, {0.97, 0.59, 0.27}, {0.17, 0.30, 0.45}, {0.47, 0.17, 0.17},
                        {0.37, 0.46, 0.19}, {0.30, 0.23, 0.39}, {0.16, 0.42, 0.49}, {0.71, 0.40, 0.13}};

// Wraps round after the twelve entries, so index 12 gets the colour of index 0 again.
const Rgb& Colour(size_t i) { return kPalette[i % (sizeof kPalette / sizeof kPalette[0])]; }

void SetRgb(cairo_t* cr, const Rgb& c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

// Lays out `text` in `font` at `size` points; the caller frees the layout.
PangoLayout* Layout(cairo_t* cr, const std::wstring& text, const std::wstring& font, int size, bool bold = false) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* desc = pango_font_description_from_string(win::WideToUtf8(font).c_str());
    // Turns points into pixels at 96 per inch (8 points give about 10.7). The absolute size keeps
    // Pango from applying a resolution of its own on top.
    pango_font_description_set_absolute_size(desc, size * 1.333 * PANGO_SCALE);
    if (bold) pango_font_description_set_weight(desc, PANGO_WEIGHT_BOLD);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    const std::string utf8 = win::WideToUtf8(text);
    pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
    return layout;
}

// Draws text with its top-left at (x, y), or centred on x when `centre`;
// answers its size.
void Text(cairo_t* cr, const std::wstring& text, double x, double y, int size, bool centre = false, bool bold = false,
          double* width = nullptr, double* height = nullptr) {
    PangoLayout* layout = Layout(cr, text, L"Sans", size, bold);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    cairo_move_to(cr, centre ? x - w / 2.0 : x, y);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    if (width) *width = w;
    if (height) *height = h;
}

// Values within 1e-9 of a whole number lose their decimals, which hides the rounding error that
// summed grid steps pick up: 3.0000000001 prints as 3, while 2.5 prints as 2.5.
std::wstring Number(double v) {
    wchar_t buf[32];
    if (std::fabs(v - std::round(v)) < 1e-9) std::swprintf(buf, 32, L"%.0f", v);
    else std::swprintf(buf, 32, L"%.1f", v);
    return buf;
}

// The range an axis shows: its own, or the values' with 0 included.
void AxisRange(const ChartAxis& axis, const std::vector<double>& values, double& lo, double& hi) {
    if (!axis.autoRange && axis.maxValue > axis.minValue) {
        lo = axis.minValue;
        hi = axis.maxValue;
        return;
    }
    lo = 0;
    hi = 1;
    for (double v : values) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    if (hi <= lo) hi = lo + 1;
}

double Step(const ChartAxis& axis, double lo, double hi) {
    // A set step is used only while it cuts the range into 20 parts or fewer; a finer one would
    // crowd the labels, so a step is picked instead.
    if (axis.gridStep > 0 && (hi - lo) / axis.gridStep <= 20) return axis.gridStep;
    const double raw = (hi - lo) / 6;
    const double mag = std::pow(10, std::floor(std::log10(raw)));
    // Rounds a sixth of the range up to 1, 2, 5 or 10 times a power of ten. For 0 to 100, raw is
    // 16.7 and mag is 10, so 1 * 10 is too small and 2 * 10 gives a step of 20.
    for (double f : {1.0, 2.0, 5.0, 10.0})
        if (raw <= f * mag) return f * mag;
    return 10 * mag;
}

// Stacks the rows downwards from top, with the colour squares 120 left of the right edge. The
// callers narrow their plot by about that much when a legend is shown, so a change to the width
// here must be made there as well.
void Legend(cairo_t* cr, const std::vector<std::pair<std::wstring, Rgb>>& items, double right, double top) {
    double y = top;
    for (const auto& [label, colour] : items) {
        SetRgb(cr, colour);
        cairo_rectangle(cr, right - 120, y + 3, 10, 10);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
        double h = 0;
        Text(cr, label, right - 104, y, 8, false, false, nullptr, &h);
        y += std::max(h, 14.0) + 2;
    }
}

void PaintPie(cairo_t* cr, const ChartSeries& s, double x0, double y0, double w, double h, bool legend) {
    double total = 0;
    // Negative values count as zero, so they do not shrink the total that the other slices share.
    for (const ChartPoint& p : s.points) total += std::max(p.y, 0.0);
    const double plotW = legend ? w - 130 : w;
    // The 24 pixels leave room for the value labels outside the rim. A plot of 300 by 200 gives a
    // radius of 76, and a tiny one still gets 4.
    const double radius = std::max(std::min(plotW, h) / 2 - 24, 4.0);
    const double cx = x0 + plotW / 2, cy = y0 + h / 2;
    std::vector<std::pair<std::wstring, Rgb>> items;
    // Cairo measures angles from the three o'clock direction, and with y pointing down they grow
    // clockwise. Taking off a quarter turn makes rotation 0 start at twelve o'clock and rotation
    // 90 at three.
    double angle = s.rotation * kPi / 180 - kPi / 2;
    for (size_t i = 0; i < s.points.size(); ++i) {
        const ChartPoint& p = s.points[i];
        items.emplace_back(p.label, Colour(i));
        // Comes after the legend entry, so a point without a slice is still listed and the colours
        // stay tied to the point's index. It also keeps a total of zero out of the division below.
        if (total <= 0 || p.y <= 0) continue;
        // Values 1 and 3 sweep 90 and 270 degrees.
        const double sweep = 2 * kPi * p.y / total;
        cairo_move_to(cr, cx, cy);
        cairo_arc(cr, cx, cy, radius, angle, angle + sweep);
        cairo_close_path(cr);
        SetRgb(cr, Colour(i));
        // Keeps the path, so that the white outline below can stroke the same slice.
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        const double mid = angle + sweep / 2;
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        // The label sits 12 pixels outside the rim on the slice's middle angle; the 7 lifts it by
        // roughly half a line, as Text takes the top edge.
        Text(cr, Number(p.y), cx + std::cos(mid) * (radius + 12), cy + std::sin(mid) * (radius + 12) - 7, 8, true);
        angle += sweep;
    }
    if (legend) Legend(cr, items, x0 + w, y0 + 4);
}

void PaintXY(cairo_t* cr, const std::vector<const ChartSeries*>& series, const ChartDiagram& d, double x0,
             double y0, double w, double h, bool legend) {
    std::vector<double> xs, ys;
    for (const ChartSeries* s : series)
        for (const ChartPoint& p : s->points) {
            xs.push_back(p.x);
            ys.push_back(p.y);
        }
    double xlo, xhi, ylo, yhi;
    AxisRange(d.axisX, xs, xlo, xhi);
    AxisRange(d.axisY, ys, ylo, yhi);

    const double left = x0 + 56, right = x0 + w - (legend ? 134 : 14), top = y0 + 8, bottom = y0 + h - 44;
    // Without room for a plot nothing is drawn, not even the legend.
    if (right <= left || bottom <= top) return;
    auto px = [&](double v) { return left + (v - xlo) / (xhi - xlo) * (right - left); };
    // Pixel rows grow downwards, so the value is measured up from the bottom: with ylo 0, yhi 10,
    // top 0 and bottom 200, the value 5 lands on row 100.
    auto py = [&](double v) { return bottom - (v - ylo) / (yhi - ylo) * (bottom - top); };

    if (d.filledSolid) {
        // Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the top byte is ignored.
        // 0xFF336699 gives 0.2, 0.4 and 0.6.
        const DWORD c = d.fillColor;
        cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
        cairo_rectangle(cr, left, top, right - left, bottom - top);
        cairo_fill(cr);
    }
    const double ystep = Step(d.axisY, ylo, yhi), xstep = Step(d.axisX, xlo, xhi);
    int band = 0;
    // Tints every second band, starting with the second from the bottom, and cuts the last one off
    // at yhi. The bands go before the grid lines, which would otherwise be covered.
    for (double v = ylo; v < yhi - 1e-9; v += ystep, ++band) {
        if (d.axisY.interlaced && band % 2) {
            cairo_set_source_rgb(cr, 0.95, 0.96, 0.98);
            cairo_rectangle(cr, left, py(std::min(v + ystep, yhi)), right - left, py(v) - py(std::min(v + ystep, yhi)));
            cairo_fill(cr);
        }
    }
    cairo_set_line_width(cr, 1);
    // The 1e-9 lets the line at yhi through when the summed steps end a hair above it.
    for (double v = ylo; v <= yhi + 1e-9; v += ystep) {
        cairo_set_source_rgb(cr, 0.85, 0.87, 0.9);
        // A line one unit wide fills exactly one pixel row when it is centred on a half
        // coordinate; on a whole one it would blur over two.
        cairo_move_to(cr, left, std::round(py(v)) + 0.5);
        cairo_line_to(cr, right, std::round(py(v)) + 0.5);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        Text(cr, Number(v), left - 30, py(v) - 7, 7, true);
    }
    for (double v = xlo; v <= xhi + 1e-9; v += xstep) {
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        Text(cr, Number(v), px(v), bottom + 3, 7, true);
    }
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    cairo_move_to(cr, left + 0.5, top);
    cairo_line_to(cr, left + 0.5, bottom + 0.5);
    cairo_line_to(cr, right, bottom + 0.5);
    cairo_stroke(cr);
    if (d.axisX.titleVisible) Text(cr, d.axisX.title, (left + right) / 2, bottom + 20, d.axisX.titleFontSize, true);
    if (d.axisY.titleVisible) {
        cairo_save(cr);
        // Moving the origin before rotating makes (0, 0) the middle of the axis, so the centred
        // title reads upwards around that point.
        cairo_translate(cr, x0 + 4, (top + bottom) / 2);
        cairo_rotate(cr, -kPi / 2);
        Text(cr, d.axisY.title, 0, 0, d.axisY.titleFontSize, true);
        cairo_restore(cr);
    }

    // The clip keeps points outside a fixed range from running over the labels. It is lifted
    // before the legend, which lies to the right of the plot.
    cairo_save(cr);
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    cairo_clip(cr);
    std::vector<std::pair<std::wstring, Rgb>> items;
    for (size_t i = 0; i < series.size(); ++i) {
        const ChartSeries& s = *series[i];
        items.emplace_back(s.name, Colour(i));
        SetRgb(cr, Colour(i));
        if (s.kind == SeriesKind::Bar) {
            // A bar takes 60 percent of one unit of x: a plot 500 wide over a range of 10 gives 30
            // pixels. Ranges below 1 count as 1, and no bar is thinner than 2 pixels.
            const double bw = std::max((right - left) / std::max(xhi - xlo, 1.0) * 0.6, 2.0);
            for (const ChartPoint& p : s.points) {
                // Bars grow from the zero line, or from the bottom of the plot when the range
                // starts above zero. Negative values hang below it, hence the min and fabs in the
                // rectangle.
                const double base = py(std::max(ylo, 0.0));
                cairo_rectangle(cr, px(p.x) - bw / 2, std::min(py(p.y), base), bw, std::fabs(base - py(p.y)));
                cairo_fill(cr);
            }
        } else if (s.kind == SeriesKind::FastLine && !s.points.empty()) {
            cairo_set_antialias(cr, s.antialiasing ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
            cairo_set_line_width(cr, 1.5);
            cairo_move_to(cr, px(s.points[0].x), py(s.points[0].y));
            // A run of points within one pixel column draws as its first,
            // lowest, highest and last point: the same line, whatever the
            // number of points.
            std::size_t from = 0;
            while (from < s.points.size()) {
                // Only neighbouring points are grouped, so a line that later returns to the same
                // column starts a new run.
                const double column = std::floor(px(s.points[from].x));
                std::size_t to = from + 1, low = from, high = from;
                for (; to < s.points.size() && std::floor(px(s.points[to].x)) == column; ++to) {
                    if (s.points[to].y < s.points[low].y) low = to;
                    if (s.points[to].y > s.points[high].y) high = to;
                }
                // Sorting the two extremes by index keeps the strokes in the order of the points.
                // Heights 3, 4, 9, 6, 1, 5 give the marks 0, 2, 4, 5. The marks never decrease, so
                // comparing each with the one before is enough to skip repeats, and a run of one
                // point adds one vertex.
                std::size_t marks[] = {from, std::min(low, high), std::max(low, high), to - 1};
                for (std::size_t k = 0; k < 4; ++k)
                    if (k == 0 || marks[k] != marks[k - 1])
                        cairo_line_to(cr, px(s.points[marks[k]].x), py(s.points[marks[k]].y));
                from = to;
            }
            cairo_stroke(cr);
        }
    }
    cairo_restore(cr);
    if (legend) Legend(cr, items, x0 + w, top);
}

}  // namespace

// The first pie series wins: with one present, further pies and the bar and line series are not
// drawn. The title pushes the plot down by its own height, and 4 pixels stay free on each side.
void ChartControl::Paint(cairo_t* cr, int width, int height) const {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
    double top = 4;
    if (!m_title.empty()) {
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        double h = 0;
        Text(cr, m_title, width / 2.0, top, 11, true, true, nullptr, &h);
        top += h + 4;
    }
    const double h = height - top - 4;
    if (h <= 0 || width <= 8) return;
    std::vector<const ChartSeries*> xy;
    const ChartSeries* pie = nullptr;
    for (const ChartSeries& s : m_series) {
        if (s.kind == SeriesKind::Pie) {
            if (!pie) pie = &s;
        } else {
            xy.push_back(&s);
        }
    }
    if (pie) PaintPie(cr, *pie, 4, top, width - 8, h, m_legendVisible);
    else if (!xy.empty()) PaintXY(cr, xy, m_diagram, 4, top, width - 8, h, m_legendVisible);
}

}  // namespace chart
