// Live video in the real program: norvane-sim and Norvane as two processes on
// one X display, driven by real X input. The device tree's menu opens every
// camera of a vehicle in four panes; the platform floods them (30 D1 pictures
// a second per camera, and a stream of alarms) while the menu still closes
// and reopens the panes promptly and Norvane's memory stays bounded. Then the
// platform stalls (stopped with its connections open): the pictures stand,
// the menu still closes the panes, and once the platform runs on, the panes
// open again and their pictures move.
//
// Live monitoring in the real program: Norvane against norvane-sim as the
// run script starts them, the fleet sending GPS texts and alarms as a flood.
// The fleet's alarms reach the alarm panels (the tab turns red) and the map
// (the marker moves carry the vehicles' alarm texts), the GPS rows ask the
// platform's geocoder for their addresses, and the live map draws the
// fleet's markers on the platform's tiles; the window stays answering and
// ends when asked. What the program hands its map pages is read from its
// debug trace.
#include "LivePicture.h"
#include "tests/mainwnd/NorvaneProgramFixture.h"
#include "tests/support/ScreenshotCheck.h"

#include <signal.h>

#include <climits>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using sim::device::Rgb;

constexpr const char* kVehicle = "10001";  // Bus-101: four cameras
constexpr int kCameras = 4;

bool Near(std::uint32_t pixel, Rgb c, int tolerance) {
    const int r = (pixel >> 16) & 255, g = (pixel >> 8) & 255, b = pixel & 255;
    return std::abs(r - c.r) <= tolerance && std::abs(g - c.g) <= tolerance && std::abs(b - c.b) <= tolerance;
}

std::uint32_t Pixel(cairo_surface_t* shot, int x, int y) {
    if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(shot) || y >= cairo_image_surface_get_height(shot))
        return 0;
    return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(shot) +
                                                  y * cairo_image_surface_get_stride(shot))[x];
}

// A fingerprint of a screenshot's rectangle: it changes when a picture there moves.
std::uint64_t Fingerprint(cairo_surface_t* shot, int left, int top, int right, int bottom) {
    const unsigned char* data = cairo_image_surface_get_data(shot);
    const int stride = cairo_image_surface_get_stride(shot);
    const int w = cairo_image_surface_get_width(shot), h = cairo_image_surface_get_height(shot);
    std::uint64_t hash = 1469598103934665603ull;
    for (int y = std::max(0, top); y < std::min(bottom, h); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (int x = std::max(0, left); x < std::min(right, w); ++x) hash = (hash ^ (row[x] & 0xFFFFFF)) * 1099511628211ull;
    }
    return hash;
}

class NorvaneLiveTest : public NorvaneProgramTest {
protected:
    // The run folder's scenario with the device service's lines added.
    std::string Scenario(const std::string& deviceLines) {
        std::string text = ReadFile((runDir / "sim/default.ini").string());
        const std::size_t at = text.find("[device]\n");
        if (at == text.npos) return {};
        text.insert(at + 9, deviceLines);
        const std::string path = dir / "live.ini";
        std::ofstream(path) << text;
        return path;
    }

    // Finds the four panes from the cameras' bands: the band rows across
    // the top of each row of panes. False until two rows of bands show.
    bool FindPanes() {
        cairo_surface_t* shot = GrabScreen(display);
        const int w = cairo_image_surface_get_width(shot), h = cairo_image_surface_get_height(shot);
        std::vector<int> starts;
        int left = w, right = 0;
        bool inBand = false;
        for (int y = 0; y < h; ++y) {
            int count = 0, first = w, last = 0;
            for (int x = 0; x < w; ++x) {
                for (int ch = 0; ch < kCameras; ++ch) {
                    if (!Near(Pixel(shot, x, y), sim::device::LiveMarkerColour(kVehicle, ch), 30)) continue;
                    ++count, first = std::min(first, x), last = std::max(last, x + 1);
                    break;
                }
            }
            const bool band = count > w / 4;
            if (band && !inBand) starts.push_back(y);
            if (band) left = std::min(left, first), right = std::max(right, last);
            inBand = band;
        }
        cairo_surface_destroy(shot);
        if (starts.size() != 2) return false;
        video = {left, starts[0], right, starts[0] + 2 * (starts[1] - starts[0])};
        return true;
    }

    // How many cameras show their band at the top of their own pane (camera
    // n in pane n, as open all places them).
    int CamerasShown() {
        cairo_surface_t* shot = GrabScreen(display);
        const int paneW = (video.right - video.left) / 2, paneH = (video.bottom - video.top) / 2;
        int shown = 0;
        for (int ch = 0; ch < kCameras; ++ch) {
            const int x = video.left + (ch % 2) * paneW + paneW / 2, y = video.top + (ch / 2) * paneH + 4;
            if (Near(Pixel(shot, x, y), sim::device::LiveMarkerColour(kVehicle, ch), 40)) ++shown;
        }
        cairo_surface_destroy(shot);
        return shown;
    }

    // Whether the video area's pictures change between two looks `gap` apart.
    // Whether the video area changes within `within` (looked at every 100 ms:
    // a loaded machine may draw late, never not at all).
    bool PicturesMove(std::chrono::milliseconds within = 5s) {
        cairo_surface_t* a = GrabScreen(display);
        const auto first = Fingerprint(a, video.left, video.top, video.right, video.bottom);
        cairo_surface_destroy(a);
        const auto end = std::chrono::steady_clock::now() + within;
        do {
            std::this_thread::sleep_for(100ms);
            cairo_surface_t* b = GrabScreen(display);
            const bool moved = Fingerprint(b, video.left, video.top, video.right, video.bottom) != first;
            cairo_surface_destroy(b);
            if (moved) return true;
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }

    // A real right click on the vehicle's row opens the tree menu; a real
    // click chooses its item `index` (0 open all, 1 close all). False when
    // no menu came.
    bool ChooseFromTreeMenu(int index) {
        const Window before = MenuWindow();
        if (before) return false;
        XTestFakeMotionEvent(display, DefaultScreen(display), vehicleRow.x, vehicleRow.y, CurrentTime);
        XTestFakeButtonEvent(display, 3, True, CurrentTime);
        XTestFakeButtonEvent(display, 3, False, CurrentTime);
        XFlush(display);
        Window menu = 0;
        if (!WaitFor([&] { return (menu = MenuWindow()) != 0; }, 20s)) return false;
        std::this_thread::sleep_for(300ms);  // laid out and drawn
        // Items of 26 pixels under the menu's 8-pixel frame and the list's 3.
        ClickIn(menu, 60, 11 + 26 * index + 13);
        return WaitFor([&] { return MenuWindow() == 0; }, 20s);
    }

    // The tree menu's window (170 pixels wide), or 0.
    Window MenuWindow() {
        return FindTopLevelWhere(display, [&](const XWindowAttributes& a, const std::string&) {
            return a.width == 170 && a.height < 200;
        });
    }

    struct Point {
        int x = 0, y = 0;
    } vehicleRow;  // on the screen
    struct Rect {
        int left = 0, top = 0, right = 0, bottom = 0;
    } video;  // the four panes on the screen
};

}  // namespace

TEST_F(NorvaneLiveTest, PanesKeepAnsweringThroughAFloodAndAStallOfThePlatform) {
    // Thirty D1 pictures a second per camera and a hundred alarms a second.
    const std::string scenario =
        Scenario("live_fps = 30\nlive_resolution = 2\nalarms_per_second = 100\nstatus_interval_ms = 2000\n");
    ASSERT_FALSE(scenario.empty());
    const int port = StartSimulator(scenario);
    ASSERT_GT(port, 0) << ReadFile(dir / "sim.log");
    norvane = StartNorvane(DirectLogin(port), "norvane.log");
    ASSERT_GT(norvane, 0);

    const Window mainWindow = WaitForTopLevel(Title(L"MainFrm_StTitle"), 60s);
    ASSERT_NE(mainWindow, 0u) << ReadFile(dir / "norvane.log");
    ASSERT_TRUE(WaitForMaximised(mainWindow));
    XWindowAttributes attrs;
    ASSERT_TRUE(XGetWindowAttributes(display, mainWindow, &attrs));
    // Real clicks open the company's row and then its first group's; the
    // vehicle's row lies under them.
    auto treeInk = [&] {
        cairo_surface_t* shot = GrabScreen(display);
        const int ink = testsupport::InkIn(shot, attrs.x, attrs.y + 90, attrs.x + 230, attrs.y + attrs.height - 300);
        cairo_surface_destroy(shot);
        return ink;
    };
    int ink = 0;
    ASSERT_TRUE(WaitFor([&] { return (ink = treeInk()) > 300 && ink < 230 * 300; }, 45s))
        << "the device tree shows no rows";
    for (const Point expander : {Point{38, 128}, Point{61, 151}}) {
        const int before = ink;
        ASSERT_TRUE(WaitFor(
            [&] {
                ClickIn(mainWindow, expander.x, expander.y);
                return WaitFor([&] { return (ink = treeInk()) > before + 200; }, 5s);
            },
            45s))
            << "the row at " << expander.y << " does not open";
    }
    vehicleRow = {attrs.x + 140, attrs.y + 197};
    // The focus stays where a window puts it, as under a window manager, not
    // with the pointer.
    XSetInputFocus(display, mainWindow, RevertToParent, CurrentTime);
    XSync(display, False);

    // Open all: the four cameras come up in the four panes.
    ASSERT_TRUE(ChooseFromTreeMenu(0)) << ReadFile(dir / "norvane.log");
    const bool shown = WaitFor([&] { return FindPanes() && CamerasShown() == kCameras; }, 60s);
    cairo_surface_t* shot = GrabScreen(display);
    cairo_surface_write_to_png(shot, SCREENSHOT_DIR "norvane_live_panes.png");
    cairo_surface_destroy(shot);
    ASSERT_TRUE(shown) << "the cameras do not show in their panes\n" << ReadFile(dir / "norvane.log");

    // The flood: pictures keep moving, memory stays bounded, and the menu
    // closes and reopens every pane while the frames pour in.
    const long rssBefore = testsupport::ResidentMiB(norvane);
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(PicturesMove()) << "the pictures stand still in the flood";
    ASSERT_TRUE(ChooseFromTreeMenu(1)) << ReadFile(dir / "norvane.log");
    EXPECT_TRUE(WaitFor([&] { return CamerasShown() == 0; }, 20s)) << "close all left pictures in the flood";
    ASSERT_TRUE(ChooseFromTreeMenu(0));
    EXPECT_TRUE(WaitFor([&] { return CamerasShown() == kCameras; }, 60s)) << "open all failed in the flood";
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(PicturesMove());
    const long rssAfter = testsupport::ResidentMiB(norvane);
    RecordProperty("rss_growth_mib", static_cast<int>(rssAfter - rssBefore));
    EXPECT_LT(rssAfter - rssBefore, 400) << rssBefore << " MiB before the flood, " << rssAfter << " after";

    // The stall: the platform stops with its connections open. Once what
    // was on the way is drawn the pictures stand; the window still answers.
    ASSERT_EQ(kill(sim, SIGSTOP), 0);
    EXPECT_TRUE(WaitFor([&] { return !PicturesMove(1500ms); }, 40s)) << "pictures arrive from a stopped platform";
    EXPECT_EQ(CamerasShown(), kCameras) << "the last pictures left the panes in the stall";
    ASSERT_TRUE(ChooseFromTreeMenu(1));
    EXPECT_TRUE(WaitFor([&] { return CamerasShown() == 0; }, 20s)) << "close all does not answer in the stall";
    EXPECT_TRUE(testsupport::StillRunning(norvane));

    // The platform runs on: the panes open again and their pictures move.
    ASSERT_EQ(kill(sim, SIGCONT), 0);
    ASSERT_TRUE(ChooseFromTreeMenu(0));
    EXPECT_TRUE(WaitFor([&] { return CamerasShown() == kCameras; }, 60s)) << "no pictures after the stall";
    EXPECT_TRUE(WaitFor([&] { return PicturesMove(); }, 20s));

    // The program ends cleanly with its panes open.
    kill(norvane, SIGTERM);
    const int status = testsupport::WaitChild(norvane, 60s);
    norvane = -1;
    ASSERT_NE(status, -1) << "Norvane did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << ReadFile(dir / "norvane.log");
}

namespace {

// Whether a marker move that ran on the map carries an alarm text: its
// eighth text ("name:words...") is not empty. The moves go to the page
// together, packed ("|" between a move's texts, "~" between moves, both
// written %7C and %7E inside a text); the log keeps a call's first moves.
bool AlarmOnMap(const std::string& log) {
    const std::string mark = "WkeWebkit:runjs:MoveCars('";
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
        const size_t from = at + mark.size();
        std::istringstream moves(log.substr(from, log.find('\n', from) - from));
        for (std::string move; std::getline(moves, move, '~');) {
            std::vector<std::string> texts;
            std::istringstream fields(move);
            for (std::string text; std::getline(fields, text, '|');) texts.push_back(text);
            if (texts.size() >= 8 && !texts[7].empty()) return true;
        }
    }
    return false;
}

void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

}  // namespace

class NorvaneProgramLive : public NorvaneProgramTest {
protected:
    // The default fleet with GPS every second and a steady alarm stream,
    // and, once the program has logged in, a vehicle losing the video of
    // all 16 channels and tyre alarms with hostile tails.
    std::string FloodScenario() {
        std::string text = ReadFile(runDir / "sim/default.ini");
        text = ReplaceAll(text, "gps_interval_ms = 5000", "gps_interval_ms = 1000");
        text = ReplaceAll(text, "alarm_interval_ms = 8000", "alarms_per_second = 200");
        text += "\n[device_script]\n"
                "15000 = alarm 10001 13 1 65535\n"
                "16000 = alarm 10002 24 1 0 TIRE:ID:%n%s%x TIME:1 PRES:230 TEMP:40 VOLT:150.0 POS:9\n"
                "17000 = alarm 10003 20 1 0 TIRE:ID:'\\\"</br><b> VAL:1 POS:3\n";
        const fs::path file = dir / "flood.ini";
        WriteFile(file, text);
        return file.string();
    }
    // The map pages of Norvane's folder ask the platform's own tiles and geocoder.
    void PointMapsAtThePlatform() {
        const fs::path settings = app / "map/map-settings.js";
        std::string text = ReadFile(settings);
        text = ReplaceAll(text, "127.0.0.1:10105", "127.0.0.1:" + std::to_string(ServicePort("tiles")));
        text = ReplaceAll(text, "127.0.0.1:10104", "127.0.0.1:" + std::to_string(ServicePort("geo")));
        WriteFile(settings, text);
    }
    void EnableDebugTrace() {
        const fs::path lang = app / "Language/SvrLanguage.ini";
        WriteFile(lang, ReplaceAll(ReadFile(lang), "Debug=0", "Debug=1"));
    }
};

TEST_F(NorvaneProgramLive, FleetAlarmsAndPositionsReachThePanelsAndTheMapUnderAFlood) {
    const int port = StartSimulator(FloodScenario());
    ASSERT_GT(port, 0) << ReadFile(dir / "sim.log");
    PointMapsAtThePlatform();
    EnableDebugTrace();
    norvane = StartNorvane(DirectLogin(port), "norvane.log");
    ASSERT_GT(norvane, 0);
    const Window mainWindow = WaitForTopLevel(Title(L"MainFrm_StTitle"), 60s);
    ASSERT_NE(mainWindow, 0u) << ReadFile(dir / "norvane.log");
    ASSERT_TRUE(WaitForMaximised(mainWindow));

    const fs::path log = dir / "norvane.log";
    // The marker moves carry the alarm text of their vehicles (eighth argument).
    EXPECT_TRUE(WaitFor([&] { return AlarmOnMap(ReadFile(log)); }, 90s)) << "no alarm text reached the map";
    // The GPS panel's rows ask for their addresses through the page's geocoding view.
    EXPECT_TRUE(WaitFor([&] { return ReadFile(log).find("CKvPreview::SetDeviceInfoToJS:bdGEO(") != std::string::npos; },
                        60s))
        << "no GPS row asked for its address";

    // The picture: the Other tab red with unseen alarms in the lower band,
    // the map's markers (blue dots) on the platform's tiles (land and roads).
    XWindowAttributes attrs;
    ASSERT_TRUE(XGetWindowAttributes(display, mainWindow, &attrs));
    const int left = attrs.x, top = attrs.y, right = attrs.x + attrs.width, bottom = attrs.y + attrs.height;
    cairo_surface_t* shot = nullptr;
    int red = 0, land = 0, roads = 0, markers = 0;
    const bool drawn = WaitFor(
        [&] {
            if (shot) cairo_surface_destroy(shot);
            shot = GrabScreen(display);
            red = testsupport::PixelsNear(shot, 0xFF0000, 40, left, top + attrs.height / 2, right, bottom);
            land = testsupport::PixelsNear(shot, 0xF2EFE9, 3, left, top, right, bottom);
            roads = testsupport::PixelsNear(shot, 0xF7C873, 6, left, top, right, bottom);
            markers = testsupport::PixelsNear(shot, 0x1565C0, 10, left, top, right, bottom);
            // Few roads where the followed vehicle's popup covers the view.
            return red > 10 && land > 5000 && roads > 20 && markers > 20;
        },
        90s);
    ASSERT_TRUE(shot);
    ASSERT_EQ(cairo_surface_write_to_png(shot, SCREENSHOT_DIR "norvane_live_map.png"), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(shot);
    EXPECT_TRUE(drawn) << "red tab pixels " << red << ", land " << land << ", roads " << roads << ", markers "
                       << markers;

    // Under the flood the program still ends when asked.
    EXPECT_TRUE(testsupport::StillRunning(norvane));
    kill(norvane, SIGTERM);
    EXPECT_NE(testsupport::WaitChild(norvane, 30s), -1) << "Norvane does not end under the flood";
    norvane = -1;
}
