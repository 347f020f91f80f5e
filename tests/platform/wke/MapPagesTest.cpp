// Every function of the map pages, run in WebKitGTK through the web view the
// program uses: each call's effect is read back with a script query, and the
// pages' calls of the native functions arrive through the bindings.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "WebKitEnv.h"
#include "sim/geo/GeoService.h"
#include "wke/WebKitView.h"
#include "wke/WebView.h"

#include <gtk/gtk.h>
#include "win/CodePage.h"
#include "win/Path.h"

namespace {

using Calls = std::vector<std::pair<std::string, std::vector<std::wstring>>>;

// Loads the map pages into a web view and checks them from outside. Scripts go in through EvalJs,
// the page's state comes back as JSON text from NorvaneMap.state(), and calls from the page to
// native functions are recorded in calls_, which Count and Last read. The functions are bound
// before a page is opened, and Open returns once the page has called notifyinited, so a test can
// run scripts right after it. The record grows for the length of a test, so a test that opens
// several pages clears it before each one. GeoPage adds a local geocoding service for the address
// page.
class MapPage : public ::testing::Test {
protected:
    // GeoPage inherits this, so it runs once for each of the two suites and has to bear a second
    // call in the same process.
    static void SetUpTestSuite() { wketest::PrepareWebKit(); }

    // Needs NORVANE_RUN_DIR to name a prepared program folder. Page addresses are relative to that
    // folder, so it is set before a view loads anything.
    void SetUp() override {
        const char* run = std::getenv("NORVANE_RUN_DIR");
        ASSERT_NE(run, nullptr);
        runDir_ = run;
        win::SetProgramFolder(win::Utf8ToWide(runDir_ + "/"));
        for (const char* name : {"notifyinited", "clickCar", "InsertRegionData2", "getgeo"}) {
            std::string n = name;
            // The name is copied into the handler, since the handler outlives this loop. It also
            // holds the fixture's pointer, so it must be unbound before the fixture is gone.
            wke::BindFunction(n, 1, [this, n](const std::vector<std::wstring>& args) { calls_.push_back({n, args}); });
        }
    }
    // The view goes first, so that no page is left to call the handlers while they are removed.
    void TearDown() override {
        view_.reset();
        wke::UnbindAll();
        win::SetProgramFolder(L"");
    }

    // Replaces an earlier view. The wait is satisfied by a notifyinited already on record, so
    // clear calls_ before opening a second page, or the test goes on before that page is ready.
    void Open(const std::string& page, const std::string& query = "") {
        view_ = wke::CreateWebView();
        ASSERT_NE(view_, nullptr);
        view_->Resize(800, 600);
        view_->LoadUrl(win::Utf8ToWide("map\\" + page + query));
        ASSERT_TRUE(wketest::WaitFor([&] { return Count("notifyinited") > 0; }))
            << page << " never reported ready: " << Eval("location.href + ' ' + document.readyState + ' ' + typeof L + ' ' + typeof notifyinited");
    }
    std::string Eval(const std::string& script) { return win::WideToUtf8(view_->EvalJs(win::Utf8ToWide(script))); }
    // Text that does not start with a number, such as null, reads as 0; use State where that
    // difference matters.
    double Number(const std::string& script) { return std::atof(Eval(script).c_str()); }
    void Run(const std::string& script) { Eval(script); }
    size_t Count(const std::string& name) const {
        size_t n = 0;
        for (const auto& c : calls_) n += c.first == name;
        return n;
    }
    // Searches from the newest call backwards. The result is empty when the function was not
    // called, so check Count before indexing into it.
    std::vector<std::wstring> Last(const std::string& name) const {
        for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)
            if (it->first == name) return it->second;
        return {};
    }
    // Nothing is escaped, so the text must not contain a single quote or a backslash.
    static std::string Quote(const std::string& text) { return "'" + text + "'"; }
    // The path is appended to the parsed state: .track gives
    // String(JSON.parse(NorvaneMap.state()).track). The answer is text, so a missing position
    // compares as "null" and a flag as "true".
    std::string State(const std::string& path) { return Eval("String(JSON.parse(NorvaneMap.state())" + path + ")"); }

    std::string runDir_;
    std::unique_ptr<wke::WebView> view_;
    Calls calls_;
};

TEST_F(MapPage, EveryPageOffersEveryFunctionInItsLanguage) {
    const std::map<std::string, std::pair<std::string, std::string>> pages = {
        {"amapMap.html", {"zh_cn", "gcj02"}},    {"baiduMap.html", {"zh_cn", "bd09"}},
        {"GoogleMap.html", {"zh_cn", "gcj02"}},  {"GoogleMapTW.html", {"zh_tw", "gcj02"}},
        {"GoogleMapEN.html", {"en", "gcj02"}},
    };
    const char* functions[] = {"MoveCar", "ShowCarInfo", "SetConvertCoorFlag", "setMapLanguage", "initialize",
                               "CleanHistoryPath", "AddHistoryPath", "DrawHistoryPath", "ShowHistoryPoint",
                               "AddHistoryPath_dashship", "DrawHistoryPath_dashship", "ShowHistoryPoint_dashship",
                               "drawCircle", "drawRectangle", "getDistance", "deleteAllOverlays", "showCircle",
                               "FillRegion", "setTrad", "bdGEO", "bdGEO_En"};
    for (const auto& [page, expect] : pages) {
        // Without this, the notifyinited of the page before would end the wait in Open at once.
        calls_.clear();
        Open(page);
        for (const char* f : functions) EXPECT_EQ(Eval(std::string("typeof ") + f), "function") << page << " " << f;
        EXPECT_EQ(State(".lang"), expect.first) << page;
        EXPECT_EQ(State(".datum"), expect.second) << page;
    }
}

TEST_F(MapPage, MoveCarPlacesMovesAndKeepsTheMarkerWithoutAFix) {
    Open("amapMap.html");
    Run("MoveCar('Bus-101','31.2304','121.4737','90','2026-12-17 08:00:00','35 km/h','0','','')");
    EXPECT_NEAR(Number("JSON.parse(NorvaneMap.state()).cars['Bus-101'].lat"), 31.2304, 1e-9);
    Run("MoveCar('Bus-101','31.2400','121.5000','90','2026-12-17 08:00:30','40 km/h','0','Overspeed','')");
    EXPECT_NEAR(Number("JSON.parse(NorvaneMap.state()).cars['Bus-101'].lon"), 121.5, 1e-9);
    // Zero coordinates mean that there is no fix: the marker stays at 31.24 from the move before,
    // while the texts, such as the time, are still updated.
    Run("MoveCar('Bus-101','0.0','0.0','0.0','2026-12-17 08:01:00','','0','','')");
    EXPECT_NEAR(Number("JSON.parse(NorvaneMap.state()).cars['Bus-101'].lat"), 31.24, 1e-9);
    EXPECT_EQ(State(".cars['Bus-101'].info.time"), "2026-12-17 08:01:00");
    // A vehicle never fixed has no marker; bad numbers draw nothing.
    Run("MoveCar('Bus-105','abc','121','0','t','','0','','')");
    // The vehicle is listed all the same, only without a position.
    EXPECT_EQ(State(".cars['Bus-105'].lat"), "null");
}

TEST_F(MapPage, ClickingAMarkerCallsClickCarAndShowCarInfoOpensEscapedInfo) {
    Open("GoogleMapEN.html");
    // The name carries markup and a quote. The C++ escape leaves \' in the script, so the vehicle
    // is called <b>Bus</b> '7.
    Run("MoveCar('<b>Bus</b> \\'7','31.23','121.47','0','2026-12-17 08:00:00','10 km/h','0','','')");
    Run("document.querySelector('.norvane-car').dispatchEvent(new MouseEvent('click', {bubbles: true}))");
    ASSERT_TRUE(wketest::WaitFor([&] { return Count("clickCar") > 0; }));
    // Native code receives the name as it was given, not in its escaped form.
    EXPECT_EQ(Last("clickCar"), std::vector<std::wstring>{L"<b>Bus</b> '7"});
    Run("ShowCarInfo('<b>Bus</b> \\'7')");
    EXPECT_EQ(State(".cars['<b>Bus</b> \\'7'].popup"), "true");
    std::string popup = Eval("document.querySelector('.leaflet-popup-content').innerHTML");
    // innerHTML shows the entities only if the name was inserted as text; inserted as markup it
    // would appear as a real b element.
    EXPECT_NE(popup.find("&lt;b&gt;Bus&lt;/b&gt;"), std::string::npos) << popup;
    EXPECT_NE(popup.find("Speed"), std::string::npos) << popup;
}

// The followed vehicle gets ShowCarInfo after each of its moves: the page
// changes only what the move changed, and moves the map only to keep the
// vehicle well inside the view, so that a fleet at rest costs no drawing.
TEST_F(MapPage, FollowedVehicleShownAgainChangesOnlyWhatMoved) {
    Open("GoogleMapEN.html", "?tiles=");  // tiles fading in would change the page meanwhile
    const std::string move = "MoveCar('Bus-101','31.2304','121.4737','90','2026-12-17 08:00:00','35 km/h','0','','')";
    Run(move);
    Run("ShowCarInfo('Bus-101')");
    ASSERT_EQ(State(".cars['Bus-101'].popup"), "true");
    // The first show centres the map on it.
    const std::string centred =
        "String(NorvaneMap.map.getCenter().distanceTo(L.latLng(JSON.parse(NorvaneMap.state()).cars['Bus-101'])) < 1)";
    // distanceTo measures in metres, so centred means within one metre. It is polled because the
    // map may still be moving.
    ASSERT_TRUE(wketest::WaitFor([&] { return Eval(centred) == "true"; }));
    // Installed only after the first show has settled, so that its changes are not counted. The
    // observer's callback runs once the changing script has finished, which is why the count is
    // read by a later Eval.
    Run("window.changes = 0; window.log = []; new MutationObserver(function (l) { changes += l.length; l.forEach(function (m) { log.push(m.type + ' ' + m.target.className + ' ' + m.attributeName); }); })"
        ".observe(document.body, {subtree: true, childList: true, attributes: true, characterData: true})");
    const std::string centre = "NorvaneMap.map.getCenter().lat + ',' + NorvaneMap.map.getCenter().lng";
    // Kept as text and compared exactly, so even a tiny shift of the map shows.
    const std::string at = Eval(centre);
    // The same position and texts as before: neither this call nor the show after it may touch the
    // document.
    Run(move);
    Run("ShowCarInfo('Bus-101')");
    EXPECT_EQ(Number("changes"), 0) << Eval("JSON.stringify(window.log)");
    // A short move inside the view: the marker and the texts, not the map.
    Run("MoveCar('Bus-101','31.2310','121.4745','90','2026-12-17 08:00:05','36 km/h','0','','')");
    Run("ShowCarInfo('Bus-101')");
    EXPECT_GT(Number("changes"), 0);
    EXPECT_EQ(Eval(centre), at);
    EXPECT_NE(Eval("document.querySelector('.leaflet-popup-content').innerHTML").find("36 km/h"), std::string::npos);
    // Near the edge of the view the map follows it.
    Run("var b = NorvaneMap.map.getBounds(); MoveCar('Bus-101', String(b.getNorth() - 0.05 * (b.getNorth() - b.getSouth())),"
        " String(b.getEast() - 0.05 * (b.getEast() - b.getWest())),'90','2026-12-17 08:00:10','36 km/h','0','','')");
    // The vehicle is now 5% of the view's height and width in from the north-east corner. It is
    // still visible, but too near the edge, so showing it has to centre the map again.
    Run("ShowCarInfo('Bus-101')");
    ASSERT_TRUE(wketest::WaitFor([&] { return Eval(centred) == "true"; }));
    EXPECT_NE(Eval(centre), at);
}

TEST_F(MapPage, ConversionSwitchMovesPointsIntoThePageDatum) {
    for (const char* page : {"amapMap.html", "baiduMap.html"}) {
        calls_.clear();
        Open(page);
        // With the switch on, positions are taken as needing conversion into the page's datum;
        // with 0 they are placed as given.
        Run("SetConvertCoorFlag(1)");
        Run("MoveCar('A','31.2304','121.4737','0','t','','0','','')");
        double gcjLon = Number("JSON.parse(NorvaneMap.state()).cars['A'].lon");
        // At this latitude 0.003 degrees of longitude is about 285 metres.
        EXPECT_GT(gcjLon - 121.4737, 0.003) << page;  // the offset in Shanghai is some hundreds of metres
        Run("SetConvertCoorFlag(0)");
        // The same vehicle and input again, so the switch alone accounts for the difference.
        Run("MoveCar('A','31.2304','121.4737','0','t','','0','','')");
        EXPECT_NEAR(Number("JSON.parse(NorvaneMap.state()).cars['A'].lon"), 121.4737, 1e-9) << page;
        if (std::string(page) == "baiduMap.html") {
            // BD-09 adds a further shift on top of that of GCJ-02, so this limit is three times
            // the one above; a page that stopped at GCJ-02 would not reach it.
            EXPECT_GT(gcjLon - 121.4737, 0.009);
        }
    }
}

TEST_F(MapPage, LanguageSwitchAndTilesFromTheSetting) {
    Open("GoogleMap.html", "?tiles=http%3A%2F%2F127.0.0.1%3A9%2F%7Blang%7D%2F%7Bz%7D%2F%7Bx%7D%2F%7By%7D.png");
    // The page decodes the setting and fills in {lang} itself, leaving {z}, {x} and {y} for the
    // tile layer.
    EXPECT_EQ(State(".tiles"), "http://127.0.0.1:9/zh_cn/{z}/{x}/{y}.png");
    Run("setMapLanguage('en')");
    EXPECT_EQ(State(".lang"), "en");
    EXPECT_EQ(State(".tiles"), "http://127.0.0.1:9/en/{z}/{x}/{y}.png");
    // An unknown language is ignored and the last valid one stays.
    Run("setMapLanguage('xx')");
    EXPECT_EQ(State(".lang"), "en");
}

TEST_F(MapPage, HistoryTrackIsAddedDrawnReplayedAndCleaned) {
    Open("GoogleMapTW.html");
    Run("initialize(null,null, 0, 'zh_cn')");
    Run("CleanHistoryPath()");
    Run("AddHistoryPath('Bus-101','31.2304','121.4737','0','t1','10 km/h','1.0 km','')");
    Run("AddHistoryPath('Bus-101','31.2350','121.4800','0','t2','12 km/h','1.2 km','')");
    Run("AddHistoryPath('Bus-101','bad','121.4800','0','t3','12 km/h','1.2 km','')");
    // The third call has an unreadable latitude and is dropped, so later indexes count accepted
    // points only.
    EXPECT_EQ(State(".track"), "2");
    Run("DrawHistoryPath()");
    EXPECT_EQ(State(".trackDrawn"), "2");
    // Indexes start at 0, so this is the second point, at latitude 31.2350 and with the texts of
    // t2.
    Run("ShowHistoryPoint('1')");
    EXPECT_NEAR(Number("JSON.parse(NorvaneMap.state()).trackMarker[0]"), 31.235, 1e-9);
    EXPECT_NE(State(".trackPopup").find("t2"), std::string::npos) << "the texts added with the point";
    Run("ShowHistoryPoint('7')");  // out of range: stays
    EXPECT_NEAR(Number("JSON.parse(NorvaneMap.state()).trackMarker[0]"), 31.235, 1e-9);
    Run("initialize(null,null,15, 'zh_cn')");
    // initialize empties the track besides setting the zoom from its third argument.
    EXPECT_EQ(State(".track"), "0");
    EXPECT_EQ(State(".zoom"), "15");
    Run("AddHistoryPath_dashship('Boat-1','31.20','121.40','0','t','5','1','x','')");
    Run("DrawHistoryPath_dashship()");
    Run("ShowHistoryPoint_dashship('0')");
    // trackMarker holds latitude, then longitude. The dashship functions report through the same
    // state fields as the plain ones.
    EXPECT_NEAR(Number("JSON.parse(NorvaneMap.state()).trackMarker[1]"), 121.4, 1e-9);
    Run("CleanHistoryPath()");
    EXPECT_EQ(State(".trackDrawn"), "0");
    EXPECT_EQ(State(".trackMarker"), "null");
}

// The whole track in one call, as the program sends it: the line merges
// points closer than a pixel at the zoom it is drawn at, while the replay
// marker reaches every point by the program's index.
TEST_F(MapPage, WholeTrackInOneCallIsSimplifiedAndReplayedPointByPoint) {
    Open("GoogleMapTW.html");
    Run("initialize(null,null, 0, 'zh_cn')");
    Run("CleanHistoryPath()");
    // 20,000 points about a metre apart in two vehicles' runs; the third has no place.
    Run(R"(var n = 20000, at = new Int32Array(2 * n);
      for (var i = 0; i < n; ++i) { at[2 * i] = 31200000 + 10 * i; at[2 * i + 1] = 121400000 + 10 * i; }
      at[4] = at[5] = -2147483648;
      var bytes = new Uint8Array(at.buffer), text = '';
      for (var i = 0; i < bytes.length; ++i) text += String.fromCharCode(bytes[i]);
      window.packed = btoa(text);
      AddHistoryPathPacked([['Bus-1', 10000], ['Bus-2', 10000]], packed))");
    // A point is two 32-bit integers, latitude then longitude, in millionths of a degree: index
    // 19999 has latitude 31200000 + 199990, which is 31.39999. The smallest 32-bit value in both
    // marks a point without a place. Such a point still counts here, so that indexes keep matching
    // the program's.
    EXPECT_EQ(State(".track"), "20000");
    // Calls whose parts disagree, or whose positions are no base64, add nothing.
    for (const char* bad : {"AddHistoryPathPacked([['x', 2]], btoa('12345678'))",
                            "AddHistoryPathPacked([['x', 1]], btoa('1234567'))",
                            "AddHistoryPathPacked([['x', 1]], 'ab$=')",
                            "AddHistoryPathPacked([['x', -1], ['y', 2]], btoa('12345678'))",
                            "AddHistoryPathPacked('x', btoa('12345678'))"}) {
        // Eight bytes make one point, so a count of 2 disagrees and seven bytes are no whole
        // point. The counts -1 and 2 add up to the right total, so the negative count has to be
        // refused by itself.
        Run(bad);
        EXPECT_EQ(State(".track"), "20000") << bad;
    }
    Run("DrawHistoryPath()");
    // One less than the track, because the point without a place is not drawn.
    EXPECT_EQ(State(".trackDrawn"), "19999");
    const double shown = Number("JSON.parse(NorvaneMap.state()).trackShown");
    EXPECT_GT(shown, 1);
    EXPECT_LT(shown, 2000) << "points a pixel apart are merged";
    // The runs hold 10,000 points each, so index 19999 is the last of the second run and the popup
    // must name Bus-2. The further arguments supply its texts, as packed points carry positions
    // only.
    Run("ShowHistoryPoint('19999','90','2026-11-20 08:00:00','<b>5 km/h')");
    EXPECT_NEAR(Number("JSON.parse(NorvaneMap.state()).trackMarker[0]"), 31.39999, 1e-9);
    EXPECT_NEAR(Number("JSON.parse(NorvaneMap.state()).trackMarker[1]"), 121.59999, 1e-9);
    // The popup: the point's run's vehicle and the texts of the move, as text.
    const std::string popup = State(".trackPopup");
    for (const char* text : {"Bus-2", "2026-11-20 08:00:00", "&lt;b&gt;5 km/h", "90"})
        EXPECT_NE(popup.find(text), std::string::npos) << text << " in " << popup;
    Run("ShowHistoryPoint('2')");  // no place: the marker stays
    EXPECT_NEAR(Number("JSON.parse(NorvaneMap.state()).trackMarker[0]"), 31.39999, 1e-9);
    // 31.20003 is the position packed at index 3, so the point left out of the line does not shift
    // the replay.
    Run("ShowHistoryPoint('3')");
    EXPECT_NEAR(Number("JSON.parse(NorvaneMap.state()).trackMarker[0]"), 31.20003, 1e-9);
    // The track spans 0.2 degrees of latitude, about 22 kilometres, so showing it whole needs a
    // zoom well below street level.
    EXPECT_EQ(Eval("NorvaneMap.map.getZoom() < 16 ? 'fit' : 'close'"), "fit");
    Run("CleanHistoryPath()");
    EXPECT_EQ(State(".track"), "0");
    EXPECT_EQ(State(".trackShown"), "0");
}

TEST_F(MapPage, FencesDrawFromTheirPointTexts) {
    Open("amapMap.html");
    Run("showCircle(\"121.4737,31.2304,500\")");
    // The text is longitude and latitude in turn: these eight numbers make four points, and the
    // ten in the next call make five.
    Run("FillRegion(\"121.47,31.24,121.49,31.24,121.49,31.22,121.47,31.22\")");
    Run("FillRegion(\"121.40,31.20,121.42,31.21,121.43,31.19,121.41,31.18,121.40,31.19\")");
    for (const char* bad : {"showCircle(\"1,2\")", "showCircle(\"a,b,c\")", "FillRegion(\"1,2,3\")",
                            "FillRegion(\"121,31,122,32,123\")"})
        Run(bad);
    // The bad texts add nothing: too few numbers, letters, or an odd count that leaves a longitude
    // without its latitude.
    EXPECT_EQ(State(".shapes.length"), "3");
    EXPECT_EQ(State(".shapes[0].radius"), "500");
    EXPECT_EQ(State(".shapes[1].points"), "4");
    EXPECT_EQ(State(".shapes[2].points"), "5");
    Run("deleteAllOverlays()");
    EXPECT_EQ(State(".shapes.length"), "0");
}

TEST_F(MapPage, DrawnShapesAreReportedInTheirPointTexts) {
    Open("amapMap.html");
    Run("drawCircle()");
    Run("var m = NorvaneMap.map; m.fire('mousedown', {latlng: L.latLng(31.23, 121.47)});"
        "m.fire('mousemove', {latlng: L.latLng(31.23, 121.48)}); m.fire('mouseup', {latlng: L.latLng(31.23, 121.48)})");
    // The whole drag gives one report, not one per mouse event.
    ASSERT_EQ(Count("InsertRegionData2"), 1u);
    std::string circle = win::WideToUtf8(Last("InsertRegionData2").at(0));
    EXPECT_EQ(circle.rfind("121.47,31.23,", 0), 0u) << circle;
    // The prefix checked above, longitude and latitude with their commas, is 13 characters long,
    // so the radius starts there.
    double radius = std::atof(circle.substr(13).c_str());
    // The drag covers 0.01 degrees of longitude: 0.01 × 111.2 km × cos 31.23° is about 951 metres,
    // inside the tolerance of 5.
    EXPECT_NEAR(radius, 952, 5) << circle;

    Run("drawRectangle()");
    Run("var m = NorvaneMap.map; m.fire('mousedown', {latlng: L.latLng(31.24, 121.47)});"
        "m.fire('mouseup', {latlng: L.latLng(31.22, 121.49)})");
    ASSERT_EQ(Count("InsertRegionData2"), 2u);
    // The two dragged corners become four, clockwise from the north-west, with the first not
    // repeated at the end. FillRegion takes the same form.
    EXPECT_EQ(win::WideToUtf8(Last("InsertRegionData2").at(0)),
              "121.47,31.24,121.49,31.24,121.49,31.22,121.47,31.22");
    EXPECT_EQ(State(".shapes.length"), "2");

    Run("getDistance()");
    Run("var m = NorvaneMap.map; m.fire('click', {latlng: L.latLng(31.23, 121.47)});"
        "m.fire('click', {latlng: L.latLng(31.23, 121.48)})");
    EXPECT_EQ(State(".tool"), "distance");
    EXPECT_NEAR(Number("JSON.parse(NorvaneMap.state()).distance"), 952, 5);
    // Measuring a distance reports no region, so the count stays at the circle and the rectangle.
    EXPECT_EQ(Count("InsertRegionData2"), 2u);
}

// The live map in a real window: the marker moves, its click reaches native
// code, and the window's pixels (saved as live-map.png in the test's temporary
// folder) show the marker.
TEST_F(MapPage, LiveMapInARealWindowMovesTheMarkerAndCallsBack) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    // Open is not used here, because the view has to be moved into the window before the page
    // loads.
    view_ = wke::CreateWebView();
    ASSERT_NE(view_, nullptr);
    static_cast<wke::WebKitView*>(view_.get())->MoveInto(window);
    gtk_widget_show_all(window);
    view_->LoadUrl(L"map\\amapMap.html");
    ASSERT_TRUE(wketest::WaitFor([&] { return Count("notifyinited") > 0; }));
    Run("MoveCar('Bus-101','31.2304','121.4737','90','2026-12-17 08:00:00','35 km/h','0','','')");
    Run("MoveCar('Bus-101','31.2330','121.4760','90','2026-12-17 08:00:30','38 km/h','0','','')");
    EXPECT_NEAR(Number("JSON.parse(NorvaneMap.state()).cars['Bus-101'].lat"), 31.233, 1e-9);
    Run("ShowCarInfo('Bus-101')");
    Run("document.querySelector('.norvane-car').dispatchEvent(new MouseEvent('click', {bubbles: true}))");
    ASSERT_TRUE(wketest::WaitFor([&] { return Count("clickCar") > 0; }));
    EXPECT_EQ(Last("clickCar"), std::vector<std::wstring>{L"Bus-101"});

    // Let the view paint, then read the window back from the X server.
    gint64 until = g_get_monotonic_time() + 700 * 1000;
    // The condition turns true only after 700 ms (the clock counts microseconds), so this serves
    // as a timed wait.
    wketest::WaitFor([&] { return g_get_monotonic_time() > until; });
    GdkWindow* gdk = gtk_widget_get_window(window);
    ASSERT_NE(gdk, nullptr);
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk, 0, 0, gdk_window_get_width(gdk), gdk_window_get_height(gdk));
    ASSERT_NE(shot, nullptr);
    std::string file = ::testing::TempDir() + "live-map.png";
    gdk_pixbuf_save(shot, file.c_str(), "png", nullptr, nullptr);
    std::printf("screenshot: %s\n", file.c_str());
    // The marker's blue (#1565c0) is on screen.
    int blue = 0;
    const int n = gdk_pixbuf_get_n_channels(shot), stride = gdk_pixbuf_get_rowstride(shot);
    const guchar* px = gdk_pixbuf_get_pixels(shot);
    for (int y = 0; y < gdk_pixbuf_get_height(shot); ++y)
        for (int x = 0; x < gdk_pixbuf_get_width(shot); ++x) {
            // Rows are stride bytes apart, which may be more than width times channels because of
            // padding.
            const guchar* p = px + y * stride + x * n;
            // Adds one for a pixel whose red, green and blue are each less than 12 away from the
            // marker's colour, which allows for slight differences in rendering.
            blue += std::abs(p[0] - 0x15) < 12 && std::abs(p[1] - 0x65) < 12 && std::abs(p[2] - 0xc0) < 12;
        }
    g_object_unref(shot);
    EXPECT_GT(blue, 40);
    // The view goes before the window that holds it; the reset in TearDown then finds nothing to
    // do.
    view_.reset();
    gtk_widget_destroy(window);
}

// What a script in a map page can reach: files of the map folder only (the
// page and its scripts, styles and images), no other file of the machine.
TEST_F(MapPage, PagesReadOnlyTheirOwnFolder) {
    Open("amapMap.html");
    EXPECT_EQ(Eval("typeof L"), "object");  // its own scripts did load
    // Starts a request from inside the page and polls until a handler has replaced 'pending'. An
    // exception thrown by open or send counts as refused too. If no answer comes in time, the
    // result stays 'pending'.
    auto outcome = [&](const std::string& url) {
        Run("window.__read = 'pending'; var x = new XMLHttpRequest();"
            "x.onload = function () { __read = x.responseText.length > 0 ? 'read' : 'empty'; };"
            "x.onerror = function () { __read = 'refused'; };"
            "try { x.open('GET', " + Quote(url) + "); x.send(); } catch (e) { __read = 'refused'; }");
        std::string r;
        wketest::WaitFor([&] { return (r = Eval("__read")) != "pending"; });
        return r;
    };
    // This one lies in the program's folder but outside its map folder. Any outcome other than
    // content passes, an empty answer included.
    EXPECT_NE(outcome("file://" + runDir_ + "/Language/SvrLanguage.ini"), "read");
    EXPECT_NE(outcome("file:///etc/passwd"), "read");
    // An image outside the folder does not even load.
    const std::string image = ::testing::TempDir() + "outside-marker.png";
    // A copy of a real marker image, so a failure to load comes from where it lies and not from a
    // missing or damaged file.
    std::filesystem::copy_file(runDir_ + "/map/images/marker-icon.png", image,
                               std::filesystem::copy_options::overwrite_existing);
    Run("window.__img = 'pending'; var i = new Image(); i.onload = function () { __img = 'loaded'; };"
        "i.onerror = function () { __img = 'refused'; }; i.src = " + Quote("file://" + image) + ";");
    std::string img;
    wketest::WaitFor([&] { return (img = Eval("__img")) != "pending"; });
    // Must be the error itself: an image still pending when the wait ends does not pass.
    EXPECT_EQ(img, "refused");
    std::filesystem::remove(image);
}

// Only pages of the map folder call native functions: another page, whether
// it calls a bound name or posts to the native bridge itself, reaches none.
TEST_F(MapPage, NativeFunctionsOnlyForPagesOfTheMapFolder) {
    // The page makes its two attempts in separate try blocks, so a failing first one does not skip
    // the second.
    const std::string page = ::testing::TempDir() + "foreign-page.html";
    FILE* f = std::fopen(page.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("<!DOCTYPE html><html><body><script>"
               "try { clickCar('from a foreign page'); } catch (e) {}"
               "try { window.webkit.messageHandlers.norvaneNative.postMessage("
               "{name: 'clickCar', args: ['posted by a foreign page']}); } catch (e) {}"
               "document.title = 'done';"
               "</script></body></html>",
               f);
    std::fclose(f);
    view_ = wke::CreateWebView();
    ASSERT_NE(view_, nullptr);
    // Loaded directly, since Open would wait for a notifyinited that this page does not send.
    view_->LoadUrl(win::Utf8ToWide("file://" + page));
    ASSERT_TRUE(wketest::WaitFor([&] { return view_->IsLoadingCompleted(); }));
    // The title is set by the script's last statement, so both attempts were made.
    ASSERT_EQ(Eval("document.title"), "done");
    Run("try { clickCar('later'); } catch (e) {}");
    gint64 until = g_get_monotonic_time() + 500 * 1000;
    // Calls may arrive late, so half a second passes before their absence is checked.
    wketest::WaitFor([&] { return g_get_monotonic_time() > until; });
    EXPECT_EQ(Count("clickCar"), 0u);
    std::remove(page.c_str());

    // The map page itself still reaches them.
    Open("amapMap.html");
    Run("clickCar('Bus-101')");
    // The same binding works from a map page, so the zero above is not due to a broken binding.
    ASSERT_TRUE(wketest::WaitFor([&] { return Count("clickCar") == 1; }));
}

// Runs the address page against a geocoding service on this machine. The service must be started
// before the query is built, because the query carries its port.
class GeoPage : public MapPage {
protected:
    void SetUp() override {
        MapPage::SetUp();
        sim::Scenario scenario;
        sim::Route r;
        r.id = 1;
        // Longitude comes first, as in the bdGEO calls below.
        r.points = {{121.4737, 31.2304}};
        scenario.routes.push_back(r);
        geo_ = sim::MakeGeoService(scenario);
        ASSERT_TRUE(geo_->Start({}));
        query_ = "?geocoder=http%3A%2F%2F127.0.0.1%3A" + std::to_string(geo_->Port()) + "%2Freverse";
    }
    // The page is closed before the service it may be asking is stopped.
    void TearDown() override {
        MapPage::TearDown();
        geo_->Stop();
    }
    std::unique_ptr<sim::Service> geo_;
    std::string query_;
};

TEST_F(GeoPage, AnswersWithTheIdentitiesUnchangedInEachLanguage) {
    Open("getgeo.html", query_);
    // The third argument is 2^47, too large for 32 bits but exact in a script number. It must come
    // back digit for digit.
    Run("bdGEO(121.4737,31.2304,140737488355328,7,3,0,0)");
    ASSERT_TRUE(wketest::WaitFor([&] { return Count("getgeo") == 1; }));
    auto a = Last("getgeo");
    ASSERT_EQ(a.size(), 5u);
    EXPECT_EQ(win::WideToUtf8(a[0]).rfind("上海市", 0), 0u) << win::WideToUtf8(a[0]);
    EXPECT_EQ(a[1], L"140737488355328");
    EXPECT_EQ(a[2], L"7");
    EXPECT_EQ(a[3], L"3");
    // The third to sixth arguments return as the second to fifth of the answer; the seventh is not
    // sent back.
    EXPECT_EQ(a[4], L"0");

    Run("setTrad('true')");
    Run("bdGEO(121.4737,31.2304,1,2,3,1,0)");
    ASSERT_TRUE(wketest::WaitFor([&] { return Count("getgeo") == 2; }));
    // This character is the traditional form, so it shows that setTrad changed the address text.
    EXPECT_NE(win::WideToUtf8(Last("getgeo")[0]).find("號"), std::string::npos);
    EXPECT_EQ(Last("getgeo")[4], L"1");

    Run("bdGEO_En(121.4737,31.2304,1,2,3,0,0)");
    ASSERT_TRUE(wketest::WaitFor([&] { return Count("getgeo") == 3; }));
    // setTrad is still on here, but bdGEO_En answers in English regardless.
    EXPECT_NE(win::WideToUtf8(Last("getgeo")[0]).find("Shanghai"), std::string::npos);
}

TEST_F(GeoPage, UnreachableServiceAnswersAnEmptyAddress) {
    // Stopped before the page opens, while the query still names its port. TearDown stops it
    // again, so Stop has to accept a second call.
    geo_->Stop();
    Open("getgeo.html", query_);
    Run("bdGEO(121.4737,31.2304,5,6,0,0,0)");
    ASSERT_TRUE(wketest::WaitFor([&] { return Count("getgeo") == 1; }));
    // The callback comes even on failure, with the identities intact, so the caller can tell which
    // request got no address.
    EXPECT_EQ(Last("getgeo"), (std::vector<std::wstring>{L"", L"5", L"6", L"0", L"0"}));
}

}  // namespace
