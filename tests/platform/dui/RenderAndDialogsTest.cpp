// The cairo render engine (what screenshots and the GTK back end draw with),
// headless screenshots, and the system dialogs' headless back end.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "TestWindow.h"
#include "dui/CairoRender.h"
#include "dui/SystemDialogs.h"
#include "dui/test/DuiTest.h"
#include "win/CodePage.h"
#include "win/Window.h"

namespace {

using testwin::TestWindow;

// Checks drawing by reading pixels back, and the dialogs by what they return or would have run.
// Engine tests paint on a 200 by 100 surface and compare exact 0xAARRGGBB values through Pixel,
// which needs coordinates inside the surface; text is judged by counting dark pixels, so no glyph
// shape is fixed. Dialog tests feed scripted answers and a command runner of their own. The skin
// path, image cache, dialog script and runner belong to the whole process, so tests set or clear
// them around their work.
std::uint32_t Pixel(cairo_surface_t* s, int x, int y) {
    cairo_surface_flush(s);
    auto* row = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s) +
                                                 y * cairo_image_surface_get_stride(s));
    return row[x];
}

// Pixels in `rc` that are darker than mid grey (text strokes on a light ground).
int DarkPixels(cairo_surface_t* s, const RECT& rc) {
    int n = 0;
    for (int y = rc.top; y < rc.bottom; ++y) {
        for (int x = rc.left; x < rc.right; ++x) {
            std::uint32_t p = Pixel(s, x, y);
            // The plain sum runs from 0 to 765 and 384 is 3 times 128: grey 127 (381) counts as
            // dark, grey 128 does not. Pure blue, with 255, counts too.
            int lum = ((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255);
            if ((p >> 24) > 128 && lum < 384) ++n;
        }
    }
    return n;
}

class CairoEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A new image surface is fully transparent, so tests paint a ground before they compare.
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 100);
        cr = cairo_create(surface);
        engine = std::make_unique<dui::CairoRenderEngine>(cr);
        dui::CPaintManagerUI::SetResourcePath(win::Utf8ToWide(ART_DIR).c_str());
        dui::CPaintManagerUI::SetResourceZip(L"");
    }
    void TearDown() override {
        // The engine draws through cr, so it goes first, then cr, then the surface beneath.
        engine.reset();
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        dui::ClearSkinImageCache();
    }
    cairo_surface_t* surface;
    cairo_t* cr;
    std::unique_ptr<dui::CairoRenderEngine> engine;
};

TEST_F(CairoEngineTest, FillsBordersAndRoundedClips) {
    engine->FillRect({0, 0, 200, 100}, 0xFFFFFFFF);
    engine->FillRect({10, 10, 20, 20}, 0xFF0000FF);
    // The stroke lies inside the rectangle, so column 40 is green while the middle stays white.
    engine->DrawRect({40, 10, 60, 30}, 1, 0xFF00FF00);
    engine->PushClip({100, 0, 140, 40}, 20, 20);
    engine->FillRect({100, 0, 140, 40}, 0xFFFF0000);
    engine->PopClip();
    // A colour without alpha is opaque, as DuiLib treats it.
    engine->FillRect({150, 10, 160, 20}, 0x00123456);
    EXPECT_EQ(Pixel(surface, 15, 15), 0xFF0000FFu);
    EXPECT_EQ(Pixel(surface, 40, 20), 0xFF00FF00u);
    EXPECT_EQ(Pixel(surface, 50, 20), 0xFFFFFFFFu);  // inside the border
    EXPECT_EQ(Pixel(surface, 120, 20), 0xFFFF0000u);
    EXPECT_EQ(Pixel(surface, 100, 0), 0xFFFFFFFFu);  // cut by the round corner
    EXPECT_EQ(Pixel(surface, 155, 15), 0xFF123456u);
}

TEST_F(CairoEngineTest, SkinImagesWithSourceMaskAndMissingFiles) {
    engine->FillRect({0, 0, 200, 100}, 0xFF000000);
    dui::TDrawImage img;
    // The hot half of the close image: a red square.
    ASSERT_TRUE(dui::TDrawImage::Parse(L"file='close.png' source='26,0,52,26'", &img));
    EXPECT_TRUE(engine->DrawImage({0, 0, 26, 26}, {0, 0, 200, 100}, img));
    // Source and target are both 26 by 26, so no scaling blends the colour and it can be compared
    // exactly.
    EXPECT_EQ(Pixel(surface, 2, 2), 0xFFE04343u);
    // The same colour as a mask turns transparent: the black ground shows.
    ASSERT_TRUE(dui::TDrawImage::Parse(
        L"file='close.png' source='26,0,52,26' dest='0,0,26,26' mask='#FFE04343'", &img));
    EXPECT_TRUE(engine->DrawImage({100, 0, 200, 100}, {0, 0, 200, 100}, img));
    EXPECT_EQ(Pixel(surface, 102, 2), 0xFF000000u);
    // Stretched with corners: the button's border stays one pixel wide.
    ASSERT_TRUE(dui::TDrawImage::Parse(L"file='button.png' source='0,0,80,28' corner='4,4,4,4'",
                                       &img));
    EXPECT_TRUE(engine->DrawImage({0, 40, 200, 100}, {0, 0, 200, 100}, img));
    EXPECT_NE(Pixel(surface, 100, 40), 0xFF000000u);
    // Row 40 is the top border and row 70 the face, so their colours differ.
    EXPECT_NE(Pixel(surface, 100, 70), Pixel(surface, 100, 40));
    ASSERT_TRUE(dui::TDrawImage::Parse(L"file='missing.png'", &img));
    EXPECT_FALSE(engine->DrawImage({0, 0, 10, 10}, {0, 0, 200, 100}, img));
}

TEST_F(CairoEngineTest, TextAlignsWrapsAndShowsCjk) {
    engine->FillRect({0, 0, 200, 100}, 0xFFFFFFFF);
    dui::TFontInfo font;
    font.iSize = 14;
    engine->DrawText({0, 0, 200, 30}, L"车辆管理", 0xFF000000, font,
                     dui::DT_SINGLELINE | dui::DT_CENTER | dui::DT_VCENTER);
    // Four glyphs of about 14 pixels take some 56 around the middle at 100, well within 60 to 140;
    // the left 40 columns stay blank.
    EXPECT_GT(DarkPixels(surface, {60, 0, 140, 30}), 30);
    EXPECT_EQ(DarkPixels(surface, {0, 0, 40, 30}), 0);
    SIZE one = dui::CairoMeasureText(font, L"vehicle vehicle vehicle", dui::DT_SINGLELINE, 0);
    SIZE wrapped = dui::CairoMeasureText(font, L"vehicle vehicle vehicle", dui::DT_WORDBREAK, 80);
    EXPECT_GT(wrapped.cy, one.cy);
    EXPECT_LE(wrapped.cx, 80);
    // An ellipsis keeps the text inside its rectangle.
    engine->DrawText({0, 40, 60, 60}, L"a very long vehicle name", 0xFF000000, font,
                     dui::DT_SINGLELINE | dui::DT_END_ELLIPSIS | dui::DT_NOCLIP);
    // DT_NOCLIP leaves nothing to cut off an overflow, so a blank strip right of column 60 shows
    // that the text itself was shortened.
    EXPECT_EQ(DarkPixels(surface, {61, 40, 200, 60}), 0);
}

TEST(WindowShape, RoundRectRegionCutsTheCorners) {
    cairo_region_t* r = dui::RoundRectRegion({0, 0, 100, 50}, SIZE{20, 20});
    EXPECT_TRUE(cairo_region_contains_point(r, 50, 0));
    EXPECT_TRUE(cairo_region_contains_point(r, 0, 25));
    // The ellipse of 20 gives a radius of 10, so the lower right curve starts at row 40; row 39 is
    // still on the straight edge.
    EXPECT_TRUE(cairo_region_contains_point(r, 99, 49 - 10));
    EXPECT_FALSE(cairo_region_contains_point(r, 0, 0));
    EXPECT_FALSE(cairo_region_contains_point(r, 99, 49));
    EXPECT_FALSE(cairo_region_contains_point(r, 100, 25));
    cairo_region_destroy(r);
    // No ellipse: the whole rectangle.
    r = dui::RoundRectRegion({10, 10, 20, 20}, SIZE{0, 0});
    cairo_rectangle_int_t box;
    cairo_region_get_extents(r, &box);
    EXPECT_EQ(box.x, 10);
    EXPECT_EQ(box.width, 10);
    // A rounded region is made of several bands; one rectangle shows that no corner was cut.
    EXPECT_EQ(cairo_region_num_rectangles(r), 1);
    cairo_region_destroy(r);
}

TEST(HeadlessScreenshot, PaintsTheControlTreeIntoAPng) {
    dui::CPaintManagerUI::SetResourcePath(win::Utf8ToWide(ART_DIR).c_str());
    TestWindow window(
        L"<Window size=\"240,120\"><VerticalLayout bkcolor=\"#FFFFFFFF\">"
        L"<Label name=\"cjk\" text=\"车辆 报警\" height=\"40\" align=\"center\"/>"
        L"<Button name=\"b\" text=\"OK\" height=\"28\" normalimage=\"file='button.png' "
        L"source='0,0,80,28' corner='4,4,4,4'\"/></VerticalLayout></Window>");
    ASSERT_TRUE(window.Create(nullptr, L"shot", UI_WNDSTYLE_FRAME, 0, 0, 0, 240, 120));
    window.ShowWindow(true);
    ASSERT_TRUE(dui::test::PumpUntil([&] { return window.windowInit; }));
    std::string path = std::string(SCREENSHOT_DIR) + "headless_window.png";
    ASSERT_TRUE(dui::test::SaveScreenshot(window.m_PaintManager, path));
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png), 240);
    EXPECT_GT(DarkPixels(png, {0, 0, 240, 40}), 30);  // the CJK label
    // Row 41 lies just under the top of the button, which follows the 40 rows of the label; with
    // no image drawn it would show the white ground.
    EXPECT_NE(Pixel(png, 120, 41), 0xFFFFFFFFu);      // the button image's border
    cairo_surface_destroy(png);
    win::DestroyWindow(window);
    dui::test::PumpPending();
    dui::ClearSkinImageCache();
}

// Names and patterns alternate between bars; semicolons split a pattern part and blanks around it
// are dropped. The closing double bar adds no pair, and a name without a pattern, such as B, is
// left out.
TEST(FileFilters, ParsesPairsAndSkipsBrokenOnes) {
    auto f = dui::ParseFileFilter(L"csv File (*.csv)|*.csv|Excel (*.xls)|*.xls; *.xlsx|"
                                  L"All Files (*.*)|*.*||");
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].name, L"csv File (*.csv)");
    EXPECT_EQ(f[1].patterns, (std::vector<std::wstring>{L"*.xls", L"*.xlsx"}));
    EXPECT_EQ(f[2].patterns, (std::vector<std::wstring>{L"*.*"}));
    EXPECT_TRUE(dui::ParseFileFilter(L"").empty());
    EXPECT_TRUE(dui::ParseFileFilter(L"no patterns").empty());
    EXPECT_EQ(dui::ParseFileFilter(L"A|*.a|B").size(), 1u);
}

TEST(FileFilters, DefaultExtensionComesFromTheChosenFilter) {
    dui::FileFilter xls{L"Excel", {L"*.xls"}};
    dui::FileFilter all{L"All", {L"*.*"}};
    struct Case {
        std::wstring path;
        const dui::FileFilter* filter;
        std::wstring expected;
    } cases[] = {
        {L"/tmp/report", &xls, L"/tmp/report.xls"},
        {L"/tmp/report", &all, L"/tmp/report.csv"},
        {L"/tmp/report", nullptr, L"/tmp/report.csv"},
        {L"/tmp/report.txt", &xls, L"/tmp/report.txt"},
        {L"/tmp/dir.v2/report", &xls, L"/tmp/dir.v2/report.xls"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dui::ApplyDefaultExtension(c.path, c.filter, L"csv"), c.expected) << c.path;
    }
}

TEST(SystemDialogs, HeadlessDialogsAnswerTheScript) {
    dui::test::ClearDialogScript();
    dui::FileDialogOptions o;
    o.save = true;
    o.title = L"Export";
    o.filter = L"csv File (*.csv)|*.csv|Excel File (*.xls)|*.xls||";
    o.defaultExt = L"csv";
    std::wstring path;
    // The second value picks the filter, counted from 0: 1 is the Excel one, whose .xls wins over
    // the default csv.
    dui::test::ScriptDialogAnswer(L"/tmp/out/list", 1);
    ASSERT_TRUE(dui::ShowFileDialog(o, &path));
    EXPECT_EQ(path, L"/tmp/out/list.xls");
    EXPECT_EQ(dui::test::LastFileDialog().title, L"Export");
    dui::test::ScriptDialogAnswer(std::nullopt);
    EXPECT_FALSE(dui::ShowFileDialog(o, &path));
    EXPECT_FALSE(dui::ShowFileDialog(o, &path));  // nothing scripted: cancelled
    dui::test::ScriptDialogAnswer(L"/tmp/videos");
    ASSERT_TRUE(dui::ShowFolderDialog(nullptr, L"Choose a folder", &path));
    EXPECT_EQ(path, L"/tmp/videos");
    EXPECT_EQ(dui::test::LastFolderDialogTitle(), L"Choose a folder");
}

TEST(SystemDialogs, FileManagerGetsThePathAsOneArgument) {
    std::vector<std::vector<std::string>> calls;
    bool serviceUp = false;
    dui::SetCommandRunner([&](const std::vector<std::string>& argv) {
        calls.push_back(argv);
        // Plays the part of the system: xdg-open succeeds, and dbus-send does so once serviceUp is
        // set.
        return argv[0] == "xdg-open" || serviceUp;
    });
    // Blanks, a semicolon and $( ) would break or run in a shell line, and a comma would split the
    // array argument of dbus-send. They are percent-encoded in the file URI, while xdg-open gets
    // the raw folder path.
    const std::wstring odd = L"/tmp/a b,c;$(rm -rf x)/录像 1.avi";
    EXPECT_TRUE(dui::OpenFolderInFileManager(L"/tmp/a b;c"));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"xdg-open", "/tmp/a b;c"}));
    calls.clear();
    EXPECT_TRUE(dui::ShowFileInFileManager(odd));
    ASSERT_EQ(calls.size(), 2u);  // no file manager service: its folder is opened
    EXPECT_EQ(calls[0][0], "dbus-send");
    EXPECT_EQ(calls[0][7],
              "array:string:file:///tmp/a%20b%2Cc%3B%24%28rm%20-rf%20x%29/"
              "%E5%BD%95%E5%83%8F%201.avi");
    EXPECT_EQ(calls[1], (std::vector<std::string>{"xdg-open", "/tmp/a b,c;$(rm -rf x)"}));
    calls.clear();
    serviceUp = true;
    EXPECT_TRUE(dui::ShowFileInFileManager(odd));
    EXPECT_EQ(calls.size(), 1u);
    // The runner refers to locals of this test, so it is taken out before they go.
    dui::SetCommandRunner(nullptr);
}

TEST(SystemDialogs, OpacityIsKeptPerWindow) {
    // No window stands behind this handle: opacity is looked up by the handle's value, with 255
    // (opaque) for one that was not set.
    HWND h = reinterpret_cast<HWND>(0x1234);
    EXPECT_EQ(dui::GetWindowOpacity(h), 255);
    dui::SetWindowOpacity(h, 200);
    EXPECT_EQ(dui::GetWindowOpacity(h), 200);
    dui::SetWindowOpacity(h, 255);
    EXPECT_EQ(dui::GetWindowOpacity(h), 255);
}

}  // namespace
