// Tests that run the system's programs as processes of their own on the
// test's X display: a program in a folder of its own with what lies beside it
// (copied from the run folder), its own window registry and shared blocks (a
// runtime folder of the test's own), and the simulated platform as a second
// process on ephemeral ports. Real X input goes through XTest.
#pragma once

#include <gtest/gtest.h>
// After gtest: X11 defines None, which gtest uses as a name.
#include "tests/support/XDisplay.h"
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "tests/support/ScreenshotCheck.h"
#include "tests/support/TestProcess.h"

namespace testsupport {

class ProgramsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* run = std::getenv("NORVANE_RUN_DIR");
        ASSERT_TRUE(run) << "NORVANE_RUN_DIR is not set";
        runDir = run;
        display = XOpenDisplay(nullptr);
        ASSERT_TRUE(display) << "no display";
        // Windows come and go while a test walks the tree: an error about
        // one that is gone is no failure (Xlib's default handler exits).
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        int event = 0, error = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(display, &event, &error, &major, &minor));
        app = dir / "app";
        std::filesystem::create_directories(app);
        // A private window registry, so other tests' windows do not look
        // like a running instance.
        const std::string runtime = dir / "runtime";
        ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
    }

    void TearDown() override {
        Reap(sim);
        sim = -1;
        if (display) XCloseDisplay(display);
        display = nullptr;
    }

    // Copies `program` and the `items` that lie beside it in the run folder
    // into the test's program folder.
    void InstallProgram(const char* program, std::initializer_list<const char*> items) {
        for (const char* item : items)
            std::filesystem::copy(runDir / item, app / item, std::filesystem::copy_options::recursive);
        ASSERT_TRUE(CopyProgram((runDir / program).string(), (app / program).string()));
    }

    // Starts the platform on ephemeral ports with `scenario` (the default
    // fleet when empty); answers its device port.
    int StartSimulator(const std::string& scenario = "") {
        const std::string log = dir / "sim.log";
        const std::string file = scenario.empty() ? (runDir / "sim/default.ini").string() : scenario;
        sim = Spawn((runDir / "norvane-sim").string(),
                    {"--scenario", file, "--port", "device=0", "--port", "data=0", "--port", "flow=0", "--port",
                     "geo=0", "--port", "upload=0", "--port", "tiles=0"},
                    log);
        // It prints "<service> <address>:<port>" per service once listening.
        std::string text;
        WaitFor([&] { return (text = ReadFile(log)).find("\ntiles ") != text.npos; }, std::chrono::seconds(30));
        return ServicePort("device");
    }
    // The port a started service of the platform listens on; 0 if none.
    int ServicePort(const std::string& service) {
        const std::string text = "\n" + ReadFile(dir / "sim.log");
        const size_t line = text.find("\n" + service + " ");
        const size_t colon = line == text.npos ? line : text.find(':', line);
        return colon == text.npos ? 0 : std::atoi(text.c_str() + colon + 1);
    }

    // A real click at (x, y) of a window.
    void ClickIn(Window window, int x, int y) {
        XWindowAttributes attrs;
        if (!XGetWindowAttributes(display, window, &attrs)) return;
        XTestFakeMotionEvent(display, DefaultScreen(display), attrs.x + x, attrs.y + y, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
    }

    TempDir dir;
    std::filesystem::path runDir, app;
    Display* display = nullptr;
    pid_t sim = -1;
};

}  // namespace testsupport
