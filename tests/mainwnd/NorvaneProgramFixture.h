// The programs as the run script starts them, for tests that run Norvane as
// a process of its own on the test's X display: Norvane in a folder of its
// own with what lies beside it (skin, language, maps), its own window
// registry and shared blocks (a runtime folder of the test's own), and the
// simulated platform as a second process. Helpers find top-level windows by
// title and give real X input.
#pragma once

#include <gtest/gtest.h>
// After gtest: X11 defines None, which gtest uses as a name.
#include "tests/support/XDisplay.h"
#include <cairo.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/SystemDep.h"
#include "shell/settings/PathConfigFile.h"
#include "tests/support/ScreenshotCheck.h"
#include "tests/support/TestProcess.h"
#include "win/CodePage.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testsupport::FindTopLevel;
using testsupport::FindTopLevelWhere;
using testsupport::GrabScreen;
using testsupport::ReadFile;
using testsupport::WaitFor;

// `text` with every `from` replaced by `to` (scenario and settings edits).
inline std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != text.npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class NorvaneProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* run = std::getenv("NORVANE_RUN_DIR");
        ASSERT_TRUE(run) << "NORVANE_RUN_DIR is not set";
        runDir = run;
        display = XOpenDisplay(nullptr);
        ASSERT_TRUE(display) << "no display";
        // Windows come and go while the test walks the tree: an error about
        // one that is gone is no failure (Xlib's default handler exits).
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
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

    // Starts the platform on ephemeral ports with `scenario` (the default
    // fleet when empty); answers its device port.
    int StartSimulator(const std::string& scenario = "") {
        const std::string log = dir / "sim.log";
        const std::string file = scenario.empty() ? (runDir / "sim/default.ini").string() : scenario;
        sim = testsupport::Spawn((runDir / "norvane-sim").string(),
                                 {"--scenario", file, "--port", "device=0",
                                  "--port", "data=0", "--port", "flow=0", "--port", "geo=0", "--port", "upload=0",
                                  "--port", "tiles=0"},
                                 log);
        // It prints "<service> <address>:<port>" per service once listening.
        std::string text;
        WaitFor([&] { return (text = ReadFile(log)).find("\ntiles ") != text.npos; }, 30s);
        return ServicePort("device");
    }
    // The port a started service of the platform listens on; 0 if none.
    int ServicePort(const std::string& service) {
        const std::string text = "\n" + ReadFile(dir / "sim.log");
        const size_t line = text.find("\n" + service + " ");
        const size_t colon = line == text.npos ? line : text.find(':', line);
        return colon == text.npos ? 0 : std::atoi(text.c_str() + colon + 1);
    }

    // A window title in the language Norvane starts with.
    std::string Title(const wchar_t* id) {
        SetLangIniPath(win::Utf8ToWide((app / "Language/SvrLanguage.ini").string()));
        SetLangIndex(0);
        return win::WideToUtf8(GetLangText(id));
    }

    // Starts Norvane from its folder with `args`, its output in `log`.
    pid_t StartNorvane(const std::vector<std::string>& args, const std::string& log) {
        return testsupport::Spawn((app / "Norvane").string(), args, dir / log);
    }
    // The command line of a direct login to the platform as the demo operator.
    static std::vector<std::string> DirectLogin(int port) {
        return {"/nologindlg", "/loginto", "127.0.0.1&" + std::to_string(port) + "&admin&admin123"};
    }

    // The viewable top-level window titled `title`, waited for; 0 if none came.
    Window WaitForTopLevel(const std::string& title, std::chrono::milliseconds timeout = 40s) {
        Window w = 0;
        WaitFor([&] { return (w = FindTopLevel(display, title)) != 0; }, timeout);
        return w;
    }

    // Whether the window has come to fill the screen: the program shows its
    // main window maximised, and the size follows the first map later, the
    // more so on a loaded machine. Clicks placed by the size wait for it.
    bool WaitForMaximised(Window window, std::chrono::milliseconds timeout = 30s) {
        const int screen = DefaultScreen(display);
        return WaitFor(
            [&] {
                XWindowAttributes a;
                return XGetWindowAttributes(display, window, &a) && a.width == DisplayWidth(display, screen) &&
                       a.height == DisplayHeight(display, screen);
            },
            timeout);
    }

    // A real click of the first button at (x, y) of the window.
    void ClickIn(Window window, int x, int y) {
        XWindowAttributes attrs;
        if (!XGetWindowAttributes(display, window, &attrs)) return;
        XTestFakeMotionEvent(display, DefaultScreen(display), attrs.x + x, attrs.y + y, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
    }

    // The pixel at (x, y) of a screenshot, 0xRRGGBB.
    static std::uint32_t PixelAt(cairo_surface_t* shot, int x, int y) {
        const unsigned char* data = cairo_image_surface_get_data(shot);
        const int stride = cairo_image_surface_get_stride(shot);
        return reinterpret_cast<const std::uint32_t*>(data + y * stride)[x] & 0xFFFFFF;
    }
    // The top-left of the first run of `colour` between `minRun` and `maxRun`
    // pixels long inside the rectangle; {-1, -1} when there is none.
    static std::pair<int, int> FindRun(cairo_surface_t* shot, std::uint32_t colour, int minRun, int maxRun, int left,
                                       int top, int right, int bottom) {
        right = std::min(right, cairo_image_surface_get_width(shot));
        bottom = std::min(bottom, cairo_image_surface_get_height(shot));
        for (int y = std::max(0, top); y < bottom; ++y) {
            int run = 0;
            for (int x = std::max(0, left); x <= right; ++x) {
                if (x < right && PixelAt(shot, x, y) == colour) {
                    ++run;
                    continue;
                }
                if (run >= minRun && run <= maxRun) return {x - run, y};
                run = 0;
            }
        }
        return {-1, -1};
    }

    // The simulator's data service as "address:port" (from its log).
    std::string DataHostPort() {
        const std::string log = ReadFile(dir / "sim.log");
        const size_t data = log.find("data ");
        return data == std::string::npos ? std::string() : log.substr(data + 5, log.find('\n', data) - data - 5);
    }

    // Starts Norvane with an operator's path settings that name no web-service
    // address (Norvane takes the one the platform announces) and logs in as
    // the demo operator through the login window, filled from the command
    // line: its login button (the blue one, 90 pixels wide) reads the
    // settings and logs in. The main window, or 0.
    Window LoginThroughWindow(int port) {
        fs::create_directories(app / "Info");
        std::ofstream(app / "Info/PathConfigInfo.dat", std::ios::binary)
            << FormatPathConfig({win::Utf8ToWide((app / "RecordFile").string()),
                                 win::Utf8ToWide((app / "PictureFile").string()), L"", L"80"});
        norvane = StartNorvane({"/loginto", "127.0.0.1&" + std::to_string(port) + "&admin&admin123"}, "norvane.log");
        if (norvane <= 0) return 0;
        const Window login = WaitForTopLevel(Title(L"Login_StClientLogin"), 60s);
        if (!login) return 0;
        const std::string mainTitle = Title(L"MainFrm_StTitle");
        Window mainWindow = 0;
        WaitFor(
            [&] {
                XWindowAttributes box{};
                if (FindTopLevel(display, Title(L"Login_StClientLogin")) == login &&
                    XGetWindowAttributes(display, login, &box)) {
                    cairo_surface_t* picture = GrabScreen(display);
                    const auto button = FindRun(picture, 0x3A78B8, 85, 95, box.x, box.y + 40, box.x + box.width,
                                                box.y + box.height);
                    cairo_surface_destroy(picture);
                    if (button.first >= 0) ClickIn(login, button.first - box.x + 45, button.second - box.y + 8);
                }
                return (mainWindow = WaitForTopLevel(mainTitle, 20s)) != 0;
            },
            120s);
        // Clicks are placed by its size: wait for the last one.
        return mainWindow != 0 && WaitForMaximised(mainWindow) ? mainWindow : 0;
    }

    // Waits for the device tree's rows, then opens the fence tab (sixth page
    // button of the caption band) until its page shows the "New fence"
    // button (the page's blue, 110 pixels wide); that button's top-left on
    // the screen, or {-1, -1}.
    std::pair<int, int> ShowFencePage(Window mainWindow) {
        XWindowAttributes main{};
        if (!XGetWindowAttributes(display, mainWindow, &main)) return {-1, -1};
        auto inkOfTree = [&] {
            cairo_surface_t* shot = GrabScreen(display);
            const long ink = testsupport::InkIn(shot, main.x, main.y + 90, main.x + 230, main.y + 200);
            cairo_surface_destroy(shot);
            return ink;
        };
        if (!WaitFor([&] { return inkOfTree() > 300; }, 60s)) return {-1, -1};
        std::pair<int, int> newFence{-1, -1};
        WaitFor(
            [&] {
                ClickIn(mainWindow, 1 + 330 + 5 * 94 + 46, 28);
                std::this_thread::sleep_for(300ms);
                cairo_surface_t* shot = GrabScreen(display);
                newFence = FindRun(shot, 0x3A78B8, 105, 115, main.x, main.y + 62, main.x + main.width,
                                   main.y + main.height);
                cairo_surface_destroy(shot);
                return newFence.first >= 0;
            },
            60s);
        return newFence;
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
