// File playback into a real X11 window (under Xvfb): every file kind is drawn,
// and the end of the file arrives as the window's ClientMessage.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <thread>

#include "AviTestWriter.h"
#include "FixtureMedia.h"
#include "IfvTestSupport.h"
#include "PacketDumpTestWriter.h"
#include "TempDir.h"
#include "kvplay/KvPlay.h"
#include "kvplay/PlayPort.h"

using namespace kvtest;

namespace {

// Waits up to five seconds for a ClientMessage to `window`.
bool WaitClientMessage(Display* display, XClientMessageEvent& out) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        // XNextEvent blocks on an empty queue, so XPending guards it; otherwise the deadline might
        // not be checked again. Events of other types are dropped.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ClientMessage) {
                out = event.xclient;
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace

TEST(FileWindow, EveryKindIsDrawnAndEndsWithAClientMessage) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "needs a display (Xvfb)";
    // No XSelectInput call is needed: ClientMessage has no event mask to select.
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 352, 288, 0, 0, 0);
    XMapWindow(display, window);
    // Waits until the server has handled the create and map requests, so the window exists before
    // the player is given its id.
    XSync(display, False);

    TempDir dir;
    const auto video = EncodeH264(176, 144, 10, 5);
    IfvSpec ifv;
    // Ten frames with stamps from 0 to 360 ms; type 3 marks the key frames 0 and 5, type 1 the
    // others.
    for (std::size_t i = 0; i < video.size(); ++i)
        ifv.frames.push_back({true, video[i].data, static_cast<std::uint32_t>(40 * i),
                              static_cast<std::uint8_t>(video[i].key ? 3 : 1)});
    ASSERT_TRUE(WriteIfv(dir.Path("r.ifv"), ifv));
    AviSpec avi;
    for (const auto& f : video) avi.frames.push_back({f.data, f.key});
    WriteFile(dir.Path("r.avi"), BuildAvi(avi));
    PacketDumpWriter dump;
    for (std::size_t i = 0; i < video.size(); ++i) dump.Add(dump.VideoPackets(video[i].data, video[i].key, 5000 + 40 * i));
    WriteFile(dir.Path("r.rtp"), dump.Bytes());

    // One port plays all three files, so each pass stops it before the next one opens.
    KvPort port = nullptr;
    ASSERT_EQ(KvPlay_GetPort(&port), 1);
    ASSERT_EQ(KvPlay_SetPlayMode(port, KV_MODE_FILE), 1);
    for (const char* name : {"r.ifv", "r.avi", "r.rtp"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(KvPlay_OpenFile(port, dir.Path(name).c_str()), 1);
        // Set before playback starts, so the end cannot come first. Ten frames 40 ms apart last
        // well under the five-second wait.
        ASSERT_EQ(KvPlay_SetFileEndMsg(port, window, 0x8001), 1);
        ASSERT_EQ(KvPlay_Play(port, window), 1);
        XClientMessageEvent message{};
        ASSERT_TRUE(WaitClientMessage(display, message));
        EXPECT_EQ(message.window, window);
        EXPECT_EQ(message.format, 32);
        EXPECT_EQ(message.message_type, XInternAtom(display, "KVPLAY_FILE_END", False));
        EXPECT_EQ(message.data.l[0], 0x8001);
        // Format 32 carries 32 bits per item, so the 64-bit handle comes as a low half, then a
        // high half. Xlib sign-extends items into a 64-bit long: a low half of 0x80000010 arrives
        // as 0xFFFFFFFF80000010, and without the mask it would fill the high half with ones.
        const std::uint64_t handle = (static_cast<std::uint64_t>(message.data.l[2]) << 32) |
                                     (static_cast<std::uint64_t>(message.data.l[1]) & 0xFFFFFFFFu);
        EXPECT_EQ(handle, reinterpret_cast<std::uintptr_t>(port));
        EXPECT_GT(reinterpret_cast<kvplay::PlayPort*>(port)->renderer.Drawn(), 0u);
        ASSERT_EQ(KvPlay_Stop(port), 1);
    }
    KvPlay_FreePort(port);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}
