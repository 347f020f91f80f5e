// What a display back end needs beyond WindowBackend to show the windows in
// the window layer's z-order (which hit tests and activation follow): hooks
// for a window that comes to the front or becomes active, and pointer input
// that goes to the top-level window the display shows under the pointer.
//
// Threads: the hooks run on the thread that changed the order or the active
// window; InjectShownMouse as InjectMouse.
#pragma once

#include "win/Window.h"

namespace win {

class StackingBackend {
public:
    virtual ~StackingBackend() = default;
    // The top-level window came to the front, the windows it owns before it.
    virtual void OnRaise(HWND) {}
    // The top-level window became the active window (it takes the keys).
    virtual void OnActivate(HWND) {}
};
// Installs the hooks for the process; nullptr removes them.
void SetStackingBackend(StackingBackend* backend);

// InjectMouse for input that the display reports on top-level window
// `shownTop`: it goes to what that window shows at the point, whatever the
// window layer's z-order says (a capture still wins).
bool InjectShownMouse(HWND shownTop, MouseAction action, MouseButton button, POINT screenPt,
                      int wheelDelta = 0, WPARAM keyState = 0);

}  // namespace win
