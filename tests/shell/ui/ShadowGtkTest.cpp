// Layered shadows on a real display under Xvfb: without a compositor they
// are not shown; with one (xcompmgr) they are translucent RGBA windows beside
// their owner that follow its moves and visibility and let clicks through.
// The frame behind a popup menu shows around the menu, translucent under a
// compositor and opaque without one.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "Compositor.h"
#include "TestWindow.h"
#include "dui/GtkBackend.h"
#include "dui/ShadowBitmap.h"
#include "dui/test/DuiTest.h"
#include "shell/ui/PopupWnd.h"
#include "shell/ui/WndShadow.h"
#include "win/CodePage.h"
#include "win/Window.h"

// After the window layer: Xlib's macros clash with its names.
#include <gdk/gdkx.h>

namespace {

const wchar_t kSkin[] =
    L"<Window size=\"240,160\"><VerticalLayout bkcolor=\"#FFF4F6F8\" bordersize=\"1\""
    L" bordercolor=\"#FF7A8591\"/></Window>";

const wchar_t kOwnerSkin[] =
    L"<Window size=\"300,200\"><VerticalLayout bkcolor=\"#FFF4F6F8\"><Button name=\"owner\" height=\"30\"/>"
    L"</VerticalLayout></Window>";
const wchar_t kMenuSkin[] =
    L"<Window size=\"160,96\"><VerticalLayout inset=\"8,8,8,8\" bkcolor=\"#FFFFFFFF\">"
    L"<List name=\"menu_list\" header=\"hidden\">"
    L"<ListLabelElement name=\"menu_talk\" text=\"Talk\" height=\"24\"/>"
    L"<ListLabelElement name=\"menu_info\" text=\"Info\" height=\"24\"/>"
    L"</List></VerticalLayout></Window>";

class FrameTestMenu : public kvui::CKvMenuWnd {
public:
    void InitMenuText() override {}
};

// A plain window of one colour under everything, for the screenshots.
GtkWidget* Backdrop(double r, double g, double b) {
    static double rgb[3];
    rgb[0] = r, rgb[1] = g, rgb[2] = b;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    gtk_window_set_default_size(GTK_WINDOW(window), 700, 400);
    gtk_widget_set_app_paintable(window, TRUE);
    g_signal_connect(window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) -> gboolean {
                         cairo_set_source_rgb(cr, rgb[0], rgb[1], rgb[2]);
                         cairo_paint(cr);
                         return TRUE;
                     }),
                     nullptr);
    gtk_widget_show_all(window);
    return window;
}

class ShadowGtkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("NO_AT_BRIDGE", "1", 1);
        ASSERT_TRUE(dui::StartGtkBackend()) << "no display";
    }
    static void TearDownTestSuite() { dui::StopGtkBackend(); }
    static GtkWidget* Native(HWND hwnd) { return static_cast<GtkWidget*>(dui::NativeWidgetOf(hwnd)); }

    static bool ShowOnScreen(testwin::TestWindow& w, int x, int y) {
        if (!w.Create(nullptr, L"shadowed", UI_WNDSTYLE_FRAME, 0, x, y, 0, 0)) return false;
        w.ShowWindow(true);
        return dui::test::PumpUntil([&] { return w.windowInit && Native(w) && gtk_widget_get_mapped(Native(w)); },
                                    10000);
    }

    static bool At(HWND shadow, const RECT& rc) {
        GtkWidget* w = Native(shadow);
        if (!w || !gtk_widget_get_mapped(w)) return false;
        int x = 0, y = 0;
        gdk_window_get_origin(gtk_widget_get_window(w), &x, &y);
        return x == rc.left && y == rc.top;
    }
};

TEST_F(ShadowGtkTest, WithoutACompositorShadowsAreNotShown) {
    ASSERT_FALSE(gdk_screen_is_composited(gdk_screen_get_default()));
    testwin::TestWindow window(kSkin);
    ASSERT_TRUE(ShowOnScreen(window, 100, 100));
    dui::CShadowUI shadow;
    shadow.SetSize(6);
    shadow.Create(&window.m_PaintManager);
    ASSERT_TRUE(win::IsWindowVisible(shadow.GetHWND()));
    EXPECT_EQ(dui::LayeredWindowImage(shadow.GetHWND()).width, 252);
    dui::test::PumpUntil([] { return false; }, 100);
    ASSERT_NE(Native(shadow.GetHWND()), nullptr);
    EXPECT_FALSE(gtk_widget_get_visible(Native(shadow.GetHWND())));
    win::DestroyWindow(window);
    dui::test::PumpPending();
}

TEST_F(ShadowGtkTest, UnderACompositorShadowsAreTranslucentAndFollowTheirWindow) {
    gtktest::Compositor compositor;
    ASSERT_TRUE(compositor.Start()) << "xcompmgr did not start";
    // A white backdrop, so the screenshot shows the shadows.
    GtkWidget* backdrop = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_move(GTK_WINDOW(backdrop), 0, 0);
    gtk_window_set_default_size(GTK_WINDOW(backdrop), 700, 400);
    gtk_widget_show_all(backdrop);

    testwin::TestWindow window(kSkin);
    ASSERT_TRUE(ShowOnScreen(window, 60, 60));
    kvui::CWndShadow wndShadow;
    wndShadow.SetSize(8);
    wndShadow.SetSharpness(6);
    wndShadow.SetDarkness(180);
    wndShadow.SetPosition(0, 0);
    wndShadow.Create(window);

    testwin::TestWindow other(kSkin);
    ASSERT_TRUE(ShowOnScreen(other, 380, 60));
    dui::CShadowUI uiShadow;
    uiShadow.SetSize(6);
    uiShadow.SetPosition(4, 4);
    uiShadow.Create(&other.m_PaintManager);

    for (HWND s : {wndShadow.GetHWND(), uiShadow.GetHWND()}) {
        RECT rc{};
        win::GetWindowRect(s, &rc);
        EXPECT_TRUE(dui::test::PumpUntil([&] { return At(s, rc); })) << "not shown where it belongs";
        GtkWidget* w = Native(s);
        EXPECT_EQ(gtk_widget_get_visual(w), gdk_screen_get_rgba_visual(gdk_screen_get_default()));
        EXPECT_FALSE(gtk_window_get_accept_focus(GTK_WINDOW(w)));
    }

    // The shadow's own pixels: a dark translucent rim, clear where the window lies.
    dui::test::PumpUntil([] { return false; }, 300);
    GdkWindow* sg = gtk_widget_get_window(Native(wndShadow.GetHWND()));
    GdkPixbuf* px = gdk_pixbuf_get_from_window(sg, 0, 0, gdk_window_get_width(sg), gdk_window_get_height(sg));
    ASSERT_NE(px, nullptr);
    ASSERT_TRUE(gdk_pixbuf_get_has_alpha(px));
    auto alpha = [&](int x, int y) {
        return gdk_pixbuf_get_pixels(px)[y * gdk_pixbuf_get_rowstride(px) + x * 4 + 3];
    };
    EXPECT_GT(alpha(4, 80), 40);    // left rim
    EXPECT_LT(alpha(4, 80), 255);   // translucent
    EXPECT_EQ(alpha(0, 0), 0);      // beyond the soft corner
    EXPECT_EQ(alpha(120, 80), 0);   // under the window
    g_object_unref(px);

    // What the screen shows: both windows with their shadows on the backdrop.
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, 700, 300);
    ASSERT_NE(shot, nullptr);
    std::string path = std::string(SCREENSHOT_DIR) + "gtk_shadows.png";
    gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr);
    const guchar* p = gdk_pixbuf_get_pixels(shot) + 100 * gdk_pixbuf_get_rowstride(shot) + 55 * gdk_pixbuf_get_n_channels(shot);
    EXPECT_LT(p[0], 235) << "no shadow left of the window in " << path;
    g_object_unref(shot);

    // It follows the window's moves and visibility.
    win::SetWindowPos(window, nullptr, 90, 120, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    RECT rc{};
    win::GetWindowRect(wndShadow.GetHWND(), &rc);
    EXPECT_EQ(rc.left, 82);
    EXPECT_TRUE(dui::test::PumpUntil([&] { return At(wndShadow.GetHWND(), rc); }));
    win::ShowWindow(other, SW_HIDE);
    EXPECT_TRUE(dui::test::PumpUntil([&] { return !gtk_widget_get_mapped(Native(uiShadow.GetHWND())); }));
    win::ShowWindow(other, SW_SHOW);
    EXPECT_TRUE(dui::test::PumpUntil([&] { return gtk_widget_get_mapped(Native(uiShadow.GetHWND())); }));

    win::DestroyWindow(other);
    win::DestroyWindow(window);
    dui::test::PumpPending();
    gtk_widget_destroy(backdrop);
}

// A click the display hands to a shadow (its rim lies over another window)
// goes to what lies under the rim.
TEST_F(ShadowGtkTest, AClickOnAShadowsRimReachesTheWindowUnderIt) {
    gtktest::Compositor compositor;
    ASSERT_TRUE(compositor.Start()) << "xcompmgr did not start";
    testwin::TestWindow under(kSkin);
    ASSERT_TRUE(ShowOnScreen(under, 100, 100));
    int presses = 0;
    under.onMessage = [&](UINT msg, WPARAM, LPARAM, LRESULT*) {
        if (msg == WM_LBUTTONDOWN) ++presses;
        return false;
    };
    testwin::TestWindow shadowed(kSkin);
    ASSERT_TRUE(ShowOnScreen(shadowed, 300, 120));
    kvui::CWndShadow shadow;
    shadow.SetSize(8);
    shadow.SetPosition(0, 0);
    shadow.Create(shadowed);
    RECT rc{};
    win::GetWindowRect(shadow.GetHWND(), &rc);
    ASSERT_TRUE(dui::test::PumpUntil([&] { return At(shadow.GetHWND(), rc); }));
    // The drawing area that takes a window's pointer events.
    GtkWidget* area = gtk_bin_get_child(GTK_BIN(gtk_bin_get_child(GTK_BIN(Native(shadow.GetHWND())))));
    ASSERT_TRUE(GTK_IS_DRAWING_AREA(area));
    const int x = 296 - rc.left, y = 150 - rc.top;  // left of `shadowed`, over `under`
    ASSERT_GE(x, 0);
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
        GdkEvent* ev = gdk_event_new(type);
        ev->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(area)));
        ev->button.x = x;
        ev->button.y = y;
        ev->button.x_root = 296;
        ev->button.y_root = 150;
        ev->button.button = 1;
        gtk_widget_event(area, ev);
        gdk_event_free(ev);
    }
    EXPECT_TRUE(dui::test::PumpUntil([&] { return presses == 1; })) << "the shadow took the click";
    win::DestroyWindow(shadowed);
    win::DestroyWindow(under);
    dui::test::PumpPending();
}

// A popup menu over a dark backdrop: the menu shows inside an 8-pixel
// margin that its frame window fills. Returns the screen's pixel at `at`
// (the middle of the left margin) once the menu is shown, saving the screen.
struct MenuShot {
    guint32 margin = 0;    // 0xRRGGBB
    guint32 backdrop = 0;  // far from every window
    bool frameShown = false;
};

class MenuFrameGtkTest : public ShadowGtkTest {
protected:
    MenuShot OpenMenuAndLook(const char* png) {
        MenuShot shot;
        dui::CPaintManagerUI::SetResourcePath(win::Utf8ToWide(NORVANE_SKIN_ARCHIVE_DIR).c_str());
        dui::CPaintManagerUI::SetResourceZip(L"Skin.tb");
        GtkWidget* backdrop = Backdrop(0.1, 0.2, 0.4);
        testwin::TestWindow owner(kOwnerSkin);
        EXPECT_TRUE(ShowOnScreen(owner, 20, 20));
        auto* menu = new FrameTestMenu;
        menu->Init(owner.m_PaintManager.FindControl(L"owner"), kMenuSkin, POINT{360, 120});
        HWND menuWnd = *menu, frame = menu->GetShadowHWND();
        EXPECT_TRUE(dui::test::PumpUntil([&] { return Native(menuWnd) && gtk_widget_get_mapped(Native(menuWnd)); }));
        dui::test::PumpUntil([] { return false; }, 400);
        shot.frameShown = Native(frame) && gtk_widget_get_mapped(Native(frame));
        RECT rc{};
        win::GetWindowRect(menuWnd, &rc);
        GdkPixbuf* screen = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), 0, 0, 700, 400);
        EXPECT_NE(screen, nullptr);
        if (screen) {
            gdk_pixbuf_save(screen, (std::string(SCREENSHOT_DIR) + png).c_str(), "png", nullptr, nullptr);
            auto pixel = [screen](int x, int y) {
                const guchar* p = gdk_pixbuf_get_pixels(screen) + y * gdk_pixbuf_get_rowstride(screen) +
                                  x * gdk_pixbuf_get_n_channels(screen);
                return (guint32(p[0]) << 16) | (guint32(p[1]) << 8) | p[2];
            };
            shot.margin = pixel(rc.left + 4, rc.top + 48);
            shot.backdrop = pixel(690, 390);
            g_object_unref(screen);
        }
        win::DestroyWindow(owner);
        dui::test::PumpPending();
        gtk_widget_destroy(backdrop);
        return shot;
    }
};

TEST_F(MenuFrameGtkTest, WithoutACompositorTheFrameShowsOpaque) {
    ASSERT_FALSE(gdk_screen_is_composited(gdk_screen_get_default()));
    const MenuShot shot = OpenMenuAndLook("gtk_menu_frame_plain.png");
    EXPECT_TRUE(shot.frameShown);
    // The sheet's light column lies in the margin, drawn opaque.
    EXPECT_EQ(shot.margin, 0xEEF2F6u) << std::hex << shot.margin;
    EXPECT_NE(shot.backdrop, 0xEEF2F6u);
}

TEST_F(MenuFrameGtkTest, UnderACompositorTheFrameImageFramesTheMenu) {
    gtktest::Compositor compositor;
    ASSERT_TRUE(compositor.Start()) << "xcompmgr did not start";
    const MenuShot shot = OpenMenuAndLook("gtk_menu_frame_composited.png");
    EXPECT_TRUE(shot.frameShown);
    // The sheet's light column of "mainfrm_menu_bk.png" (0xEEF2F6) lies in the margin.
    EXPECT_EQ(shot.margin, 0xEEF2F6u) << std::hex << shot.margin;
    EXPECT_NE(shot.backdrop, 0xEEF2F6u);
}

// The frame is owned by its menu and the display keeps it directly below the
// menu: a frame stacked above its menu (as a window manager did with an
// unowned one) took the menu's clicks.
TEST_F(MenuFrameGtkTest, TheFrameLiesDirectlyBelowItsMenu) {
    testwin::TestWindow owner(kOwnerSkin);
    ASSERT_TRUE(ShowOnScreen(owner, 20, 20));
    auto* menu = new FrameTestMenu;
    menu->Init(owner.m_PaintManager.FindControl(L"owner"), kMenuSkin, POINT{360, 120});
    HWND menuWnd = *menu, frame = menu->GetShadowHWND();
    EXPECT_EQ(win::GetWindow(frame, GW_OWNER), menuWnd);
    EXPECT_TRUE(win::GetWindowLong(frame, GWL_EXSTYLE) & WS_EX_TRANSPARENT) << "the frame takes clicks";
    auto xid = [&](HWND hwnd) {
        GtkWidget* w = Native(hwnd);
        GdkWindow* gdk = w && gtk_widget_get_mapped(w) ? gtk_widget_get_window(w) : nullptr;
        return gdk ? GDK_WINDOW_XID(gdk_window_get_toplevel(gdk)) : 0;
    };
    // The screen's top-level windows bottom first: the frame, then the menu.
    auto directlyBelow = [&] {
        const ::Window menuX = xid(menuWnd), frameX = xid(frame);
        if (!menuX || !frameX) return false;
        Display* d = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        bool below = false;
        if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count) && children) {
            for (unsigned i = 0; i + 1 < count; ++i) below = below || (children[i] == frameX && children[i + 1] == menuX);
            XFree(children);
        }
        return below;
    };
    EXPECT_TRUE(dui::test::PumpUntil(directlyBelow)) << "shown";
    // Raised above its menu, it goes back below it.
    gdk_window_raise(gtk_widget_get_window(Native(frame)));
    EXPECT_TRUE(dui::test::PumpUntil(directlyBelow)) << "raised";
    win::DestroyWindow(owner);
    dui::test::PumpPending();
}

}  // namespace
