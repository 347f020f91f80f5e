// The fence notice window on a real X screen (Xvfb, no window manager):
// every outcome of the fence work is seen in a screenshot of the whole
// screen (an added fence, a vehicle without room, a refused binding, a saved
// binding, a deleted fence, a busy refusal), and the notice goes when the
// operator leaves the fence page. Once without a compositor, as on many X
// desktops, where the layered notice must show opaque, and once with one,
// where it shows translucent.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>

#include "FencePageFixture.h"
#include "fences/RegionManageDlg.h"
#include "gridctrl/XListCtrl.h"
#include "tests/mainwnd/MainFrmGtkFixture.h"
#include "tests/platform/dui/Compositor.h"
#include "tests/support/ScreenshotCheck.h"
// After gtest: X11 defines None, which gtest uses as a name.
#include "tests/support/XDisplay.h"

namespace {

constexpr const char* kGroup = "1";

// The next GetRegionByBusId answers `count` round fences.
std::string FencesAnswer(int count) {
    std::string rows;
    for (int i = 0; i < count; ++i)
        rows += "<RegionData><RegionID>" + std::to_string(i + 1) + "</RegionID><RegionType>0</RegionType></RegionData>";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><R xmlns=\"urn:x\"><X>" +
           rows + "</X></R></soap:Body></soap:Envelope>";
}

// Pixels of `screen` inside `rc` within `tolerance` of the same pixel of
// `own` (the window's own picture, drawn at rc's top-left), as a share.
double ShareLike(cairo_surface_t* screen, cairo_surface_t* own, const RECT& rc, int tolerance) {
    const int w = std::min<int>(rc.right - rc.left, cairo_image_surface_get_width(own));
    const int h = std::min<int>(rc.bottom - rc.top, cairo_image_surface_get_height(own));
    if (w <= 0 || h <= 0) return 0;
    auto pixel = [](cairo_surface_t* s, int x, int y) {
        if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(s) || y >= cairo_image_surface_get_height(s))
            return 0u;
        return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) +
                                                      y * cairo_image_surface_get_stride(s))[x];
    };
    int like = 0, all = 0;
    // The round corners are left out.
    for (int y = 4; y < h - 4; ++y)
        for (int x = 4; x < w - 4; ++x) {
            const std::uint32_t a = pixel(screen, rc.left + x, rc.top + y), b = pixel(own, x, y);
            bool near = true;
            for (int shift : {0, 8, 16}) {
                const int d = static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255);
                near = near && d <= tolerance && d >= -tolerance;
            }
            like += near;
            ++all;
        }
    return all ? static_cast<double>(like) / all : 0;
}

}  // namespace

class FenceNoticeScreenshotTest : public InGtk<FencePageTest> {
protected:
    void SetUp() override {
        // A notice stays until the next one or a hide: each is photographed at leisure.
        CUIProcessThread::SetWaitSteps(1000000);
        InGtk<FencePageTest>::SetUp();
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    void TearDown() override {
        if (display_) XCloseDisplay(display_);
        InGtk<FencePageTest>::TearDown();
        CUIProcessThread::SetWaitSteps(CUIProcessThread::kWaitSteps);
    }

    CShowProcessDlg* Notice() {
        CUIProcessThread* t = FenceNoticeThread.load();
        return t ? t->Window() : nullptr;
    }

    // How much of the notice's own picture the screen shows where the notice
    // lies (pixels within `tolerance`); the screen is kept as `name`.png.
    double NoticeShare(const std::string& name, int tolerance) {
        CShowProcessDlg* notice = Notice();
        const std::string ownPath = std::string(SCREENSHOT_DIR) + "fence_notice_" + name + "_window.png";
        RECT rc{};
        win::GetWindowRect(notice->GetHWND(), &rc);
        if (!dui::test::SaveScreenshot(notice->m_PaintManager, ownPath)) return -1;
        cairo_surface_t* own = cairo_image_surface_create_from_png(ownPath.c_str());
        cairo_surface_t* screen = testsupport::GrabScreen(display_);
        const double share = ShareLike(screen, own, rc, tolerance);
        cairo_surface_write_to_png(screen, (std::string(SCREENSHOT_DIR) + "fence_notice_" + name + ".png").c_str());
        cairo_surface_destroy(screen);
        cairo_surface_destroy(own);
        return share;
    }

    // The notice shows `text` on the screen: the screen holds the window's
    // own picture where the window lies (translucent under a compositor).
    // Then, unless it is to stay, it is hidden as its wait would hide it.
    void ExpectOnScreen(const std::wstring& text, const std::string& name, bool stays = false) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(dui::test::PumpUntil([&] { return NoticeText() == text; }, 20000)) << win::WideToUtf8(NoticeText());
        CShowProcessDlg* notice = Notice();
        ASSERT_NE(notice, nullptr);
        ASSERT_TRUE(dui::test::PumpUntil([&] { return win::IsWindowVisible(notice->GetHWND()); }, 5000));
        double share = 0;
        for (int attempt = 0; attempt < 40 && share < 0.9; ++attempt) {
            dui::test::PumpUntil([] { return false; }, 150);
            share = NoticeShare(name, 60);
        }
        EXPECT_GE(share, 0.9) << "the notice is not on the screen (fence_notice_" << name << ".png)";
        if (stays) return;
        HideFenceNotice();
        ASSERT_TRUE(dui::test::PumpUntil([&] { return !win::IsWindowVisible(notice->GetHWND()); }, 5000));
    }

    // The notice's place on the screen holds none of its picture.
    void ExpectGoneFromScreen(const std::string& name) {
        CShowProcessDlg* notice = Notice();
        ASSERT_NE(notice, nullptr);
        ASSERT_TRUE(dui::test::PumpUntil([&] { return !win::IsWindowVisible(notice->GetHWND()); }, 5000));
        double share = 1;
        for (int attempt = 0; attempt < 40 && share > 0.3; ++attempt) {
            dui::test::PumpUntil([] { return false; }, 150);
            share = NoticeShare(name, 20);
        }
        EXPECT_LE(share, 0.3) << "the notice stays on the screen";
    }

    // The drawn-fence dialog for a circle, running `act` once its grid is filled.
    void InAddDialog(const std::function<void(RegionAddDlg*, gridctrl::CXListCtrl*)>& act) {
        WhenWindow when([] { return FindOwnWindowOf<RegionAddDlg>(L"RegionManage"); }, [&](HWND h) {
            auto* dlg = WindowObject<RegionAddDlg>(h);
            gridctrl::CXListCtrl* grid = dlg->GetGrid();
            ASSERT_TRUE(dui::test::PumpUntil(
                [&] { return !dlg->IsFilling() && grid->GetItemCount() == static_cast<int>(DeviceList.size()); },
                20000));
            act(dlg, grid);
        });
        ASSERT_TRUE(wke::CallBound("InsertRegionData2", {L"121.4737,31.2304,500"}));
        ASSERT_TRUE(when.Done());
    }
    void NameAndTick(RegionAddDlg* dlg, gridctrl::CXListCtrl* grid, const wchar_t* name, const wchar_t* vehicle) {
        ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"regioadd_efname"));
        ASSERT_TRUE(dui::test::Type(dlg->m_PaintManager, name));
        ASSERT_TRUE(ClickCell(grid, RowOf(grid, vehicle), 0, 10));
    }

    void EveryOutcomeIsSeenAndGoesWithItsPage() {
        // Added: the dialog closes with the fence stored and sent.
        InAddDialog([&](RegionAddDlg* dlg, gridctrl::CXListCtrl* grid) {
            NameAndTick(dlg, grid, L"Gate one", L"Bus-101");
            ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"regioadd_add"));
        });
        ExpectOnScreen(GetLangText(L"Region_MsgAddEfCarSucc"), "added");

        // A vehicle that holds as many round fences as it may.
        InAddDialog([&](RegionAddDlg* dlg, gridctrl::CXListCtrl* grid) {
            NameAndTick(dlg, grid, L"Gate two", L"Bus-105");
            data_->Script({sim::Fault::Document, FencesAnswer(kMaxEfPerKind)}, "GetRegionByBusId");
            ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"regioadd_add"));
            ExpectOnScreen(L"Bus-105(" + EfTypeText(kEfRound) + GetLangText(L"Region_SizeFull") + L")", "full");
            ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"regioadd_closebtn"));
        });

        ef_info_t stored;
        std::list<efcar_info_t> cars;
        ASSERT_TRUE(ServerFence("Gate one", stored, cars));
        WhenWindow when([] { return FindOwnWindowOf<RegionManageDlg>(L"RegionManage"); }, [&](HWND h) {
            auto* dlg = WindowObject<RegionManageDlg>(h);
            ASSERT_TRUE(dui::test::PumpUntil([&] { return dlg->ListsReady() && !dlg->IsWorking(); }, 60000));
            dui::CPaintManagerUI& dpm = dlg->m_PaintManager;
            auto idle = [&] { ASSERT_TRUE(dui::test::PumpUntil([&] { return !dlg->IsWorking(); }, 30000)); };
            ASSERT_TRUE(dui::test::Select(dpm, L"regionmanage_efmanage"));
            gridctrl::CXListCtrl* fences = dlg->GetGrid(RegionManageDlg::kEfEf);
            gridctrl::CXListCtrl* vehicles = dlg->GetGrid(RegionManageDlg::kEfCar);
            int row = -1;
            for (int r = 0; r < fences->GetItemCount(); ++r)
                if (fences->GetItemText(r, 1) == win::Cp936ToWide(stored.RegionID)) row = r;
            ASSERT_GE(row, 0);
            fences->EnsureVisible(row);
            dui::test::PumpPending();
            RECT rc{};
            ASSERT_TRUE(fences->GetCellRect(row, 0, rc));
            ASSERT_TRUE(dui::test::DoubleClickAt(fences->GetSafeHwnd(), POINT{rc.left + 80, (rc.top + rc.bottom) / 2}));
            idle();
            ASSERT_EQ(dlg->SelectedFenceId(), stored.RegionID);

            // The service refuses a new binding.
            ASSERT_TRUE(ClickCell(vehicles, RowOf(vehicles, L"Bus-105"), 0, 10));
            data_->Script({sim::Fault::SoapFault, ""}, "ExecRegionBus");
            ASSERT_TRUE(dui::test::Click(dpm, L"regionmanage_efmanage_efsave"));
            idle();
            ExpectOnScreen(GetLangText(L"Region_MsgAddEfCarFailed"), "refused");

            // Saved, once the service takes it.
            ASSERT_TRUE(dui::test::Click(dpm, L"regionmanage_efmanage_efsave"));
            idle();
            ExpectOnScreen(GetLangText(L"Region_MsgModEfCarSucc"), "saved");

            // Another fence operation runs: a refresh is refused with the busy text.
            ASSERT_TRUE(TakeFenceFlag(FenceBusyFlag));
            ASSERT_TRUE(dui::test::Click(dpm, L"regionmanage_efmanage_efrefresh"));
            ExpectOnScreen(GetFenceBusyText(), "busy");
            GiveBackFenceFlag(FenceBusyFlag);

            // Deleted, after the confirmation.
            for (int r = 0; r < fences->GetItemCount(); ++r) {
                if (fences->GetItemCheckedState(r, 0) != (r == row ? 1 : 0)) {
                    ASSERT_TRUE(ClickCell(fences, r, 0, 10));
                }
            }
            NextMessage confirm;
            ASSERT_TRUE(dui::test::Click(dpm, L"regionmanage_efmanage_efdel"));
            idle();
            EXPECT_TRUE(confirm.Shown());
            ExpectOnScreen(GetLangText(L"Region_MsgDelEfSucc"), "deleted", true);
            ASSERT_TRUE(dui::test::Click(dpm, L"regionmanage_btnclose"));
        });
        ASSERT_TRUE(dui::test::Click(pm(), L"region_manageef"));
        ASSERT_TRUE(when.Done());
        std::list<ef_info_t> left;
        server_.GetEf(left, kGroup);
        for (const ef_info_t& ef : left) EXPECT_NE(ef.RegionID, stored.RegionID);

        // The operator leaves the fence page: its notice goes with it.
        ExpectOnScreen(GetLangText(L"Region_MsgDelEfSucc"), "standing", true);
        ASSERT_TRUE(dui::test::Click(pm(), L"Preview_BtPreview"));
        ExpectGoneFromScreen("left_page");
    }

    Display* display_ = nullptr;
};

TEST_F(FenceNoticeScreenshotTest, EveryOutcomeShowsWithoutACompositorAndGoesWithItsPage) {
    ASSERT_FALSE(gdk_screen_is_composited(gdk_screen_get_default()));
    EveryOutcomeIsSeenAndGoesWithItsPage();
}

TEST_F(FenceNoticeScreenshotTest, EveryOutcomeShowsUnderACompositorAndGoesWithItsPage) {
    gtktest::Compositor compositor;
    ASSERT_TRUE(compositor.Start()) << "no compositing manager";
    EveryOutcomeIsSeenAndGoesWithItsPage();
}
