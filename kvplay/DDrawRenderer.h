// DDrawRenderer: one per port; shows decoded pictures in the host's X11
// window. The decoding thread hands a picture over into a one-picture slot
// (dropped while the render thread is still busy); the render thread converts
// it with YuvToRgb, lets the draw callback paint over it through cairo and
// scales it onto the window (Xlib + cairo on the process's one connection).
//
// Implements: output formats 1 (32-bit RGB) and 2 (YV12, converted here: the
// X11 core protocol has no YUV surfaces); repaint of the last picture every
// 120 ms; device selection among the X11 screens. Lacks: formats 3 and 4 on
// screen (YuvToRgb writes them for callers), hardware scaling.
//
// Threads: Initialise, Release, HandOver and SelectDevice from the port's
// decoding or control thread (the port's locks keep them apart); the render
// thread only draws.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "kvplay/KvPlay.h"

struct _cairo;

namespace kvplay {

enum OutputFormat { kFormatRgb32 = 1, kFormatYv12 = 2, kFormatRgb24 = 3, kFormatRgb16 = 4 };

// Picture to RGB with the player's integer coefficients (format 1: B, G, R, 0;
// 3: B, G, R; 4: RGB565 little-endian). Rows follow each other without gaps.
void YuvToRgb(const std::uint8_t* y, const std::uint8_t* v, const std::uint8_t* u, int width,
              int height, int format, std::uint8_t* out);

// Colour adjustment in place (brightness, contrast, saturation, hue 0..128;
// 64 leaves a value unchanged).
void AdjustPicture(std::uint8_t* y, std::uint8_t* v, std::uint8_t* u, int width, int height,
                   int brightness, int contrast, int saturation, int hue);

class DDrawRenderer {
public:
    using DrawWrapper = void (*)(void* owner, struct _cairo* cr);

    DDrawRenderer() = default;
    ~DDrawRenderer();
    DDrawRenderer(const DDrawRenderer&) = delete;
    DDrawRenderer& operator=(const DDrawRenderer&) = delete;

    // Entries of the process-wide device list: the default display, then one
    // per X11 screen (only the default when no display can be opened).
    static int DeviceEntries();

    void SelectDevice(int index) { device_ = index; }
    int Device() const { return device_; }
    // Without a window (0) releases and answers false. Otherwise connects to
    // the display and starts the render thread; false when that fails.
    bool Initialise(int format, KvWindow window, int width, int height);
    void Release();
    // Initialises again with the current format, window and size.
    bool Reinitialise() { return Initialise(format_, window_, width_, height_); }
    bool Running() const { return thread_.joinable(); }
    void RegisterDrawCallback(DrawWrapper wrapper, void* owner);
    // Copies the picture into the slot unless the render thread is busy.
    void HandOver(const std::uint8_t* y, const std::uint8_t* v, const std::uint8_t* u, int width,
                  int height);
    // Asks the host to repaint the window (an Expose with nothing drawn).
    static void InvalidateWindow(KvWindow window);
    // Sends the file-end ClientMessage (type KVPLAY_FILE_END, format 32,
    // l[0] = message, l[1] and l[2] = low and high 32 bits of the port) to the
    // window; false without a display.
    static bool PostFileEnd(KvWindow window, std::uint32_t message, KvPort port);
    // Pictures drawn so far (tests).
    std::uint64_t Drawn() const { return drawn_; }

private:
    void RenderLoop();
    bool Draw(void* display, void* surface, const std::vector<std::uint8_t>& rgb);

    int format_ = kFormatYv12;
    KvWindow window_ = 0;
    int width_ = 0;
    int height_ = 0;
    int device_ = 0;
    void* display_ = nullptr;  // Display*, shared by the renderers
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::mutex slotMutex_;
    std::condition_variable slotFilled_;
    bool filled_ = false;
    std::vector<std::uint8_t> slot_;
    std::atomic<DrawWrapper> wrapper_{nullptr};
    std::atomic<void*> owner_{nullptr};
    std::atomic<std::uint64_t> drawn_{0};
};

}  // namespace kvplay
