// The main window on the desktops operators run it on: a bare X server (no
// window manager, no compositor, keyboard focus following the pointer), a
// compositor (xcompmgr) alone, and a window manager (openbox) with one.
// Norvane runs against norvane-sim as a process of its own and takes real X
// input only: no window is raised or given the focus by hand. On each:
// - a message box opens over the main window, its shadow (under a
//   compositor) lies directly below it, and its button takes the click;
// - the device tree's and a pane's right-click menus open (without a
//   compositor too, drawing their sheet opaque) and close with Esc;
// - a match of the tree's search box, clicked or chosen with Down and
//   Return, selects that vehicle;
// - the live map follows the wheel and a drag.
// Screenshots of each are saved per desktop.
#include "tests/mainwnd/NorvaneProgramFixture.h"

#include <signal.h>

#include <cstdint>
#include <fstream>
#include <optional>

namespace {

enum class Desktop { kBare, kCompositor, kManaged };

std::string Name(Desktop d) {
    switch (d) {
        case Desktop::kBare: return "bare";
        case Desktop::kCompositor: return "composited";
        case Desktop::kManaged: return "managed";
    }
    return "";
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != text.npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A top-level window's rectangle on the screen (a window manager's frame
// puts the window itself elsewhere than its attributes say).
struct ScreenRect {
    int x = 0, y = 0, w = 0, h = 0;
};

std::optional<ScreenRect> RectOf(Display* display, Window window) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(display, window, &a)) return std::nullopt;
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return ScreenRect{x, y, a.width, a.height};
}

// The viewable window titled `title` at the top level or inside a window
// manager's frame; 0 when there is none.
Window FindClient(Display* display, const std::string& title) {
    if (Window w = FindTopLevel(display, title)) return w;
    Window root = 0, parent = 0, *frames = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &frames, &count)) return 0;
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    for (unsigned i = 0; i < count && !found; ++i) {
        Window* inner = nullptr;
        unsigned n = 0;
        if (!XQueryTree(display, frames[i], &root, &parent, &inner, &n)) continue;
        for (unsigned k = 0; k < n && !found; ++k) {
            XWindowAttributes a{};
            if (!XGetWindowAttributes(display, inner[k], &a) || a.map_state != IsViewable) continue;
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* name = nullptr;
            if (XGetWindowProperty(display, inner[k], netName, 0, 1024, False, utf8, &type, &format, &items, &after,
                                   &name) == Success &&
                name) {
                if (title == reinterpret_cast<char*>(name)) found = inner[k];
                XFree(name);
            }
        }
        if (inner) XFree(inner);
    }
    if (frames) XFree(frames);
    return found;
}

// The root's child that holds `window` (itself, or its frame).
Window TopOf(Display* display, Window window) {
    for (int depth = 0; depth < 8; ++depth) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &n)) return 0;
        if (children) XFree(children);
        if (parent == root) return window;
        window = parent;
    }
    return window;
}

// The root's viewable children, bottom first.
std::vector<Window> Stacking(Display* display) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::vector<Window> order;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return order;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable) order.push_back(children[i]);
    }
    if (children) XFree(children);
    return order;
}

// The share of pixels in the rectangle that differ between two pictures.
double Changed(cairo_surface_t* a, cairo_surface_t* b, int left, int top, int right, int bottom) {
    auto row = [](cairo_surface_t* s, int y) {
        return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) +
                                                      y * cairo_image_surface_get_stride(s));
    };
    long changed = 0, all = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x, ++all) {
            if ((row(a, y)[x] & 0xFFFFFF) != (row(b, y)[x] & 0xFFFFFF)) ++changed;
        }
    }
    return all ? static_cast<double>(changed) / all : 0;
}

}  // namespace

class NorvaneDesktopTest : public NorvaneProgramTest, public ::testing::WithParamInterface<Desktop> {
protected:
    void SetUp() override {
        NorvaneProgramTest::SetUp();
        if (HasFatalFailure()) return;
        const Desktop desktop = GetParam();
        if (desktop == Desktop::kManaged) {
            wm = testsupport::Spawn("openbox", {}, dir / "wm.log");
            const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
            ASSERT_TRUE(WaitFor([&] { return RootHasProperty(check); }, 20s)) << "openbox did not start";
        }
        if (desktop != Desktop::kBare) {
            compositor = testsupport::Spawn("xcompmgr", {}, dir / "xcompmgr.log");
            const Atom selection = XInternAtom(display, "_NET_WM_CM_S0", False);
            ASSERT_TRUE(WaitFor([&] { return XGetSelectionOwner(display, selection) != 0; }, 20s))
                << "xcompmgr did not start";
        }
    }
    void TearDown() override {
        testsupport::Reap(norvane);
        norvane = -1;
        testsupport::Reap(compositor);
        testsupport::Reap(wm);
        NorvaneProgramTest::TearDown();
    }

    bool RootHasProperty(Atom property) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        const bool has = XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1, False,
                                            AnyPropertyType, &type, &format, &items, &after, &data) == Success &&
                         items > 0;
        if (data) XFree(data);
        return has;
    }

    // Norvane logged in directly to the simulated platform (with `scenario`
    // edited by `edit`), its maps on the platform's tiles and its debug
    // trace on; the main window filling the screen, or 0.
    Window StartLoggedIn(const std::function<std::string(std::string)>& edit = nullptr) {
        std::string text = ReadFile(runDir / "sim/default.ini");
        if (edit) text = edit(text);
        std::ofstream(dir / "scenario.ini", std::ios::binary) << text;
        const int port = StartSimulator(dir / "scenario.ini");
        if (port <= 0) return 0;
        const fs::path settings = app / "map/map-settings.js";
        std::string js = ReadFile(settings);
        js = Replace(js, "127.0.0.1:10105", "127.0.0.1:" + std::to_string(ServicePort("tiles")));
        js = Replace(js, "127.0.0.1:10104", "127.0.0.1:" + std::to_string(ServicePort("geo")));
        std::ofstream(settings, std::ios::binary) << js;
        const fs::path lang = app / "Language/SvrLanguage.ini";
        const std::string ini = ReadFile(lang);
        std::ofstream(lang, std::ios::binary) << Replace(ini, "Debug=0", "Debug=1");
        norvane = StartNorvane(DirectLogin(port), "norvane.log");
        if (norvane <= 0) return 0;
        Window main = 0;
        WaitFor([&] { return (main = FindClient(display, Title(L"MainFrm_StTitle"))) != 0; }, 60s);
        if (!main) return 0;
        const int sw = DisplayWidth(display, DefaultScreen(display));
        WaitFor(
            [&] {
                auto rc = RectOf(display, main);
                return rc && rc->w == sw;
            },
            30s);
        mainRect = RectOf(display, main).value_or(ScreenRect{});
        return main;
    }

    std::string Log() { return ReadFile(dir / "norvane.log"); }

    // Real pointer input at a screen point.
    void MoveTo(int x, int y) {
        XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
        XFlush(display);
        std::this_thread::sleep_for(30ms);
    }
    void Click(int x, int y, unsigned button = 1) {
        MoveTo(x, y);
        XTestFakeButtonEvent(display, button, True, CurrentTime);
        XTestFakeButtonEvent(display, button, False, CurrentTime);
        XFlush(display);
    }
    void Type(const std::string& text) {
        for (char c : text) {
            const KeySym key = c == '-' ? XK_minus : static_cast<KeySym>(c);
            PressKey(key);
            std::this_thread::sleep_for(20ms);
        }
    }
    void Save(cairo_surface_t* shot, const std::string& what) {
        cairo_surface_write_to_png(shot, (std::string(SCREENSHOT_DIR) + "desktop_" + Name(GetParam()) + "_" + what +
                                          ".png").c_str());
    }
    // A viewable top-level window (not the main window) that holds the screen
    // point, with at least the given size; 0 if none.
    Window PopupAt(int x, int y, int minW, int minH) {
        Window found = 0;
        for (Window w : Stacking(display)) {
            auto rc = RectOf(display, w);
            if (!rc || rc->w < minW || rc->h < minH || rc->w >= mainRect.w) continue;
            if (x >= rc->x && x < rc->x + rc->w && y >= rc->y && y < rc->y + rc->h) found = w;
        }
        return found;
    }

    // Opens the tree's first group and its first subgroup: Bus-101's row.
    std::pair<int, int> OpenTreeToBus101() {
        auto inkOfTree = [&] {
            cairo_surface_t* shot = GrabScreen(display);
            const long ink = testsupport::InkIn(shot, mainRect.x, mainRect.y + 90, mainRect.x + 230, mainRect.y + 200);
            cairo_surface_destroy(shot);
            return ink;
        };
        EXPECT_TRUE(WaitFor([&] { return inkOfTree() > 300; }, 60s)) << "the tree stays empty";
        Click(mainRect.x + 37, mainRect.y + 127);
        std::this_thread::sleep_for(500ms);
        Click(mainRect.x + 62, mainRect.y + 150);
        std::this_thread::sleep_for(500ms);
        return {mainRect.x + 133, mainRect.y + 197};
    }

    pid_t wm = -1, compositor = -1;
    ScreenRect mainRect;
};

INSTANTIATE_TEST_SUITE_P(Desktops, NorvaneDesktopTest,
                         ::testing::Values(Desktop::kBare, Desktop::kCompositor, Desktop::kManaged),
                         [](const ::testing::TestParamInfo<Desktop>& info) { return Name(info.param); });

// The exit box's Cancel takes the click; under a compositor its shadow lies
// directly below the box (not over it, and not under the main window).
TEST_P(NorvaneDesktopTest, MessageBoxTakesItsClickAndItsShadowLiesDirectlyBelowIt) {
    const Window main = StartLoggedIn();
    ASSERT_NE(main, 0u) << Log();
    const std::string caption = Title(L"PathConfig_Message_ClueOn");
    Window box = 0;
    // The close button at the caption's right end.
    ASSERT_TRUE(WaitFor(
        [&] {
            Click(mainRect.x + mainRect.w - 15, mainRect.y + 13);
            return WaitFor([&] { return (box = PopupAt(mainRect.x + mainRect.w / 2, mainRect.y + mainRect.h / 2,
                                                       300, 150)) != 0; },
                           5s);
        },
        60s))
        << "no exit box" << Log();
    std::optional<ScreenRect> boxRect;
    // The shadow (4 pixels larger on each side, shifted by 1) comes once the box shows.
    std::vector<Window> order;
    const bool shadowPlaced = WaitFor(
        [&] {
            box = PopupAt(mainRect.x + mainRect.w / 2, mainRect.y + mainRect.h / 2, 300, 150);
            boxRect = RectOf(display, box);
            order = Stacking(display);
            const auto at = std::find(order.begin(), order.end(), TopOf(display, box));
            if (!boxRect || at == order.end() || at == order.begin()) return false;
            auto below = RectOf(display, *(at - 1));
            return below && below->w == boxRect->w + 8 && below->h == boxRect->h + 8;
        },
        10s);
    std::this_thread::sleep_for(500ms);
    cairo_surface_t* shot = GrabScreen(display);
    Save(shot, "message_box");
    cairo_surface_destroy(shot);
    if (GetParam() == Desktop::kBare) {
        EXPECT_FALSE(shadowPlaced) << "a shadow shows without a compositor";
    } else {
        EXPECT_TRUE(shadowPlaced) << "the shadow is not directly below the box";
    }
    // No window of the box's size plus the shadow's lies above the box.
    const auto at = std::find(order.begin(), order.end(), TopOf(display, box));
    for (auto it = at; it != order.end(); ++it) {
        auto rc = RectOf(display, *it);
        EXPECT_FALSE(rc && boxRect && rc->w == boxRect->w + 8) << "a shadow lies over the box";
    }
    // Cancel (the box's right button) closes the box; the program runs on.
    ASSERT_TRUE(boxRect);
    Click(boxRect->x + boxRect->w - 50, boxRect->y + boxRect->h - 22);
    EXPECT_TRUE(WaitFor([&] { return PopupAt(mainRect.x + mainRect.w / 2, mainRect.y + mainRect.h / 2, 300, 150) == 0; },
                        10s))
        << "Cancel does not close the box";
    EXPECT_TRUE(testsupport::StillRunning(norvane));
}

// The tree's menu on a vehicle and a pane's menu open where they were asked
// for, draw their sheet, and close with Esc.
TEST_P(NorvaneDesktopTest, TreeAndPaneMenusOpenWithoutHelp) {
    const Window main = StartLoggedIn();
    ASSERT_NE(main, 0u) << Log();
    const auto [rowX, rowY] = OpenTreeToBus101();
    auto menuAt = [&](int x, int y, const std::string& picture) {
        Window menu = 0;
        const bool opened = WaitFor(
            [&] {
                Click(x, y, 3);
                return WaitFor([&] { return (menu = PopupAt(x + 20, y + 20, 60, 60)) != 0; }, 3s);
            },
            30s);
        if (!opened) return false;
        std::this_thread::sleep_for(700ms);
        auto rc = RectOf(display, menu);
        cairo_surface_t* shot = GrabScreen(display);
        Save(shot, picture);
        // The sheet: its light column (0xEEF2F6) in the left margin, around the items.
        const int sheet = rc ? testsupport::PixelsNear(shot, 0xEEF2F6, 2, rc->x, rc->y, rc->x + rc->w, rc->y + rc->h) : 0;
        cairo_surface_destroy(shot);
        EXPECT_GT(sheet, 100) << picture << ": the menu shows no sheet";
        // Still open after a while: nothing took the focus from it.
        std::this_thread::sleep_for(500ms);
        EXPECT_NE(PopupAt(x + 20, y + 20, 60, 60), 0u) << picture << ": the menu closed by itself";
        PressKey(XK_Escape);
        EXPECT_TRUE(WaitFor([&] { return PopupAt(x + 20, y + 20, 60, 60) == 0; }, 10s)) << picture << ": Esc";
        return true;
    };
    EXPECT_TRUE(menuAt(rowX, rowY, "tree_menu")) << "no tree menu" << Log();
    // The first pane (the video area's top-left quarter).
    EXPECT_TRUE(menuAt(mainRect.x + 400, mainRect.y + 200, "pane_menu")) << "no pane menu" << Log();
}

// The search box's matches: clicking one, or Down then Return, selects that
// vehicle (the GPS panel and the map's bubble follow it: the map is asked to
// show its information).
TEST_P(NorvaneDesktopTest, SearchMatchChosenByClickOrKeysSelectsThatVehicle) {
    const Window main = StartLoggedIn();
    ASSERT_NE(main, 0u) << Log();
    OpenTreeToBus101();
    auto shown = [&](const std::string& name, size_t from) {
        return Log().find("ShowCarInfo('" + name + "')", from) != std::string::npos;
    };
    // "bus-11" matches Bus-113 and Bus-117, in this order. The map already
    // shows one vehicle's bubble while none is selected: pick the others.
    const size_t before = Log().size();
    const bool firstShown = shown("Bus-113", 0), secondShown = shown("Bus-117", 0);
    ASSERT_FALSE(firstShown && secondShown);
    const int clickRow = secondShown ? 0 : 1;
    const std::string clicked = clickRow == 0 ? "Bus-113" : "Bus-117";
    const int boxX = mainRect.x + 100, boxY = mainRect.y + 73;
    Click(boxX, boxY);
    std::this_thread::sleep_for(300ms);
    Type("bus-11");
    Window popup = 0;
    ASSERT_TRUE(WaitFor([&] { return (popup = PopupAt(mainRect.x + 60, boxY + 30, 100, 60)) != 0; }, 20s))
        << "no search popup";
    std::this_thread::sleep_for(500ms);
    auto rc = RectOf(display, popup);
    ASSERT_TRUE(rc);
    cairo_surface_t* shot = GrabScreen(display);
    Save(shot, "search_popup");
    cairo_surface_destroy(shot);
    // Rows of 23 pixels under the popup's 8-pixel margin.
    Click(rc->x + 40, rc->y + 8 + 12 + clickRow * 23);
    EXPECT_TRUE(WaitFor([&] { return shown(clicked, before); }, 30s)) << "a click on " << clicked << " selects nothing";
    EXPECT_TRUE(WaitFor([&] { return PopupAt(mainRect.x + 60, boxY + 30, 100, 60) == 0; }, 5s)) << "the popup stays";

    // The other match with the keys: the box holds the clicked name now.
    const std::string keyed = clickRow == 0 ? "Bus-117" : "Bus-113";
    const size_t second = Log().size();
    Click(boxX, boxY);
    std::this_thread::sleep_for(300ms);
    for (int i = 0; i < 8; ++i) PressKey(XK_BackSpace);
    Type("bus-11");
    ASSERT_TRUE(WaitFor([&] { return PopupAt(mainRect.x + 60, boxY + 30, 100, 60) != 0; }, 20s)) << "no popup again";
    std::this_thread::sleep_for(300ms);
    for (int i = 0; i <= 1 - clickRow; ++i) PressKey(XK_Down);
    std::this_thread::sleep_for(300ms);
    shot = GrabScreen(display);
    Save(shot, "search_keys");
    cairo_surface_destroy(shot);
    PressKey(XK_Return);
    EXPECT_TRUE(WaitFor([&] { return shown(keyed, second); }, 30s)) << "Down and Return select nothing";
    shot = GrabScreen(display);
    Save(shot, "search_chosen");
    cairo_surface_destroy(shot);
}

// The live map zooms with the wheel and pans with a drag (the fleet stands
// still, so only the input moves the map).
TEST_P(NorvaneDesktopTest, LiveMapFollowsTheWheelAndADrag) {
    const Window main = StartLoggedIn([](std::string text) {
        return Replace(text, "gps_interval_ms = 5000", "gps_interval_ms = 3600000");
    });
    ASSERT_NE(main, 0u) << Log();
    // The map: the right column beside the panes, above the alarm panels.
    const int left = mainRect.x + mainRect.w - 330, right = mainRect.x + mainRect.w - 30;
    const int top = mainRect.y + 150, bottom = mainRect.y + 450;
    const int cx = (left + right) / 2, cy = (top + bottom) / 2;
    // Settled: tiles drawn and two pictures a second apart alike.
    cairo_surface_t* still = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] {
            cairo_surface_t* a = GrabScreen(display);
            std::this_thread::sleep_for(1s);
            if (still) cairo_surface_destroy(still);
            still = GrabScreen(display);
            const double moved = Changed(a, still, left, top, right, bottom);
            cairo_surface_destroy(a);
            return moved < 0.01 && testsupport::PixelsNear(still, 0xF2EFE9, 3, left, top, right, bottom) > 5000;
        },
        90s))
        << "the map does not settle on its tiles";
    // The wheel zooms in.
    MoveTo(cx, cy);
    for (int i = 0; i < 2; ++i) {
        XTestFakeButtonEvent(display, 4, True, CurrentTime);
        XTestFakeButtonEvent(display, 4, False, CurrentTime);
        XFlush(display);
        std::this_thread::sleep_for(150ms);
    }
    cairo_surface_t* zoomed = nullptr;
    const bool zoom = WaitFor(
        [&] {
            if (zoomed) cairo_surface_destroy(zoomed);
            zoomed = GrabScreen(display);
            return Changed(still, zoomed, left, top, right, bottom) > 0.3;
        },
        10s);
    Save(zoomed, "map_wheel");
    EXPECT_TRUE(zoom) << "the wheel does not zoom the map";
    std::this_thread::sleep_for(1500ms);
    cairo_surface_destroy(zoomed);
    zoomed = GrabScreen(display);
    // A drag pans it.
    MoveTo(cx, cy);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XFlush(display);
    for (int step = 1; step <= 10; ++step) MoveTo(cx - step * 10, cy - step * 6);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    cairo_surface_t* panned = nullptr;
    const bool pan = WaitFor(
        [&] {
            if (panned) cairo_surface_destroy(panned);
            panned = GrabScreen(display);
            return Changed(zoomed, panned, left, top, right, bottom) > 0.3;
        },
        10s);
    Save(panned, "map_drag");
    EXPECT_TRUE(pan) << "a drag does not pan the map";
    cairo_surface_destroy(panned);
    cairo_surface_destroy(zoomed);
    cairo_surface_destroy(still);
}
