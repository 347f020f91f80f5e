/*
 * Shows decoded pictures in a window that belongs to another client, with one render thread per
 * renderer. Initialise stores the window and size and starts the thread, HandOver fills the slot,
 * and RenderLoop takes the picture out, converts it and calls Draw. slotMutex_ guards the slot and
 * filled_; the size and window fields have no lock and change only while the render thread is
 * stopped. The renderers share one X connection, while each thread has a cairo surface of its own.
 */
#include "kvplay/DDrawRenderer.h"

#include <cstring>
#include <mutex>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include "win/Clock.h"

namespace kvplay {
namespace {

// One display connection serves every renderer of the process (libX11 1.8
// makes itself thread-safe on first use, cairo locks its device). It stays
// open for the life of the process: cairo keeps per-connection data.
// X errors on it (a window the host destroyed) are ignored; every other error
// goes to the handler that was there before.
std::mutex g_displayMutex;
Display* g_display = nullptr;
XErrorHandler g_previousHandler = nullptr;

// Xlib's default handler ends the process on an error, so a window destroyed between two calls
// would take the program down. The handler is process-wide, which is why errors of other
// connections are passed on.
int OnXError(Display* display, XErrorEvent* event) {
    if (display == g_display) return 0;
    return g_previousHandler ? g_previousHandler(display, event) : 0;
}

// A failed open leaves g_display null, so the next call tries again. The error handler is
// installed once, together with the first successful open; a second installation would make
// OnXError its own predecessor.
Display* OpenDisplay() {
    std::lock_guard<std::mutex> lock(g_displayMutex);
    if (!g_display) {
        g_display = XOpenDisplay(nullptr);
        if (g_display) g_previousHandler = XSetErrorHandler(OnXError);
    }
    return g_display;
}

// A repaint without new pictures comes after both times together, 80 + 40 = 120 ms.
constexpr std::uint64_t kWaitMs = 80;
constexpr std::uint64_t kRepaintPauseMs = 40;

}  // namespace

// Counts on a short-lived connection of its own and keeps the first answer for the life of the
// process, even if a display appears later. One screen gives 2, no display gives 1.
int DDrawRenderer::DeviceEntries() {
    static int entries = [] {
        Display* d = XOpenDisplay(nullptr);
        if (!d) return 1;
        int n = ScreenCount(d);
        XCloseDisplay(d);
        return 1 + n;
    }();
    return entries;
}

DDrawRenderer::~DDrawRenderer() { Release(); }

void DDrawRenderer::InvalidateWindow(KvWindow window) {
    if (window == 0) return;
    Display* d = OpenDisplay();
    if (!d) return;
    // Width and height 0 mean the whole window, and True makes the server send the Expose event.
    // The flush is needed because Xlib otherwise holds the request in its buffer.
    XClearArea(d, window, 0, 0, 0, 0, True);
    XFlush(d);
}

bool DDrawRenderer::PostFileEnd(KvWindow window, std::uint32_t message, KvPort port) {
    if (window == 0) return false;
    Display* d = OpenDisplay();
    if (!d) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d, "KVPLAY_FILE_END", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(message);
    // Format 32 carries 32 bits per item: the handle goes in two halves.
    const std::uint64_t handle = reinterpret_cast<std::uintptr_t>(port);
    // A handle 0x7F1234567890 travels as l[1] = 0x34567890 and l[2] = 0x7F12; the receiver joins
    // them again.
    event.xclient.data.l[1] = static_cast<long>(handle & 0xFFFFFFFFu);
    event.xclient.data.l[2] = static_cast<long>(handle >> 32);
    // With an empty event mask the event goes to the client that created the window. A nonzero
    // status says that the event could be encoded, not that the window received it.
    Status sent = XSendEvent(d, window, False, NoEventMask, &event);
    XFlush(d);
    return sent != 0;
}

void DDrawRenderer::RegisterDrawCallback(DrawWrapper wrapper, void* owner) {
    // The owner is stored first, so a render thread that sees the wrapper of a first registration
    // finds its owner as well.
    owner_ = owner;
    wrapper_ = wrapper;
}

bool DDrawRenderer::Initialise(int format, KvWindow window, int width, int height) {
    // The old thread must have ended before the fields below change, because RenderLoop and Draw
    // read them without a lock.
    Release();
    if (window == 0 || window == ~KvWindow(0) || width <= 0 || height <= 0) return false;
    Display* d = OpenDisplay();
    if (!d) return false;
    format_ = format;
    window_ = window;
    width_ = width;
    height_ = height;
    display_ = d;
    slot_.assign(static_cast<std::size_t>(width) * height * 3 / 2, 0);
    filled_ = false;
    // Set before the thread starts, as RenderLoop leaves at once when it finds false.
    running_ = true;
    try {
        thread_ = std::thread([this] { RenderLoop(); });
    } catch (...) {
        running_ = false;
        display_ = nullptr;
        return false;
    }
    return true;
}

// Can be called repeatedly, since a joined thread is no longer joinable. It must not be called
// from the draw callback, which runs on the render thread: that thread would have to join itself.
void DDrawRenderer::Release() {
    if (thread_.joinable()) {
        running_ = false;
        slotFilled_.notify_all();
        thread_.join();
    }
    display_ = nullptr;
    std::vector<std::uint8_t>().swap(slot_);
}

void DDrawRenderer::HandOver(const std::uint8_t* y, const std::uint8_t* v, const std::uint8_t* u,
                             int width, int height) {
    if (!y || !v || !u || width <= 0 || height <= 0) return;
    if (!Running()) return;
    if (width != width_ || height != height_) {
        // Initialise waits for the render thread, which takes slotMutex_ itself, so this has to
        // come before the lock below. If it fails, no thread is running and later pictures are
        // dropped at the Running test.
        if (!Initialise(format_, window_, width, height)) return;
    }
    std::unique_lock<std::mutex> lock(slotMutex_);
    if (filled_) return;  // the render thread is still busy: drop this picture
    std::size_t ySize = static_cast<std::size_t>(width) * height;
    // Halves are rounded down, so the planes fit the slot for odd sizes too: 5 x 5 needs 25 + 4 +
    // 4 = 33 bytes of 37.
    std::size_t cSize = static_cast<std::size_t>(width / 2) * (height / 2);
    std::memcpy(slot_.data(), y, ySize);
    std::memcpy(slot_.data() + ySize, v, cSize);
    std::memcpy(slot_.data() + ySize + cSize, u, cSize);
    filled_ = true;
    slotFilled_.notify_one();
}

void DDrawRenderer::RenderLoop() {
    auto* display = static_cast<Display*>(display_);
    const int w = width_, h = height_;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 4);
    std::vector<std::uint8_t> picture(slot_.size());
    bool received = false;
    cairo_surface_t* surface = nullptr;
    while (running_) {
        bool got = false;
        {
            std::unique_lock<std::mutex> lock(slotMutex_);
            win::GetClock().WaitUntil(lock, slotFilled_,
                                      win::GetClock().DeadlineAfter(kWaitMs),
                                      [this] { return filled_ || !running_; });
            if (!running_) break;
            if (filled_) {
                // Swapping the buffers keeps the lock short. filled_ stays true until the picture
                // is drawn, so HandOver drops pictures in the meantime instead of queueing them.
                picture.swap(slot_);
                got = true;
            }
        }
        if (got) {
            const std::uint8_t* y = picture.data();
            const std::uint8_t* v = y + static_cast<std::size_t>(w) * h;
            const std::uint8_t* u = v + static_cast<std::size_t>(w / 2) * (h / 2);
            YuvToRgb(y, v, u, w, h, kFormatRgb32, rgb.data());
            received = true;
            Draw(display, &surface, rgb);
            std::lock_guard<std::mutex> lock(slotMutex_);
            filled_ = false;  // the slot is free again
        } else if (received) {
            Draw(display, &surface, rgb);  // repaint
            win::GetClock().SleepMs(kRepaintPauseMs);
        }
    }
    if (surface) cairo_surface_destroy(surface);
}

bool DDrawRenderer::Draw(void* displayPtr, void* surfacePtr, const std::vector<std::uint8_t>& rgb) {
    auto* display = static_cast<Display*>(displayPtr);
    auto** xsurface = static_cast<cairo_surface_t**>(surfacePtr);
    XWindowAttributes attr;
    // Asked anew for each drawing, because the host may hide, resize or destroy its window at any
    // time. A skipped drawing is made up by a later repaint from the kept RGB data.
    if (!XGetWindowAttributes(display, window_, &attr) || attr.map_state != IsViewable) return false;
    if (attr.width <= 0 || attr.height <= 0) return false;
    if (!*xsurface) {
        *xsurface = cairo_xlib_surface_create(display, window_, attr.visual, attr.width, attr.height);
    } else {
        // cairo does not notice size changes of an X window by itself and would go on clipping to
        // the old size.
        cairo_xlib_surface_set_size(*xsurface, attr.width, attr.height);
    }
    // The image refers to the RGB buffer without copying it, so it is destroyed before Draw
    // returns and the next picture overwrites the buffer.
    cairo_surface_t* image = cairo_image_surface_create_for_data(
        const_cast<std::uint8_t*>(rgb.data()), CAIRO_FORMAT_RGB24, width_, height_, width_ * 4);
    cairo_surface_t* source = image;
    DrawWrapper wrapper = wrapper_;
    if (wrapper) {
        // The callback paints on a copy in picture pixels, as on a back surface.
        source = cairo_surface_create_similar_image(image, CAIRO_FORMAT_RGB24, width_, height_);
        cairo_t* back = cairo_create(source);
        cairo_set_source_surface(back, image, 0, 0);
        cairo_paint(back);
        wrapper(owner_, back);
        cairo_destroy(back);
    }
    cairo_t* cr = cairo_create(*xsurface);
    // The scale must be set before the source, because cairo fixes a source to the coordinates in
    // force at that moment. A 352 x 288 picture in a 704 x 576 window gets the factors 2 and 2;
    // the sides scale independently, so the aspect ratio follows the window.
    cairo_scale(cr, double(attr.width) / width_, double(attr.height) / height_);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(*xsurface);
    XFlush(display);
    if (source != image) cairo_surface_destroy(source);
    cairo_surface_destroy(image);
    ++drawn_;
    return true;
}

}  // namespace kvplay
