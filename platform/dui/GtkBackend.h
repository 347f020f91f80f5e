// The GTK 3 back end of the UI layer: every top-level window of the window
// layer becomes a GtkWindow (undecorated: skins draw their own caption and
// borders), painted with the cairo render engine into a backing image that
// the widget shows. GTK's main loop runs wherever the UI thread waits for
// messages, and a GLib source serves the layer's queue while GTK runs a loop
// of its own (its file chooser), so posted and sent messages and timers keep
// flowing in both.
//
// Implements: show/hide, move/resize, minimise/maximise both ways (skin
// caption drags and border resizes go to the window manager when there is
// one), round-corner shapes, titles, owners (transient), tool windows,
// topmost, opacity, mouse/wheel/keys/focus into the window layer's input
// path, child windows as widgets inside their top-level window (each with its
// own drawing and input, and a hosted widget such as the web view over it),
// native entries over controls, GTK's file and folder choosers, screenshots
// of the window's drawing, layered windows (translucent under a compositor;
// without one opaque, shaped to their solid pixels), shadows (under a
// compositor only; never managed by a window manager, no input, always
// directly under their owner), the window layer's z-order and active window
// on the display (stacked by the back end without a window manager, asked of
// it with one), pointer input to what the display shows under the pointer.
// On a display at scale 2 (200%) every
// window, child window and shadow draws into a backing image of twice the
// pixels, so skin images come from their 200% pictures and screenshots have
// twice the pixels; positions, sizes and input stay in layout units (GTK's
// application pixels; the screen and work area too), and a change of scale
// draws the window anew. Lacks:
// painting of windows owned by threads other than GTK's; scales other than
// whole numbers (GTK 3 has none).
//
// Threads: Start/Stop and everything else on the UI thread; window-layer
// calls from other threads are passed to the UI thread.
#pragma once

#include "win/WinTypes.h"

namespace dui {

// Installs the GTK back ends when a display is there (DISPLAY or
// WAYLAND_DISPLAY set and GTK starts); false leaves the headless ones.
bool StartGtkBackend();
// Removes them again (windows should be destroyed first).
void StopGtkBackend();
bool GtkBackendActive();

// The GtkWidget that shows a window (its GtkWindow, or a child window's
// widget inside its top-level window); null for windows it does not show.
// UI thread.
void* NativeWidgetOf(HWND hwnd);

// Picks the back end for a program: GTK when a display is there, headless
// otherwise. Answers the back end's name.
const char* StartDisplayBackend();

}  // namespace dui
