// The control's window: its video panes in the split layout of the pane-count
// property (PaneLayout.h), each with a thin border and either its live video's
// picture or, while it shows no video, a dark ground with its number and the
// control's empty-pane text; the selected pane's border in the selection
// colour. A left or right press on a pane selects it and fires the control's
// pane event or pane-menu event.
//
// Live video: each pane's worker asks the window, for each picture, where it
// goes, and scales and converts it once, straight to that size, into the
// image the window draws as it is. A pane that does not show (outside the
// layout, or the window or one it lies in hidden, or minimised) gets none
// scaled. A new picture repaints its own pane only.
//
// Painting goes through the UI layer's render back end, so the window draws
// in the GTK back end (its own child widget) and in any back end a test
// installs; the headless back end draws nothing.
//
// Threads: Create, Destroy and the window run on the UI thread; the control's
// properties may change on any thread (the window is invalidated and repaints
// on its own thread); the panes' workers ask the picture sizes on their own
// threads.
#pragma once

#include <memory>

#include "dravlink/Control.h"
#include "dravlink/LivePane.h"
#include "win/WinTypes.h"

namespace dui {
class IRenderEngine;
}

namespace dravlink {

class PaneWindow {
public:
    explicit PaneWindow(Control& control) : control_(control) {}
    ~PaneWindow() { Destroy(); }
    PaneWindow(const PaneWindow&) = delete;
    PaneWindow& operator=(const PaneWindow&) = delete;

    // A visible child window of `parent` with control id `id`; null on failure
    // or when the window exists already.
    HWND Create(HWND parent, const RECT& rect, UINT id);
    void Destroy();
    HWND Hwnd() const { return hwnd_; }

private:
    struct Pending;

    static LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    // Any thread: the size pane `pane`'s picture is drawn at, 0 x 0 when
    // the window does not show it.
    static ViewSize PictureSize(HWND hwnd, Control& control, int pane);
    void OnPaint();
    void PaintPictures();
    void OnPress(LPARAM lParam, bool right);

    Control& control_;
    HWND hwnd_ = nullptr;
    std::shared_ptr<Pending> pending_;
};

// Draws the panes of `view` over `client` that reach into `area`.
void PaintPanes(dui::IRenderEngine& engine, const RECT& client, const Control::PaneView& view, const RECT& area);
// Where a pane's picture lies: inside its one-pixel border.
RECT PictureRect(const RECT& pane);

}  // namespace dravlink
