// What the tests that run the real programs on an X display share (besides
// TestProcess.h's waiting and log reading): finding a program's top-level
// window by its title and grabbing the whole screen.
#pragma once

// After gtest: X11 defines None, which gtest uses as a name.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cairo.h>
// Xlib's `Status` macro would rename the Status members of our own types in
// files compiled after this one in the same unit; no X call here needs it.
#undef Status

#include "tests/support/TestProcess.h"

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace testsupport {

// The first viewable top-level X window for which `match` (its attributes
// and its title) holds, or 0.
inline Window FindTopLevelWhere(Display* display,
                                const std::function<bool(const XWindowAttributes&, const std::string&)>& match) {
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attrs;
        if (!XGetWindowAttributes(display, children[i], &attrs) || attrs.map_state != IsViewable) continue;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* name = nullptr;
        std::string title;
        if (XGetWindowProperty(display, children[i], netName, 0, 1024, False, utf8, &type, &format, &items, &after,
                               &name) == Success &&
            name) {
            title = reinterpret_cast<char*>(name);
            XFree(name);
        }
        if (match(attrs, title)) found = children[i];
    }
    if (children) XFree(children);
    return found;
}

// The viewable top-level X window whose title is `title`, or 0.
inline Window FindTopLevel(Display* display, const std::string& title) {
    return FindTopLevelWhere(display, [&](const XWindowAttributes&, const std::string& t) { return t == title; });
}

// The whole display as a picture. XGetImage on the root window includes the
// top-level windows' contents (a copy through a GC would clip them away).
inline cairo_surface_t* GrabScreen(Display* display) {
    const int screen = DefaultScreen(display);
    const int w = DisplayWidth(display, screen), h = DisplayHeight(display, screen);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    XImage* x = XGetImage(display, DefaultRootWindow(display), 0, 0, w, h, AllPlanes, ZPixmap);
    if (!x) return image;
    cairo_surface_flush(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        for (int px = 0; px < w; ++px) row[px] = static_cast<std::uint32_t>(XGetPixel(x, px, y)) & 0xFFFFFF;
    }
    XDestroyImage(x);
    cairo_surface_mark_dirty(image);
    return image;
}

}  // namespace testsupport
