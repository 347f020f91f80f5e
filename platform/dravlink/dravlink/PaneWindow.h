// The control's window: its video panes in the split layout of the pane-count
// property (PaneLayout.h), each with a thin border and either its live video's
// picture (decoded at the size the pane is drawn) or, while it shows no video,
// a dark ground with its number and the control's empty-pane text; the
// selected pane's border in the selection colour. A left or right press on a pane
// selects it and fires the control's pane event or pane-menu event.
//
// Painting goes through the UI layer's render back end, so the window draws
// in the GTK back end (its own child widget) and in any back end a test
// installs; the headless back end draws nothing.
//
// Threads: Create, Destroy and the window run on the UI thread; the control's
// properties may change on any thread (the window is invalidated and repaints
// on its own thread).
#pragma once

#include "dravlink/Control.h"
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
    static LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void OnPaint();
    void OnPress(LPARAM lParam, bool right);

    Control& control_;
    HWND hwnd_ = nullptr;
};

// Draws the panes of `view` over `client`.
void PaintPanes(dui::IRenderEngine& engine, const RECT& client, const Control::PaneView& view);
// Where a pane's picture lies: inside its one-pixel border.
RECT PictureRect(const RECT& pane);

}  // namespace dravlink
