// GTK 3 window, render and loop back ends.
#include "dui/GtkBackend.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "dui/CairoRender.h"
#include "dui/NativeEntry.h"
#include "dui/ShadowBitmap.h"
#include "dui/SystemDialogs.h"
#include "dui/UIManager.h"
#include "win/Clock.h"
#include "win/CodePage.h"
#include "win/Window.h"
#include "win/WindowStacking.h"

// Last: Xlib's macros (None, Status, Bool ...) would clash with names above.
#ifdef GDK_WINDOWING_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#endif

namespace dui {

namespace {

// A window of the window layer on the display. A top-level window is a
// GtkWindow holding an overlay: the drawing area, and over it a GtkFixed with
// the child windows (in creation order, so later ones lie on top) and the
// native entries. A child window is an overlay of its own in its top-level
// window's GtkFixed: its drawing area, and over it a hosted widget if any.
struct Native {
    GtkWidget* window = nullptr;  // GtkWindow; for a child window its overlay (referenced)
    GtkWidget* area = nullptr;
    GtkWidget* fixed = nullptr;  // top-level windows: child windows and native entries
    HWND root = nullptr;         // child windows: the top-level window they show in
    cairo_surface_t* backing = nullptr;
    RECT rect{};
    RECT shapeRect{};  // the window region last applied as the window's shape
    SIZE shapeEllipse{};
    bool hostedArea = false;  // the area left the window for a hosted widget (referenced)
};

std::thread::id gtkThread;  // set before `active` turns true
std::atomic<bool> active{false};
std::map<HWND, Native>& Natives() {
    static auto* natives = new std::map<HWND, Native>;
    return *natives;
}
HWND syncing = nullptr;  // the window whose GTK configure is being copied into the window layer

bool OnGtkThread() { return active && std::this_thread::get_id() == gtkThread; }

// Runs `fn` on the UI thread (now, when called there).
void RunOnGtk(std::function<void()> fn) {
    if (OnGtkThread()) {
        fn();
        return;
    }
    // An idle source always runs on the thread that iterates the default
    // context (g_main_context_invoke could run it right here instead).
    auto* heap = new std::function<void()>(std::move(fn));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
            (*static_cast<std::function<void()>*>(p))();
            return G_SOURCE_REMOVE;
        },
        heap, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

Native* NativeOf(HWND hwnd) {
    auto it = Natives().find(hwnd);
    return it == Natives().end() ? nullptr : &it->second;
}

bool IsTopLevel(HWND hwnd) {
    return !(static_cast<DWORD>(win::GetWindowLong(hwnd, GWL_STYLE)) & WS_CHILD);
}

// Layered windows show per-pixel translucent pictures (shadows, the frames
// behind popups, notices): under a compositor as they are; without one
// opaque, drawing their own image, shaped to its solid part.
bool IsLayered(HWND hwnd) {
    return (static_cast<DWORD>(win::GetWindowLong(hwnd, GWL_EXSTYLE)) & WS_EX_LAYERED) != 0;
}

// Layered click-through windows are shadows beside their owner window: they
// take no input, no window manager handles them, and they always lie
// directly under their owner. Without a compositor they are left out.
bool IsShadow(HWND hwnd) {
    return IsLayered(hwnd) && (static_cast<DWORD>(win::GetWindowLong(hwnd, GWL_EXSTYLE)) & WS_EX_TRANSPARENT);
}

bool Composited() { return gdk_screen_is_composited(gdk_screen_get_default()); }

// Whether the display shows the window when the window layer does: all but a
// drop shadow or a fully transparent window on a display without a compositor.
bool ShownOnDisplay(HWND hwnd) {
    if (!win::IsWindowVisible(hwnd)) return false;
    if (Composited() || !IsLayered(hwnd)) return true;
    return (!IsShadow(hwnd) || dui::IsLayeredFrame(hwnd)) && GetWindowOpacity(hwnd) != 0;
}

// Whether the keyboard focus is on a widget the layer does not draw (a native
// entry, a hosted web view): that widget takes its keys itself.
bool ForeignFocus(GtkWindow* window) {
    GtkWidget* focus = gtk_window_get_focus(window);
    if (!focus) return false;
    for (const auto& [hwnd, n] : Natives()) {
        if (n.area == focus) return false;
    }
    return true;
}

// Puts a child window's widget where the window lies in its top-level
// window, at its size, shown only while it and all its ancestors are.
void PlaceChild(HWND hwnd, Native& n) {
    Native* r = NativeOf(n.root);
    if (!r || gtk_widget_get_parent(n.window) != r->fixed) return;
    RECT rc{};
    win::GetWindowRect(hwnd, &rc);
    POINT at{rc.left, rc.top};
    win::ScreenToClient(n.root, &at);
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    gtk_fixed_move(GTK_FIXED(r->fixed), n.window, at.x, at.y);
    gtk_widget_set_size_request(n.window, std::max(w, 1), std::max(h, 1));
    const bool visible = win::IsWindowVisible(hwnd) && w > 0 && h > 0;
    gtk_widget_set_visible(n.window, visible);
    // GTK would lay the widget out at the next frame; until then a widget
    // just shown lies where it was last placed, maybe over other controls,
    // and takes their clicks. It moves now, before the display sees it.
    if (visible && gtk_widget_get_mapped(r->fixed)) {
        GtkAllocation fixed{};
        gtk_widget_get_allocation(r->fixed, &fixed);
        gtk_widget_get_preferred_size(n.window, nullptr, nullptr);
        GtkAllocation a{fixed.x + at.x, fixed.y + at.y, w, h};
        gtk_widget_size_allocate(n.window, &a);
    }
}

// After any window of `root` moved, resized, showed or hid: its child
// windows follow (a child's place depends on all its ancestors).
void PlaceChildren(HWND root) {
    for (auto& [hwnd, n] : Natives()) {
        if (n.root == root) PlaceChild(hwnd, n);
    }
}

// The window's scale factor: its display's pixels per layout unit (2 on a
// 200% display). Layout, input and GTK's own coordinates stay in layout units;
// only the backing images hold that many pixels per unit.
int ScaleOf(const Native& n) { return std::max(gtk_widget_get_scale_factor(n.window), 1); }

// An image for `w` x `h` layout units at `scale`, drawn on in layout units.
cairo_surface_t* NewBacking(int w, int h, int scale) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(w, 1) * scale,
                                                    std::max(h, 1) * scale);
    cairo_surface_set_device_scale(s, scale, scale);
    return s;
}

void EnsureBacking(Native& n, int w, int h) {
    const int scale = ScaleOf(n);
    if (n.backing && cairo_image_surface_get_width(n.backing) == std::max(w, 1) * scale &&
        cairo_image_surface_get_height(n.backing) == std::max(h, 1) * scale) {
        return;
    }
    cairo_surface_t* fresh = NewBacking(w, h, scale);
    if (n.backing) {
        // Keep what was drawn (at any scale) until the next paint covers it.
        cairo_t* cr = cairo_create(fresh);
        cairo_set_source_surface(cr, n.backing, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(n.backing);
    }
    n.backing = fresh;
}

// Shapes the native window like the window layer's region (skins with round
// corners), when that region changed since the last paint.
void ApplyShape(HWND hwnd, Native& n) {
    RECT rc{};
    SIZE ellipse{};
    if (!win::GetWindowRoundRegion(hwnd, &rc, &ellipse)) {
        rc = RECT{};
        ellipse = SIZE{};
    }
    if (std::memcmp(&rc, &n.shapeRect, sizeof rc) == 0 &&
        std::memcmp(&ellipse, &n.shapeEllipse, sizeof ellipse) == 0) {
        return;
    }
    n.shapeRect = rc;
    n.shapeEllipse = ellipse;
    if (win::IsRectEmpty(&rc)) {
        gtk_widget_shape_combine_region(n.window, nullptr);
        return;
    }
    cairo_region_t* region = RoundRectRegion(rc, ellipse);
    gtk_widget_shape_combine_region(n.window, region);
    cairo_region_destroy(region);
}

// ---- Stacking and focus -------------------------------------------------------
// Input is routed by the window layer's z-order, so the display shows the
// windows in that order. Without a window manager the back end stacks its
// windows itself; with one it asks it to raise them. Shadows are no managed
// windows (override-redirect) and always lie directly under their owner.

bool Mapped(const Native& n) { return n.window && gtk_widget_get_mapped(n.window); }

HWND OwnerRoot(HWND hwnd) {
    HWND owner = win::GetWindow(hwnd, GW_OWNER);
    return owner ? win::GetAncestor(owner, GA_ROOT) : nullptr;
}

bool OwnedBy(HWND hwnd, HWND owner) {
    for (int depth = 0; depth < 64 && hwnd; ++depth) {
        hwnd = OwnerRoot(hwnd);
        if (hwnd == owner) return true;
    }
    return false;
}

// The mapped top-level windows in the window layer's order, topmost first,
// each followed by its mapped shadows.
std::vector<HWND> DisplayOrder() {
    std::vector<HWND> all;
    win::EnumWindows(
        [](HWND h, LPARAM p) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&all));
    std::vector<HWND> order;
    // Topmost windows first, as the window layer's hit tests take them.
    for (const bool topmost : {true, false}) {
        for (HWND h : all) {
            Native* n = NativeOf(h);
            if (!n || n->root || IsShadow(h) || !Mapped(*n)) continue;
            if (((win::GetWindowLong(h, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0) != topmost) continue;
            order.push_back(h);
            for (HWND shadow : all) {
                Native* sn = NativeOf(shadow);
                if (sn && !sn->root && IsShadow(shadow) && Mapped(*sn) && OwnerRoot(shadow) == h) {
                    order.push_back(shadow);
                }
            }
        }
    }
    return order;
}

#ifdef GDK_WINDOWING_X11
bool OnX11() { return GDK_IS_X11_DISPLAY(gdk_display_get_default()); }
Display* XDisplayOf() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

// Asked of the root window each time (GDK's own answer lags behind a window
// manager that started after the program).
bool HasWindowManager() {
    Display* d = XDisplayOf();
    const Atom check = gdk_x11_get_xatom_by_name("_NET_SUPPORTING_WM_CHECK");
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format,
                                          &items, &after, &data) == Success &&
                       items == 1 && data && *reinterpret_cast<::Window*>(data) != 0;
    if (data) XFree(data);
    return found;
}

// The X window that stands for the window among the screen's top-level
// windows: its own, or (`managed`) the frame a window manager put around it.
::Window TopXWindow(const Native& n, bool managed) {
    GdkWindow* gdk = gtk_widget_get_window(n.window);
    if (!gdk) return 0;
    Display* d = XDisplayOf();
    ::Window w = GDK_WINDOW_XID(gdk);
    for (int depth = 0; depth < 8 && managed; ++depth) {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
        if (children) XFree(children);
        if (parent == root || parent == 0) break;
        w = parent;
    }
    return w;
}
#endif

#ifdef GDK_WINDOWING_X11
// The screen's top-level X windows, bottom first.
std::vector<::Window> ScreenStacking(Display* d) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::vector<::Window> all;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count) && children) {
        all.assign(children, children + count);
        XFree(children);
    }
    return all;
}
#endif

// Puts the display's stacking in the window layer's order: `raised` (null
// for none) came to the front with the windows it owns. Only what is out of
// order is restacked, so the configure events a restack brings end here.
void Restack(HWND raised) {
#ifdef GDK_WINDOWING_X11
    if (!OnX11()) return;
    const std::vector<HWND> order = DisplayOrder();
    Display* d = XDisplayOf();
    gdk_x11_display_error_trap_push(gdk_display_get_default());
    if (!HasWindowManager()) {
        std::vector<::Window> wanted;  // topmost first
        for (HWND h : order) {
            if (::Window x = TopXWindow(*NativeOf(h), false)) wanted.push_back(x);
        }
        std::vector<::Window> shown;  // ours as the screen stacks them, topmost first
        const std::vector<::Window> screen = ScreenStacking(d);
        for (auto it = screen.rbegin(); it != screen.rend(); ++it) {
            if (std::find(wanted.begin(), wanted.end(), *it) != wanted.end()) shown.push_back(*it);
        }
        if (raised && !wanted.empty() && screen.back() != wanted.front()) XRaiseWindow(d, wanted.front());
        if (wanted.size() > 1 && shown != wanted) XRestackWindows(d, wanted.data(), static_cast<int>(wanted.size()));
    } else {
        // The window manager stacks the managed windows: raised ones are
        // asked for, bottom first; each shadow goes under its owner's frame.
        for (auto it = order.rbegin(); raised && it != order.rend(); ++it) {
            if (IsShadow(*it) || (*it != raised && !OwnedBy(*it, raised))) continue;
            gdk_window_raise(gtk_widget_get_window(NativeOf(*it)->window));
        }
        const std::vector<::Window> screen = ScreenStacking(d);
        for (HWND h : order) {
            if (!IsShadow(h)) continue;
            Native* owner = NativeOf(OwnerRoot(h));
            const ::Window below = owner ? TopXWindow(*owner, true) : 0, shadow = TopXWindow(*NativeOf(h), true);
            if (!below || !shadow) continue;
            const auto at = std::find(screen.begin(), screen.end(), shadow);
            if (at != screen.end() && at + 1 != screen.end() && *(at + 1) == below) continue;
            XWindowChanges changes{};
            changes.sibling = below;
            changes.stack_mode = Below;
            XConfigureWindow(d, shadow, CWSibling | CWStackMode, &changes);
        }
    }
    gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
#else
    (void)raised;
#endif
}

// The keyboard goes to the window the window layer made active: an explicit
// focus, so that without a window manager it does not follow the pointer.
void FocusOnDisplay(HWND hwnd) {
    Native* n = NativeOf(hwnd);
    if (!n || n->root || !Mapped(*n) || IsShadow(hwnd)) return;
    GtkWindow* gw = GTK_WINDOW(n->window);
    if (!gtk_window_get_accept_focus(gw)) return;
    GdkWindow* gdk = gtk_widget_get_window(n->window);
#ifdef GDK_WINDOWING_X11
    if (OnX11()) {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(XDisplayOf(), &focus, &revert);
        if (focus == GDK_WINDOW_XID(gdk)) return;
    }
#endif
    gdk_window_focus(gdk, gtk_get_current_event_time());
}

// ---- Input -----------------------------------------------------------------

UINT KeyToVk(guint keyval) {
    if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return 'A' + (keyval - GDK_KEY_a);
    if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return 'A' + (keyval - GDK_KEY_A);
    if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return '0' + (keyval - GDK_KEY_0);
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12) return 0x70 + (keyval - GDK_KEY_F1);
    switch (keyval) {
        case GDK_KEY_BackSpace: return VK_BACK;
        case GDK_KEY_Tab: case GDK_KEY_ISO_Left_Tab: return VK_TAB;
        case GDK_KEY_Return: case GDK_KEY_KP_Enter: return VK_RETURN;
        case GDK_KEY_Shift_L: case GDK_KEY_Shift_R: return VK_SHIFT;
        case GDK_KEY_Control_L: case GDK_KEY_Control_R: return VK_CONTROL;
        case GDK_KEY_Alt_L: case GDK_KEY_Alt_R: return VK_MENU;
        case GDK_KEY_Escape: return VK_ESCAPE;
        case GDK_KEY_space: return VK_SPACE;
        case GDK_KEY_Page_Up: return VK_PRIOR;
        case GDK_KEY_Page_Down: return VK_NEXT;
        case GDK_KEY_End: return VK_END;
        case GDK_KEY_Home: return VK_HOME;
        case GDK_KEY_Left: return VK_LEFT;
        case GDK_KEY_Up: return VK_UP;
        case GDK_KEY_Right: return VK_RIGHT;
        case GDK_KEY_Down: return VK_DOWN;
        case GDK_KEY_Delete: return VK_DELETE;
        default: return 0;
    }
}

WPARAM KeyState(guint state) {
    WPARAM ks = 0;
    if (state & GDK_BUTTON1_MASK) ks |= MK_LBUTTON;
    if (state & GDK_BUTTON3_MASK) ks |= MK_RBUTTON;
    if (state & GDK_SHIFT_MASK) ks |= MK_SHIFT;
    if (state & GDK_CONTROL_MASK) ks |= MK_CONTROL;
    return ks;
}

// Screen point of an event at (x, y) in the window: the window layer's own
// idea of where the window is, so its hit tests agree with what is drawn.
POINT ScreenPoint(HWND hwnd, double x, double y) {
    RECT rc{};
    win::GetWindowRect(hwnd, &rc);
    return POINT{rc.left + static_cast<LONG>(x), rc.top + static_cast<LONG>(y)};
}

HWND HwndOf(gpointer data) { return static_cast<HWND>(data); }

// The window the display showed under the pointer, which takes its input;
// none for a shadow: the display may still hand a shadow the pointer (GTK's
// empty input shape does not survive the mapping on X), and what lies under
// it takes the input, as the window layer finds it.
HWND ShownTarget(HWND hwnd) { return IsShadow(hwnd) ? nullptr : win::GetAncestor(hwnd, GA_ROOT); }

gboolean OnButton(GtkWidget* widget, GdkEventButton* ev, gpointer data) {
    HWND hwnd = HwndOf(data);
    POINT pt = ScreenPoint(hwnd, ev->x, ev->y);
    auto button = ev->button == 1   ? win::MouseButton::kLeft
                  : ev->button == 3 ? win::MouseButton::kRight
                                    : win::MouseButton::kNone;
    if (button == win::MouseButton::kNone) return TRUE;
    if (ev->type == GDK_BUTTON_PRESS && button == win::MouseButton::kLeft &&
        !win::GetCapture()) {
        // Caption drags and border resizes belong to the window manager.
        LRESULT hit = win::SendMessage(hwnd, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
        GtkWindow* top = GTK_WINDOW(gtk_widget_get_toplevel(widget));
        static const std::map<LRESULT, GdkWindowEdge> edges = {
            {HTLEFT, GDK_WINDOW_EDGE_WEST},          {HTRIGHT, GDK_WINDOW_EDGE_EAST},
            {HTTOP, GDK_WINDOW_EDGE_NORTH},          {HTBOTTOM, GDK_WINDOW_EDGE_SOUTH},
            {HTTOPLEFT, GDK_WINDOW_EDGE_NORTH_WEST}, {HTTOPRIGHT, GDK_WINDOW_EDGE_NORTH_EAST},
            {HTBOTTOMLEFT, GDK_WINDOW_EDGE_SOUTH_WEST},
            {HTBOTTOMRIGHT, GDK_WINDOW_EDGE_SOUTH_EAST}};
        bool wm = gdk_screen_is_composited(gdk_screen_get_default()) ||
                  std::getenv("NORVANE_WM_DRAG") != nullptr;
        if (wm && hit == HTCAPTION && !win::IsZoomed(hwnd)) {
            gtk_window_begin_move_drag(top, 1, static_cast<int>(ev->x_root),
                                       static_cast<int>(ev->y_root), ev->time);
            return TRUE;
        }
        auto edge = edges.find(hit);
        if (wm && edge != edges.end()) {
            gtk_window_begin_resize_drag(top, edge->second, 1, static_cast<int>(ev->x_root),
                                         static_cast<int>(ev->y_root), ev->time);
            return TRUE;
        }
    }
    win::MouseAction action = ev->type == GDK_BUTTON_RELEASE ? win::MouseAction::kUp
                              : ev->type == GDK_2BUTTON_PRESS ? win::MouseAction::kDoubleClick
                                                              : win::MouseAction::kDown;
    if (ev->type == GDK_3BUTTON_PRESS) return TRUE;
    if (ev->type == GDK_BUTTON_PRESS) gtk_widget_grab_focus(widget);  // away from an entry
    win::InjectShownMouse(ShownTarget(hwnd), action, button, pt, 0, KeyState(ev->state));
    return TRUE;
}

gboolean OnMotion(GtkWidget*, GdkEventMotion* ev, gpointer data) {
    HWND hwnd = HwndOf(data);
    win::InjectShownMouse(ShownTarget(hwnd), win::MouseAction::kMove, win::MouseButton::kNone,
                          ScreenPoint(hwnd, ev->x, ev->y), 0, KeyState(ev->state));
    return TRUE;
}

gboolean OnScroll(GtkWidget*, GdkEventScroll* ev, gpointer data) {
    int delta = 0;
    if (ev->direction == GDK_SCROLL_UP) delta = WHEEL_DELTA;
    if (ev->direction == GDK_SCROLL_DOWN) delta = -WHEEL_DELTA;
    if (ev->direction == GDK_SCROLL_SMOOTH) delta = static_cast<int>(-ev->delta_y * WHEEL_DELTA);
    if (delta == 0) return TRUE;
    HWND hwnd = HwndOf(data);
    win::InjectShownMouse(ShownTarget(hwnd), win::MouseAction::kWheel, win::MouseButton::kNone,
                          ScreenPoint(hwnd, ev->x, ev->y), delta, KeyState(ev->state));
    return TRUE;
}

gboolean OnKey(GtkWidget* window, GdkEventKey* ev, gpointer) {
    // A native entry or a hosted widget with the focus takes its keys itself.
    if (ForeignFocus(GTK_WINDOW(window))) return FALSE;
    UINT vk = KeyToVk(ev->keyval);
    bool down = ev->type == GDK_KEY_PRESS;
    // Keys with Alt held are system keys, as the layer's controls expect.
    bool alt = (ev->state & GDK_MOD1_MASK) != 0;
    UINT msg = alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
    if (vk) win::InjectKey(msg, vk, alt ? kAltDownFlag : 0);
    if (!down || (ev->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK))) return TRUE;
    gunichar ch = gdk_keyval_to_unicode(ev->keyval);
    if (ev->keyval == GDK_KEY_Return || ev->keyval == GDK_KEY_KP_Enter) ch = '\r';
    if (ev->keyval == GDK_KEY_BackSpace) ch = 8;
    if (ev->keyval == GDK_KEY_Escape) ch = 27;
    if (ev->keyval == GDK_KEY_Tab) ch = '\t';
    if (ch && ev->keyval != GDK_KEY_Delete) win::InjectKey(WM_CHAR, static_cast<WPARAM>(ch));
    return TRUE;
}

gboolean OnFocusIn(GtkWidget* widget, GdkEventFocus*, gpointer data) {
    HWND hwnd = HwndOf(data);
#ifdef GDK_WINDOWING_X11
    // Only a window that has the keyboard now: an event that a later focus
    // change overtook changes nothing (two windows would pass the focus back
    // and forth), nor does the pointer crossing a window when nobody set the
    // focus (a bare X server).
    if (OnX11()) {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(XDisplayOf(), &focus, &revert);
        GdkWindow* gdk = gtk_widget_get_window(widget);
        if (!gdk || focus != GDK_WINDOW_XID(gdk)) return FALSE;
    }
#endif
    if (win::IsWindowEnabled(hwnd) && win::GetActiveWindow() != hwnd) win::SetActiveWindow(hwnd);
    // A window manager may have raised it: its shadow follows.
    Restack(nullptr);
    return FALSE;
}

gboolean OnLeave(GtkWidget*, GdkEventCrossing* ev, gpointer data) {
    if (ev->mode != GDK_CROSSING_NORMAL || win::GetCapture()) return FALSE;
    // Far outside every window: the layer sees the cursor leave.
    win::InjectMouse(win::MouseAction::kMove, win::MouseButton::kNone, POINT{-32000, -32000});
    (void)data;
    return FALSE;
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    win::PostMessage(HwndOf(data), WM_SYSCOMMAND, SC_CLOSE, 0);
    return TRUE;  // the window procedure decides
}

gboolean OnConfigure(GtkWidget*, GdkEventConfigure* ev, gpointer data) {
    HWND hwnd = HwndOf(data);
    // Nobody moves a shadow but its owner; a late configure must not undo that.
    if (IsShadow(hwnd)) return FALSE;
    // A window manager may have moved or restacked the window: its shadow
    // goes under it again.
    Restack(nullptr);
    RECT rc{};
    win::GetWindowRect(hwnd, &rc);
    RECT now{ev->x, ev->y, ev->x + ev->width, ev->y + ev->height};
    if (now.left == rc.left && now.top == rc.top && now.right == rc.right &&
        now.bottom == rc.bottom) {
        return FALSE;
    }
    syncing = hwnd;
    win::SetWindowPos(hwnd, nullptr, now.left, now.top, ev->width, ev->height,
                      SWP_NOZORDER | SWP_NOACTIVATE);
    syncing = nullptr;
    return FALSE;
}

// The window manager minimised or restored the window (its title bar, the
// task bar): the window layer follows.
gboolean OnWindowState(GtkWidget*, GdkEventWindowState* ev, gpointer data) {
    HWND hwnd = HwndOf(data);
    if (!(ev->changed_mask & GDK_WINDOW_STATE_ICONIFIED)) return FALSE;
    bool iconified = (ev->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    if (iconified != (win::IsIconic(hwnd) != FALSE)) {
        syncing = hwnd;
        win::ShowWindow(hwnd, iconified ? SW_MINIMIZE : SW_RESTORE);
        syncing = nullptr;
    }
    return FALSE;
}

gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
    Native* n = NativeOf(HwndOf(data));
    if (n && n->root) {
        // A child window: what it has not painted shows its parent's drawing.
        if (n->backing) {
            cairo_set_source_surface(cr, n->backing, 0, 0);
            cairo_paint(cr);
        }
        return TRUE;
    }
    if (!gdk_screen_is_composited(gtk_widget_get_screen(widget))) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
    } else {
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    }
    if (n && n->backing) {
        cairo_set_source_surface(cr, n->backing, 0, 0);
        cairo_paint(cr);
    }
    return TRUE;
}

// ---- Window back end ------------------------------------------------------

void ReleaseNative(Native& n);
void CopyLayeredImage(Native& n, const ShadowBitmap& bitmap);
void ShapeToSolid(Native& n, const ShadowBitmap& bitmap);

class GtkWindowBackend final : public win::WindowBackend {
public:
    const char* Name() const override { return "gtk"; }

    void OnCreate(HWND hwnd) override {
        RunOnGtk([hwnd] { Create(hwnd); });
    }
    void OnDestroy(HWND hwnd) override {
        RunOnGtk([hwnd] {
            Native* n = NativeOf(hwnd);
            if (!n) return;
            ReleaseNative(*n);
            Natives().erase(hwnd);
        });
    }
    // The window layer's visibility is read when this runs (ShownOnDisplay).
    void OnShow(HWND hwnd, bool) override {
        RunOnGtk([hwnd] {
            Native* n = NativeOf(hwnd);
            if (!n) return;
            if (n->root) {
                PlaceChildren(n->root);
                return;
            }
            ShowOnDisplay(hwnd, *n);
        });
    }

    // Maps or unmaps a top-level window as the window layer and the display
    // want it (ShownOnDisplay), keeping the stacking.
    static void ShowOnDisplay(HWND hwnd, Native& n) {
        if (ShownOnDisplay(hwnd)) {
            if (Mapped(n)) return;
            RECT rc{};
            win::GetWindowRect(hwnd, &rc);
            gtk_window_move(GTK_WINDOW(n.window), rc.left, rc.top);
            gtk_widget_show(n.window);
            PlaceChildren(hwnd);
            Restack(nullptr);
        } else {
            gtk_widget_hide(n.window);
        }
    }
    void OnMove(HWND hwnd, const RECT& rect) override {
        RunOnGtk([hwnd, rect] {
            Native* n = NativeOf(hwnd);
            if (!n) return;
            n->rect = rect;
            const int w = rect.right - rect.left, h = rect.bottom - rect.top;
            EnsureBacking(*n, w, h);
            if (ShadowBitmap image = LayeredWindowImage(hwnd); image.width == w && image.height == h) {
                CopyLayeredImage(*n, image);  // a layered window keeps its pixels at any size it had them for
            }
            if (n->root) {
                PlaceChildren(n->root);
                return;
            }
            // The window's own configure is what moved it (others, such as
            // its shadow, follow on the display).
            if (syncing == hwnd) return;
            if (win::IsIconic(hwnd)) {
                gtk_window_iconify(GTK_WINDOW(n->window));
                return;
            }
            gtk_window_deiconify(GTK_WINDOW(n->window));
            gtk_window_move(GTK_WINDOW(n->window), rect.left, rect.top);
            gtk_window_resize(GTK_WINDOW(n->window), std::max<LONG>(rect.right - rect.left, 1),
                              std::max<LONG>(rect.bottom - rect.top, 1));
            if (IsShadow(hwnd)) Restack(nullptr);
        });
    }
    void OnTextChanged(HWND hwnd) override {
        RunOnGtk([hwnd] {
            if (Native* n = NativeOf(hwnd)) {
                std::string title = win::WideToUtf8(win::GetWindowText(hwnd));
                gtk_window_set_title(GTK_WINDOW(n->window), title.c_str());
            }
        });
    }

    static void Create(HWND hwnd) {
        if (!win::IsWindow(hwnd) || NativeOf(hwnd)) return;
        if (!IsTopLevel(hwnd)) {
            CreateChild(hwnd);
            return;
        }
        DWORD ex = static_cast<DWORD>(win::GetWindowLong(hwnd, GWL_EXSTYLE));
        const bool shadow = IsShadow(hwnd);
        Native n;
        // A shadow is no window of the window manager's: it stacks it
        // nowhere, frames it not and gives it no input.
        n.window = gtk_window_new(shadow ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
        GtkWindow* gw = GTK_WINDOW(n.window);
        gtk_window_set_decorated(gw, FALSE);
        GdkScreen* screen = gtk_widget_get_screen(n.window);
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen);
            rgba && gdk_screen_is_composited(screen)) {
            gtk_widget_set_visual(n.window, rgba);
        }
        gtk_widget_set_app_paintable(n.window, TRUE);
        if (ex & WS_EX_TOOLWINDOW) {
            gtk_window_set_type_hint(gw, GDK_WINDOW_TYPE_HINT_UTILITY);
            gtk_window_set_skip_taskbar_hint(gw, TRUE);
        }
        if (ex & WS_EX_TOPMOST) gtk_window_set_keep_above(gw, TRUE);
        if (ex & WS_EX_NOACTIVATE) {
            // The keyboard stays where the operator types (a search box's popup).
            gtk_window_set_accept_focus(gw, FALSE);
            gtk_window_set_focus_on_map(gw, FALSE);
        }
        if (shadow) {
            // Never in the task bar, never focused, and clicks go through to
            // what lies under it.
            gtk_window_set_skip_taskbar_hint(gw, TRUE);
            gtk_window_set_skip_pager_hint(gw, TRUE);
            gtk_window_set_accept_focus(gw, FALSE);
            gtk_window_set_focus_on_map(gw, FALSE);
            cairo_region_t* none = cairo_region_create();
            gtk_widget_input_shape_combine_region(n.window, none);
            cairo_region_destroy(none);
        }
        // A transient window stays above its owner: not for a shadow, which
        // lies under it.
        if (HWND owner = win::GetWindow(hwnd, GW_OWNER); owner && !shadow) {
            if (Native* o = NativeOf(owner)) gtk_window_set_transient_for(gw, GTK_WINDOW(o->window));
        }
        std::string title = win::WideToUtf8(win::GetWindowText(hwnd));
        gtk_window_set_title(gw, title.c_str());
        n.area = NewArea(hwnd);
        GtkWidget* overlay = gtk_overlay_new();
        n.fixed = gtk_fixed_new();
        gtk_container_add(GTK_CONTAINER(overlay), n.area);
        gtk_overlay_add_overlay(GTK_OVERLAY(overlay), n.fixed);
        gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), n.fixed, TRUE);
        gtk_container_add(GTK_CONTAINER(n.window), overlay);
        gtk_widget_show(n.fixed);
        gtk_widget_show(overlay);
        gpointer data = hwnd;
        g_signal_connect(n.window, "key-press-event", G_CALLBACK(OnKey), data);
        g_signal_connect(n.window, "key-release-event", G_CALLBACK(OnKey), data);
        g_signal_connect(n.window, "focus-in-event", G_CALLBACK(OnFocusIn), data);
        g_signal_connect(n.window, "delete-event", G_CALLBACK(OnDelete), data);
        g_signal_connect(n.window, "configure-event", G_CALLBACK(OnConfigure), data);
        g_signal_connect(n.window, "window-state-event", G_CALLBACK(OnWindowState), data);
        // The display (or a window manager, in its own time) put it on the
        // screen: shadows go under their owners again.
        g_signal_connect(n.window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                             Restack(nullptr);
                             return FALSE;
                         }),
                         data);
        RECT rc{};
        win::GetWindowRect(hwnd, &rc);
        n.rect = rc;
        gtk_window_move(gw, rc.left, rc.top);
        gtk_window_set_default_size(gw, std::max<LONG>(rc.right - rc.left, 1),
                                    std::max<LONG>(rc.bottom - rc.top, 1));
        EnsureBacking(n, rc.right - rc.left, rc.bottom - rc.top);
        if (BYTE alpha = GetWindowOpacity(hwnd); alpha != 255) {
            gtk_widget_set_opacity(n.window, alpha / 255.0);
        }
        Natives()[hwnd] = n;
    }

    // A child window of a top-level window of this back end becomes a widget
    // in that window; others (no such top-level window) stay drawn by their
    // top-level window as before.
    static void CreateChild(HWND hwnd) {
        HWND root = win::GetAncestor(hwnd, GA_ROOT);
        Native* r = NativeOf(root);
        if (!r || r->root) return;
        Native n;
        n.root = root;
        n.area = NewArea(hwnd);
        n.window = gtk_overlay_new();
        g_object_ref_sink(n.window);  // ours until the window goes, whichever is destroyed first
        gtk_container_add(GTK_CONTAINER(n.window), n.area);
        gtk_widget_set_no_show_all(n.window, TRUE);
        gtk_fixed_put(GTK_FIXED(r->fixed), n.window, 0, 0);
        RECT rc{};
        win::GetClientRect(hwnd, &rc);
        EnsureBacking(n, rc.right, rc.bottom);
        auto& placed = Natives()[hwnd] = n;
        PlaceChild(hwnd, placed);
    }

    // The drawing area of a window, its input going into the window layer.
    static GtkWidget* NewArea(HWND hwnd) {
        GtkWidget* area = gtk_drawing_area_new();
        gtk_widget_set_can_focus(area, TRUE);
        gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                        GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK |
                                        GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK |
                                        GDK_LEAVE_NOTIFY_MASK | GDK_FOCUS_CHANGE_MASK);
        gpointer data = hwnd;
        g_signal_connect(area, "draw", G_CALLBACK(OnDraw), data);
        g_signal_connect(area, "button-press-event", G_CALLBACK(OnButton), data);
        g_signal_connect(area, "button-release-event", G_CALLBACK(OnButton), data);
        g_signal_connect(area, "motion-notify-event", G_CALLBACK(OnMotion), data);
        g_signal_connect(area, "scroll-event", G_CALLBACK(OnScroll), data);
        g_signal_connect(area, "leave-notify-event", G_CALLBACK(OnLeave), data);
        g_signal_connect(area, "notify::scale-factor", G_CALLBACK(OnScaleChanged), data);
        gtk_widget_show(area);
        return area;
    }

    // The window went to a display of another scale (or learnt its scale when
    // it was first shown): backing images at the new scale, drawn anew.
    static void OnScaleChanged(GObject*, GParamSpec*, gpointer data) {
        HWND hwnd = HwndOf(data);
        Native* n = NativeOf(hwnd);
        if (!n) return;
        if (ShadowBitmap image = LayeredWindowImage(hwnd); image.width > 0) {
            CopyLayeredImage(*n, image);
            return;
        }
        RECT rc{};
        win::GetClientRect(hwnd, &rc);
        EnsureBacking(*n, rc.right - rc.left, rc.bottom - rc.top);
        win::InvalidateRect(hwnd, nullptr, FALSE);
    }
};

// Frees what a window's native part holds; a child window's widget leaves
// its top-level window.
void ReleaseNative(Native& n) {
    gtk_widget_destroy(n.window);
    if (n.root) g_object_unref(n.window);
    if (n.hostedArea) {
        gtk_widget_destroy(n.area);
        g_object_unref(n.area);
    }
    if (n.backing) cairo_surface_destroy(n.backing);
}

// A layered window's pixels become its drawing. They are given in layout
// units; at a larger scale they are drawn smoothly enlarged (a shadow has no
// edges to keep sharp).
void CopyLayeredImage(Native& n, const ShadowBitmap& bitmap) {
    if (bitmap.width <= 0 || bitmap.height <= 0) return;
    cairo_surface_t* image =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bitmap.width, bitmap.height);
    cairo_surface_flush(image);
    // Both are premultiplied ARGB in native-endian 32-bit words.
    auto* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < bitmap.height; ++y) {
        std::memcpy(data + static_cast<size_t>(y) * stride,
                    bitmap.pixels.data() + static_cast<size_t>(y) * bitmap.width,
                    static_cast<size_t>(bitmap.width) * 4);
    }
    cairo_surface_mark_dirty(image);
    if (n.backing) cairo_surface_destroy(n.backing);
    n.backing = NewBacking(bitmap.width, bitmap.height, ScaleOf(n));
    cairo_t* cr = cairo_create(n.backing);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(image);
    gtk_widget_queue_draw(n.area);
    if (!n.root && !Composited()) ShapeToSolid(n, bitmap);
}

// Without a compositor a layered window shows the solid part of its pixels
// (at least half opaque), drawn opaque, and nothing of the rest.
void ShapeToSolid(Native& n, const ShadowBitmap& bitmap) {
    cairo_region_t* region = cairo_region_create();
    for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width;) {
            while (x < bitmap.width && bitmap.AlphaAt(x, y) < 128) ++x;
            const int start = x;
            while (x < bitmap.width && bitmap.AlphaAt(x, y) >= 128) ++x;
            if (x == start) continue;
            cairo_rectangle_int_t run{start, y, x - start, 1};
            cairo_region_union_rectangle(region, &run);
        }
    }
    gtk_widget_shape_combine_region(n.window, region);
    cairo_region_destroy(region);
}

void ShowLayeredImage(HWND hwnd, const ShadowBitmap& bitmap) {
    RunOnGtk([hwnd, bitmap] {
        if (Native* n = NativeOf(hwnd)) CopyLayeredImage(*n, bitmap);
    });
}

// Puts a host's widget over the whole of child window `hwnd`.
bool HostWidget(HWND hwnd, void* widget) {
    if (!OnGtkThread() || !GTK_IS_WIDGET(widget)) return false;
    Native* n = NativeOf(hwnd);
    if (!n || !n->root) return false;
    GtkWidget* w = GTK_WIDGET(widget);
    g_object_ref(w);
    if (GtkWidget* parent = gtk_widget_get_parent(w)) gtk_container_remove(GTK_CONTAINER(parent), w);
    // The widget takes the drawing area's place: it draws the whole window
    // and takes the pointer there, as the area would (an overlay over the
    // area can be passed over by the pointer).
    if (gtk_widget_get_parent(n->area) == n->window) {
        g_object_ref(n->area);
        gtk_container_remove(GTK_CONTAINER(n->window), n->area);
        n->hostedArea = true;
    } else if (GtkWidget* old = gtk_bin_get_child(GTK_BIN(n->window))) {
        gtk_container_remove(GTK_CONTAINER(n->window), old);  // an earlier hosted widget
    }
    gtk_container_add(GTK_CONTAINER(n->window), w);
    gtk_widget_show(w);
    g_object_unref(w);
    return true;
}

// The display follows the window layer's z-order and active window.
class GtkStackingBackend final : public win::StackingBackend {
public:
    void OnRaise(HWND hwnd) override {
        RunOnGtk([hwnd] { Restack(hwnd); });
    }
    void OnActivate(HWND hwnd) override {
        RunOnGtk([hwnd] { FocusOnDisplay(hwnd); });
    }
};

// ---- Render back end --------------------------------------------------------

class GtkRenderBackend final : public IRenderBackend {
public:
    const char* Name() const override { return "gtk"; }
    std::unique_ptr<IRenderEngine> BeginPaint(HWND hwnd, CPaintManagerUI*,
                                              const RECT& paintRect) override {
        if (!OnGtkThread()) return nullptr;
        // A child window without a widget of its own paints into its top-level window's.
        HWND target = NativeOf(hwnd) ? hwnd : win::GetAncestor(hwnd, GA_ROOT);
        Native* n = NativeOf(target);
        if (!n) return nullptr;
        RECT rc{};
        win::GetClientRect(target, &rc);
        EnsureBacking(*n, rc.right - rc.left, rc.bottom - rc.top);
        cairo_t* cr = cairo_create(n->backing);
        cairo_rectangle(cr, paintRect.left, paintRect.top, paintRect.right - paintRect.left,
                        paintRect.bottom - paintRect.top);
        cairo_clip(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        painted_ = target == hwnd ? paintRect : RECT{};
        return std::make_unique<CairoRenderEngine>(cr, true);
    }
    void EndPaint(HWND hwnd, IRenderEngine*) override {
        HWND target = NativeOf(hwnd) ? hwnd : win::GetAncestor(hwnd, GA_ROOT);
        Native* n = NativeOf(target);
        if (!n) return;
        if (!n->root) ApplyShape(target, *n);
        // Only what was painted goes to the screen again (a video pane's
        // picture, many times a second).
        if (!win::IsRectEmpty(&painted_))
            gtk_widget_queue_draw_area(n->area, painted_.left, painted_.top, painted_.right - painted_.left,
                                       painted_.bottom - painted_.top);
        else
            gtk_widget_queue_draw(n->area);
        painted_ = RECT{};
    }
    SIZE MeasureText(const TFontInfo& font, const std::wstring& text, UINT style,
                     int maxWidth) override {
        return CairoMeasureText(font, text, style, maxWidth);
    }

private:
    RECT painted_{};  // the area of the paint under way (UI thread)
};

// ---- Loop ---------------------------------------------------------------------

class GtkWaiter final : public win::MessageWaiter {
public:
    void Wait(std::uint64_t deadlineMs) override {
        guint timer = 0;
        bool fired = false;
        if (deadlineMs != win::Clock::kForever) {
            std::uint64_t now = win::GetClock().NowMs();
            if (deadlineMs <= now) {
                g_main_context_iteration(nullptr, FALSE);
                return;
            }
            timer = g_timeout_add(
                static_cast<guint>(std::min<std::uint64_t>(deadlineMs - now, 60000)),
                [](gpointer p) -> gboolean {
                    *static_cast<bool*>(p) = true;
                    return G_SOURCE_REMOVE;
                },
                &fired);
        }
        g_main_context_iteration(nullptr, TRUE);
        if (timer && !fired) g_source_remove(timer);
    }
    void Wakeup() override { g_main_context_wakeup(nullptr); }
};

// Serves the window layer's queue while GTK runs a loop of its own.
struct QueueSource {
    GSource base;
};

bool QueueReady(gint* timeout) {
    if (win::InMessageWait()) {
        *timeout = -1;
        return false;
    }
    if (win::WaitForMessages(0, 0)) return true;
    auto due = win::NextTimerDue();
    std::uint64_t now = win::GetClock().NowMs();
    *timeout = due ? static_cast<gint>(*due > now ? std::min<std::uint64_t>(*due - now, 60000) : 0)
                   : -1;
    return false;
}

GSourceFuncs queueFuncs = {
    [](GSource*, gint* timeout) -> gboolean { return QueueReady(timeout); },
    [](GSource*) -> gboolean {
        gint t;
        return QueueReady(&t);
    },
    [](GSource*, GSourceFunc, gpointer) -> gboolean {
        MSG msg;
        while (win::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // The program's own loop ends on it, once GTK's has returned.
                win::PostQuitMessage(static_cast<int>(msg.wParam));
                return G_SOURCE_CONTINUE;
            }
            // As the program's own loop does: a key that arrives while a
            // script call waits (Return in a dialog) still reaches the
            // window's key filters.
            if (!CPaintManagerUI::TranslateMessage(&msg)) {
                win::TranslateMessage(&msg);
                win::DispatchMessage(&msg);
            }
        }
        return G_SOURCE_CONTINUE;
    },
    nullptr, nullptr, nullptr};

// ---- System dialogs ------------------------------------------------------------

GtkWindow* OwnerWindow(HWND owner) {
    Native* n = owner ? NativeOf(win::GetAncestor(owner, GA_ROOT)) : nullptr;
    return n ? GTK_WINDOW(n->window) : nullptr;
}

class GtkDialogBackend final : public SystemDialogBackend {
public:
    bool FileDialog(const FileDialogOptions& o, std::wstring* path, int* chosen) override {
        std::string title = win::WideToUtf8(o.title);
        GtkWidget* dialog = gtk_file_chooser_dialog_new(
            title.empty() ? nullptr : title.c_str(), OwnerWindow(o.owner),
            o.save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
            GTK_RESPONSE_CANCEL, o.save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, o.overwritePrompt);
        std::vector<GtkFileFilter*> filters;
        for (const auto& f : ParseFileFilter(o.filter)) {
            GtkFileFilter* gf = gtk_file_filter_new();
            gtk_file_filter_set_name(gf, win::WideToUtf8(f.name).c_str());
            for (const auto& p : f.patterns) {
                gtk_file_filter_add_pattern(gf, win::WideToUtf8(p == L"*.*" ? L"*" : p).c_str());
            }
            gtk_file_chooser_add_filter(chooser, gf);
            filters.push_back(gf);
        }
        if (!o.folder.empty()) {
            gtk_file_chooser_set_current_folder(chooser, win::WideToUtf8(o.folder).c_str());
        }
        if (!o.fileName.empty()) {
            std::string name = win::WideToUtf8(o.fileName);
            if (o.save) {
                gtk_file_chooser_set_current_name(chooser, name.c_str());
            } else {
                gtk_file_chooser_set_filename(chooser, name.c_str());
            }
        }
        bool ok = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT;
        if (ok) {
            gchar* file = gtk_file_chooser_get_filename(chooser);
            ok = file != nullptr;
            if (file) {
                *path = win::Utf8ToWide(file);
                g_free(file);
            }
            GtkFileFilter* current = gtk_file_chooser_get_filter(chooser);
            for (size_t i = 0; i < filters.size(); ++i) {
                if (filters[i] == current) *chosen = static_cast<int>(i);
            }
        }
        gtk_widget_destroy(dialog);
        return ok;
    }
    bool FolderDialog(HWND owner, const std::wstring& title, std::wstring* path) override {
        std::string t = win::WideToUtf8(title);
        GtkWidget* dialog = gtk_file_chooser_dialog_new(
            t.c_str(), OwnerWindow(owner), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
            GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr);
        bool ok = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT;
        if (ok) {
            gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
            ok = file != nullptr;
            if (file) {
                *path = win::Utf8ToWide(file);
                g_free(file);
            }
        }
        gtk_widget_destroy(dialog);
        return ok;
    }
    void Opacity(HWND hwnd, BYTE alpha) override {
        RunOnGtk([hwnd, alpha] {
            Native* n = NativeOf(hwnd);
            if (!n) return;
            gtk_widget_set_opacity(n->window, alpha / 255.0);
            // Without a compositor a window of opacity 0 is not shown at all.
            if (!n->root) GtkWindowBackend::ShowOnDisplay(hwnd, *n);
        });
    }
};

// ---- Native entries ----------------------------------------------------------

class GtkNativeEntry final : public INativeEntry {
public:
    // `hwnd`: the window whose client coordinates SetRect takes; the entry
    // lies in its top-level window's layer, over every child window.
    GtkNativeEntry(HWND hwnd, NativeEntryCallbacks cb)
        : owner_(hwnd), hwnd_(win::GetAncestor(hwnd, GA_ROOT)), cb_(std::move(cb)) {
        entry_ = gtk_entry_new();
        g_object_ref_sink(entry_);
        gtk_entry_set_has_frame(GTK_ENTRY(entry_), FALSE);
        css_ = gtk_css_provider_new();
        gtk_style_context_add_provider(gtk_widget_get_style_context(entry_),
                                       GTK_STYLE_PROVIDER(css_),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        SetColors(0xFF000000, 0xFFFFFFFF);
        g_signal_connect(entry_, "changed", G_CALLBACK(OnChanged), this);
        g_signal_connect(entry_, "insert-text", G_CALLBACK(OnInsert), this);
        g_signal_connect(entry_, "activate", G_CALLBACK(OnActivate), this);
        g_signal_connect(entry_, "key-press-event", G_CALLBACK(OnEntryKey), this);
        g_signal_connect(entry_, "focus-out-event", G_CALLBACK(OnFocusOut), this);
        if (Native* n = NativeOf(hwnd_)) {
            gtk_fixed_put(GTK_FIXED(n->fixed), entry_, 0, 0);
            gtk_widget_show(entry_);
        }
    }
    ~GtkNativeEntry() override {
        g_signal_handlers_disconnect_by_data(entry_, this);
        if (GtkWidget* parent = gtk_widget_get_parent(entry_)) {
            gtk_container_remove(GTK_CONTAINER(parent), entry_);
        }
        g_object_unref(entry_);
        g_object_unref(css_);
    }
    void SetRect(const RECT& client) override {
        RECT rc = client;
        if (owner_ != hwnd_) {
            POINT o{0, 0};
            win::ClientToScreen(owner_, &o);
            win::ScreenToClient(hwnd_, &o);
            win::OffsetRect(&rc, o.x, o.y);
        }
        if (Native* n = NativeOf(hwnd_); n && gtk_widget_get_parent(entry_) == n->fixed) {
            gtk_fixed_move(GTK_FIXED(n->fixed), entry_, rc.left, rc.top);
        }
        gtk_entry_set_width_chars(GTK_ENTRY(entry_), 1);
        gtk_widget_set_size_request(entry_, std::max<LONG>(rc.right - rc.left, 1),
                                    std::max<LONG>(rc.bottom - rc.top, 1));
    }
    void SetText(const std::wstring& text) override {
        quiet_ = true;
        gtk_entry_set_text(GTK_ENTRY(entry_), win::WideToUtf8(text).c_str());
        gtk_editable_set_position(GTK_EDITABLE(entry_), -1);  // typing goes on at the end
        quiet_ = false;
    }
    std::wstring GetText() const override {
        return win::Utf8ToWide(gtk_entry_get_text(GTK_ENTRY(entry_)));
    }
    void SetFont(const TFontInfo& font) override {
        PangoFontDescription* fd = pango_font_description_new();
        std::string family = font.sFontName.empty() ? "sans" : win::WideToUtf8(font.sFontName);
        pango_font_description_set_family(fd, (family + ",WenQuanYi Micro Hei,sans").c_str());
        pango_font_description_set_absolute_size(fd, (font.iSize > 0 ? font.iSize : 12) * PANGO_SCALE);
        if (font.bBold) pango_font_description_set_weight(fd, PANGO_WEIGHT_BOLD);
        PangoAttrList* attrs = pango_attr_list_new();
        pango_attr_list_insert(attrs, pango_attr_font_desc_new(fd));
        gtk_entry_set_attributes(GTK_ENTRY(entry_), attrs);
        pango_attr_list_unref(attrs);
        pango_font_description_free(fd);
    }
    void SetPassword(bool password, wchar_t mask) override {
        gtk_entry_set_visibility(GTK_ENTRY(entry_), !password);
        if (password && mask) gtk_entry_set_invisible_char(GTK_ENTRY(entry_), mask);
    }
    void SetReadOnly(bool readOnly) override {
        gtk_editable_set_editable(GTK_EDITABLE(entry_), !readOnly);
    }
    void SetMaxChars(int count) override { gtk_entry_set_max_length(GTK_ENTRY(entry_), count); }
    void SetNumberOnly(bool numberOnly) override {
        numberOnly_ = numberOnly;
        gtk_entry_set_input_purpose(GTK_ENTRY(entry_), numberOnly ? GTK_INPUT_PURPOSE_DIGITS
                                                                  : GTK_INPUT_PURPOSE_FREE_FORM);
    }
    void SetColors(DWORD text, DWORD background) override {
        // The entry fits the control's rectangle: no theme frame, padding or
        // minimum height of its own.
        auto rgba = [](DWORD c) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "rgba(%lu,%lu,%lu,%.3f)",
                          static_cast<unsigned long>((c >> 16) & 255),
                          static_cast<unsigned long>((c >> 8) & 255),
                          static_cast<unsigned long>(c & 255), ((c >> 24) & 255) / 255.0);
            return std::string(buf);
        };
        std::string css = "entry { min-height: 0; padding: 0 1px; border: none; border-radius: 0;"
                          " box-shadow: none; outline: none; color: " + rgba(text) +
                          "; background: " + rgba(background) + "; }";
        gtk_css_provider_load_from_data(css_, css.c_str(), -1, nullptr);
    }
    void SelectAll() override { gtk_editable_select_region(GTK_EDITABLE(entry_), 0, -1); }
    void Focus() override { gtk_widget_grab_focus(entry_); }

private:
    // Callbacks run from copies: one may destroy the entry and its callbacks.
    template <typename Fn, typename... Args>
    static void Call(const Fn& fn, Args&&... args) {
        if (!fn) return;
        Fn copy = fn;
        copy(std::forward<Args>(args)...);
    }
    static void OnChanged(GtkEditable*, gpointer self) {
        auto* e = static_cast<GtkNativeEntry*>(self);
        if (!e->quiet_) Call(e->cb_.onChanged, e->GetText());
    }
    static void OnInsert(GtkEditable* editable, gchar* text, gint length, gint* position,
                         gpointer self) {
        auto* e = static_cast<GtkNativeEntry*>(self);
        if (!e->numberOnly_) return;
        std::string in(text, length < 0 ? std::strlen(text) : static_cast<size_t>(length));
        std::string digits;
        for (char c : in) {
            if (c >= '0' && c <= '9') digits += c;
        }
        if (digits == in) return;
        // Insert only the digits, once, in place of the whole text.
        g_signal_handlers_block_by_func(editable, reinterpret_cast<gpointer>(OnInsert), self);
        gtk_editable_insert_text(editable, digits.c_str(), static_cast<gint>(digits.size()),
                                 position);
        g_signal_handlers_unblock_by_func(editable, reinterpret_cast<gpointer>(OnInsert), self);
        g_signal_stop_emission_by_name(editable, "insert-text");
    }
    static void OnActivate(GtkEntry*, gpointer self) {
        auto* e = static_cast<GtkNativeEntry*>(self);
        auto onReturn = e->cb_.onReturn;
        Call(e->cb_.onCommit, e->GetText());  // may destroy the entry
        Call(onReturn);
    }
    static gboolean OnEntryKey(GtkWidget*, GdkEventKey* ev, gpointer self) {
        auto* e = static_cast<GtkNativeEntry*>(self);
        // Keys the entry has no use for, and Return, go first to the window's
        // key filters, as keys typed in a native edit do (a popup's list
        // under a search box takes Up, Down and Return).
        if (const UINT vk = KeyToVk(ev->keyval);
            (vk == VK_UP || vk == VK_DOWN || vk == VK_PRIOR || vk == VK_NEXT || vk == VK_RETURN) &&
            !(ev->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK))) {
            MSG msg{};
            msg.hwnd = e->owner_;
            msg.message = WM_KEYDOWN;
            msg.wParam = vk;
            if (CPaintManagerUI::TranslateMessage(&msg)) return TRUE;
        }
        if (ev->keyval == GDK_KEY_Tab || ev->keyval == GDK_KEY_ISO_Left_Tab) {
            // The window moves the focus to the next control, as without an entry.
            win::InjectKey(WM_KEYDOWN, VK_TAB);
            win::InjectKey(WM_KEYUP, VK_TAB);
            return TRUE;
        }
        if (ev->keyval != GDK_KEY_Escape) return FALSE;
        Call(e->cb_.onEscape);
        return TRUE;
    }
    static gboolean OnFocusOut(GtkWidget*, GdkEventFocus*, gpointer self) {
        auto* e = static_cast<GtkNativeEntry*>(self);
        Call(e->cb_.onCommit, e->GetText());
        return FALSE;
    }

    HWND owner_;
    HWND hwnd_;
    NativeEntryCallbacks cb_;
    GtkWidget* entry_;
    GtkCssProvider* css_;
    bool quiet_ = false;
    bool numberOnly_ = false;
};

std::unique_ptr<INativeEntry> MakeNativeEntry(HWND hwnd, const RECT& rc,
                                              NativeEntryCallbacks callbacks) {
    if (!OnGtkThread()) return nullptr;
    HWND root = win::GetAncestor(hwnd, GA_ROOT);
    if (!NativeOf(root)) return nullptr;
    auto entry = std::make_unique<GtkNativeEntry>(hwnd, std::move(callbacks));
    entry->SetRect(rc);
    entry->Focus();
    return entry;
}

GtkDialogBackend dialogBackend;
GtkWindowBackend windowBackend;
GtkStackingBackend stackingBackend;
GtkRenderBackend renderBackend;
GtkWaiter waiter;
GSource* queueSource = nullptr;

// The window layer's screen and work area: the primary monitor's, in layout
// units (they change with the display's scale).
void UpdateScreen(GdkScreen* screen, gpointer = nullptr) {
    GdkDisplay* display = gdk_screen_get_display(screen);
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return;
    GdkRectangle g, wa;
    gdk_monitor_get_geometry(monitor, &g);
    gdk_monitor_get_workarea(monitor, &wa);
    win::SetScreen(RECT{g.x, g.y, g.x + g.width, g.y + g.height},
                   RECT{wa.x, wa.y, wa.x + wa.width, wa.y + wa.height});
}
gulong screenSignal = 0;

// The window's drawing at its scale: a window at scale 2 gives twice the
// pixels each way (the image's device scale says so).
cairo_surface_t* GtkWindowImage(HWND hwnd) {
    if (!OnGtkThread()) return nullptr;
    Native* n = NativeOf(hwnd);
    if (!n || !n->backing) return nullptr;
    double scale = 1, unused = 1;
    cairo_surface_get_device_scale(n->backing, &scale, &unused);
    int w = cairo_image_surface_get_width(n->backing), h = cairo_image_surface_get_height(n->backing);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_set_device_scale(s, scale, scale);
    cairo_t* cr = cairo_create(s);
    GdkWindow* gdk = gtk_widget_get_window(n->area);
    if (gdk && gtk_widget_get_mapped(n->area) && gdk_window_get_scale_factor(gdk) == scale) {
        // What the display shows of the window.
        gdk_cairo_set_source_window(cr, gdk, 0, 0);
    } else {
        cairo_set_source_surface(cr, n->backing, 0, 0);
    }
    cairo_paint(cr);
    cairo_destroy(cr);
    return s;
}

}  // namespace

bool StartGtkBackend() {
    if (active) return true;
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    if ((!x || !*x) && (!wl || !*wl)) return false;
    if (!gtk_init_check(nullptr, nullptr)) return false;
    gtkThread = std::this_thread::get_id();
    active = true;
    if (GdkScreen* screen = gdk_screen_get_default()) {
        UpdateScreen(screen);
        screenSignal = g_signal_connect(screen, "monitors-changed", G_CALLBACK(UpdateScreen), nullptr);
    }
    win::SetWindowBackend(&windowBackend);
    win::SetStackingBackend(&stackingBackend);
    SetRenderBackend(&renderBackend);
    SetWindowImageSource(GtkWindowImage);
    SetSystemDialogBackend(&dialogBackend);
    SetNativeEntryFactory(MakeNativeEntry);
    SetNativeWidgetHost(HostWidget);
    SetLayeredWindowSink(ShowLayeredImage);
    win::SetMessageWaiter(&waiter);
    queueSource = g_source_new(&queueFuncs, sizeof(QueueSource));
    g_source_attach(queueSource, nullptr);
    return true;
}

void StopGtkBackend() {
    if (!active) return;
    win::SetMessageWaiter(nullptr);
    SetWindowImageSource(nullptr);
    SetSystemDialogBackend(nullptr);
    SetNativeEntryFactory(nullptr);
    SetRenderBackend(nullptr);
    win::SetStackingBackend(nullptr);
    win::SetWindowBackend(nullptr);
    g_source_destroy(queueSource);
    g_source_unref(queueSource);
    queueSource = nullptr;
    SetNativeWidgetHost(nullptr);
    SetLayeredWindowSink(nullptr);
    if (screenSignal) g_signal_handler_disconnect(gdk_screen_get_default(), screenSignal);
    screenSignal = 0;
    // Child windows first: their widgets lie inside the top-level windows.
    for (bool children : {true, false}) {
        for (auto& [hwnd, n] : Natives()) {
            if ((n.root != nullptr) == children) ReleaseNative(n);
        }
    }
    Natives().clear();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    active = false;
}

bool GtkBackendActive() { return active; }

void* NativeWidgetOf(HWND hwnd) {
    Native* n = OnGtkThread() ? NativeOf(hwnd) : nullptr;
    return n ? n->window : nullptr;
}

const char* StartDisplayBackend() { return StartGtkBackend() ? "gtk" : "headless"; }

}  // namespace dui
