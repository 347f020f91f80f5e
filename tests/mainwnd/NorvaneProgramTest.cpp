// The programs as the run script starts them: the simulated platform and
// Norvane as two processes on one X display. Norvane's login window comes up
// filled from the command line, a real Return key logs in, and the main
// window shows the fleet in its device tree (screenshot of the display).
#include <gtest/gtest.h>
// After gtest: X11 defines None, which gtest uses as a name.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cairo.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "shell/SystemDep.h"
#include "tests/support/ScreenshotCheck.h"
#include "tests/support/TestProcess.h"
#include "win/CodePage.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(100ms);
    }
    return done();
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The viewable top-level X window whose title is `title`, or 0.
Window FindTopLevel(Display* display, const std::string& title) {
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attrs;
        if (!XGetWindowAttributes(display, children[i], &attrs) || attrs.map_state != IsViewable) continue;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* name = nullptr;
        if (XGetWindowProperty(display, children[i], netName, 0, 1024, False, utf8, &type, &format, &items, &after,
                               &name) == Success &&
            name) {
            if (title == reinterpret_cast<char*>(name)) found = children[i];
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

// The whole display as a picture. XGetImage on the root window includes the
// top-level windows' contents (a copy through a GC would clip them away).
cairo_surface_t* GrabScreen(Display* display) {
    const int screen = DefaultScreen(display);
    const int w = DisplayWidth(display, screen), h = DisplayHeight(display, screen);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    XImage* x = XGetImage(display, DefaultRootWindow(display), 0, 0, w, h, AllPlanes, ZPixmap);
    if (!x) return image;
    cairo_surface_flush(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int px = 0; px < w; ++px) row[px] = static_cast<uint32_t>(XGetPixel(x, px, y)) & 0xFFFFFF;
    }
    XDestroyImage(x);
    cairo_surface_mark_dirty(image);
    return image;
}

class NorvaneProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* run = std::getenv("NORVANE_RUN_DIR");
        ASSERT_TRUE(run) << "NORVANE_RUN_DIR is not set";
        runDir = run;
        display = XOpenDisplay(nullptr);
        ASSERT_TRUE(display) << "no display";
        int event = 0, error = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(display, &event, &error, &major, &minor));

        // Norvane keeps its settings, lock file and logins in its own folder:
        // give it a folder of its own with what lies beside it.
        app = dir / "app";
        fs::create_directories(app);
        for (const char* item : {"Skin.tb", "Language", "map", "GPS", "libQuillet.so"})
            fs::copy(runDir / item, app / item, fs::copy_options::recursive);
        ASSERT_TRUE(testsupport::CopyProgram((runDir / "Norvane").string(), (app / "Norvane").string()));

        // A private window registry, so other tests' windows do not look
        // like a running instance.
        const std::string runtime = dir / "runtime";
        ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
        if (::getuid() == 0) setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
    }

    void TearDown() override {
        testsupport::Reap(norvane);
        testsupport::Reap(sim);
        if (display) XCloseDisplay(display);
    }

    // Starts the platform on ephemeral ports; answers its device port.
    int StartSimulator() {
        const std::string log = dir / "sim.log";
        sim = testsupport::Spawn((runDir / "norvane-sim").string(),
                                 {"--scenario", (runDir / "sim/default.ini").string(), "--port", "device=0",
                                  "--port", "data=0", "--port", "flow=0", "--port", "geo=0"},
                                 log);
        // It prints "<service> <address>:<port>" per service once listening.
        std::string text;
        WaitFor([&] { return (text = ReadFile(log)).find("\ngeo ") != text.npos; }, 10s);
        const size_t line = text.find("device ");
        const size_t colon = line == text.npos ? line : text.find(':', line);
        return colon == text.npos ? 0 : std::atoi(text.c_str() + colon + 1);
    }

    // A window title in the language Norvane starts with.
    std::string Title(const wchar_t* id) {
        SetLangIniPath(win::Utf8ToWide((app / "Language/SvrLanguage.ini").string()));
        SetLangIndex(0);
        return win::WideToUtf8(GetLangText(id));
    }

    void PressKey(KeySym key) {
        const KeyCode code = XKeysymToKeycode(display, key);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XFlush(display);
    }

    testsupport::TempDir dir;
    fs::path runDir, app;
    Display* display = nullptr;
    pid_t sim = -1, norvane = -1;
};

}  // namespace

TEST_F(NorvaneProgramTest, LoginWindowFromTheCommandLineLogsInAndTheMainWindowShowsTheFleet) {
    const int port = StartSimulator();
    ASSERT_GT(port, 0) << ReadFile(dir / "sim.log");

    norvane = testsupport::Spawn((app / "Norvane").string(),
                                 {"/loginto", "127.0.0.1&" + std::to_string(port) + "&admin&admin123"},
                                 dir / "norvane.log");
    ASSERT_GT(norvane, 0);

    const std::string loginTitle = Title(L"Login_StClientLogin"), mainTitle = Title(L"MainFrm_StTitle");

    // The login window comes up filled; Return logs in.
    Window login = 0;
    ASSERT_TRUE(WaitFor([&] { return (login = FindTopLevel(display, loginTitle)) != 0; }, 20s))
        << ReadFile(dir / "norvane.log");
    std::this_thread::sleep_for(300ms);
    XSetInputFocus(display, login, RevertToParent, CurrentTime);
    XSync(display, False);
    PressKey(XK_Return);

    // The main window replaces it and its device tree fills.
    Window mainWindow = 0;
    ASSERT_TRUE(WaitFor([&] { return (mainWindow = FindTopLevel(display, mainTitle)) != 0; }, 20s))
        << ReadFile(dir / "norvane.log");
    EXPECT_TRUE(WaitFor([&] { return FindTopLevel(display, loginTitle) == 0; }, 5s));

    XWindowAttributes attrs;
    ASSERT_TRUE(XGetWindowAttributes(display, mainWindow, &attrs));
    // The tree lies along the window's left edge under its caption band.
    const int left = attrs.x, top = attrs.y + 90, right = attrs.x + 230, bottom = attrs.y + attrs.height - 300;
    cairo_surface_t* shot = nullptr;
    auto treeShows = [&](int minInk) {
        return WaitFor(
            [&] {
                if (shot) cairo_surface_destroy(shot);
                shot = GrabScreen(display);
                // Drawn (not one colour) and dark text on the tree's light ground.
                const int ink = testsupport::InkIn(shot, left, top, right, bottom);
                return testsupport::ColourCount(shot) > 20 && ink > minInk &&
                       ink < (right - left) * (bottom - top) / 3;
            },
            15s);
    };
    // The fleet's root and company rows; real clicks on the company's
    // expander (second row) and then on its first group's (third row) open
    // the vehicles.
    auto clickAt = [&](int x, int y) {
        XTestFakeMotionEvent(display, DefaultScreen(display), attrs.x + x, attrs.y + y, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
    };
    ASSERT_TRUE(treeShows(300)) << "the device tree shows no rows";
    clickAt(38, 128);
    ASSERT_TRUE(treeShows(800)) << "the company row does not open";
    clickAt(61, 151);
    const bool filled = treeShows(2000);
    ASSERT_TRUE(shot);
    ASSERT_EQ(cairo_surface_write_to_png(shot, SCREENSHOT_DIR "norvane_program.png"), CAIRO_STATUS_SUCCESS);
    EXPECT_TRUE(filled) << "the device tree shows no fleet";
    EXPECT_GT(testsupport::ColourCount(shot), 20u) << "the screen is blank";
    cairo_surface_destroy(shot);

    // The program ends when asked to.
    EXPECT_TRUE(testsupport::StillRunning(norvane)) << ReadFile(dir / "norvane.log");
    kill(norvane, SIGTERM);
    EXPECT_NE(testsupport::WaitChild(norvane, 10s), -1);
    norvane = -1;
}
