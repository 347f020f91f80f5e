// Real windows on a 200% display (GDK_SCALE=2 under Xvfb, set before GTK
// starts; the other display tests run at scale 1): windows and child windows
// draw at twice the pixels with the skin's 200% pictures, screenshots have
// twice the pixels, and input stays in layout units.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Compositor.h"
#include "GtkTestUtil.h"
#include "TestWindow.h"
#include "dui/CairoRender.h"
#include "dui/GtkBackend.h"
#include "dui/UIShadow.h"
#include "dui/test/DuiTest.h"
#include "win/Window.h"

namespace {

using gtktest::ClientGdkWindow;
using gtktest::CompareWithCheckBox;
using gtktest::LoadPng;
using gtktest::PictureMatch;
using gtktest::NativeWindow;
using gtktest::PixelAt;
using gtktest::ShowOnScreen;
using testwin::TestWindow;

// A checked check box (its picture drawn 1:1, no stretching) and a CJK label.
const wchar_t kSkin[] =
    L"<Window size=\"360,240\" caption=\"0,0,0,32\">"
    L"<Font id=\"0\" name=\"Sans\" size=\"13\" default=\"true\"/>"
    L"<VerticalLayout bkcolor=\"#FFF4F6F8\" bordersize=\"1\" bordercolor=\"#FF7A8591\">"
    L" <HorizontalLayout height=\"32\" bkcolor=\"#FF2C6AAE\" inset=\"8,0,0,0\">"
    L"  <Label name=\"title\" text=\"车辆监控 — 200%\" textcolor=\"#FFFFFFFF\"/>"
    L" </HorizontalLayout>"
    L" <VerticalLayout inset=\"12,12,12,12\" childpadding=\"8\">"
    L"  <Label name=\"cjk\" text=\"报警信息：沪A12345 超速\" height=\"24\"/>"
    L"  <HorizontalLayout height=\"28\" childpadding=\"8\">"
    L"   <CheckBox name=\"chk\" text=\"GPS\" width=\"80\" selected=\"true\""
    L"    textpadding=\"20,0,0,0\""
    L"    normalimage=\"file='checkbox.png' source='0,0,16,16' dest='0,2,16,18'\""
    L"    selectedimage=\"file='checkbox.png' source='32,0,48,16' dest='0,2,16,18'\"/>"
    L"   <Button name=\"ok\" text=\"确定\" width=\"80\""
    L"    normalimage=\"file='button.png' source='0,0,80,28' corner='4,4,4,4'\"/>"
    L"  </HorizontalLayout>"
    L"  <Wnd name=\"host\" height=\"60\"/>"
    L" </VerticalLayout>"
    L"</VerticalLayout></Window>";

// A child window that shows the same checked check box at its top left.
const wchar_t kChildSkin[] =
    L"<Window><VerticalLayout bkcolor=\"#FFD02020\">"
    L"<Control height=\"16\" bkimage=\"file='checkbox.png' source='32,0,48,16' dest='0,0,16,16'\"/>"
    L"</VerticalLayout></Window>";

// Keeps the scale in a suite of its own, because GDK_SCALE holds for the whole process once GDK
// has opened the display. The inherited fixture sets the skin folder before each test and clears
// the image cache after it.
class GtkScaleTest : public gtktest::DisplayTest {
protected:
    // Runs once before the first test of the suite. StartDisplay puts GDK_SCALE=2 into the
    // environment before it starts the back end, since a later change would have no effect.
    static void SetUpTestSuite() { StartDisplay("2"); }
};

// Takes one screenshot of a window with a child window in it and compares both check boxes with
// the 200% picture, pixel by pixel. Positions come from the layout, so each is doubled before it
// is used in the screenshot.
TEST_F(GtkScaleTest, SkinWindowDrawsTwiceThePixelsFromThe200PercentPictures) {
    const std::string title = "norvane-gtk-scale2";
    TestWindow window(kSkin);
    ASSERT_TRUE(ShowOnScreen(window, title, 40, 40));
    // Guards the figures below: at scale 1 the doubled coordinates would point at the wrong places
    // or outside the picture.
    ASSERT_EQ(gtk_widget_get_scale_factor(NativeWindow(title)), 2);
    auto& pm = window.m_PaintManager;
    RECT client{};
    win::GetClientRect(window, &client);
    EXPECT_EQ(client.right, 360) << "the layout stays in layout units";

    // A child window draws at the same scale.
    auto* host = static_cast<dui::CWndUI*>(pm.FindControl(L"host")->GetInterface(L"Wnd"));
    ASSERT_NE(host, nullptr);
    TestWindow child(kChildSkin);
    ASSERT_TRUE(child.Create(window, L"child", WS_CHILD | WS_VISIBLE, 0, 0, 0, 10, 10));
    ASSERT_TRUE(host->Attach(child));

    // The condition is never true, so this simply runs the loop for 300 ms and lets the parent and
    // the child paint before the screenshot is taken.
    dui::test::PumpUntil([] { return false; }, 300);
    std::string path = std::string(SCREENSHOT_DIR) + "gtk_scale2.png";
    ASSERT_TRUE(dui::test::SaveScreenshot(pm, path));
    cairo_surface_t* shot = LoadPng(path);
    ASSERT_NE(shot, nullptr);
    // The skin asks for 360 by 240 layout units, so the picture must be 360 * 2 = 720 wide and 240
    // * 2 = 480 high.
    EXPECT_EQ(cairo_image_surface_get_width(shot), 720);
    EXPECT_EQ(cairo_image_surface_get_height(shot), 480);

    RECT chk = pm.FindControl(L"chk")->GetPos();
    // The skin's dest begins 2 units below the top of the control, so the 2 is added before
    // doubling. For a control at top 50 the picture starts at pixel row (50 + 2) * 2 = 104.
    PictureMatch m = CompareWithCheckBox(shot, chk.left * 2, (chk.top + 2) * 2);
    // At most 32 * 32 = 1024 pixels can count. The minimum also catches a picture that failed to
    // load, for which all the counts stay 0 and the check for unlike200 would pass without
    // comparing anything.
    EXPECT_GT(m.opaque, 300);
    EXPECT_GT(m.unlike100, 10) << "the test's pixels cannot tell the two pictures apart";
    EXPECT_EQ(m.unlike200, 0) << "not drawn from the 200% picture";

    RECT at = host->GetPos();
    // The child's picture has its dest at 0,0, so it starts exactly at the host control's corner
    // and needs no offset.
    PictureMatch c = CompareWithCheckBox(shot, at.left * 2, at.top * 2);
    EXPECT_EQ(c.unlike200, 0) << "the child window is not drawn from the 200% picture";
    // Four display pixels in from the bottom right corner is well below the 16-unit picture, so
    // the child's plain background must show there. The mask drops the alpha byte before the
    // colours are compared.
    EXPECT_EQ(PixelAt(shot, at.right * 2 - 4, at.bottom * 2 - 4) & 0xFFFFFF, 0xD02020u);

    RECT cjk = pm.FindControl(L"cjk")->GetPos();
    EXPECT_GT(gtktest::InkIn(shot, RECT{cjk.left * 2, cjk.top * 2, cjk.right * 2, cjk.bottom * 2}),
              400)
        << "the CJK label is not drawn";
    cairo_surface_destroy(shot);
    win::DestroyWindow(child);
    win::DestroyWindow(window);
    dui::test::PumpPending();
}

TEST_F(GtkScaleTest, RealInputArrivesInLayoutUnits) {
    const std::string title = "norvane-gtk-scale2-input";
    TestWindow window(kSkin);
    std::vector<POINT> presses;
    // Set before the window is created, so the handler is in place for the first press. It keeps a
    // pointer to the vector, which therefore has to outlive the window's messages.
    gtktest::RecordPresses(window, &presses);
    dui::test::NotifyRecorder rec(window.m_PaintManager);
    ASSERT_TRUE(ShowOnScreen(window, title, 60, 60));
    ASSERT_EQ(gtk_widget_get_scale_factor(NativeWindow(title)), 2);

    ASSERT_TRUE(gtktest::RealClick(window.m_PaintManager, title, L"ok"));
    EXPECT_TRUE(dui::test::PumpUntil([&] { return gtktest::Has(rec, L"click ok"); }));
    ASSERT_FALSE(presses.empty());
    RECT ok = window.m_PaintManager.FindControl(L"ok")->GetPos();
    // RealClick works out the centre in layout units and RealButton doubles it for the X server. A
    // button from 100 to 180 is pressed at display pixel 280 and has to be reported at 140 again.
    EXPECT_EQ(presses[0].x, (ok.left + ok.right) / 2);
    EXPECT_EQ(presses[0].y, (ok.top + ok.bottom) / 2);

    // A child window's widget takes a click in its own layout units too.
    auto* host = static_cast<dui::CWndUI*>(
        window.m_PaintManager.FindControl(L"host")->GetInterface(L"Wnd"));
    TestWindow child(kChildSkin);
    std::vector<POINT> childPresses;
    gtktest::RecordPresses(child, &childPresses);
    ASSERT_TRUE(child.Create(window, L"child", WS_CHILD | WS_VISIBLE, 0, 0, 0, 10, 10));
    ASSERT_TRUE(host->Attach(child));
    dui::test::PumpUntil([] { return false; }, 200);
    RECT at = host->GetPos();
    GdkWindow* gdk = ClientGdkWindow(title);
    // The point lies 50 right of and 20 below the host's corner, in the parent's layout units. The
    // child must report exactly 50,20: neither the doubled pixels nor the parent's coordinates.
    ASSERT_TRUE(gtktest::RealButton(gdk, at.left + 50, at.top + 20, 1, GdkModifierType(0),
                                    GDK_BUTTON_PRESS));
    gtktest::RealButton(gdk, at.left + 50, at.top + 20, 1, GDK_BUTTON1_MASK, GDK_BUTTON_RELEASE);
    ASSERT_TRUE(dui::test::PumpUntil([&] { return !childPresses.empty(); }));
    EXPECT_EQ(childPresses[0].x, 50);
    EXPECT_EQ(childPresses[0].y, 20);
    win::DestroyWindow(child);
    win::DestroyWindow(window);
    dui::test::PumpPending();
}

// A shadow's pixels are given in layout units; on screen they cover the
// shadow window's twice-as-many pixels, translucent all around the window.
TEST_F(GtkScaleTest, ShadowsCoverTheirWindowAtTheDisplaysScale) {
    // Declared before the windows so that it is destroyed after them. The shadow's translucent
    // pixels can only be read back as such while a compositor runs.
    gtktest::Compositor compositor;
    ASSERT_TRUE(compositor.Start()) << "xcompmgr did not start";
    TestWindow window(L"<Window size=\"240,160\"><VerticalLayout bkcolor=\"#FFF4F6F8\"/></Window>");
    ASSERT_TRUE(ShowOnScreen(window, "norvane-gtk-scale2-shadow", 60, 60));
    dui::CShadowUI shadow;
    shadow.SetSize(8);
    shadow.SetSharpness(6);
    shadow.SetDarkness(180);
    shadow.SetPosition(0, 0);
    shadow.Create(&window.m_PaintManager);
    auto* native = static_cast<GtkWidget*>(dui::NativeWidgetOf(shadow.GetHWND()));
    ASSERT_NE(native, nullptr);
    // The native widget's GdkWindow is used below, so the shadow has to be mapped first. The extra
    // 300 ms let it paint.
    ASSERT_TRUE(dui::test::PumpUntil([&] { return gtk_widget_get_mapped(native) != FALSE; }));
    dui::test::PumpUntil([] { return false; }, 300);

    GdkWindow* gdk = gtk_widget_get_window(native);
    const int w = gdk_window_get_width(gdk), h = gdk_window_get_height(gdk);
    // The window is 240 wide and the shadow adds its size of 8 on both sides: 240 + 2 * 8 = 256
    // layout units.
    EXPECT_EQ(w, 256);
    GdkPixbuf* px = gdk_pixbuf_get_from_window(gdk, 0, 0, w, h);
    ASSERT_NE(px, nullptr);
    ASSERT_TRUE(gdk_pixbuf_get_has_alpha(px));
    EXPECT_EQ(gdk_pixbuf_get_width(px), 2 * w);
    EXPECT_EQ(gdk_pixbuf_get_height(px), 2 * h);
    // Each pixel has four bytes with alpha last, which holds because the pixbuf was checked for an
    // alpha channel above. Rows are found through the rowstride, as they may be padded.
    auto alpha = [&](int x, int y) {  // display pixels
        return gdk_pixbuf_get_pixels(px)[y * gdk_pixbuf_get_rowstride(px) + x * 4 + 3];
    };
    // The middle of each side, 8 display pixels in from the edge. With w = 256 the picture is 512
    // wide, so the right-hand point is 512 - 9 = 503, the mirror of 8. The shadow's border is 8 *
    // 2 = 16 pixels wide, so each point lies halfway into it.
    for (auto [x, y] : {std::pair{8, h}, std::pair{2 * w - 9, h}, std::pair{w, 8},
                        std::pair{w, 2 * h - 9}}) {
        EXPECT_GT(alpha(x, y), 40) << "no shadow at " << x << "," << y;
        EXPECT_LT(alpha(x, y), 255) << "not translucent at " << x << "," << y;
    }
    // In display pixels (w, h) is the centre of a picture of 2w by 2h, where the shadow must leave
    // a hole for its window.
    EXPECT_EQ(alpha(w, h), 0) << "the shadow covers its window";
    g_object_unref(px);
    win::DestroyWindow(window);
    dui::test::PumpPending();
}

}  // namespace
