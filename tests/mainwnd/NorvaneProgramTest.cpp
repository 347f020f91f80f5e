// The programs as the run script starts them: the simulated platform and
// Norvane as two processes on one X display. Norvane's login window comes up
// filled from the command line, a real Return key logs in, and the main
// window shows the fleet in its device tree (screenshot of the display).
#include "tests/mainwnd/NorvaneProgramFixture.h"
#include "tests/support/ScreenshotCheck.h"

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
    ASSERT_TRUE(WaitFor([&] { return (login = FindTopLevel(display, loginTitle)) != 0; }, 60s))
        << ReadFile(dir / "norvane.log");
    std::this_thread::sleep_for(300ms);
    XSetInputFocus(display, login, RevertToParent, CurrentTime);
    XSync(display, False);
    PressKey(XK_Return);

    // The main window replaces it and its device tree fills.
    Window mainWindow = 0;
    ASSERT_TRUE(WaitFor([&] { return (mainWindow = FindTopLevel(display, mainTitle)) != 0; }, 60s))
        << ReadFile(dir / "norvane.log");
    EXPECT_TRUE(WaitFor([&] { return FindTopLevel(display, loginTitle) == 0; }, 20s));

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
            45s);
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
    EXPECT_NE(testsupport::WaitChild(norvane, 30s), -1);
    norvane = -1;
}
