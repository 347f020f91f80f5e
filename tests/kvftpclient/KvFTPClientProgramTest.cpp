// The programs as Norvane's configuration window starts them: the simulated
// platform, and KvFTPClient in a run folder of its own beside a Norvane that
// the test plays (it holds "Norvane.dat" and writes the hand-over block). The
// tool logs in to the upload service, its tree shows the fleet (screenshot
// of the display), its close button hides it and the show request brings it
// back.
#include <gtest/gtest.h>
// After gtest: X11 defines None, which gtest uses as a name.
#include "tests/support/XDisplay.h"
#include <cairo.h>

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
#include "tests/support/ProgramFixture.h"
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

class KvFTPClientProgramTest : public testsupport::ProgramsTest {
protected:
    void SetUp() override {
        ProgramsTest::SetUp();
        if (HasFatalFailure()) return;
        InstallProgram("KvFTPClient", {"Skin.tb", "Language"});
    }

    void TearDown() override {
        testsupport::Reap(tool);
        ProgramsTest::TearDown();
    }

    pid_t tool = -1;
};

}  // namespace

TEST_F(KvFTPClientProgramTest, StartedBesideNorvaneItShowsTheFleetAndAnswersTheShowRequest) {
    ASSERT_GT(StartSimulator(), 0) << ReadFile(dir / "sim.log");
    const int port = ServicePort("upload");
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
    ClickIn(window, attrs.width - 1 - 14 - 1, 10 + 14);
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
