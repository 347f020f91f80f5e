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
    // Return in the window loaded the client settings, as the button does.
    EXPECT_TRUE(fs::exists(app / "Info" / "PathConfigInfo.dat"));

    // Clicks are placed by the window's place and size: wait for its last.
    ASSERT_TRUE(WaitForMaximised(mainWindow));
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

// The configuration window's remote-control page in the running program: a
// real click chooses a simulated recorder, ticks its first disk and formats
// it; the confirmation box is answered and the disk's row shows the result.
// Places are those of the skins' layouts, relative to the windows.
TEST_F(NorvaneProgramTest, RemoteControlPageFormatsADiskOfASimulatedRecorder) {
    const int port = StartSimulator();
    ASSERT_GT(port, 0) << ReadFile(dir / "sim.log");
    norvane = StartNorvane(DirectLogin(port), "norvane.log");
    ASSERT_GT(norvane, 0);
    const Window mainWindow = WaitForTopLevel(Title(L"MainFrm_StTitle"), 60s);
    ASSERT_NE(mainWindow, 0u) << ReadFile(dir / "norvane.log");
    // The direct login loads the client settings too, once the window is up.
    EXPECT_TRUE(WaitFor([&] { return fs::exists(app / "Info" / "PathConfigInfo.dat"); }, 30s));
    ASSERT_TRUE(WaitForMaximised(mainWindow));
    std::this_thread::sleep_for(2s);

    // The configuration button of the caption band opens the window.
    ClickIn(mainWindow, 946, 28);
    const Window config = WaitForTopLevel(Title(L"MainFrm_BtConfig"), 30s);
    ASSERT_NE(config, 0u) << ReadFile(dir / "norvane.log");
    std::this_thread::sleep_for(1500ms);
    XWindowAttributes attrs;
    ASSERT_TRUE(XGetWindowAttributes(display, config, &attrs));
    // The disk's status cell, in screen coordinates.
    const int statusLeft = attrs.x + 1005, statusTop = attrs.y + 80, statusRight = attrs.x + 1175,
              statusBottom = attrs.y + 98;
    auto statusInk = [&] {
        cairo_surface_t* shot = GrabScreen(display);
        const int ink = testsupport::InkIn(shot, statusLeft, statusTop, statusRight, statusBottom);
        cairo_surface_destroy(shot);
        return ink;
    };

    // The remote-control tab; the company's and the city buses' expanders;
    // then Bus-101, the first vehicle of the city buses after their night line.
    for (const auto& [x, y] : {std::pair{421, 100}, std::pair{156, 108}, std::pair{181, 131}, std::pair{270, 177}}) {
        ClickIn(config, x, y);
        std::this_thread::sleep_for(700ms);
    }
    std::this_thread::sleep_for(1500ms);  // the disk list is read
    EXPECT_EQ(statusInk(), 0) << "the disk's status shows before a format";
    // The first disk's check box, then the format button.
    ClickIn(config, 800, 92);
    std::this_thread::sleep_for(400ms);
    ClickIn(config, 1124, 245);

    // The confirmation box, sized to its text: its OK button, left of Cancel
    // at the bottom right.
    Window box = 0;
    XWindowAttributes boxAttrs{};
    ASSERT_TRUE(WaitFor(
        [&] {
            box = FindTopLevelWhere(display, [](const XWindowAttributes& a, const std::string&) {
                return a.width >= 300 && a.width < 700 && a.height >= 150 && a.height < 320;
            });
            return box != 0 && XGetWindowAttributes(display, box, &boxAttrs);
        },
        20s))
        << ReadFile(dir / "norvane.log");
    // A click the box takes before it is laid out misses: click OK until
    // the box goes.
    auto boxShown = [&] {
        XWindowAttributes a{};
        return XGetWindowAttributes(display, box, &a) && a.map_state == IsViewable;
    };
    for (int attempt = 0; attempt < 10 && boxShown(); ++attempt) {
        std::this_thread::sleep_for(500ms);
        // Sized to its text, the box may still be growing.
        XGetWindowAttributes(display, box, &boxAttrs);
        ClickIn(box, boxAttrs.width - 140, boxAttrs.height - 21);
        WaitFor([&] { return !boxShown(); }, 5s);
    }
    EXPECT_FALSE(boxShown()) << "the confirmation box stays";

    // The simulated recorder formats the disk in steps; the row then shows its result.
    const bool shown = WaitFor([&] { return statusInk() > 30; }, 60s);
    cairo_surface_t* shot = GrabScreen(display);
    ASSERT_EQ(cairo_surface_write_to_png(shot, SCREENSHOT_DIR "norvane_program_format.png"), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(shot);
    EXPECT_TRUE(shown) << "the disk's row shows no format result";
    EXPECT_TRUE(testsupport::StillRunning(norvane)) << ReadFile(dir / "norvane.log");
}
