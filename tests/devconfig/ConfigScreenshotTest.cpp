// The configuration window in a real GTK window under Xvfb: opened from the
// main window after a login, the channel page of a recorder shows its
// values, and the screenshot shows the tree and the page.
#include <cairo.h>

#include <cstdlib>

#include "tests/devconfig/ConfigFixture.h"
#include "tests/mainwnd/MainFrmGtkFixture.h"
#include "tests/support/ScreenshotCheck.h"

namespace {

using testsupport::ColourCount;
using testsupport::InkIn;

using ConfigScreenshotTest = InGtk<ConfigTest>;

}  // namespace

// The bitrate is asserted before any picture is taken, so a recorder whose values did not arrive
// fails here, not after the whole polling loop has run.
TEST_F(ConfigScreenshotTest, ChannelPageOfARecorderIsDrawn) {
    OpenConfig();
    Click(L"Config_Device_Chn");
    ClickVehicle(L"Bus-101");
    ASSERT_EQ(SelText(L"chnconfig_comb_rec_bitrate"), L"1024 kbps");

    // The window draws from GTK's main loop: look until the page is drawn.
    const std::string path = std::string(SCREENSHOT_DIR) + "config_window.png";
    // Both rectangles are read once, before the loop, and serve unchanged as pixel bounds in the
    // PNG. The layout must therefore stay put while the loop runs.
    const RECT page = device->GetChnConfig()->GetRoot()->GetPos();
    const RECT tree = device->GetTree()->GetPos();
    cairo_surface_t* shot = nullptr;
    for (int attempt = 0; attempt < 50; ++attempt) {
        // The condition is never true, so the call pumps the main loop for its full timeout of 300
        // and gives GTK time to draw before each attempt.
        dui::test::PumpUntil([] { return false; }, 300);
        if (shot) cairo_surface_destroy(shot);
        // The reset matters because a failed save jumps to the next round. Without it, that round
        // or the end of the test would destroy the same surface a second time.
        shot = nullptr;
        if (!dui::test::SaveScreenshot(Pm(), path)) continue;
        shot = cairo_image_surface_create_from_png(path.c_str());
        // cairo returns an error surface, not null, for an unreadable PNG. The status test comes
        // first so that the pixel counts run only on a loaded picture.
        if (cairo_surface_status(shot) == CAIRO_STATUS_SUCCESS && ColourCount(shot) > 20 &&
            InkIn(shot, page.left, page.top, page.right, page.bottom) > 500 &&
            InkIn(shot, tree.left, tree.top, tree.right, tree.bottom) > 200)
            break;
    }
    // Null here means that the last attempt saved no file. After 50 poor pictures the last one is
    // still held, and the checks below repeat the loop's limits to tell which part stayed empty.
    ASSERT_TRUE(shot) << "no screenshot";
    ASSERT_EQ(cairo_surface_status(shot), CAIRO_STATUS_SUCCESS);
    EXPECT_GT(ColourCount(shot), 20u) << "the screenshot is blank";
    EXPECT_GT(InkIn(shot, page.left, page.top, page.right, page.bottom), 500) << "the page shows nothing";
    EXPECT_GT(InkIn(shot, tree.left, tree.top, tree.right, tree.bottom), 200) << "the tree shows no rows";
    cairo_surface_destroy(shot);
}

TEST_F(ConfigScreenshotTest, RemoteControlPageFormatsADiskInAGtkWindow) {
    OpenConfig();
    Click(L"Config_Device_Control");
    CRemoteControl* page = device->GetRemoteControl();
    ClickVehicle(L"沪A-1003");
    WaitLoaded(page);
    auto* disks = static_cast<dui::CListUI*>(Ctl(L"RemoteControl_List_Format")->GetInterface(L"List"));
    ASSERT_EQ(disks->GetCount(), 2);
    // The lookup starts at the first list item, so the box found belongs to that disk. The click
    // then goes to the middle of its rectangle as a real window click.
    dui::CControlUI* box = Pm().FindSubControlByName(disks->GetItemAt(0), L"RemoteFormat_Option1");
    const RECT rc = box->GetPos();
    ASSERT_TRUE(dui::test::ClickAt(config->GetHWND(), POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}));
    dui::test::PumpPending();

    // The answerer must exist before the format button is clicked, because the wait below relies
    // on the box texts it collects.
    settingstest::BoxAnswerer boxes;
    Click(L"RemoteControl_btn_format");
    // Both conditions are needed: a box has been answered, and the page no longer names a device
    // being formatted. Only then is the row's status text read.
    ASSERT_TRUE(dui::test::PumpUntil([&] { return !boxes.texts.empty() && page->FormatDevice().empty(); }, 20000));
    dui::CControlUI* status = Pm().FindSubControlByName(disks->GetItemAt(0), L"RemoteFormat_Label4");
    EXPECT_EQ(std::wstring(status->GetText()), Lang(L"RemoteControl_text_format"));

    const std::string path = std::string(SCREENSHOT_DIR) + "remote_control.png";
    const RECT list = disks->GetPos();
    cairo_surface_t* shot = nullptr;
    for (int attempt = 0; attempt < 50; ++attempt) {
        dui::test::PumpUntil([] { return false; }, 300);
        if (shot) cairo_surface_destroy(shot);
        shot = nullptr;
        if (!dui::test::SaveScreenshot(Pm(), path)) continue;
        shot = cairo_image_surface_create_from_png(path.c_str());
        // No colour count is taken here; ink inside the disk list alone decides whether the
        // picture is ready.
        if (cairo_surface_status(shot) == CAIRO_STATUS_SUCCESS &&
            InkIn(shot, list.left, list.top, list.right, list.bottom) > 300)
            break;
    }
    ASSERT_TRUE(shot) << "no screenshot";
    EXPECT_GT(InkIn(shot, list.left, list.top, list.right, list.bottom), 300) << "the disk list shows nothing";
    cairo_surface_destroy(shot);
}
