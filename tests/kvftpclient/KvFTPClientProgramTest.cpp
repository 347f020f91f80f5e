// The programs as Norvane's configuration window starts them: the simulated
// platform, and KvFTPClient in a run folder of its own beside a Norvane that
// the test plays (it holds "Norvane.dat" and writes the hand-over block). The
// tool logs in to the upload service, its tree shows the fleet (screenshot
// of the display), its close button hides it and the show request brings it
// back.
#include <gtest/gtest.h>
// After gtest: X11 defines None, which gtest uses as a name.
#include "tests/support/XDisplay.h"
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
#include "tests/support/SessionBlocks.h"
#include "tests/support/TestProcess.h"
#include "win/CodePage.h"
#include "win/LockFile.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::FindTopLevel;
using testsupport::GrabScreen;
using testsupport::ReadFile;
using testsupport::WaitFor;

namespace {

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
        for (const char* item : {"Skin.tb", "Language"})
            fs::copy(runDir / item, app / item, fs::copy_options::recursive);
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
                                  "data=0", "--port", "flow=0", "--port", "geo=0", "--port", "upload=0",
                                  "--port", "tiles=0"},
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

    // A stop signal ends the tool as a system close does: its shared blocks
    // go with it once no one else holds them.
    request.Close();
    handOver.Close();
    ASSERT_FALSE(testsupport::SessionBlocks().empty());
    kill(tool, SIGTERM);
    const int status = testsupport::WaitChild(tool, 10s);
    tool = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(testsupport::SessionBlocks(), std::vector<std::string>{});
}
