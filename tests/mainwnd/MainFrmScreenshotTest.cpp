// The main window in a real GTK window under Xvfb: a direct login against
// the simulated platform fills the device tree, and the screenshot shows it;
// the title tabs show their texts on one line in each language.
#include <cairo.h>

#include "MainFrmGtkFixture.h"
#include "dui/CairoRender.h"
#include "tests/support/ScreenshotCheck.h"

namespace {

using testsupport::ColourCount;
using testsupport::InkIn;

using MainFrmScreenshotTest = MainFrmGtkTest;

}  // namespace

TEST_F(MainFrmScreenshotTest, DirectLoginShowsTheFleetInTheDeviceTree) {
    LoginMaximised();
    // The status bar counts the lists that arrived after the window was made.
    EXPECT_EQ(ControlText(L"Preview_EtDeviceNumber"), L"52");
    // Open the first groups so that vehicles show.
    for (auto& [name, group] : main->MainGroups()) main->GetMainTree()->ExpandNode(group.groupNode, true);

    // The window draws from GTK's main loop: look until the rows are drawn
    // (a loaded machine may take a while), then check the last picture.
    const std::string path = std::string(SCREENSHOT_DIR) + "main_window.png";
    cairo_surface_t* shot = nullptr;
    for (int attempt = 0; attempt < 50; ++attempt) {
        dui::test::PumpUntil([] { return false; }, 300);
        if (shot) cairo_surface_destroy(shot);
        shot = nullptr;
        if (!dui::test::SaveScreenshot(main->m_PaintManager, path)) continue;
        shot = cairo_image_surface_create_from_png(path.c_str());
        if (cairo_surface_status(shot) == CAIRO_STATUS_SUCCESS && ColourCount(shot) > 20 &&
            InkIn(shot, main->GetMainTree()->GetPos()) > 500)
            break;
    }
    ASSERT_TRUE(shot) << "no screenshot";
    ASSERT_EQ(cairo_surface_status(shot), CAIRO_STATUS_SUCCESS);
    EXPECT_GT(ColourCount(shot), 20u) << "the screenshot is blank";
    EXPECT_GT(InkIn(shot, main->GetMainTree()->GetPos()), 500) << "the device tree shows no rows";
    cairo_surface_destroy(shot);
}

namespace {

// Light text pixels (the tabs' #E8F0F8 on their dark caption) in a column band.
bool LightRow(cairo_surface_t* shot, int y, int left, int right) {
    const unsigned char* data = cairo_image_surface_get_data(shot);
    auto* row = reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(shot));
    for (int x = left; x < right; ++x) {
        if (((row[x] >> 16) & 255) > 190 && ((row[x] >> 8) & 255) > 190 && (row[x] & 255) > 190) return true;
    }
    return false;
}

class TitleTabsTest : public MainFrmScreenshotTest, public ::testing::WithParamInterface<int> {};

}  // namespace

// Each title tab's text fits its tab on one line in simplified Chinese,
// traditional Chinese and English.
TEST_P(TitleTabsTest, TabTextsFitOnOneLine) {
    SetLangIndex(GetParam());
    LoginMaximised();
    dui::CPaintManagerUI& pm = main->m_PaintManager;
    const wchar_t* const tabs[] = {L"Preview_BtPreview", L"Preview_BtVideodown", L"Preview_BtHistory",
                                   L"Preview_BtSearch",  L"Preview_BtStatistics", L"Preview_BtRegion",
                                   L"Preview_BtConfig",  L"Preview_BtDvrUpdate"};
    // The text measured as the display draws it, with room to spare.
    for (const wchar_t* name : tabs) {
        auto* tab = static_cast<dui::CLabelUI*>(dui::test::Find(pm, name));
        ASSERT_NE(tab, nullptr);
        const RECT rc = tab->GetPos();
        const SIZE text = dui::CairoMeasureText(pm.GetFontInfo(tab->GetFont()), std::wstring(tab->GetText()),
                                                dui::DT_SINGLELINE, 0);
        EXPECT_LE(text.cx + 12, rc.right - rc.left) << win::WideToUtf8(std::wstring(tab->GetText()));
    }
    const std::string path =
        std::string(SCREENSHOT_DIR) + "title_tabs_" + std::to_string(GetParam()) + ".png";
    cairo_surface_t* shot = WaitForScreenshot(pm, path);
    ASSERT_TRUE(shot) << "no screenshot";
    // On screen: one band of text rows, clear of the tab's top and bottom
    // edges (a wrapped text shows two clipped lines touching both).
    for (const wchar_t* name : tabs) {
        auto* tab = static_cast<dui::CLabelUI*>(dui::test::Find(pm, name));
        const RECT rc = tab->GetPos();
        int first = -1, last = -1;
        for (int y = rc.top; y < rc.bottom; ++y) {
            if (!LightRow(shot, y, rc.left + 4, rc.right - 4)) continue;
            if (first < 0) first = y;
            last = y;
        }
        SCOPED_TRACE(win::WideToUtf8(std::wstring(tab->GetText())));
        ASSERT_GE(first, 0) << "no text drawn";
        EXPECT_GT(first, rc.top + 2);
        EXPECT_LT(last, rc.bottom - 3);
        EXPECT_LE(last - first, pm.GetFontInfo(tab->GetFont()).iSize + 6) << "more than one line";
    }
    cairo_surface_destroy(shot);
}

INSTANTIATE_TEST_SUITE_P(Languages, TitleTabsTest, ::testing::Values(0, 1, 2));
