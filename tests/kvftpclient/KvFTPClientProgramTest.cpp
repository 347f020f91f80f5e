// The programs as Norvane's configuration window starts them: the simulated
// platform, and KvFTPClient in a run folder of its own beside a Norvane that
// the test plays (it holds "Norvane.dat" and writes the hand-over block). The
// tool logs in to the upload service, its tree shows the fleet (screenshot
// of the display), its close button hides it and the show request brings it
// back.
#include <gtest/gtest.h>
// After gtest: X11 defines None, which gtest uses as a name.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <cairo.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "shell/HandOverRecord.h"
#include "shell/SharedBlock.h"
#include "tests/support/ScreenshotCheck.h"
#include "tests/support/TestProcess.h"
#include "win/CodePage.h"
#include "win/LockFile.h"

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

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The viewable top-level X window titled `title`, or 0.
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

class KvFTPClientProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* run = std::getenv("NORVANE_RUN_DIR");
        ASSERT_TRUE(run) << "NORVANE_RUN_DIR is not set";
        runDir = run;
        display = XOpenDisplay(nullptr);
        ASSERT_TRUE(display) << "no display";
        app = dir / "app";
        fs::create_directories(app);
        for (const char* item : {"Skin.tb", "Language"}) fs::copy(runDir / item, app / item, fs::copy_options::recursive);
        ASSERT_TRUE(testsupport::CopyProgram((runDir / "KvFTPClient").string(), (app / "KvFTPClient").string()));
        const std::string runtime = dir / "runtime";
        ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
    }

    void TearDown() override {
        testsupport::Reap(tool);
        testsupport::Reap(sim);
        if (display) XCloseDisplay(display);
    }

    // Starts the platform on ephemeral ports; answers its upload port.
    int StartSimulator() {
        const std::string log = dir / "sim.log";
        sim = testsupport::Spawn((runDir / "norvane-sim").string(),
                                 {"--scenario", (runDir / "sim/default.ini").string(), "--port", "device=0", "--port",
                                  "data=0", "--port", "flow=0", "--port", "geo=0", "--port", "upload=0"},
                                 log);
        std::string text;
        WaitFor([&] { return (text = ReadFile(log)).find("\nupload ") != text.npos; }, 10s);
        const size_t line = text.find("upload ");
        const size_t colon = line == text.npos ? line : text.find(':', line);
        return colon == text.npos ? 0 : std::atoi(text.c_str() + colon + 1);
    }

    void Click(Window window, int x, int y) {
        XWindowAttributes attrs;
        XGetWindowAttributes(display, window, &attrs);
        XTestFakeMotionEvent(display, DefaultScreen(display), attrs.x + x, attrs.y + y, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
    }

    testsupport::TempDir dir;
    fs::path runDir, app;
    Display* display = nullptr;
    pid_t sim = -1, tool = -1;
};

}  // namespace

TEST_F(KvFTPClientProgramTest, StartedBesideNorvaneItShowsTheFleetAndAnswersTheShowRequest) {
    const int port = StartSimulator();
    ASSERT_GT(port, 0) << ReadFile(dir / "sim.log");
    std::ofstream(app / "ftpinfo.ini") << "[FTPINFO]\r\nFTPIP=127.0.0.1\r\nFTPport=" << port << "\r\n";

    // Norvane's part: its lock file and, after its login, the hand-over block.
    win::ExclusiveFile norvane;
    ASSERT_TRUE(norvane.Open(win::Utf8ToWide((app / "Norvane.dat").string())));
    SharedBlock handOver(L"WifiLogOnInfo");
    ASSERT_TRUE(handOver.Open());
    BYTE* view = handOver.Data();
    std::memset(view, 0, handover::kSize);
    std::memcpy(view + handover::kUserAt, "admin", 5);
    std::memcpy(view + handover::kPasswordAt, "admin123", 8);
    std::memcpy(view + handover::kServerAt, "127.0.0.1", 9);
    handover::PutInt(view + handover::kPortAt, 6601);
    SharedBlock request(L"KvFTPProcess");
    ASSERT_TRUE(request.Open());

    tool = testsupport::Spawn((app / "KvFTPClient").string(), {}, dir / "tool.log");
    ASSERT_GT(tool, 0);
    Window window = 0;
    ASSERT_TRUE(WaitFor([&] { return (window = FindTopLevel(display, "FTPWnd")) != 0; }, 20s))
        << ReadFile(dir / "tool.log");
    EXPECT_TRUE(fs::exists(app / "KvFTPClient.dat"));

    // The tree along the window's left edge fills with the fleet.
    XWindowAttributes attrs;
    ASSERT_TRUE(XGetWindowAttributes(display, window, &attrs));
    const int left = attrs.x + 4, top = attrs.y + 100, right = attrs.x + 250, bottom = attrs.y + attrs.height - 10;
    cairo_surface_t* shot = nullptr;
    const bool filled = WaitFor(
        [&] {
            if (shot) cairo_surface_destroy(shot);
            shot = GrabScreen(display);
            const int ink = testsupport::InkIn(shot, left, top, right, bottom);
            return testsupport::ColourCount(shot) > 20 && ink > 3000 && ink < (right - left) * (bottom - top) / 3;
        },
        20s);
    ASSERT_TRUE(shot);
    ASSERT_EQ(cairo_surface_write_to_png(shot, SCREENSHOT_DIR "kvftpclient_program.png"), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(shot);
    EXPECT_TRUE(filled) << "the device tree shows no fleet";

    // The close button (right end of the caption) hides the window; the tool
    // keeps running and Norvane's show request brings it back.
    Click(window, attrs.width - 1 - 14 - 1, 10 + 14);
    ASSERT_TRUE(WaitFor([&] { return FindTopLevel(display, "FTPWnd") == 0; }, 10s));
    EXPECT_TRUE(testsupport::StillRunning(tool));
    const std::int32_t one = 1;
    std::memcpy(request.Data(), &one, sizeof one);
    ASSERT_TRUE(WaitFor([&] { return FindTopLevel(display, "FTPWnd") != 0; }, 10s));
    EXPECT_TRUE(WaitFor([&] { return request.Data()[0] == 0; }, 5s));

    // A second copy ends at once.
    const pid_t second = testsupport::Spawn((app / "KvFTPClient").string(), {}, dir / "second.log");
    EXPECT_NE(testsupport::WaitChild(second, 10s), -1);
    EXPECT_TRUE(testsupport::StillRunning(tool));

    // Norvane ends the tool at its own exit.
    kill(tool, SIGKILL);
    EXPECT_NE(testsupport::WaitChild(tool, 10s), -1);
    tool = -1;
}
