// Live video in the control's window (headless, drawn by a test render back
// end) against the simulated platform: each pane's pictures are scaled to the
// size the window draws them at and repaint that pane alone; a pane the
// window does not show (outside the layout, the window hidden with its host,
// or the host minimised) gets no picture scaled while its stream still
// decodes, and shows pictures again once it shows.
#include <gtest/gtest.h>

#include <memory>

#include "MediaTestSupport.h"
#include "PaneHost.h"
#include "SimHarness.h"
#include "dravlink/LivePane.h"
#include "dravlink/PaneLayout.h"
#include "dravlink/PaneWindow.h"
#include "dui/test/DuiTest.h"
#include "tests/support/ImageBackend.h"
#include "win/Window.h"

using namespace dravlink;

namespace {

class PaneVideoTest : public dravtest::LoggedIn {
protected:
    void SetUp() override {
        dravtest::LoggedIn::SetUp();
        ASSERT_TRUE(pane_.Open(window_, RECT{0, 0, 640, 480}, RECT{0, 0, 640, 480}));
        host_ = pane_.Host();
        backend_ = &pane_.Backend();
        dui::test::PumpPending();
    }
    void TearDown() override {
        pane_.Close();
        dravtest::LoggedIn::TearDown();
    }
    bool Open(const std::wstring& device, int channel, int pane) {
        return Call(disp::OpenVideoInWnd, {Value::Text(device), Value::Short(static_cast<std::int16_t>(channel)),
                                           Value::Short(static_cast<std::int16_t>(pane))})
                   .i == 0;
    }
    std::vector<RECT> Panes() {
        RECT rc{};
        win::GetClientRect(window_.Hwnd(), &rc);
        return PaneRects(control.Panes().wndNum, rc);
    }
    // Pumps the window's messages until `done`.
    bool PumpUntil(const std::function<bool()>& done) { return dui::test::PumpUntil(done, 8000); }
    // Pictures decoded and shown while the window's thread runs for `n` more decoded ones.
    std::pair<std::uint64_t, std::uint64_t> Play(int pane, std::uint64_t n) {
        const auto before = control.PaneStats(pane);
        EXPECT_TRUE(PumpUntil([&] { return control.PaneStats(pane).decoded >= before.decoded + n; }));
        const auto after = control.PaneStats(pane);
        return {after.decoded - before.decoded, after.shown - before.shown};
    }

    HWND host_ = nullptr;
    PaneWindow window_{control};
    dravtest::PaneHost pane_;
    testsupport::ImageBackend* backend_ = nullptr;
};

TEST_F(PaneVideoTest, PicturesAreScaledOnlyForPanesTheWindowShows) {
    // Four panes: pane 0 plays, pane 5 plays outside the layout.
    ASSERT_TRUE(Open(L"D001", 0, 0));
    ASSERT_TRUE(Open(L"D003", 0, 5));
    ASSERT_TRUE(PumpUntil([&] { return control.PaneStats(0).shown >= 3 && control.PaneStats(5).decoded >= 3; }));
    EXPECT_EQ(control.PaneStats(5).shown, 0u);
    const RECT picture = PictureRect(Panes()[0]);
    auto image = control.Panes().images[0];
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, picture.right - picture.left);
    EXPECT_EQ(image->height, picture.bottom - picture.top);
    // The window draws the camera's picture in the pane.
    const int x = (picture.left + picture.right) / 2;
    const int y = picture.top + (picture.bottom - picture.top) * sim::device::LiveMarkerRows(288) / 288 / 2;
    ASSERT_TRUE(PumpUntil([&] {
        const unsigned p = backend_->Pixel(x, y);
        return dravtest::Near({static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                               static_cast<std::uint8_t>(p)},
                              sim::device::LiveMarkerColour("D001", 0));
    }));

    // The host hidden: the stream decodes, nothing is scaled (one picture
    // may have been on its way).
    win::ShowWindow(host_, SW_HIDE);
    auto [decoded, shown] = Play(0, 8);
    EXPECT_GE(decoded, 8u);
    EXPECT_LE(shown, 1u);
    win::ShowWindow(host_, SW_SHOW);
    EXPECT_TRUE(PumpUntil([&, s = control.PaneStats(0).shown] { return control.PaneStats(0).shown >= s + 3; }));

    // Minimised likewise.
    win::ShowWindow(host_, SW_MINIMIZE);
    std::tie(decoded, shown) = Play(0, 8);
    EXPECT_LE(shown, 1u);
    win::ShowWindow(host_, SW_RESTORE);
    EXPECT_TRUE(PumpUntil([&, s = control.PaneStats(0).shown] { return control.PaneStats(0).shown >= s + 3; }));

    // Nine panes take pane 5 into the layout.
    control.Invoke(disp::WndNum, InvokeKind::PropertyPut, {Value::Short(9)});
    EXPECT_TRUE(PumpUntil([&] { return control.PaneStats(5).shown >= 3; }));
}

TEST_F(PaneVideoTest, ANewPictureRepaintsItsOwnPaneOnly) {
    ASSERT_TRUE(Open(L"D001", 0, 1));
    ASSERT_TRUE(Open(L"D003", 0, 2));
    ASSERT_TRUE(PumpUntil([&] { return control.PaneStats(1).shown >= 3 && control.PaneStats(2).shown >= 3; }));
    const std::size_t from = backend_->PaintRects().size();
    Play(1, 10);
    const std::vector<RECT> panes = Panes();
    const std::vector<RECT>& painted = backend_->PaintRects();
    ASSERT_GT(painted.size(), from);
    for (std::size_t i = from; i < painted.size(); ++i) {
        const RECT& r = painted[i];
        const bool one = (r.left == panes[1].left && r.top == panes[1].top && r.right == panes[1].right &&
                          r.bottom == panes[1].bottom) ||
                         (r.left == panes[2].left && r.top == panes[2].top && r.right == panes[2].right &&
                          r.bottom == panes[2].bottom);
        EXPECT_TRUE(one) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
}

}  // namespace
