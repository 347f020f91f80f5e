// The screen, rectangles and window regions.
#include <algorithm>
#include <mutex>

#include "win/Window.h"
#include "win/WindowState.h"

namespace win {

using namespace detail;

namespace {
// The one monitor this layer reports; the value is just a non-null token to compare with.
const HMONITOR kPrimaryMonitor = reinterpret_cast<HMONITOR>(1);
}

void SetScreen(const RECT& screen, const RECT& workArea) {
    std::lock_guard<std::mutex> lock(GetState().mutex);
    GetState().screen = screen;
    GetState().work = workArea;
}

// Sizes come from the stored screen rectangle, so a screen from 100 to 1380 reads as 1280 wide. An
// index other than these two answers 0.
int GetSystemMetrics(int index) {
    std::lock_guard<std::mutex> lock(GetState().mutex);
    const RECT& s = GetState().screen;
    switch (index) {
        case SM_CXSCREEN: return s.right - s.left;
        case SM_CYSCREEN: return s.bottom - s.top;
        default: return 0;
    }
}

BOOL SystemParametersInfo(UINT action, UINT, void* value, UINT) {
    if (action != SPI_GETWORKAREA || !value) return FALSE;
    std::lock_guard<std::mutex> lock(GetState().mutex);
    *static_cast<RECT*>(value) = GetState().work;
    return TRUE;
}

// A missing window yields null only under MONITOR_DEFAULTTONULL; with other flags the primary
// monitor is the answer.
HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
    if (!IsWindow(hwnd) && flags == MONITOR_DEFAULTTONULL) return nullptr;
    return kPrimaryMonitor;
}

HMONITOR MonitorFromPoint(POINT pt, DWORD flags) {
    std::lock_guard<std::mutex> lock(GetState().mutex);
    // PtInRect takes no lock, so it can be called while the state mutex is held.
    if (flags == MONITOR_DEFAULTTONULL && !PtInRect(&GetState().screen, pt)) return nullptr;
    return kPrimaryMonitor;
}

BOOL GetMonitorInfo(HMONITOR monitor, MONITORINFO* info) {
    if (monitor != kPrimaryMonitor || !info) return FALSE;
    std::lock_guard<std::mutex> lock(GetState().mutex);
    info->rcMonitor = GetState().screen;
    info->rcWork = GetState().work;
    info->dwFlags = 1;  // primary
    return TRUE;
}

// The right and bottom edges are outside: in a rectangle from 0 to 10, x = 9 is in and x = 10 is
// not. A null rectangle contains no point.
BOOL PtInRect(const RECT* r, POINT pt) {
    return r && pt.x >= r->left && pt.x < r->right && pt.y >= r->top && pt.y < r->bottom ? TRUE
                                                                                       : FALSE;
}

BOOL IsRectEmpty(const RECT* r) {
    return !r || r->right <= r->left || r->bottom <= r->top ? TRUE : FALSE;
}

// The result is built in a local first, so out may be one of the inputs. Rectangles that only
// touch, such as 0 to 10 and 10 to 20, meet in zero width: out is cleared and the answer is FALSE.
BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b) {
    if (!out || !a || !b) return FALSE;
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        *out = RECT{};
        return FALSE;
    }
    *out = r;
    return TRUE;
}

// An empty input is ignored instead of stretching the union towards its coordinates. When both are
// empty, out receives b and the answer is FALSE.
BOOL UnionRect(RECT* out, const RECT* a, const RECT* b) {
    if (!out || !a || !b) return FALSE;
    if (IsRectEmpty(a)) {
        *out = *b;
    } else if (IsRectEmpty(b)) {
        *out = *a;
    } else {
        *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top),
                    std::max(a->right, b->right), std::max(a->bottom, b->bottom)};
    }
    return IsRectEmpty(out) ? FALSE : TRUE;
}

BOOL OffsetRect(RECT* r, int dx, int dy) {
    if (!r) return FALSE;
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
    return TRUE;
}

// Both sides move, so the width grows by 2 * dx: 10 to 20 with dx = 3 becomes 7 to 23. Negative
// values shrink the rectangle and may reverse its edges, which IsRectEmpty reports as empty.
BOOL InflateRect(RECT* r, int dx, int dy) {
    if (!r) return FALSE;
    r->left -= dx;
    r->right += dx;
    r->top -= dy;
    r->bottom += dy;
    return TRUE;
}

BOOL SetRect(RECT* r, int left, int top, int right, int bottom) {
    if (!r) return FALSE;
    *r = RECT{left, top, right, bottom};
    return TRUE;
}

namespace {

// The region stays in the table under its id until DeleteObject or SetWindowRgn takes it out.
HRGN AddRegion(const Region& region) {
    auto& st = GetState();
    std::lock_guard<std::mutex> lock(st.mutex);
    std::uintptr_t id = st.nextRegion++;
    st.regions[id] = region;
    return reinterpret_cast<HRGN>(id);
}

bool RegionContains(const Region& r, int x, int y) {
    POINT pt{x, y};
    if (!PtInRect(&r.rect, pt)) return false;
    double rx = r.ellipseWidth / 2.0, ry = r.ellipseHeight / 2.0;
    if (rx <= 0 || ry <= 0) return true;
    // Only the four corner boxes are cut by the ellipses.
    double px = x + 0.5, py = y + 0.5;
    // In a corner box cx and cy are the centre of that corner's ellipse. Between the corners they
    // are the pixel's own position, which makes the distance on that axis 0.
    double cx = px < r.rect.left + rx ? r.rect.left + rx
              : px > r.rect.right - rx ? r.rect.right - rx
                                       : px;
    double cy = py < r.rect.top + ry ? r.rect.top + ry
              : py > r.rect.bottom - ry ? r.rect.bottom - ry
                                        : py;
    // For a rectangle 0,0,100,50 with 20 by 20 ellipses the radii are 10. Pixel (0,0) has its
    // centre at 0.5, so dx and dy are -0.95 and the sum 1.805 lies outside; pixel (3,3) gives
    // 0.845 and lies inside.
    double dx = (px - cx) / rx, dy = (py - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
}

}  // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    return AddRegion(Region{RECT{left, top, right, bottom}, 0, 0});
}

// A negative ellipse size is stored as 0, which RegionContains treats as square corners.
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth,
                        int ellipseHeight) {
    return AddRegion(Region{RECT{left, top, right, bottom}, std::max(ellipseWidth, 0),
                            std::max(ellipseHeight, 0)});
}

BOOL PtInRegion(HRGN region, int x, int y) {
    std::lock_guard<std::mutex> lock(GetState().mutex);
    auto it = GetState().regions.find(reinterpret_cast<std::uintptr_t>(region));
    return it != GetState().regions.end() && RegionContains(it->second, x, y) ? TRUE : FALSE;
}

BOOL GetRgnBox(HRGN region, RECT* box) {
    std::lock_guard<std::mutex> lock(GetState().mutex);
    auto it = GetState().regions.find(reinterpret_cast<std::uintptr_t>(region));
    if (it == GetState().regions.end() || !box) return FALSE;
    *box = it->second.rect;
    return TRUE;
}

BOOL DeleteObject(HRGN region) {
    std::lock_guard<std::mutex> lock(GetState().mutex);
    return GetState().regions.erase(reinterpret_cast<std::uintptr_t>(region)) ? TRUE : FALSE;
}

// The region is copied into the window and its id is erased, so afterwards PtInRegion and
// DeleteObject no longer know the caller's handle. A null region removes the window's shape. For
// an unknown window or region the answer is 0 and the table is unchanged, so the caller still has
// the handle to delete.
int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw) {
    {
        auto& st = GetState();
        std::lock_guard<std::mutex> lock(st.mutex);
        auto w = FindWindowLocked(hwnd);
        if (!w) return 0;
        if (!region) {
            w->region.reset();
        } else {
            auto it = st.regions.find(reinterpret_cast<std::uintptr_t>(region));
            if (it == st.regions.end()) return 0;
            w->region = it->second;
            st.regions.erase(it);  // the window owns the region now
        }
    }
    // Runs after the inner block has released the state mutex.
    if (redraw) InvalidateRect(hwnd, nullptr, TRUE);
    return 1;
}

bool GetWindowRoundRegion(HWND hwnd, RECT* rect, SIZE* ellipse) {
    std::lock_guard<std::mutex> lock(GetState().mutex);
    auto w = FindWindowLocked(hwnd);
    if (!w || !w->region) return false;
    if (rect) *rect = w->region->rect;
    if (ellipse) *ellipse = SIZE{w->region->ellipseWidth, w->region->ellipseHeight};
    return true;
}

namespace detail {
// A window without a region takes in every point, even one outside its client area. No lock is
// taken here.
bool WindowRegionContains(const Window& w, POINT client) {
    return !w.region || RegionContains(*w.region, client.x, client.y);
}
}  // namespace detail

}  // namespace win
