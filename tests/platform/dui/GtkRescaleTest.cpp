// A window whose display changes its scale while it is shown (the desktop's
// settings say 200%, then 100% again): it is drawn anew at the new scale.
// GTK takes a running desktop's scale from its XSETTINGS manager, which this
// test plays on the Xvfb display (GDK_SCALE unset: it would fix the scale).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "GtkTestUtil.h"
#include "TestWindow.h"
#include "win/Window.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>

namespace {

using gtktest::NativeWindow;
using testwin::TestWindow;

// The desktop's settings manager with one setting, Gdk/WindowScalingFactor.
class SettingsManager {
public:
    SettingsManager() {
        display_ = XOpenDisplay(nullptr);
        if (!display_) return;
        Window root = DefaultRootWindow(display_);
        owner_ = XCreateSimpleWindow(display_, root, 0, 0, 1, 1, 0, 0, 0);
        selection_ = XInternAtom(display_, "_XSETTINGS_S0", False);
        settings_ = XInternAtom(display_, "_XSETTINGS_SETTINGS", False);
    }
    ~SettingsManager() {
        if (display_) XCloseDisplay(display_);
    }
    SettingsManager(const SettingsManager&) = delete;
    SettingsManager& operator=(const SettingsManager&) = delete;

    // Publishes the scale; the first time, takes the manager's selection and
    // tells the clients that a manager is there.
    bool SetScale(int scale) {
        if (!display_) return false;
        std::vector<unsigned char> data;
        auto put32 = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i) data.push_back(static_cast<unsigned char>(v >> (8 * i)));
        };
        const std::string name = "Gdk/WindowScalingFactor";
        data = {0, 0, 0, 0};  // LSB first
        put32(++serial_);
        put32(1);
        data.insert(data.end(), {0, 0, static_cast<unsigned char>(name.size()), 0});  // int
        data.insert(data.end(), name.begin(), name.end());
        while (data.size() % 4) data.push_back(0);
        put32(serial_);
        put32(static_cast<std::uint32_t>(scale));
        XChangeProperty(display_, owner_, settings_, settings_, 8, PropModeReplace, data.data(),
                        static_cast<int>(data.size()));
        if (!owning_) {
            XSetSelectionOwner(display_, selection_, owner_, CurrentTime);
            XClientMessageEvent ev{};
            ev.type = ClientMessage;
            ev.window = DefaultRootWindow(display_);
            ev.message_type = XInternAtom(display_, "MANAGER", False);
            ev.format = 32;
            ev.data.l[0] = CurrentTime;
            ev.data.l[1] = static_cast<long>(selection_);
            ev.data.l[2] = static_cast<long>(owner_);
            XSendEvent(display_, ev.window, False, StructureNotifyMask,
                       reinterpret_cast<XEvent*>(&ev));
            owning_ = true;
        }
        XFlush(display_);
        return true;
    }

private:
    Display* display_ = nullptr;
    Window owner_ = 0;
    Atom selection_ = 0;
    Atom settings_ = 0;
    std::uint32_t serial_ = 0;
    bool owning_ = false;
};

class GtkRescaleTest : public gtktest::DisplayTest {
protected:
    static void SetUpTestSuite() {
        unsetenv("GDK_SCALE");
        StartDisplay();
    }
};

const wchar_t kSkin[] =
    L"<Window size=\"240,120\"><VerticalLayout bkcolor=\"#FFF4F6F8\" inset=\"10,10,10,10\">"
    L"<Control name=\"mark\" height=\"16\" width=\"16\""
    L" bkimage=\"file='checkbox.png' source='32,0,48,16'\"/>"
    L"</VerticalLayout></Window>";

// The window's screenshot: its width in pixels, and whether the mark's
// pixels are those of the 200% picture.
struct Shot {
    int width = 0;
    bool from200 = false;
};

Shot TakeShot(TestWindow& window, const std::string& name) {
    Shot shot;
    std::string path = std::string(SCREENSHOT_DIR) + name;
    if (!dui::test::SaveScreenshot(window.m_PaintManager, path)) return shot;
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        shot.width = cairo_image_surface_get_width(s);
        RECT at = window.m_PaintManager.FindControl(L"mark")->GetPos();
        gtktest::PictureMatch m = gtktest::CompareWithCheckBox(s, at.left * 2, at.top * 2);
        shot.from200 = shot.width == 480 && m.opaque > 300 && m.unlike200 == 0;
    }
    cairo_surface_destroy(s);
    return shot;
}

TEST_F(GtkRescaleTest, AWindowIsDrawnAnewWhenTheDisplaysScaleChanges) {
    const std::string title = "norvane-gtk-rescale";
    TestWindow window(kSkin);
    ASSERT_TRUE(gtktest::ShowOnScreen(window, title, 30, 30));
    GtkWidget* native = NativeWindow(title);
    ASSERT_EQ(gtk_widget_get_scale_factor(native), 1);
    dui::test::PumpUntil([] { return false; }, 200);
    EXPECT_EQ(TakeShot(window, "gtk_rescale_100.png").width, 240);
    RECT work100{};
    win::SystemParametersInfo(SPI_GETWORKAREA, 0, &work100, 0);

    SettingsManager desktop;
    ASSERT_TRUE(desktop.SetScale(2));
    ASSERT_TRUE(dui::test::PumpUntil([&] { return gtk_widget_get_scale_factor(native) == 2; },
                                     10000));
    dui::test::PumpUntil([] { return false; }, 300);
    Shot at200 = TakeShot(window, "gtk_rescale_200.png");
    EXPECT_EQ(at200.width, 480);
    EXPECT_TRUE(at200.from200) << "not drawn anew from the 200% picture";
    RECT client{};
    win::GetClientRect(window, &client);
    EXPECT_EQ(client.right, 240) << "the layout stays in layout units";
    RECT work200{};
    win::SystemParametersInfo(SPI_GETWORKAREA, 0, &work200, 0);
    EXPECT_EQ(work200.right - work200.left, (work100.right - work100.left) / 2)
        << "the screen is half as many layout units wide";

    ASSERT_TRUE(desktop.SetScale(1));
    ASSERT_TRUE(dui::test::PumpUntil([&] { return gtk_widget_get_scale_factor(native) == 1; },
                                     10000));
    dui::test::PumpUntil([] { return false; }, 300);
    EXPECT_EQ(TakeShot(window, "gtk_rescale_back.png").width, 240);
    win::DestroyWindow(window);
    dui::test::PumpPending();
}

}  // namespace
