/*
 * Keeps a chart's series, diagram, title and legend flag, and asks the window to repaint when one
 * of its own setters changes them. Create stores the object's address in the window's user data,
 * which is how the static WndProc finds the object again. A WM_PAINT then runs through OnPaint
 * into Paint, which draws from the held members. The setters work without a window too, since
 * Invalidate does nothing while m_hWnd is null.
 */
#include "chart/ChartControl.h"

#include "dui/CairoRender.h"
#include "dui/UIRender.h"
#include "win/Window.h"

namespace chart {

namespace {
constexpr wchar_t kClassName[] = L"NorvaneChartControl";
}

ChartControl::ChartControl() = default;

ChartControl::~ChartControl() {
    if (m_hWnd && win::IsWindow(m_hWnd)) {
        // The window may be gone already, hence the IsWindow test. Clearing the user data first
        // keeps messages sent during DestroyWindow from reaching an object that is being
        // destroyed.
        win::SetWindowLongPtr(m_hWnd, GWLP_USERDATA, 0);
        win::DestroyWindow(m_hWnd);
    }
}

HWND ChartControl::Create(HWND parent, const std::wstring& text, UINT id) {
    if (!win::EnsureClass(kClassName, &ChartControl::WndProc) || m_hWnd) return nullptr;
    m_hWnd = win::CreateWindowEx(0, kClassName, text.c_str(), WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent,
                                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
    if (!m_hWnd) return nullptr;
    // Until this is set WndProc sees a null self and leaves WM_PAINT to DefWindowProc.
    win::SetWindowLongPtr(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    Invalidate();
    return m_hWnd;
}

int ChartControl::AddSeries(const std::wstring& name, SeriesKind kind) {
    ChartSeries s;
    s.name = name;
    s.kind = kind;
    m_series.push_back(std::move(s));
    Invalidate();
    return static_cast<int>(m_series.size()) - 1;
}

// The pointer goes into m_series, so a later AddSeries or RemoveAllSeries can leave it dangling;
// hold the index instead.
ChartSeries* ChartControl::GetSeries(int index) {
    return index >= 0 && index < GetSeriesCount() ? &m_series[static_cast<size_t>(index)] : nullptr;
}

const ChartSeries* ChartControl::GetSeries(int index) const {
    return index >= 0 && index < GetSeriesCount() ? &m_series[static_cast<size_t>(index)] : nullptr;
}

void ChartControl::RemoveAllSeries() {
    m_series.clear();
    Invalidate();
}

void ChartControl::ClearPoints() {
    for (ChartSeries& s : m_series) s.points.clear();
    Invalidate();
}

bool ChartControl::AddPoint(int series, const ChartPoint& point) {
    ChartSeries* s = GetSeries(series);
    if (!s) return false;
    s->points.push_back(point);
    Invalidate();
    return true;
}

ChartDiagram* ChartControl::GetDiagram() {
    // One bar or line series is enough, even beside a pie.
    for (const ChartSeries& s : m_series)
        if (s.kind != SeriesKind::Pie) return &m_diagram;
    return nullptr;
}

const ChartDiagram* ChartControl::GetDiagram() const { return const_cast<ChartControl*>(this)->GetDiagram(); }

void ChartControl::SetTitle(const std::wstring& title) {
    m_title = title;
    Invalidate();
}

void ChartControl::SetLegendVisible(bool visible) {
    m_legendVisible = visible;
    Invalidate();
}

void ChartControl::Invalidate() {
    if (m_hWnd) win::InvalidateRect(m_hWnd, nullptr, TRUE);
}

LRESULT ChartControl::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<ChartControl*>(win::GetWindowLongPtr(hwnd, GWLP_USERDATA));
    switch (msg) {
    case WM_ERASEBKGND:
        return TRUE;  // the chart covers its whole window
    case WM_PAINT:
        if (self) {
            self->OnPaint();
            return 0;
        }
        break;
    case WM_SIZE:
        // The layout is computed from the client size, so a resize must repaint the whole window
        // and not just the part newly shown.
        win::InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    default:
        break;
    }
    return win::DefWindowProc(hwnd, msg, wParam, lParam);
}

void ChartControl::OnPaint() {
    // Headless there is no engine: the chart is only held.
    dui::PaintNativeWindow(m_hWnd, [this](dui::IRenderEngine& engine, const RECT& client) {
        auto* cairoEngine = dynamic_cast<dui::CairoRenderEngine*>(&engine);
        if (!cairoEngine) return;
        cairo_t* cr = cairoEngine->Context();
        cairo_save(cr);
        Paint(cr, client.right - client.left, client.bottom - client.top);
        cairo_restore(cr);
    });
}

}  // namespace chart
