// The web-view control in a real skinned window under Xvfb: the page shows
// in the control's place inside the window, the control's script queue moves
// a vehicle marker, a real click on the marker reaches native code through
// "clickCar", and the window's screenshot shows the marker. The preview
// page's map dialog shows its view the same way.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "HostWindow.h"
#include "WebKitEnv.h"
#include "dui/CairoRender.h"
#include "dui/GtkBackend.h"
#include "dui/test/DuiTest.h"
#include "web/JsText.h"
#include "web/PreviewMapDlg.h"
#include "win/CodePage.h"
#include "win/Path.h"
#include "win/Window.h"

namespace {

// Pixels of the live map's marker blue (#1565c0) inside `rc` of the picture.
int MarkerBlueIn(cairo_surface_t* shot, const RECT& rc) {
    int blue = 0;
    const int stride = cairo_image_surface_get_stride(shot);
    const int w = cairo_image_surface_get_width(shot), h = cairo_image_surface_get_height(shot);
    for (int y = std::max<int>(rc.top, 0); y < std::min<int>(rc.bottom, h); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(shot) + y * stride);
        for (int x = std::max<int>(rc.left, 0); x < std::min<int>(rc.right, w); ++x) {
            int r = (row[x] >> 16) & 255, g = (row[x] >> 8) & 255, b = row[x] & 255;
            blue += std::abs(r - 0x15) < 12 && std::abs(g - 0x65) < 12 && std::abs(b - 0xc0) < 12;
        }
    }
    return blue;
}

// The GTK back end on the display, the program folder of the run, a skinned
// window with the map control, and the clicks on the page's vehicles.
class WkeWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // GDK's test helpers send core X events (see the UI layer's GTK tests).
        setenv("GDK_CORE_DEVICE_EVENTS", "1", 1);
        wketest::PrepareWebKit();
        const char* run = std::getenv("NORVANE_RUN_DIR");
        ASSERT_NE(run, nullptr);
        ASSERT_TRUE(dui::StartGtkBackend()) << "no display";
        started_ = true;
        win::SetProgramFolder(win::Utf8ToWide(std::string(run) + "/"));
        wke::BindFunction("clickCar", 1, [this](const std::vector<std::wstring>& a) { clicked = a; });
        ASSERT_TRUE(host.Create(nullptr, L"norvane-web-map", UI_WNDSTYLE_FRAME, 0, 20, 20, 0, 0));
        host.ShowWindow(true);
        map = host.Map();
        ASSERT_NE(map, nullptr);
        ASSERT_NE(map->GetWindow(), nullptr);
    }
    void TearDown() override {
        if (!started_) return;
        host.Close();
        dui::test::PumpUntil([&] { return !win::IsWindow(host.GetHWND()); });
        wke::UnbindAll();
        dui::StopGtkBackend();
    }
    // A press and release of the first button at a point of the window, through the X server.
    void ClickAt(int x, int y) {
        GdkWindow* gdk = gtk_widget_get_window(static_cast<GtkWidget*>(dui::NativeWidgetOf(host.GetHWND())));
        ASSERT_TRUE(gdk_test_simulate_button(gdk, x, y, 1, GdkModifierType(0), GDK_BUTTON_PRESS));
        ASSERT_TRUE(gdk_test_simulate_button(gdk, x, y, 1, GDK_BUTTON1_MASK, GDK_BUTTON_RELEASE));
    }

    std::vector<std::wstring> clicked;
    webtest::HostWindow host;
    kvweb::CWkeWebkitUI* map = nullptr;

private:
    bool started_ = false;
};

TEST_F(WkeWindow, LiveMapInASkinWindowMovesTheMarkerAndTakesARealClick) {
    HWND viewHwnd = map->GetWindow()->GetHWND();
    auto* view = static_cast<GtkWidget*>(map->GetWindow()->View()->NativeWidget());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(gtk_widget_get_parent(view), dui::NativeWidgetOf(viewHwnd));
    EXPECT_EQ(gtk_widget_get_toplevel(view), dui::NativeWidgetOf(host.GetHWND()));

    map->LoadUrl(L"map\\amapMap.html");
    ASSERT_TRUE(dui::test::PumpUntil([] { return kvweb::IsPageReady(); }, 15000))
        << "the page never called notifyinited";
    map->QueueJs(L"MoveCar('Bus-101','31.2304','121.4737','90','2026-12-17 08:00:00','35 km/h','0','','')");
    map->QueueJs(L"MoveCar('Bus-101','31.2330','121.4760','90','2026-12-17 08:00:30','38 km/h','0','','')");
    map->QueueJs(L"NorvaneMap.map.setView([31.2330, 121.4760], 16, {animate: false})");
    ASSERT_TRUE(dui::test::PumpUntil([&] { return map->QueuedCount() == 0; }, 5000));
    EXPECT_EQ(map->RunJs(L"String(JSON.parse(NorvaneMap.state()).cars['Bus-101'].lat)"), L"31.233");

    // The page covers the control's rectangle of the window.
    RECT rc = map->GetPos();
    GtkAllocation a;
    gtk_widget_get_allocation(view, &a);
    EXPECT_EQ(a.width, rc.right - rc.left);
    EXPECT_EQ(a.height, rc.bottom - rc.top);

    // A press and release over the marker, through the X server at the
    // window's coordinates, reach the page and come back as "clickCar".
    std::wstring centre = map->RunJs(
        L"(function(){var r=document.querySelector('.norvane-car').getBoundingClientRect();"
        L"return Math.round(r.left+r.width/2)+','+Math.round(r.top+r.height/2);})()");
    int x = 0, y = 0;
    ASSERT_EQ(std::swscanf(centre.c_str(), L"%d,%d", &x, &y), 2) << win::WideToUtf8(centre);
    ClickAt(x + rc.left, y + rc.top);
    ASSERT_TRUE(dui::test::PumpUntil([&] { return !clicked.empty(); }, 5000));
    EXPECT_EQ(clicked, std::vector<std::wstring>{L"Bus-101"});

    // Let the view paint, then look at the window as the display shows it.
    dui::test::PumpUntil([] { return false; }, 700);
    std::string path = std::string(SCREENSHOT_DIR) + "web_map_window.png";
    ASSERT_TRUE(dui::test::SaveScreenshot(host.Manager(), path));
    cairo_surface_t* shot = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(shot), CAIRO_STATUS_SUCCESS);
    EXPECT_GT(MarkerBlueIn(shot, rc), 40) << "no marker in " << path;
    EXPECT_EQ(MarkerBlueIn(shot, RECT{0, 0, 640, rc.top}), 0) << "the page spills over the skin";
    cairo_surface_destroy(shot);

    // Hidden with its control.
    map->SetInternVisible(false);
    EXPECT_TRUE(dui::test::PumpUntil([&] { return !gtk_widget_get_mapped(view); }));
    map->SetInternVisible(true);
    EXPECT_TRUE(dui::test::PumpUntil([&] { return gtk_widget_get_mapped(view); }));

    // The preview page's second map shows in its child window's place too.
    kvweb::CPreviewMapDlg preview(nullptr);
    ASSERT_TRUE(preview.Create(host.GetHWND(), RECT{10, 50, 210, 200}));
    auto* previewView = static_cast<GtkWidget*>(preview.Browser()->NativeWidget());
    EXPECT_EQ(gtk_widget_get_parent(previewView), dui::NativeWidgetOf(preview.GetHWND()));
    EXPECT_TRUE(dui::test::PumpUntil([&] {
        gtk_widget_get_allocation(previewView, &a);
        return a.width == 200 && a.height == 150;
    }));
}

// A fleet's moves reach the page packed, one call a batch: each vehicle where
// its move puts it, a hostile name shown as text. With more vehicles near
// the view than it shows as markers they are dots on one canvas, without
// names, and a real click on a dot names its vehicle.
TEST_F(WkeWindow, FleetMovesPackedPlaceEveryVehicleAndItsDotTakesARealClick) {
    map->LoadUrl(L"map\\amapMap.html?tiles=");
    ASSERT_TRUE(dui::test::PumpUntil([] { return kvweb::IsPageReady(); }, 15000));
    map->QueueJs(L"NorvaneMap.map.setView([31.2304, 121.4737], 15, {animate: false})");
    auto move = [&](const std::wstring& name, double lat, double lon) {
        map->QueueCallFor(L"MoveCar\n" + name, L"MoveCars",
                          {name, std::to_wstring(lat), std::to_wstring(lon), L"90", L"2026-12-17 08:00:00",
                           L"35 km/h", L"0", L"", L""});
    };
    auto run = [&](const std::wstring& script) { return win::WideToUtf8(map->RunJs(script)); };
    auto car = [&](const std::wstring& name, const wchar_t* field) {
        return run(L"String(JSON.parse(NorvaneMap.state()).cars[" + kvweb::JsQuote(name) + L"]." + field + L")");
    };
    const std::wstring hostile = L"<b id=\"pwned\">x</b> '\"\\|~%25%7C\n";
    move(hostile, 31.2304, 121.4737);
    move(L"Bus-1", 31.2310, 121.4750);
    move(L"Bus-1", 31.2320, 121.4760);  // replaces the waiting one
    ASSERT_TRUE(dui::test::PumpUntil([&] { return map->QueuedCount() == 0; }, 5000));
    EXPECT_EQ(car(hostile, L"lat"), "31.2304");
    EXPECT_EQ(car(hostile, L"lon"), "121.4737");
    EXPECT_EQ(car(L"Bus-1", L"lat"), "31.232");
    EXPECT_EQ(car(L"Bus-1", L"marker"), "true");
    EXPECT_EQ(run(L"String(document.getElementById('pwned'))"), "null");
    EXPECT_EQ(run(L"String([].some.call(document.querySelectorAll('.norvane-car-label'), function (e) { return "
                  L"e.textContent === " + kvweb::JsQuote(hostile) + L"; }))"),
              "true");

    // 400 more around it, 0.0005 degrees apart (about 12 pixels at zoom 15).
    for (int i = 0; i < 400; ++i)
        move(L"Car-" + std::to_wstring(i), 31.2250 + 0.0005 * (i / 20), 121.4690 + 0.0005 * (i % 20));
    ASSERT_TRUE(dui::test::PumpUntil([&] { return map->QueuedCount() == 0; }, 5000));
    EXPECT_EQ(run(L"(function () { var c = JSON.parse(NorvaneMap.state()).cars, wrong = 0;"
                  L"  for (var i = 0; i < 400; ++i) { var v = c['Car-' + i];"
                  L"    if (!v || Math.abs(v.lat - (31.2250 + 0.0005 * Math.floor(i / 20))) > 1e-6 ||"
                  L"        Math.abs(v.lon - (121.4690 + 0.0005 * (i % 20))) > 1e-6) ++wrong; }"
                  L"  return String(wrong); })()"),
              "0");
    // The names fade out.
    EXPECT_TRUE(dui::test::PumpUntil(
        [&] { return run(L"String(document.querySelectorAll('.norvane-car, .norvane-car-label').length)") == "0"; },
        5000));
    EXPECT_TRUE(dui::test::PumpUntil([&] { return std::atoi(run(L"String(JSON.parse(NorvaneMap.state()).dots)").c_str()) > 300; }, 5000))
        << run(L"NorvaneMap.state()").substr(0, 300);
    EXPECT_EQ(car(hostile, L"lat"), "31.2304");

    // A click on a dot, through the X server.
    const RECT rc = map->GetPos();
    int x = 0, y = 0;
    const std::string at = run(L"(function () { var p = NorvaneMap.map.latLngToContainerPoint([31.2250 + 0.0005 * 7, "
                               L"121.4690 + 0.0005 * 13]); return Math.round(p.x) + ',' + Math.round(p.y); })()");
    ASSERT_EQ(std::sscanf(at.c_str(), "%d,%d", &x, &y), 2) << at;
    ClickAt(x + rc.left, y + rc.top);
    ASSERT_TRUE(dui::test::PumpUntil([&] { return !clicked.empty(); }, 5000));
    EXPECT_EQ(clicked, std::vector<std::wstring>{L"Car-153"});

    // The hostile vehicle's information, escaped.
    map->QueueJs(L"ShowCarInfo(" + kvweb::JsQuote(hostile) + L")");
    ASSERT_TRUE(dui::test::PumpUntil([&] { return car(hostile, L"popup") == "true"; }, 5000));
    EXPECT_EQ(run(L"String(document.getElementById('pwned'))"), "null");
    EXPECT_NE(run(L"document.querySelector('.leaflet-popup-content').innerHTML").find("&lt;b id="), std::string::npos);
}

}  // namespace
