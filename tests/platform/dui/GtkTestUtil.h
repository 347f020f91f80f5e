// Helpers for the tests of real windows under Xvfb: finding a window's GTK
// widgets, real X input through GDK's test helpers, and looking at pictures.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "TestWindow.h"
#include "dui/CairoRender.h"
#include "dui/GtkBackend.h"
#include "dui/test/DuiTest.h"
#include "tests/support/ScreenshotCheck.h"
#include "win/CodePage.h"

namespace gtktest {

// Runs a suite's windows on the test's X display, with the stock skin images.
class DisplayTest : public ::testing::Test {
protected:
    // `scale`: GDK_SCALE for the whole program (GDK reads it once, when it
    // opens the display); null for the display's own.
    static void StartDisplay(const char* scale = nullptr) {
        if (scale) setenv("GDK_SCALE", scale, 1);
        // GDK's test helpers send core X events, which GDK reads only with
        // core device events on (not XInput 2).
        setenv("GDK_CORE_DEVICE_EVENTS", "1", 1);
        // No accessibility bus under Xvfb: its bridge would only keep a
        // connection and a few names for the process's life.
        setenv("NO_AT_BRIDGE", "1", 1);
        // The file chooser keeps its settings in memory, not in the user's dconf.
        setenv("GSETTINGS_BACKEND", "memory", 1);
        ASSERT_TRUE(dui::StartGtkBackend()) << "no display";
    }
    static void TearDownTestSuite() { dui::StopGtkBackend(); }
    void SetUp() override {
        dui::CPaintManagerUI::SetResourcePath(win::Utf8ToWide(ART_DIR).c_str());
        dui::CPaintManagerUI::SetResourceZip(L"");
    }
    void TearDown() override { dui::ClearSkinImageCache(); }
};

inline GtkWidget* NativeWindow(const std::string& title) {
    GtkWidget* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next) {
        const char* t = gtk_window_get_title(GTK_WINDOW(l->data));
        if (t && title == t) found = GTK_WIDGET(l->data);
    }
    g_list_free(all);
    return found;
}

// The GdkWindow that shows the window's client area, once it is on screen.
inline GdkWindow* ClientGdkWindow(const std::string& title) {
    GtkWidget* w = NativeWindow(title);
    if (!w || !gtk_widget_get_mapped(w)) return nullptr;
    GtkWidget* overlay = gtk_bin_get_child(GTK_BIN(w));
    GtkWidget* area = overlay ? gtk_bin_get_child(GTK_BIN(overlay)) : nullptr;
    return area && gtk_widget_get_mapped(area) ? gtk_widget_get_window(area) : nullptr;
}

// Sends a button event at (x, y) of the window in layout units through the
// X server (GDK's helper takes the display's pixels).
inline bool RealButton(GdkWindow* gdk, int x, int y, guint button, GdkModifierType mods,
                       GdkEventType type) {
    const int scale = gdk_window_get_scale_factor(gdk);
    return gdk_test_simulate_button(gdk, x * scale, y * scale, button, mods, type);
}

// Presses and releases the left button at the named control's centre through
// the X server.
inline bool RealClick(dui::CPaintManagerUI& pm, const std::string& title, LPCTSTR name) {
    GdkWindow* gdk = ClientGdkWindow(title);
    dui::CControlUI* c = pm.FindControl(name);
    if (!gdk || !c) return false;
    RECT rc = c->GetPos();
    int x = (rc.left + rc.right) / 2, y = (rc.top + rc.bottom) / 2;
    return RealButton(gdk, x, y, 1, GdkModifierType(0), GDK_BUTTON_PRESS) &&
           RealButton(gdk, x, y, 1, GDK_BUTTON1_MASK, GDK_BUTTON_RELEASE);
}

// Creates the window at (x, y), shows it, and waits until it is laid out
// and mapped on the display.
inline bool ShowOnScreen(testwin::TestWindow& window, const std::string& title, int x, int y) {
    if (!window.Create(nullptr, win::Utf8ToWide(title).c_str(), UI_WNDSTYLE_FRAME, 0, x, y, 0,
                       0)) {
        return false;
    }
    window.ShowWindow(true);
    return dui::test::PumpUntil(
        [&] { return window.windowInit && ClientGdkWindow(title) != nullptr; }, 10000);
}

// Records where the left button goes down in the window (client coordinates).
inline void RecordPresses(testwin::TestWindow& window, std::vector<POINT>* presses) {
    window.onMessage = [presses](UINT m, WPARAM, LPARAM l, LRESULT*) {
        if (m == WM_LBUTTONDOWN) presses->push_back(POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
        return false;
    };
}

inline bool Has(const dui::test::NotifyRecorder& rec, const std::wstring& event) {
    const auto& events = rec.Events();
    return std::find(events.begin(), events.end(), event) != events.end();
}

// The pixel at (x, y) as 0xAARRGGBB (premultiplied).
inline std::uint32_t PixelAt(cairo_surface_t* s, int x, int y) {
    auto* row = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s) +
                                                 y * cairo_image_surface_get_stride(s));
    return row[x];
}

using testsupport::ColourCount;
using testsupport::InkIn;

inline cairo_surface_t* LoadPng(const std::string& path) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) return s;
    cairo_surface_destroy(s);
    return nullptr;
}

inline int Distance(std::uint32_t a, std::uint32_t b) {
    int d = 0;
    for (int shift : {0, 8, 16}) {
        d = std::max(d, std::abs(static_cast<int>((a >> shift) & 255) -
                                 static_cast<int>((b >> shift) & 255)));
    }
    return d;
}

// How a part of a screenshot at scale 2 compares with the checked check box
// (checkbox.png's part 32,0,48,16): over the
// 200% picture's opaque pixels, how many the screenshot does not show, and
// in how many of them the 100% picture enlarged would show something else.
struct PictureMatch {
    int opaque = 0;
    int unlike200 = 0;
    int unlike100 = 0;
};

inline PictureMatch CompareWithCheckBox(cairo_surface_t* shot, int x0, int y0) {
    PictureMatch m;
    cairo_surface_t* big = LoadPng(std::string(ART_DIR) + "checkbox@2x.png");
    cairo_surface_t* small = LoadPng(std::string(ART_DIR) + "checkbox.png");
    if (!big || !small) return m;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            std::uint32_t want = PixelAt(big, 64 + x, y);
            std::uint32_t old = PixelAt(small, 32 + x / 2, y / 2);
            if ((want >> 24) != 255 || (old >> 24) != 255) continue;
            ++m.opaque;
            std::uint32_t got = PixelAt(shot, x0 + x, y0 + y);
            if (Distance(got, want) > 8) ++m.unlike200;
            if (Distance(old, want) > 40) ++m.unlike100;
        }
    }
    cairo_surface_destroy(big);
    cairo_surface_destroy(small);
    return m;
}

}  // namespace gtktest
