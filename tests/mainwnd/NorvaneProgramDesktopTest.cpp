// The main window on the desktops operators run it on: a bare X server (no
// window manager, no compositor, keyboard focus following the pointer), the
// one the README's Xvfb line starts, a compositor (xcompmgr) alone, and a
// window manager (openbox) with one.
// Norvane runs against norvane-sim as a process of its own and takes real X
// input only: no window is raised or given the focus by hand. On each, in
// one run of the program:
// - the live map follows the wheel and a drag;
// - the device tree's and a pane's right-click menus open (without a
//   compositor too, drawing their sheet opaque) and close with Esc;
// - a match of the tree's search box, clicked or chosen with Down and
//   Return, selects that vehicle;
// - the configuration window's path page saves a typed port, and its box
//   takes the OK;
// - a message box opens over the main window, its shadow (under a
//   compositor) lies directly below it, and its button takes the click.
// Screenshots of each are saved per desktop.
#include "tests/mainwnd/NorvaneProgramFixture.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <tuple>

namespace {

// kReadme: an X server started with the server arguments of the README's
// Xvfb line (the run script prints it), nothing else on it.
enum class Desktop { kBare, kReadme, kCompositor, kManaged };

std::string Name(Desktop d) {
    switch (d) {
        case Desktop::kBare: return "bare";
        case Desktop::kReadme: return "readme";
        case Desktop::kCompositor: return "composited";
        case Desktop::kManaged: return "managed";
    }
    return "";
}

// A program's path found in PATH; the name itself when it is not there.
std::string InPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string full = dir + "/" + name;
        if (access(full.c_str(), X_OK) == 0) return full;
    }
    return name;
}

// The server arguments of "xvfb-run -a -s '...'" in the run script.
std::vector<std::string> ReadmeServerArgs() {
    const std::string script = ReadFile(std::string(NORVANE_SOURCE_DIR) + "/scripts/run.sh");
    const std::string mark = "xvfb-run -a -s '";
    const size_t at = script.find(mark);
    if (at == std::string::npos) return {};
    const size_t end = script.find('\'', at + mark.size());
    std::istringstream words(script.substr(at + mark.size(), end - at - mark.size()));
    std::vector<std::string> args;
    for (std::string w; words >> w;) args.push_back(w);
    return args;
}

// An X server of its own with `args`; sets DISPLAY to it. Its pid, or -1.
pid_t StartXServer(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::vector<std::string> all{"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp("Xvfb", argv.data());
        _exit(127);
    }
    close(fds[1]);
    // The server writes its display number and a line break once it listens.
    std::string number;
    char c = 0;
    while (pid > 0) {
        const ssize_t n = read(fds[0], &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) return -1;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    unsetenv("XAUTHORITY");
    return pid;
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
        const Desktop desktop = GetParam();
        if (desktop == Desktop::kReadme) {
            const std::vector<std::string> args = ReadmeServerArgs();
            ASSERT_FALSE(args.empty()) << "no Xvfb line in scripts/run.sh";
            ASSERT_GT(xserver = StartXServer(args), 0) << "the README's X server did not start";
        }
        NorvaneProgramTest::SetUp();
        if (HasFatalFailure()) return;
        if (desktop == Desktop::kManaged) {
            wm = testsupport::Spawn(InPath("openbox"), {}, dir / "wm.log");
            const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
            ASSERT_TRUE(WaitFor([&] { return RootHasProperty(check); }, 20s)) << "openbox did not start";
        }
        if (desktop == Desktop::kCompositor || desktop == Desktop::kManaged) {
            compositor = testsupport::Spawn(InPath("xcompmgr"), {}, dir / "xcompmgr.log");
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
        testsupport::Reap(xserver);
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
        js = ReplaceAll(js, "127.0.0.1:10105", "127.0.0.1:" + std::to_string(ServicePort("tiles")));
        js = ReplaceAll(js, "127.0.0.1:10104", "127.0.0.1:" + std::to_string(ServicePort("geo")));
        std::ofstream(settings, std::ios::binary) << js;
        const fs::path lang = app / "Language/SvrLanguage.ini";
        const std::string ini = ReadFile(lang);
        std::ofstream(lang, std::ios::binary) << ReplaceAll(ini, "Debug=0", "Debug=1");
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
        // Drawn: the device tree shows its groups.
        WaitFor([&] { return TreeInk() > 300; }, 60s);
        return main;
    }

    std::string Log() { return ReadFile(dir / "norvane.log"); }
    // The end of the log, for failure messages.
    std::string LogTail() {
        const std::string log = Log();
        return "\n" + log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    }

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
    void Save(cairo_surface_t* shot, const std::string& what) {
        cairo_surface_write_to_png(shot, (std::string(SCREENSHOT_DIR) + "desktop_" + Name(GetParam()) + "_" + what +
                                          ".png").c_str());
    }
    // Screenshots until the rectangle differs from `from` in more than
    // `share` of its pixels, or `timeout` passes; the last one (the caller
    // frees it) and whether it differs.
    std::pair<cairo_surface_t*, bool> ShotChangedFrom(cairo_surface_t* from, int left, int top, int right,
                                                      int bottom, double share, std::chrono::milliseconds timeout) {
        cairo_surface_t* shot = nullptr;
        const bool changed = WaitFor(
            [&] {
                if (shot) cairo_surface_destroy(shot);
                shot = GrabScreen(display);
                return Changed(from, shot, left, top, right, bottom) > share;
            },
            timeout);
        return {shot, changed};
    }
    // A viewable top-level window that holds the screen point, at least the
    // given size and less than half the screen wide; 0 if none.
    Window PopupAt(int x, int y, int minW, int minH) {
        Window found = 0;
        for (Window w : Stacking(display)) {
            auto rc = RectOf(display, w);
            if (!rc || rc->w < minW || rc->h < minH || rc->w * 2 >= mainRect.w) continue;
            if (x >= rc->x && x < rc->x + rc->w && y >= rc->y && y < rc->y + rc->h) found = w;
        }
        return found;
    }

    // Dark ink in the device tree's rows.
    int TreeInk() {
        cairo_surface_t* shot = GrabScreen(display);
        const int ink = testsupport::InkIn(shot, mainRect.x, mainRect.y + 90, mainRect.x + 230, mainRect.y + 560);
        cairo_surface_destroy(shot);
        return ink;
    }

    // Opens the tree's first group and its first subgroup: Bus-101's row.
    std::pair<int, int> OpenTreeToBus101() {
        EXPECT_TRUE(WaitFor([&] { return TreeInk() > 300; }, 60s)) << "the tree stays empty";
        // Each expander until its rows show (the program may still be busy).
        auto expand = [&](int x, int y) {
            return WaitFor(
                [&] {
                    const int before = TreeInk();
                    Click(mainRect.x + x, mainRect.y + y);
                    return WaitFor([&] { return TreeInk() > before + 300; }, 5s);
                },
                60s);
        };
        EXPECT_TRUE(expand(37, 127)) << "the fleet's group does not open";
        EXPECT_TRUE(expand(62, 150)) << "the city buses' group does not open";
        return {mainRect.x + 133, mainRect.y + 197};
    }

    // The steps of an operator's walk over one desktop, each on the running
    // program as the one before left it.
    void LiveMapFollowsTheWheelAndADrag();
    void TreeAndPaneMenusOpenWithoutHelp();
    void SearchMatchChosenByClickOrKeysSelectsThatVehicle();
    void PathPageSaveWritesTheSettings();
    void ExitBoxTakesItsClickAndItsShadowLiesDirectlyBelowIt();

    pid_t wm = -1, compositor = -1, xserver = -1;
    ScreenRect mainRect;
};

INSTANTIATE_TEST_SUITE_P(Desktops, NorvaneDesktopTest,
                         ::testing::Values(Desktop::kBare, Desktop::kReadme, Desktop::kCompositor,
                                           Desktop::kManaged),
                         [](const ::testing::TestParamInfo<Desktop>& info) { return Name(info.param); });

// One start of the program per desktop, walked as an operator would: the map
// first (the fleet stands still, so only the input moves it), then the
// menus, the search box, and the exit box last.
TEST_P(NorvaneDesktopTest, AnOperatorsWalkFromTheMapToTheExitBox) {
    const Window main = StartLoggedIn([](std::string text) {
        return ReplaceAll(text, "gps_interval_ms = 5000", "gps_interval_ms = 3600000");
    });
    ASSERT_NE(main, 0u) << LogTail();
    {
        SCOPED_TRACE("the live map");
        LiveMapFollowsTheWheelAndADrag();
    }
    {
        SCOPED_TRACE("the tree's and a pane's menus");
        TreeAndPaneMenusOpenWithoutHelp();
    }
    {
        SCOPED_TRACE("the search box");
        SearchMatchChosenByClickOrKeysSelectsThatVehicle();
    }
    {
        SCOPED_TRACE("the path page's Save");
        PathPageSaveWritesTheSettings();
    }
    {
        SCOPED_TRACE("the exit box");
        ExitBoxTakesItsClickAndItsShadowLiesDirectlyBelowIt();
    }
}

// The configuration window's path page: a port typed into its box and Save
// write the settings file, and the confirmation box takes its OK.
void NorvaneDesktopTest::PathPageSaveWritesTheSettings() {
    const std::string title = Title(L"MainFrm_BtConfig");
    Window config = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            Click(mainRect.x + 947, mainRect.y + 28);
            return WaitFor([&] { return (config = FindClient(display, title)) != 0; }, 5s);
        },
        60s))
        << "no configuration window" << LogTail();
    std::this_thread::sleep_for(1500ms);
    const auto rc = RectOf(display, config);
    ASSERT_TRUE(rc);
    const auto save =
        OpenPathPage(rc->x, rc->y, rc->w, rc->h, [&](int x, int y) { Click(rc->x + x, rc->y + y); });
    ASSERT_GE(save.first, 0) << "the path page does not show";
    // The port box lies left of Save's right edge, one row above it.
    const int boxLeft = save.first + 20, boxTop = save.second - 38, boxRight = save.first + 90,
              boxBottom = save.second - 12;
    Click(save.first + 55, save.second - 25);
    std::this_thread::sleep_for(300ms);
    cairo_surface_t* before = GrabScreen(display);
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    XTestFakeKeyEvent(display, control, True, CurrentTime);
    PressKey(XK_a);
    XTestFakeKeyEvent(display, control, False, CurrentTime);
    Type("8090");
    const auto [typed, shows] = ShotChangedFrom(before, boxLeft, boxTop, boxRight, boxBottom, 0.02, 5s);
    Save(typed, "path_typed");
    cairo_surface_destroy(typed);
    cairo_surface_destroy(before);
    // Told apart from a Save that writes nothing: the keys did not arrive.
    EXPECT_TRUE(shows) << "the typed port does not reach its box";
    Click(save.first + 45, save.second + 15);
    const std::string caption = Title(L"PathConfig_Message_ClueOn");
    Window box = 0;
    ASSERT_TRUE(WaitFor([&] { return (box = FindClient(display, caption)) != 0; }, 20s)) << "Save shows no box";
    PathConfigValues stored;
    EXPECT_TRUE(ParsePathConfig(ReadFile(app / "Info" / "PathConfigInfo.dat"), stored));
    EXPECT_EQ(stored.ServerPort, L"8090");
    std::this_thread::sleep_for(500ms);
    cairo_surface_t* shot = GrabScreen(display);
    Save(shot, "path_saved");
    cairo_surface_destroy(shot);
    const auto boxRect = RectOf(display, box);
    ASSERT_TRUE(boxRect);
    Click(boxRect->x + boxRect->w - 50, boxRect->y + boxRect->h - 22);
    EXPECT_TRUE(WaitFor([&] { return FindClient(display, caption) == 0; }, 10s)) << "OK does not close the box";
    Click(rc->x + rc->w - 20, rc->y + 20);
    EXPECT_TRUE(WaitFor([&] { return FindClient(display, title) == 0; }, 20s)) << "the window does not close";
}

// The exit box's Cancel takes the click; under a compositor its shadow lies
// directly below the box (not over it, and not under the main window).
void NorvaneDesktopTest::ExitBoxTakesItsClickAndItsShadowLiesDirectlyBelowIt() {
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
        << "no exit box" << LogTail();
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
            return below && below->x == boxRect->x - 3 && below->y == boxRect->y - 3 &&
                   below->w == boxRect->w + 8 && below->h == boxRect->h + 8;
        },
        10s);
    std::this_thread::sleep_for(500ms);
    cairo_surface_t* shot = GrabScreen(display);
    Save(shot, "message_box");
    cairo_surface_destroy(shot);
    if (GetParam() == Desktop::kBare || GetParam() == Desktop::kReadme) {
        EXPECT_FALSE(shadowPlaced) << "a shadow shows without a compositor";
    } else {
        EXPECT_TRUE(shadowPlaced) << "the shadow is not directly below the box";
    }
    // No shadow (the box's rectangle grown by 4 and shifted by 1) lies
    // above the box; without a compositor none shows at all.
    const bool composited = GetParam() == Desktop::kCompositor || GetParam() == Desktop::kManaged;
    auto isShadow = [&](Window w) {
        auto rc = RectOf(display, w);
        return rc && boxRect && rc->x == boxRect->x - 3 && rc->y == boxRect->y - 3 && rc->w == boxRect->w + 8 &&
               rc->h == boxRect->h + 8;
    };
    const auto at = std::find(order.begin(), order.end(), TopOf(display, box));
    for (auto it = composited ? at : order.begin(); it != order.end(); ++it) {
        EXPECT_FALSE(isShadow(*it)) << (composited ? "a shadow lies over the box" : "a shadow shows");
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
void NorvaneDesktopTest::TreeAndPaneMenusOpenWithoutHelp() {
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
        auto rc = RectOf(display, menu);
        // The sheet: its light column (0xEEF2F6) in the left margin, around the items.
        cairo_surface_t* shot = nullptr;
        const bool sheet = rc && WaitFor(
                                     [&] {
                                         if (shot) cairo_surface_destroy(shot);
                                         shot = GrabScreen(display);
                                         return testsupport::PixelsNear(shot, 0xEEF2F6, 2, rc->x, rc->y,
                                                                        rc->x + rc->w, rc->y + rc->h) > 100;
                                     },
                                     10s);
        if (shot) {
            Save(shot, picture);
            cairo_surface_destroy(shot);
        }
        EXPECT_TRUE(sheet) << picture << ": the menu shows no sheet";
        // Still open after a while: nothing took the focus from it.
        std::this_thread::sleep_for(500ms);
        EXPECT_NE(PopupAt(x + 20, y + 20, 60, 60), 0u) << picture << ": the menu closed by itself";
        PressKey(XK_Escape);
        EXPECT_TRUE(WaitFor([&] { return PopupAt(x + 20, y + 20, 60, 60) == 0; }, 10s)) << picture << ": Esc";
        return true;
    };
    EXPECT_TRUE(menuAt(rowX, rowY, "tree_menu")) << "no tree menu" << LogTail();
    // The first pane (the video area's top-left quarter).
    EXPECT_TRUE(menuAt(mainRect.x + 400, mainRect.y + 200, "pane_menu")) << "no pane menu" << LogTail();
}

// The search box's matches: clicking one, or Down then Return, selects that
// vehicle (the GPS panel and the map's bubble follow it: the map is asked to
// show its information).
void NorvaneDesktopTest::SearchMatchChosenByClickOrKeysSelectsThatVehicle() {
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
    // Rows of 23 pixels from the list's top, which lies at the popup's top or
    // up to its shadow's 8-pixel margin below where a window manager reports
    // the shadow's frame: aim at the middle of the row either way. A click
    // that a window manager takes before the popup is placed leaves the
    // popup up: it is clicked again.
    const int rowY = rc->y + 4 + 12 + clickRow * 23;
    bool chosen = false;
    for (int attempt = 0; attempt < 3 && !chosen; ++attempt) {
        Click(rc->x + 40, rowY);
        chosen = WaitFor([&] { return shown(clicked, before); },
                         PopupAt(mainRect.x + 60, boxY + 30, 100, 60) ? 10s : 30s);
    }
    EXPECT_TRUE(chosen) << "a click on " << clicked << " selects nothing";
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
void NorvaneDesktopTest::LiveMapFollowsTheWheelAndADrag() {
    // The map: the right column beside the panes, above the alarm panels.
    const int left = mainRect.x + mainRect.w - 330, right = mainRect.x + mainRect.w - 30;
    const int top = mainRect.y + 150, bottom = mainRect.y + 450;
    const int cx = (left + right) / 2, cy = (top + bottom) / 2;
    // Settled: tiles drawn and two pictures a second apart alike (a zoom
    // or a drag animates, and a drag that starts during a zoom's animation
    // is not a drag to the map).
    auto settled = [&](std::chrono::seconds timeout) {
        cairo_surface_t* still = nullptr;
        const bool ok = WaitFor(
            [&] {
                cairo_surface_t* a = GrabScreen(display);
                std::this_thread::sleep_for(1s);
                if (still) cairo_surface_destroy(still);
                still = GrabScreen(display);
                const double moved = Changed(a, still, left, top, right, bottom);
                cairo_surface_destroy(a);
                return moved < 0.01 && testsupport::PixelsNear(still, 0xF2EFE9, 3, left, top, right, bottom) > 5000;
            },
            timeout);
        return std::pair{still, ok};
    };
    auto [still, calm] = settled(90s);
    ASSERT_TRUE(calm) << "the map does not settle on its tiles";
    // The wheel zooms in.
    MoveTo(cx, cy);
    for (int i = 0; i < 2; ++i) {
        XTestFakeButtonEvent(display, 4, True, CurrentTime);
        XTestFakeButtonEvent(display, 4, False, CurrentTime);
        XFlush(display);
        std::this_thread::sleep_for(150ms);
    }
    auto [zoomed, zoom] = ShotChangedFrom(still, left, top, right, bottom, 0.3, 30s);
    Save(zoomed, "map_wheel");
    EXPECT_TRUE(zoom) << "the wheel does not zoom the map";
    cairo_surface_destroy(zoomed);
    bool zoomCalm = false;
    std::tie(zoomed, zoomCalm) = settled(60s);
    EXPECT_TRUE(zoomCalm) << "the zoomed map does not settle";
    // A drag pans it.
    MoveTo(cx, cy);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XFlush(display);
    for (int step = 1; step <= 10; ++step) MoveTo(cx - step * 10, cy - step * 6);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    const auto [panned, pan] = ShotChangedFrom(zoomed, left, top, right, bottom, 0.3, 30s);
    Save(panned, "map_drag");
    EXPECT_TRUE(pan) << "a drag does not pan the map";
    cairo_surface_destroy(panned);
    cairo_surface_destroy(zoomed);
    cairo_surface_destroy(still);
}
