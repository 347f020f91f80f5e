// The fence map of the running program: Norvane logged in to the simulated
// platform, the operator opens the fence tab, picks the rectangle from the
// new-fence menu, drags it on the real map page, names it, ticks two vehicles
// and adds it; the platform's data service holds the fence with its two
// bindings and the two devices report the fence text they took. All input is
// real X input; the map is the program's own web view.
#include <cstdint>
#include <list>
#include <set>
#include <sstream>

#include "quillet/Quillet.h"
#include "shell/settings/PathConfigFile.h"
#include "tests/mainwnd/NorvaneProgramFixture.h"
#include "tests/support/ScreenshotCheck.h"

namespace {

// The "fence <device> <key> <text>" lines the simulator printed.
std::vector<std::vector<std::string>> FenceLines(const std::string& log) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("fence ", 0) != 0) continue;
        std::istringstream words(line);
        std::vector<std::string> w(4);
        words >> w[0] >> w[1] >> w[2] >> w[3];
        lines.push_back(w);
    }
    return lines;
}

}  // namespace

TEST_F(NorvaneProgramTest, FenceDrawnOnTheMapIsStoredOnTheServerAndSentToTheTickedVehicles) {
    const int port = StartSimulator();
    ASSERT_GT(port, 0) << ReadFile(dir / "sim.log");
    const std::string dataHostPort = DataHostPort();
    ASSERT_FALSE(dataHostPort.empty()) << ReadFile(dir / "sim.log");
    const Window mainWindow = LoginThroughWindow(port);
    ASSERT_NE(mainWindow, 0u) << ReadFile(dir / "norvane.log");
    XWindowAttributes main{};
    ASSERT_TRUE(XGetWindowAttributes(display, mainWindow, &main));

    cairo_surface_t* shot = nullptr;
    auto grab = [&] {
        if (shot) cairo_surface_destroy(shot);
        shot = GrabScreen(display);
    };
    std::pair<int, int> newFence = ShowFencePage(mainWindow);
    ASSERT_GE(newFence.first, 0) << "the fence page does not show";
    auto fencePageShows = [&] {
        grab();
        newFence = FindRun(shot, 0x3A78B8, 105, 115, main.x, main.y + 62, main.x + main.width, main.y + main.height);
        return newFence.first >= 0;
    };
    const int buttonX = newFence.first, buttonY = newFence.second;
    // The map below the button row; its zoom buttons draw dark signs once
    // the page has loaded.
    const int mapLeft = buttonX - 8, mapTop = buttonY + 31;
    ASSERT_TRUE(WaitFor(
        [&] {
            grab();
            return testsupport::InkIn(shot, mapLeft, mapTop, mapLeft + 60, mapTop + 90) > 10;
        },
        60s))
        << "the fence map does not load";

    // New fence → rectangle from the menu, then a drag on the map. The map
    // may still be starting its scripts: pick and drag again until the
    // drawn-fence dialog comes.
    const std::string dialogTitle = Title(L"Region_newef");
    Window dialog = 0;
    auto at = [&](int x, int y) { XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime); };
    ASSERT_TRUE(WaitFor(
        [&] {
            if (!fencePageShows()) {
                ClickIn(mainWindow, 1 + 330 + 5 * 94 + 46, 28);
                return false;
            }
            // A click on the status bar first makes the main window the active one.
            ClickIn(mainWindow, main.width / 2, main.height - 10);
            std::this_thread::sleep_for(300ms);
            at(buttonX + 55, buttonY + 13);
            XFlush(display);
            std::this_thread::sleep_for(100ms);
            XTestFakeButtonEvent(display, 1, True, CurrentTime);
            XTestFakeButtonEvent(display, 1, False, CurrentTime);
            XFlush(display);
            Window menu = 0;
            WaitFor(
                [&] {
                    return (menu = FindTopLevelWhere(display, [](const XWindowAttributes& a, const std::string&) {
                                return a.width == 140 && a.height == 60;
                            })) != 0;
                },
                10s);
            if (!menu) return false;
            ClickIn(menu, 70, 42);  // the second item: rectangle
            std::this_thread::sleep_for(500ms);
            at(mapLeft + 200, mapTop + 150);
            XTestFakeButtonEvent(display, 1, True, CurrentTime);
            for (int step = 1; step <= 10; ++step) {
                at(mapLeft + 200 + step * 20, mapTop + 150 + step * 12);
                XFlush(display);
                std::this_thread::sleep_for(30ms);
            }
            XTestFakeButtonEvent(display, 1, False, CurrentTime);
            XFlush(display);
            return WaitFor([&] { return (dialog = FindTopLevel(display, dialogTitle)) != 0; }, 5s);
        },
        180s))
        << "no drawn-fence dialog" << ReadFile(dir / "norvane.log");
    XWindowAttributes dlg{};
    ASSERT_TRUE(XGetWindowAttributes(display, dialog, &dlg));

    // The vehicle grid fills (header 24, rows 22 high, at 12,76 in the dialog).
    const int gridLeft = dlg.x + 12, rowTop = dlg.y + 76 + 24;
    ASSERT_TRUE(WaitFor(
        [&] {
            grab();
            return testsupport::InkIn(shot, gridLeft + 20, rowTop, gridLeft + 120, rowTop + 44) > 30;
        },
        30s))
        << "the vehicle grid stays empty";
    std::this_thread::sleep_for(500ms);

    // Name, two ticks, add.
    ClickIn(dialog, 200, 55);
    std::this_thread::sleep_for(200ms);
    XSetInputFocus(display, dialog, RevertToParent, CurrentTime);
    for (KeySym key : {XK_g, XK_a, XK_t, XK_e, XK_7}) PressKey(key);
    // A tick shows in its check cell; one the loaded dialog did not take is
    // clicked again (ticks further apart than a double click).
    auto tick = [&](int row) {
        const int x = 12 + 10, y = 76 + 24 + 22 * row + 11;
        auto cellInk = [&] {
            grab();
            return testsupport::InkIn(shot, dlg.x + x - 7, dlg.y + y - 7, dlg.x + x + 7, dlg.y + y + 7);
        };
        const int before = cellInk();
        for (int attempt = 0; attempt < 3; ++attempt) {
            ClickIn(dialog, x, y);
            if (WaitFor([&] { return cellInk() != before; }, 5s)) {
                std::this_thread::sleep_for(800ms);
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(tick(0)) << "the first vehicle takes no tick";
    EXPECT_TRUE(tick(1)) << "the second vehicle takes no tick";
    ClickIn(dialog, dlg.width - 12 - 90 - 10 - 45, dlg.height - 10 - 14);

    // The dialog closes after the success: the server holds the fence and
    // its two bindings, and both devices took the fence.
    EXPECT_TRUE(WaitFor([&] { return FindTopLevel(display, dialogTitle) == 0; }, 60s));
    CQuillet server;
    ASSERT_EQ(server.InitQuillet(("http://" + dataHostPort + "//DataService//DataService.asmx").c_str(),
                                 dataHostPort.c_str(), "DataService"),
              0);
    std::list<ef_info_t> efs;
    ASSERT_EQ(server.GetEf(efs, "0"), 0);
    const ef_info_t* fence = nullptr;
    for (const ef_info_t& ef : efs)
        if (ef.Title == "gate7") fence = &ef;
    ASSERT_NE(fence, nullptr) << "the server holds no fence named gate7";
    EXPECT_EQ(fence->RegionType, "1");
    EXPECT_EQ(fence->UserName, "admin");
    std::list<efcar_info_t> cars;
    ASSERT_EQ(server.GetEfCar(fence->RegionID.c_str(), cars, "1"), 0);
    std::set<std::string> bound, sent;
    for (const efcar_info_t& car : cars) bound.insert(car.BusID);
    EXPECT_EQ(bound.size(), 2u);

    std::vector<std::vector<std::string>> fences;
    EXPECT_TRUE(WaitFor([&] { return (fences = FenceLines(ReadFile(dir / "sim.log"))).size() >= 2; }, 30s))
        << ReadFile(dir / "sim.log") << ReadFile(dir / "norvane.log");
    for (const auto& line : fences) {
        sent.insert(line[1]);
        EXPECT_EQ(line[2], "CAREFADDBYCAR");
        // A rectangle with the server's fence id, sent to its vehicle.
        EXPECT_EQ(line[3].rfind("EF:1&" + fence->RegionID + "&", 0), 0u) << line[3];
    }
    EXPECT_EQ(bound, sent);
    EXPECT_EQ(fences.size(), 2u);
    if (shot) cairo_surface_destroy(shot);

    EXPECT_TRUE(testsupport::StillRunning(norvane)) << ReadFile(dir / "norvane.log");
}
