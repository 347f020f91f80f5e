// Live video in Norvane's real window under Xvfb: four panes of the preview
// page's control play four vehicles of the simulated fleet, a click on a
// pane selects it, and full screen gives the panes the whole window. The
// screenshots show each vehicle's picture in its pane (each camera draws a
// band in a colour of its own) and are kept for a look.
#include <cairo.h>

#include "LivePicture.h"
#include "MainFrmGtkFixture.h"
#include "control/Dravlink.h"
#include "dravlink/PaneLayout.h"
#include "dravlink/PaneWindow.h"
#include "tests/support/ScreenshotCheck.h"

namespace {

bool Near(sim::device::Rgb a, sim::device::Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

class LiveVideoScreenshotTest : public MainFrmGtkTest {
protected:
    // The panes of the control's window in the main window's client coordinates.
    std::vector<RECT> PanesInMainWindow(CDravlink& ctl) {
        RECT client{};
        win::GetClientRect(ctl.GetSafeHwnd(), &client);
        POINT origin{0, 0};
        win::ClientToScreen(ctl.GetSafeHwnd(), &origin);
        win::ScreenToClient(main->GetHWND(), &origin);
        std::vector<RECT> panes = dravlink::PaneRects(ctl.GetWndNum(), client);
        for (RECT& r : panes) {
            r = dravlink::PictureRect(r);
            r.left += origin.x, r.right += origin.x, r.top += origin.y, r.bottom += origin.y;
        }
        return panes;
    }

    // Takes screenshots until every pane shows its camera's band colour.
    cairo_surface_t* ShotShowing(const std::string& name, CDravlink& ctl, const std::vector<std::string>& ids) {
        const std::string path = std::string(SCREENSHOT_DIR) + name;
        cairo_surface_t* shot = nullptr;
        for (int attempt = 0; attempt < 40; ++attempt) {
            dui::test::PumpUntil([] { return false; }, 250);
            if (shot) cairo_surface_destroy(shot);
            shot = nullptr;
            if (!dui::test::SaveScreenshot(main->m_PaintManager, path)) continue;
            shot = cairo_image_surface_create_from_png(path.c_str());
            if (cairo_surface_status(shot) != CAIRO_STATUS_SUCCESS) continue;
            bool all = true;
            const auto panes = PanesInMainWindow(ctl);
            for (std::size_t i = 0; i < ids.size(); ++i)
                all = all && Near(Band(shot, panes[i]), sim::device::LiveMarkerColour(ids[i], 0), 40);
            if (all) break;
        }
        return shot;
    }

    // The colour in the middle of a pane's top band.
    static sim::device::Rgb Band(cairo_surface_t* shot, const RECT& pane) {
        const int x = (pane.left + pane.right) / 2;
        const int y = pane.top + (pane.bottom - pane.top) * sim::device::LiveMarkerRows(288) / 288 / 2;
        if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(shot) || y >= cairo_image_surface_get_height(shot))
            return {};
        const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(shot) +
                                                                  y * cairo_image_surface_get_stride(shot));
        return {static_cast<std::uint8_t>(row[x] >> 16), static_cast<std::uint8_t>(row[x] >> 8),
                static_cast<std::uint8_t>(row[x])};
    }
};

}  // namespace

TEST_F(LiveVideoScreenshotTest, FourPanesShowFourVehiclesAndFullScreenGivesThemTheWindow) {
    LoginMaximised();
    CDravlink* ctl = main->GetPreviewControl();
    ASSERT_NE(ctl, nullptr);
    ASSERT_TRUE(ctl->GetSafeHwnd());

    const std::vector<std::string> ids = {"10001", "10002", "10003", "10004"};
    ctl->SetWndNum(4);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(ctl->OpenVideoInWnd(win::Utf8ToWide(ids[i]), 0, static_cast<short>(i)), 0) << ids[i];
    ASSERT_TRUE(dui::test::PumpUntil([&] {
        for (int i = 0; i < 4; ++i)
            if (ctl->GetControl().PaneStats(i).decoded < 5) return false;
        return true;
    }, 20000));

    // A click on the fourth pane selects it, through the window's own input.
    const auto panes = PanesInMainWindow(*ctl);
    RECT client{};
    win::GetClientRect(ctl->GetSafeHwnd(), &client);
    const RECT fourth = dravlink::PaneRects(4, client)[3];
    ASSERT_TRUE(dui::test::ClickAt(ctl->GetSafeHwnd(), POINT{(fourth.left + fourth.right) / 2, (fourth.top + fourth.bottom) / 2}));
    EXPECT_EQ(ctl->GetCurWnd(), 3);

    cairo_surface_t* shot = ShotShowing("live_video_4.png", *ctl, ids);
    ASSERT_TRUE(shot);
    ASSERT_EQ(cairo_surface_status(shot), CAIRO_STATUS_SUCCESS);
    for (int i = 0; i < 4; ++i) {
        const auto band = Band(shot, panes[i]);
        EXPECT_TRUE(Near(band, sim::device::LiveMarkerColour(ids[i], 0), 40))
            << ids[i] << ": " << int(band.r) << "," << int(band.g) << "," << int(band.b);
        for (int j = 0; j < i; ++j) EXPECT_FALSE(Near(band, Band(shot, panes[j]), 10)) << i << " " << j;
        // A picture, not a flat fill: the vehicle's name and the moving box.
        EXPECT_GT(testsupport::ColourCount(shot), 100u);
    }
    cairo_surface_destroy(shot);

    // Full screen: the panes cover the whole window.
    ASSERT_TRUE(dui::test::Click(main->m_PaintManager, L"Preview_btFullScreen"));
    dui::test::PumpUntil([] { return false; }, 500);
    RECT window{}, video{};
    win::GetClientRect(main->GetHWND(), &window);
    win::GetWindowRect(ctl->GetSafeHwnd(), &video);
    POINT topLeft{video.left, video.top};
    win::ScreenToClient(main->GetHWND(), &topLeft);
    EXPECT_LE(topLeft.x, 0);
    EXPECT_LE(topLeft.y, 2);
    EXPECT_GE(video.right - video.left, window.right - window.left - 2);
    shot = ShotShowing("live_video_fullscreen.png", *ctl, ids);
    ASSERT_TRUE(shot);
    cairo_surface_destroy(shot);
    // Esc brings the device panel and the rest of the frame back.
    ASSERT_TRUE(dui::test::PressKey(main->m_PaintManager, VK_ESCAPE));
    dui::test::PumpUntil([] { return false; }, 300);
    win::GetWindowRect(ctl->GetSafeHwnd(), &video);
    topLeft = POINT{video.left, video.top};
    win::ScreenToClient(main->GetHWND(), &topLeft);
    EXPECT_GT(topLeft.x, 200);
    EXPECT_TRUE(dui::test::Find(main->m_PaintManager, L"Mainfrm_HorizontalLayout10")->IsVisible());
}
