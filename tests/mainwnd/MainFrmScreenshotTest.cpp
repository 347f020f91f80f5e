// The main window in a real GTK window under Xvfb: a direct login against
// the simulated platform fills the device tree, and the screenshot shows it.
#include <cairo.h>

#include "MainFrmGtkFixture.h"
#include "tests/support/ScreenshotCheck.h"

namespace {

using testsupport::ColourCount;
using testsupport::InkIn;

using MainFrmScreenshotTest = MainFrmGtkTest;

}  // namespace

TEST_F(MainFrmScreenshotTest, DirectLoginShowsTheFleetInTheDeviceTree) {
    LoginMaximised();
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
