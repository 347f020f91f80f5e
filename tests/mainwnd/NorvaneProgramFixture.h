// The programs as the run script starts them, for tests that run Norvane as
// a process of its own on the test's X display: Norvane in a folder of its
// own with what lies beside it (skin, language, maps), its own window
// registry and shared blocks (a runtime folder of the test's own), and the
// simulated platform as a second process. Helpers find top-level windows by
// title and give real X input.
#pragma once

#include <gtest/gtest.h>
// After gtest: X11 defines None, which gtest uses as a name.
#include "tests/support/XDisplay.h"
#include <cairo.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/SystemDep.h"
#include "shell/settings/PathConfigFile.h"
#include "tests/support/ProgramFixture.h"
#include "tests/support/ScreenshotCheck.h"
#include "tests/support/TestProcess.h"
#include "win/CodePage.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testsupport::FindTopLevel;
using testsupport::FindTopLevelWhere;
using testsupport::GrabScreen;
using testsupport::ReadFile;
using testsupport::WaitFor;

// `text` with every `from` replaced by `to` (scenario and settings edits).
inline std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != text.npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class NorvaneProgramTest : public testsupport::ProgramsTest {
protected:
    void SetUp() override {
        ProgramsTest::SetUp();
        if (HasFatalFailure()) return;
        // Norvane keeps its settings, lock file and logins in its own folder.
        InstallProgram("Norvane", {"Skin.tb", "Language", "map", "GPS", "libQuillet.so"});
        if (::getuid() == 0) setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
    }

    void TearDown() override {
        testsupport::Reap(norvane);
        norvane = -1;
        // GTK and GLib report a misuse as a CRITICAL line and go on: a
        // fault all the same, whichever test walked into it.
        for (const std::string& name : norvaneLogs) {
            const std::string log = ReadFile(dir / name);
            for (size_t at = log.find("-CRITICAL **"); at != log.npos; at = log.find("-CRITICAL **", at + 1)) {
                const size_t from = log.rfind('\n', at);
                ADD_FAILURE() << name << ": " << log.substr(from == log.npos ? 0 : from + 1, log.find('\n', at) - from);
            }
        }
        ProgramsTest::TearDown();
    }

    // The default scenario in the test's folder with its history moved to
    // end after today, so the pages' default range (today) holds records.
    std::string ScenarioUpToToday() {
        std::string text = ReadFile(runDir / "sim/default.ini");
        const size_t at = text.find("\nstart = ");
        if (at == std::string::npos) return {};
        const time_t first = std::time(nullptr) - 20 * 86400;
        std::tm tm{};
        gmtime_r(&first, &tm);
        char date[16];
        std::strftime(date, sizeof date, "%Y-%m-%d", &tm);
        text.replace(at + 9, 10, date);
        const fs::path out = dir / "today.ini";
        std::ofstream(out, std::ios::binary) << text;
        return out.string();
    }

    // A window title in the language Norvane starts with.
    std::string Title(const wchar_t* id) {
        SetLangIniPath(win::Utf8ToWide((app / "Language/SvrLanguage.ini").string()));
        SetLangIndex(0);
        return win::WideToUtf8(GetLangText(id));
    }

    // Starts Norvane from its folder with `args`, its output in `log`.
    pid_t StartNorvane(const std::vector<std::string>& args, const std::string& log) {
        norvaneLogs.push_back(log);
        return testsupport::Spawn((app / "Norvane").string(), args, dir / log);
    }
    // The command line of a direct login to the platform as the demo operator.
    static std::vector<std::string> DirectLogin(int port) {
        return {"/nologindlg", "/loginto", "127.0.0.1&" + std::to_string(port) + "&admin&admin123"};
    }

    // The viewable top-level window titled `title`, waited for; 0 if none came.
    Window WaitForTopLevel(const std::string& title, std::chrono::milliseconds timeout = 40s) {
        Window w = 0;
        WaitFor([&] { return (w = FindTopLevel(display, title)) != 0; }, timeout);
        return w;
    }

    // Whether the window has come to fill the screen: the program shows its
    // main window maximised, and the size follows the first map later, the
    // more so on a loaded machine. Clicks placed by the size wait for it.
    bool WaitForMaximised(Window window, std::chrono::milliseconds timeout = 30s) {
        const int screen = DefaultScreen(display);
        return WaitFor(
            [&] {
                XWindowAttributes a;
                return XGetWindowAttributes(display, window, &a) && a.width == DisplayWidth(display, screen) &&
                       a.height == DisplayHeight(display, screen);
            },
            timeout);
    }


    // The pixel at (x, y) of a screenshot, 0xRRGGBB.
    static std::uint32_t PixelAt(cairo_surface_t* shot, int x, int y) {
        const unsigned char* data = cairo_image_surface_get_data(shot);
        const int stride = cairo_image_surface_get_stride(shot);
        return reinterpret_cast<const std::uint32_t*>(data + y * stride)[x] & 0xFFFFFF;
    }
    // The top-left of the first run of `colour` between `minRun` and `maxRun`
    // pixels long inside the rectangle; {-1, -1} when there is none.
    static std::pair<int, int> FindRun(cairo_surface_t* shot, std::uint32_t colour, int minRun, int maxRun, int left,
                                       int top, int right, int bottom) {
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

    // The top-left of the path page's Save inside the rectangle: the blue
    // button 90 wide with the white port box one row above its right end.
    // The local page's Save is as blue and as wide with nothing above it, so
    // a configuration window still on that page does not count. {-1, -1}
    // while the path page is not shown.
    static std::pair<int, int> PathPageSave(cairo_surface_t* shot, int left, int top, int right, int bottom) {
        const auto save = FindRun(shot, 0x3A78B8, 85, 95, left, top, right, bottom);
        if (save.first < 0 || save.second < 25) return {-1, -1};
        for (int x = save.first + 76; x <= save.first + 84; ++x)
            if (PixelAt(shot, x, save.second - 25) != 0xFFFFFF) return {-1, -1};
        return save;
    }
    // Opens the path page of the configuration window at (x, y), w by h, with
    // `click` at points of that window: the client part, then its path tab
    // once the part is drawn (a click the window takes before it lays the part
    // out lands on the page that was there). The part is up once a Save (the
    // blue button, 90 wide) shows. The path page's Save on screen, {-1, -1}
    // when the page does not show.
    std::pair<int, int> OpenPathPage(int x, int y, int w, int h, const std::function<void(int, int)>& click) {
        std::pair<int, int> save{-1, -1};
        auto saveShows = [&](bool pathPage) {
            cairo_surface_t* shot = GrabScreen(display);
            save = pathPage ? PathPageSave(shot, x + 118, y + 74, x + w, y + h)
                            : FindRun(shot, 0x3A78B8, 85, 95, x + 118, y + 74, x + w, y + h);
            cairo_surface_destroy(shot);
            return save.first >= 0;
        };
        const bool shown = WaitFor(
            [&] {
                click(59, 118);
                if (!WaitFor([&] { return saveShows(false); }, std::chrono::seconds(10))) return false;
                click(338, 59);
                return WaitFor([&] { return saveShows(true); }, std::chrono::seconds(10));
            },
            std::chrono::seconds(60));
        return shown ? save : std::pair<int, int>{-1, -1};
    }

    // The simulator's data service as "address:port" (from its log).
    std::string DataHostPort() {
        const std::string log = ReadFile(dir / "sim.log");
        const size_t data = log.find("data ");
        return data == std::string::npos ? std::string() : log.substr(data + 5, log.find('\n', data) - data - 5);
    }

    // Starts Norvane with an operator's path settings that name no web-service
    // address (Norvane takes the one the platform announces) and logs in as
    // the demo operator through the login window, filled from the command
    // line: its login button (the blue one, 90 pixels wide) reads the
    // settings and logs in. The main window, or 0.
    Window LoginThroughWindow(int port) {
        fs::create_directories(app / "Info");
        std::ofstream(app / "Info/PathConfigInfo.dat", std::ios::binary)
            << FormatPathConfig({win::Utf8ToWide((app / "RecordFile").string()),
                                 win::Utf8ToWide((app / "PictureFile").string()), L"", L"80"});
        norvane = StartNorvane({"/loginto", "127.0.0.1&" + std::to_string(port) + "&admin&admin123"}, "norvane.log");
        if (norvane <= 0) return 0;
        const Window login = WaitForTopLevel(Title(L"Login_StClientLogin"), 60s);
        if (!login) return 0;
        const std::string mainTitle = Title(L"MainFrm_StTitle");
        Window mainWindow = 0;
        WaitFor(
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
            120s);
        // Clicks are placed by its size: wait for the last one.
        return mainWindow != 0 && WaitForMaximised(mainWindow) ? mainWindow : 0;
    }

    // Waits for the device tree's rows, then opens the fence tab (sixth page
    // button of the caption band) until its page shows the "New fence"
    // button (the page's blue, 110 pixels wide); that button's top-left on
    // the screen, or {-1, -1}.
    std::pair<int, int> ShowFencePage(Window mainWindow) {
        XWindowAttributes main{};
        if (!XGetWindowAttributes(display, mainWindow, &main)) return {-1, -1};
        auto inkOfTree = [&] {
            cairo_surface_t* shot = GrabScreen(display);
            const long ink = testsupport::InkIn(shot, main.x, main.y + 90, main.x + 230, main.y + 200);
            cairo_surface_destroy(shot);
            return ink;
        };
        if (!WaitFor([&] { return inkOfTree() > 300; }, 60s)) return {-1, -1};
        std::pair<int, int> newFence{-1, -1};
        WaitFor(
            [&] {
                ClickIn(mainWindow, 1 + 330 + 5 * 94 + 46, 28);
                std::this_thread::sleep_for(300ms);
                cairo_surface_t* shot = GrabScreen(display);
                newFence = FindRun(shot, 0x3A78B8, 105, 115, main.x, main.y + 62, main.x + main.width,
                                   main.y + main.height);
                cairo_surface_destroy(shot);
                return newFence.first >= 0;
            },
            60s);
        return newFence;
    }

    void PressKey(KeySym key) {
        const KeyCode code = XKeysymToKeycode(display, key);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XFlush(display);
    }
    // Lower-case letters, digits and '-' as keys.
    void Type(const std::string& text) {
        for (char c : text) {
            const KeySym key = c == '-' ? XK_minus : static_cast<KeySym>(c);
            PressKey(key);
            std::this_thread::sleep_for(20ms);
        }
    }

    pid_t norvane = -1;
    std::vector<std::string> norvaneLogs;  // what the started programs wrote, by file name
};
