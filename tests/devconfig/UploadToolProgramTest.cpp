// The configuration window with the real KvFTPClient beside it: the upload
// button starts the tool, whose window comes up on the display; once the
// operator has closed it, the button asks the running tool to show itself
// again instead of starting a second one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "shell/SharedBlock.h"
#include "tests/devconfig/ConfigFixture.h"
#include "tests/support/TestProcess.h"
#include "win/LockFile.h"
// Last: X11 defines names (None, Status) that the headers above use.
#include "tests/support/XDisplay.h"
#include <X11/extensions/XTest.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::FindTopLevel;

class UploadToolProgramTest : public ConfigTest {
protected:
    // Each case runs in a runtime folder of its own: the tool's own block name is safe.
    std::wstring ToolBlock() const override { return L"KvFTPProcess"; }
    // GTK comes up with the pages' web views; its accessibility bridge stays off, as in the other GTK tests.
    static void SetUpTestSuite() {
        setenv("NO_AT_BRIDGE", "1", 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
    }
    void TearDown() override {
        testsupport::Reap(tool);
        if (display) XCloseDisplay(display);
        ConfigTest::TearDown();
    }
    // Pumps this process's windows while the tool works.
    bool PumpFor(const std::function<bool()>& done) { return dui::test::PumpUntil(done, 30000); }

    Display* display = nullptr;
    pid_t tool = -1;
};

}  // namespace

TEST_F(UploadToolProgramTest, ConfigWindowStartsTheRealToolAndBringsBackItsClosedWindow) {
    const char* run = std::getenv("NORVANE_RUN_DIR");
    ASSERT_TRUE(run);
    display = XOpenDisplay(nullptr);
    ASSERT_TRUE(display) << "no display";
    const fs::path folder = win::MapPath(win::ProgramFolder());
    for (const char* item : {"Skin.tb", "Language"})
        fs::copy(fs::path(run) / item, folder / item,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    ASSERT_TRUE(testsupport::CopyProgram((fs::path(run) / "KvFTPClient").string(), (folder / "KvFTPClient").string()));
    // The tool serves a running Norvane only: this process plays its lock file.
    win::ExclusiveFile norvane;
    ASSERT_TRUE(norvane.Open(win::Utf8ToWide((folder / "Norvane.dat").string())));

    OpenConfig();
    Click(L"Config_FtpUpload_Info");
    tool = device->ToolProcessId();
    ASSERT_GT(tool, 0);
    Window window = 0;
    ASSERT_TRUE(PumpFor([&] { return (window = FindTopLevel(display, "FTPWnd")) != 0; })) << "the tool shows no window";
    EXPECT_TRUE(fs::exists(folder / "KvFTPClient.dat"));

    // The operator closes the tool's window (the caption's right-hand button): the tool keeps running hidden.
    XWindowAttributes attrs;
    ASSERT_TRUE(XGetWindowAttributes(display, window, &attrs));
    XTestFakeMotionEvent(display, DefaultScreen(display), attrs.x + attrs.width - 16, attrs.y + 24, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    ASSERT_TRUE(PumpFor([&] { return FindTopLevel(display, "FTPWnd") == 0; }));
    ASSERT_TRUE(testsupport::StillRunning(tool));

    // The button again: no second tool; the running one shows itself and resets the request.
    Click(L"Config_FtpUpload_Info");
    EXPECT_EQ(device->ToolProcessId(), tool);
    EXPECT_TRUE(PumpFor([&] { return FindTopLevel(display, "FTPWnd") != 0; })) << "the closed window stays hidden";
    SharedBlock block(L"KvFTPProcess");
    ASSERT_TRUE(block.Open());
    EXPECT_TRUE(PumpFor([&] { return block.Data()[0] == 0; }));
}
