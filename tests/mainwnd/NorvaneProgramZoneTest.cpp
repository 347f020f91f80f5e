// The fence page's two windows in the running program: Norvane logged in
// to the simulated platform, the operator opens the fence management dialog
// (its vehicle grid fills from the device list) and closes it, then opens
// the zone alarm window, types a ferry's name into its search box, chooses
// the match, finds it in the window's tree, clicks it and looks its zone
// alarms of today up: the list fills; on the map tab Play replays the
// ferry's track and its point list fills. All input is real X input.
#include <ctime>

#include "quillet/Quillet.h"
#include "tests/mainwnd/NorvaneProgramFixture.h"

namespace {

// The seconds since 1970 of today's local midnight plus `seconds`.
std::string TodayLocal(int seconds) {
    const time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    tm.tm_isdst = -1;
    return std::to_string(static_cast<long long>(std::mktime(&tm)) + seconds);
}

}  // namespace

TEST_F(NorvaneProgramTest, FenceManagementAndZoneAlarmWindowsOpenFromTheFencePageAndWork) {
    const int port = StartSimulator(ScenarioUpToToday());
    ASSERT_GT(port, 0) << ReadFile(dir / "sim.log");
    const std::string dataHostPort = DataHostPort();
    ASSERT_FALSE(dataHostPort.empty()) << ReadFile(dir / "sim.log");
    // A ferry with zone alarms of another operation than 0 today.
    CQuillet server;
    ASSERT_EQ(server.InitQuillet(("http://" + dataHostPort + "//DataService//DataService.asmx").c_str(),
                                 dataHostPort.c_str(), "DataService"),
              0);
    char ferry = 0;
    for (char n : {'2', '4', '6', '8'}) {
        std::vector<region_dashship_data> rows;
        const std::string id = std::string("2000") + n;
        server.GetRegionShipDashData(id.c_str(), TodayLocal(0).c_str(), TodayLocal(86399).c_str(), "1", "100", rows);
        for (const region_dashship_data& r : rows)
            if (r.opt != "0" && !ferry) ferry = n;
    }
    ASSERT_NE(ferry, 0) << "no simulated ferry has zone alarms today";
    const Window mainWindow = LoginThroughWindow(port);
    ASSERT_NE(mainWindow, 0u) << ReadFile(dir / "norvane.log");
    XWindowAttributes main{};
    ASSERT_TRUE(XGetWindowAttributes(display, mainWindow, &main));
    const std::pair<int, int> newFence = ShowFencePage(mainWindow);
    ASSERT_GE(newFence.first, 0) << "the fence page does not show";
    cairo_surface_t* shot = nullptr;
    auto grab = [&] {
        if (shot) cairo_surface_destroy(shot);
        shot = GrabScreen(display);
    };
    // The page's buttons: new (110), typed-in (140), manage (110), refresh
    // (90), zone alarms (90), 8 apart; the distance button is hidden.
    const int rowX = newFence.first - main.x, rowY = newFence.second - main.y + 13;

    // The management dialog: its vehicle grid fills from the device list.
    const std::string manageTitle = Title(L"Region_manageef");
    Window manage = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            ClickIn(mainWindow, rowX + 266 + 55, rowY);
            return WaitFor([&] { return (manage = FindTopLevel(display, manageTitle)) != 0; }, 5s);
        },
        60s))
        << "no fence management dialog" << ReadFile(dir / "norvane.log");
    XWindowAttributes dlg{};
    ASSERT_TRUE(XGetWindowAttributes(display, manage, &dlg));
    // The vehicle grid: 200 wide, under the caption (32) and the tabs (30) and the inset (8).
    EXPECT_TRUE(WaitFor(
        [&] {
            grab();
            return testsupport::InkIn(shot, dlg.x + 14, dlg.y + 32 + 30 + 8 + 26, dlg.x + 200, dlg.y + 32 + 30 + 120) >
                   100;
        },
        60s))
        << "the management dialog's vehicle grid stays empty";
    ClickIn(manage, dlg.width - 16, 16);
    ASSERT_TRUE(WaitFor([&] { return FindTopLevel(display, manageTitle) == 0; }, 30s)) << "the dialog stays open";

    // The zone alarm window.
    const std::string zoneTitle = Title(L"RegionDashShip_txtitle");
    Window zone = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            ClickIn(mainWindow, rowX + 482 + 45, rowY);
            return WaitFor([&] { return (zone = FindTopLevel(display, zoneTitle)) != 0; }, 5s);
        },
        60s))
        << "no zone alarm window" << ReadFile(dir / "norvane.log");
    XWindowAttributes zw{};
    ASSERT_TRUE(XGetWindowAttributes(display, zone, &zw));
    std::this_thread::sleep_for(500ms);
    // The search box (left column, under the caption): the ferry's name
    // shows the popup; its match goes into the box; the find button selects
    // its row in the tree.
    ClickIn(zone, 8 + 60, 32 + 8 + 12);
    std::this_thread::sleep_for(200ms);
    XSetInputFocus(display, zone, RevertToParent, CurrentTime);
    for (KeySym key : {XK_f, XK_e, XK_r, XK_r, XK_y}) PressKey(key);
    // "_": the minus key with Shift held.
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Shift_L), True, CurrentTime);
    PressKey(XK_minus);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Shift_L), False, CurrentTime);
    for (KeySym key : {static_cast<KeySym>(XK_0), static_cast<KeySym>(XK_0 + (ferry - '0'))}) PressKey(key);
    Window popup = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            return (popup = FindTopLevelWhere(display, [&](const XWindowAttributes& a, const std::string&) {
                        return a.x >= zw.x && a.x < zw.x + 40 && a.y > zw.y + 40 && a.y < zw.y + 90 && a.width > 100;
                    })) != 0;
        },
        20s))
        << "no search popup";
    std::this_thread::sleep_for(300ms);
    // The match goes into the box when its popup closes; a click taken
    // before the popup was placed leaves it up, and it is clicked again.
    const auto popupGone = [&] {
        return FindTopLevelWhere(display, [&](const XWindowAttributes& a, const std::string&) {
                   return a.x >= zw.x && a.x < zw.x + 40 && a.y > zw.y + 40 &&
                          a.y < zw.y + 90 && a.width > 100;
               }) == 0;
    };
    bool chosen = false;
    for (int attempt = 0; attempt < 3 && !chosen; ++attempt) {
        ClickIn(popup, 40, 12);
        chosen = WaitFor(popupGone, 10s);
    }
    ASSERT_TRUE(chosen) << "a click on the match leaves the popup up";
    // The found row is selected (the tree's selection colour); a click chooses it.
    std::pair<int, int> row{-1, -1};
    const auto selected = [&] {
        grab();
        row = FindRun(shot, 0xCFE0F0, 100, 10000, zw.x + 8, zw.y + 70, zw.x + 228, zw.y + zw.height - 8);
        return row.first >= 0;
    };
    bool found = false;
    for (int attempt = 0; attempt < 3 && !found; ++attempt) {
        ClickIn(zone, 8 + 220 - 20, 32 + 8 + 12);
        found = WaitFor(selected, 10s);
    }
    ASSERT_TRUE(found) << "the find selects no row";
    ClickIn(zone, row.first - zw.x + 150, row.second - zw.y + 8);
    std::this_thread::sleep_for(300ms);

    // The log page's range covers the simulated days; Lookup fills the list.
    const int page = 8 + 220 + 8, top = 32 + 8 + 28 + 4;
    ClickIn(zone, page + 8 + 656 + 40, top + 17);
    const int listTop = top + 34 + 24;
    EXPECT_TRUE(WaitFor(
        [&] {
            grab();
            return testsupport::InkIn(shot, zw.x + page + 4, zw.y + listTop + 2, zw.x + page + 400,
                                      zw.y + listTop + 60) > 200;
        },
        60s))
        << "the zone alarm list stays empty" << ReadFile(dir / "norvane.log");

    // The map tab: Play replays the day's zone track of the chosen ferry, and
    // the point list under the map fills row by row.
    ClickIn(zone, page + 126 + 60, 32 + 8 + 14);
    std::this_thread::sleep_for(500ms);
    const int listBottom = zw.height - 8, pointsTop = listBottom - 220 + 26;
    grab();
    const int before = testsupport::InkIn(shot, zw.x + page + 4, zw.y + pointsTop, zw.x + page + 400,
                                           zw.y + listBottom - 4);
    ClickIn(zone, page + 8 + 462 + 40, top + 17);
    EXPECT_TRUE(WaitFor(
        [&] {
            grab();
            return testsupport::InkIn(shot, zw.x + page + 4, zw.y + pointsTop, zw.x + page + 400,
                                      zw.y + listBottom - 4) > before + 200;
        },
        60s))
        << "the replay lists no point" << ReadFile(dir / "norvane.log");
    if (shot) cairo_surface_destroy(shot);
    EXPECT_TRUE(testsupport::StillRunning(norvane)) << ReadFile(dir / "norvane.log");
}
