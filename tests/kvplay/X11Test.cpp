// Under Xvfb: a host window shows the live stream, and the example host plays
// a generated file.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "KvTestStream.h"
#include "kvplay/DDrawRenderer.h"
#include "kvplay/KvPlay.h"

// Xlib's macros (None, Bool) clash with gtest's names: include it last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Shared by the draw callback, which adds to it, and the test body, which reads it; both use
// atomic operations because drawing may run on another thread.
int g_draws = 0;

// The registered user value is the address of the counter to raise. Relaxed order is enough, since
// only the number matters and no other data is published through it.
void OnDraw(KvPort, struct _cairo*, KvUserValue user) {
    __atomic_add_fetch(reinterpret_cast<int*>(user), 1, __ATOMIC_RELAXED);
}

// Owns one display connection and one mapped 400x300 window on it. When no display can be opened
// both stay empty, so a test must assert on display before it calls Colours().
struct HostWindow {
    Display* display = XOpenDisplay(nullptr);
    Window window = 0;
    HostWindow() {
        if (!display) return;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 400, 300, 0, 0, 0);
        // StructureNotify has to be selected before the window is mapped: otherwise no MapNotify
        // arrives and the loop below waits forever.
        XSelectInput(display, window, StructureNotifyMask);
        XMapWindow(display, window);
        for (XEvent e;;) {
            XNextEvent(display, &e);
            if (e.type == MapNotify) break;
        }
    }
    ~HostWindow() {
        if (display) {
            XDestroyWindow(display, window);
            XCloseDisplay(display);
        }
    }
    // Distinct colours among a grid of pixels of the window.
    int Colours() {
        // Copies the window's pixels from the server. The loops then sample x = 5, 25 ... 385 and
        // y = 5, 25 ... 285, which is 20 columns by 15 rows, so the result is at most 300.
        XImage* img = XGetImage(display, window, 0, 0, 400, 300, AllPlanes, ZPixmap);
        if (!img) return 0;
        std::vector<unsigned long> seen;
        for (int y = 5; y < 300; y += 20)
            for (int x = 5; x < 400; x += 20) {
                unsigned long px = XGetPixel(img, x, y);
                if (std::find(seen.begin(), seen.end(), px) == seen.end()) seen.push_back(px);
            }
        XDestroyImage(img);
        return static_cast<int>(seen.size());
    }
};

class X11Play : public ::testing::TestWithParam<int> {};

TEST_P(X11Play, LiveStreamShowsInTheWindow) {
    HostWindow host;
    ASSERT_NE(host.display, nullptr);
    EXPECT_LE(host.Colours(), 1);  // black before playing
    EXPECT_GE(KvPlay_GetDDrawDeviceTotalNums(), 1);
    KvPort port = nullptr;
    ASSERT_EQ(KvPlay_GetPort(&port), 1);
    ASSERT_EQ(KvPlay_SetPlayMode(port, GetParam()), 1);
    ASSERT_EQ(KvPlay_OpenStream(port, 8 << 20), 1);
    // Registered before playing starts, so that the first drawn picture is counted too.
    ASSERT_EQ(KvPlay_RigisterDrawFun(port, OnDraw, reinterpret_cast<KvUserValue>(&g_draws)), 1);
    ASSERT_EQ(KvPlay_Play(port, host.window), 1) << KvPlay_GetLastError(port);
    auto s = kvtest::MakeVideo(352, 288, 20);
    for (auto& f : s.frames) {
        EXPECT_EQ(KvPlay_InputVideoData(port, f.data(), int32_t(f.size())), 1) << KvPlay_GetLastError(port);
        // Feeds one frame every 40 ms, 25 a second, so the 20 frames take about 800 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    // Leaves time for frames still queued in the port to reach the window before it is sampled.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_GT(host.Colours(), 20);
    EXPECT_GT(__atomic_load_n(&g_draws, __ATOMIC_RELAXED), 0);
    // Playing stops while the window still exists; host destroys it only at the end of the test.
    EXPECT_EQ(KvPlay_Stop(port), 1);
    EXPECT_EQ(KvPlay_FreePort(port), 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, X11Play, ::testing::Values(0, 1));

TEST(X11Play, UnknownWindowIsRefusedOrIgnoredWithoutHarm) {
    KvPort port = nullptr;
    ASSERT_EQ(KvPlay_GetPort(&port), 1);
    ASSERT_EQ(KvPlay_OpenStream(port, 0), 1);
    // Play reports success even for this id, and the frames put in afterwards must be accepted as
    // well.
    ASSERT_EQ(KvPlay_Play(port, 0x7FFFFF1), 1);  // a window id nobody owns
    auto s = kvtest::MakeVideo(176, 144, 3);
    for (auto& f : s.frames) EXPECT_EQ(KvPlay_InputVideoData(port, f.data(), int32_t(f.size())), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(KvPlay_FreePort(port), 1);
}

TEST(X11Host, PlaysAGeneratedStreamInAWindow) {
    // The process id keeps the directories of test runs going on at the same time apart.
    auto dir = std::filesystem::temp_directory_path() / ("kvhost_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        // The block closes the output file at its end, so the whole clip is on disk before the
        // host program opens it.
        media::H264Encoder enc(352, 288, 25, 10);
        std::ofstream out(dir / "clip.264", std::ios::binary);
        for (int i = 0; i < 25; ++i) {
            media::EncodedUnit unit;
            ASSERT_TRUE(enc.EncodePattern(i, unit));
            out.write(reinterpret_cast<const char*>(unit.data.data()), std::streamsize(unit.data.size()));
        }
    }
    for (int mode : {0, 1}) {
        std::string cmd = std::string(KVPLAY_HOST) + " -m " + std::to_string(mode) + " -f 50 -s " +
                          (dir / "last.bmp").string() + " " + (dir / "clip.264").string();
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        char line[128] = {};
        // The buffer starts zeroed, so a host that prints nothing gives an empty string, which
        // fails the comparison below.
        std::fgets(line, sizeof line, p);
        // Waits for the host to exit; only then is its bitmap sure to be finished.
        EXPECT_EQ(pclose(p), 0) << cmd;
        EXPECT_STREQ(line, "decoded 25 352x288\n") << mode;
        // 352 x 288 pixels of 3 bytes are 304128, and the two bitmap headers of 14 and 40 bytes
        // make 304182.
        EXPECT_EQ(std::filesystem::file_size(dir / "last.bmp"), 304182u);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

TEST(X11Messages, FileEndMessageReachesTheWindow) {
    HostWindow host;
    ASSERT_NE(host.display, nullptr);
    XSelectInput(host.display, host.window, StructureNotifyMask | ExposureMask);
    // Brings the new event mask into force before the port acts on the window; False keeps events
    // that are already queued.
    XSync(host.display, False);
    // Through a port's stop: an Expose; the file-end message as a ClientMessage.
    KvPort port = nullptr;
    ASSERT_EQ(KvPlay_GetPort(&port), 1);
    ASSERT_EQ(KvPlay_OpenStream(port, 0), 1);
    ASSERT_EQ(KvPlay_Play(port, host.window), 1);
    ASSERT_EQ(KvPlay_Stop(port), 1);
    ASSERT_TRUE(kvplay::DDrawRenderer::PostFileEnd(host.window, 0x0401, port));
    bool exposed = false, ended = false;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!(exposed && ended) && std::chrono::steady_clock::now() < until) {
        // XPending does not block, unlike XNextEvent on an empty queue, so the five second limit
        // holds even if an event never comes.
        while (XPending(host.display)) {
            XEvent e;
            XNextEvent(host.display, &e);
            if (e.type == Expose) exposed = true;
            if (e.type == ClientMessage &&
                e.xclient.message_type == XInternAtom(host.display, "KVPLAY_FILE_END", False)) {
                EXPECT_EQ(e.xclient.data.l[0], 0x0401);
                // Joins the port handle from two 32-bit halves, low half first: 0x7F0012345678
                // travels as 0x12345678 and 0x7F00. The casts drop any sign extension from the
                // long fields.
                auto handle = std::uint64_t(std::uint32_t(e.xclient.data.l[1])) |
                              std::uint64_t(std::uint32_t(e.xclient.data.l[2])) << 32;
                EXPECT_EQ(handle, reinterpret_cast<std::uintptr_t>(port));
                ended = true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(exposed);
    EXPECT_TRUE(ended);
    EXPECT_EQ(KvPlay_FreePort(port), 1);
}

}  // namespace
