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

// The pixel at (x, y) of a screenshot, 0xRRGGBB.
std::uint32_t PixelAt(cairo_surface_t* shot, int x, int y) {
    const unsigned char* data = cairo_image_surface_get_data(shot);
    const int stride = cairo_image_surface_get_stride(shot);
    return reinterpret_cast<const std::uint32_t*>(data + y * stride)[x] & 0xFFFFFF;
}

// The top-left of the first run of `colour` between `minRun` and `maxRun`
// pixels long inside the rectangle; {-1, -1} when there is none.
std::pair<int, int> FindRun(cairo_surface_t* shot, std::uint32_t colour, int minRun, int maxRun, int left, int top,
                            int right, int bottom) {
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
    const std::string simLog = ReadFile(dir / "sim.log");
    const size_t data = simLog.find("data ");
    ASSERT_NE(data, std::string::npos) << simLog;
    const std::string dataHostPort = simLog.substr(data + 5, simLog.find('\n', data) - data - 5);

    // An operator's path settings with no web-service address and the
    // default port: Norvane takes the address the platform announces.
    fs::create_directories(app / "Info");
    std::ofstream(app / "Info/PathConfigInfo.dat", std::ios::binary)
        << FormatPathConfig({win::Utf8ToWide((app / "RecordFile").string()),
                             win::Utf8ToWide((app / "PictureFile").string()), L"", L"80"});

    // The login window, filled from the command line; its login button (the
    // blue one, 90 pixels wide) reads the path settings and logs in.
    norvane = StartNorvane({"/loginto", "127.0.0.1&" + std::to_string(port) + "&admin&admin123"}, "norvane.log");
    ASSERT_GT(norvane, 0);
    const Window login = WaitForTopLevel(Title(L"Login_StClientLogin"), 60s);
    ASSERT_NE(login, 0u) << ReadFile(dir / "norvane.log");
    const std::string mainTitle = Title(L"MainFrm_StTitle");
    Window mainWindow = 0;
    ASSERT_TRUE(WaitFor(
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
        120s))
        << ReadFile(dir / "norvane.log");
    ASSERT_TRUE(WaitForMaximised(mainWindow));
    XWindowAttributes main{};
    ASSERT_TRUE(XGetWindowAttributes(display, mainWindow, &main));

    // The fence tab: sixth page button of the caption band. Its page shows
    // the "New fence" button (the page's blue, 110 pixels wide) over the map.
    cairo_surface_t* shot = nullptr;
    std::pair<int, int> newFence{-1, -1};
    auto grab = [&] {
        if (shot) cairo_surface_destroy(shot);
        shot = GrabScreen(display);
    };
    // The login has ended once the device tree (left edge, under the
    // caption band) shows its rows.
    ASSERT_TRUE(WaitFor(
        [&] {
            grab();
            return testsupport::InkIn(shot, main.x, main.y + 90, main.x + 230, main.y + 200) > 300;
        },
        60s))
        << "the device tree shows no rows";
    auto fencePageShows = [&] {
        grab();
        newFence = FindRun(shot, 0x3A78B8, 105, 115, main.x, main.y + 62, main.x + main.width, main.y + main.height);
        return newFence.first >= 0;
    };
    ASSERT_TRUE(WaitFor(
        [&] {
            ClickIn(mainWindow, 1 + 330 + 5 * 94 + 46, 28);
            std::this_thread::sleep_for(300ms);
            return fencePageShows();
        },
        60s))
        << "the fence page does not show";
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
    ClickIn(dialog, 12 + 10, 76 + 24 + 11);
    std::this_thread::sleep_for(200ms);
    ClickIn(dialog, 12 + 10, 76 + 24 + 22 + 11);
    std::this_thread::sleep_for(200ms);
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
