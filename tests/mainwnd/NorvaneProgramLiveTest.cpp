// Live monitoring in the real program: Norvane against norvane-sim as the
// run script starts them, the fleet sending GPS texts and alarms as a flood.
// The fleet's alarms reach the alarm panels (the tab turns red) and the map
// (the marker moves carry the vehicles' alarm texts), the GPS rows ask the
// platform's geocoder for their addresses, and the live map draws the
// fleet's markers on the platform's tiles; the window stays answering and
// ends when asked. What the program hands its map pages is read from its
// debug trace.
#include <signal.h>


#include "tests/mainwnd/NorvaneProgramFixture.h"
#include "tests/support/ScreenshotCheck.h"

namespace {

// Whether a marker move that ran on the map carries an alarm text: its
// eighth argument ("name:words...") is not empty.
bool AlarmOnMap(const std::string& log) {
    const std::string mark = "WkeWebkit:runjs:MoveCar('";
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
        const std::string line = log.substr(at, log.find('\n', at) - at);
        // Arguments are quoted; the seventh is '0' and the eighth follows it.
        const size_t seventh = line.find("','0','");
        if (seventh != std::string::npos && line.compare(seventh + 7, 1, "'") != 0) return true;
    }
    return false;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != text.npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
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
        text = Replace(text, "gps_interval_ms = 5000", "gps_interval_ms = 1000");
        text = Replace(text, "alarm_interval_ms = 8000", "alarms_per_second = 200");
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
        text = Replace(text, "127.0.0.1:10105", "127.0.0.1:" + std::to_string(ServicePort("tiles")));
        text = Replace(text, "127.0.0.1:10104", "127.0.0.1:" + std::to_string(ServicePort("geo")));
        WriteFile(settings, text);
    }
    void EnableDebugTrace() {
        const fs::path lang = app / "Language/SvrLanguage.ini";
        WriteFile(lang, Replace(ReadFile(lang), "Debug=0", "Debug=1"));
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
            return red > 10 && land > 5000 && roads > 200 && markers > 20;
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
