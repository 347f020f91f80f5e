// The programs as the run script starts them: the simulated platform and
// Norvane as two processes on one X display. Norvane's login window comes up
// filled from the command line, a real Return key logs in, and the main
// window shows the fleet in its device tree (screenshot of the display).
#include "tests/mainwnd/NorvaneProgramFixture.h"
#include "tests/support/ScreenshotCheck.h"
#include "shell/settings/PathConfigFile.h"

TEST_F(NorvaneProgramTest, LoginWindowFromTheCommandLineLogsInAndTheMainWindowShowsTheFleet) {
    const int port = StartSimulator();
    ASSERT_GT(port, 0) << ReadFile(dir / "sim.log");

    norvane = StartNorvane({"/loginto", "127.0.0.1&" + std::to_string(port) + "&admin&admin123"}, "norvane.log");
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

    auto inkIn = [&](int left, int top, int right, int bottom) {
        cairo_surface_t* shot = GrabScreen(display);
        const int ink = testsupport::InkIn(shot, attrs.x + left, attrs.y + top, attrs.x + right, attrs.y + bottom);
        cairo_surface_destroy(shot);
        return ink;
    };
    auto treeInk = [&] { return inkIn(118, 67, 357, 600); };
    // Each expander until its rows show (a busy program may take a click late).
    auto expand = [&](int x, int y) {
        return WaitFor(
            [&] {
                const int before = treeInk();
                ClickIn(config, x, y);
                return WaitFor([&] { return treeInk() > before + 200; }, 5s);
            },
            60s);
    };
    // The remote-control tab; the company's and the city buses' expanders;
    // then Bus-101, the first vehicle of the city buses after their night line.
    ClickIn(config, 421, 100);
    ASSERT_TRUE(WaitFor([&] { return treeInk() > 200; }, 30s)) << "the configuration tree stays empty";
    ASSERT_TRUE(expand(156, 108)) << "the fleet's group does not open";
    ASSERT_TRUE(expand(181, 131)) << "the city buses' group does not open";
    ClickIn(config, 270, 177);
    // The disk list is read: the first disk's medium shows in its row.
    ASSERT_TRUE(WaitFor([&] { return inkIn(510, 80, 690, 98) > 30; }, 30s)) << "no disk listed";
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

// The web-service address with every service of the platform on ephemeral
// ports and no path settings of the operator's own: after a direct login an
// alarm search of the whole fleet lists rows; the configuration window's path
// page shows the address in use (screenshot) without storing it, saves the
// address typed over it, and after it the same search still lists rows.
TEST_F(NorvaneProgramTest, SearchesReachTheAnnouncedWebServiceBeforeAndAfterThePathPageIsShownAndSaved) {
    const int port = StartSimulator(ScenarioUpToToday());
    ASSERT_GT(port, 0) << ReadFile(dir / "sim.log");
    const std::string dataHostPort = DataHostPort();
    ASSERT_FALSE(dataHostPort.empty());
    norvane = StartNorvane(DirectLogin(port), "norvane.log");
    ASSERT_GT(norvane, 0);
    const Window mainWindow = WaitForTopLevel(Title(L"MainFrm_StTitle"), 60s);
    ASSERT_NE(mainWindow, 0u) << ReadFile(dir / "norvane.log");
    ASSERT_TRUE(WaitForMaximised(mainWindow));
    XWindowAttributes main{};
    ASSERT_TRUE(XGetWindowAttributes(display, mainWindow, &main));
    const std::string failureTitle = Title(L"History_Message_ClueOn");

    // The search tab (fourth page button of the caption band); the alarm
    // page's list below its two rows of controls, right of the device panel.
    const int listLeft = main.x + 284, listTop = main.y + 62 + 30 + 30 + 34 + 34 + 24 + 2;
    auto listInk = [&] {
        cairo_surface_t* shot = GrabScreen(display);
        const int ink = testsupport::InkIn(shot, listLeft, listTop, listLeft + 560, listTop + 120);
        cairo_surface_destroy(shot);
        return ink;
    };
    auto searchButton = [&] {
        cairo_surface_t* shot = GrabScreen(display);
        const bool shows = testsupport::InkIn(shot, main.x + 288, main.y + 62 + 94 + 2, main.x + 368,
                                              main.y + 62 + 94 + 30) > 50;
        cairo_surface_destroy(shot);
        return shows;
    };
    ASSERT_TRUE(WaitFor(
        [&] {
            ClickIn(mainWindow, 1 + 330 + 3 * 94 + 46, 28);
            return WaitFor(searchButton, 3s);
        },
        60s))
        << "the search page does not show";
    // The fleet's root row of the multi-select tree, ticked at its box: every vehicle.
    std::this_thread::sleep_for(2s);
    ClickIn(mainWindow, 30, 105);
    std::this_thread::sleep_for(1s);

    // Search until rows show; a failure box would name the address.
    auto searchListsRows = [&](const char* picture) {
        const bool rows = WaitFor(
            [&] {
                ClickIn(mainWindow, 288 + 40, 62 + 94 + 2 + 14);
                return WaitFor([&] { return listInk() > 200 || FindTopLevel(display, failureTitle) != 0; }, 20s);
            },
            60s);
        // The rows may be the last search's: a failed connection shows its
        // box within the probe's wait.
        WaitFor([&] { return FindTopLevel(display, failureTitle) != 0; }, 4s);
        cairo_surface_t* shot = GrabScreen(display);
        cairo_surface_write_to_png(shot, (std::string(SCREENSHOT_DIR) + picture).c_str());
        cairo_surface_destroy(shot);
        EXPECT_EQ(FindTopLevel(display, failureTitle), 0u) << picture << ": the web service is not reached";
        return rows && FindTopLevel(display, failureTitle) == 0;
    };
    ASSERT_TRUE(searchListsRows("norvane_program_search.png")) << ReadFile(dir / "norvane.log");

    // The configuration window's path page.
    ClickIn(mainWindow, 946, 28);
    const Window config = WaitForTopLevel(Title(L"MainFrm_BtConfig"), 30s);
    ASSERT_NE(config, 0u) << ReadFile(dir / "norvane.log");
    std::this_thread::sleep_for(1500ms);
    XWindowAttributes cw{};
    ASSERT_TRUE(XGetWindowAttributes(display, config, &cw));
    const auto save =
        OpenPathPage(cw.x, cw.y, cw.width, cw.height, [&](int x, int y) { ClickIn(config, x, y); });
    ASSERT_GE(save.first, 0) << "the path page does not show";
    std::this_thread::sleep_for(500ms);
    const fs::path settings = app / "Info" / "PathConfigInfo.dat";
    PathConfigValues stored;
    ASSERT_TRUE(ParsePathConfig(ReadFile(settings), stored));
    EXPECT_EQ(stored.ServerAddress, L"") << "showing the page stored an address";
    {
        cairo_surface_t* shot = GrabScreen(display);
        cairo_surface_write_to_png(shot, SCREENSHOT_DIR "norvane_program_path_page.png");
        cairo_surface_destroy(shot);
    }
    // The address typed over with another name of the same host, then Save:
    // its box confirms, and the file holds what the page shows.
    ClickIn(config, save.first - cw.x - 60, save.second - cw.y - 25);
    std::this_thread::sleep_for(300ms);
    {
        const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
        XTestFakeKeyEvent(display, control, True, CurrentTime);
        PressKey(XK_a);
        XTestFakeKeyEvent(display, control, False, CurrentTime);
        for (const char c : std::string("localhost")) PressKey(XStringToKeysym(std::string(1, c).c_str()));
    }
    std::this_thread::sleep_for(300ms);
    ClickIn(config, save.first - cw.x + 45, save.second - cw.y + 15);
    Window saved = 0;
    ASSERT_TRUE(WaitFor([&] { return (saved = FindTopLevel(display, Title(L"PathConfig_Message_ClueOn"))) != 0; }, 20s))
        << "Save shows no box";
    ASSERT_TRUE(ParsePathConfig(ReadFile(settings), stored));
    EXPECT_EQ(win::WideToUtf8(stored.ServerAddress), "localhost");
    EXPECT_EQ(win::WideToUtf8(stored.ServerPort), dataHostPort.substr(dataHostPort.rfind(':') + 1));
    XWindowAttributes box{};
    ASSERT_TRUE(XGetWindowAttributes(display, saved, &box));
    ClickIn(saved, box.width - 50, box.height - 22);
    ASSERT_TRUE(WaitFor([&] { return FindTopLevel(display, Title(L"PathConfig_Message_ClueOn")) == 0; }, 20s));

    ClickIn(config, cw.width - 20, 20);
    ASSERT_TRUE(WaitFor([&] { return FindTopLevel(display, Title(L"MainFrm_BtConfig")) == 0; }, 20s));

    ASSERT_TRUE(searchListsRows("norvane_program_search_after_page.png")) << ReadFile(dir / "norvane.log");
    EXPECT_TRUE(testsupport::StillRunning(norvane)) << ReadFile(dir / "norvane.log");
}
