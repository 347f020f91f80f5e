// The control's window headless: a test render back end draws its paint path
// into an image, so the panes, the selection colour and the effect of clicks
// are checked on the picture. Writes pane-4.png and pane-13.png to the
// build's screenshot folder for a look.
#include <gtest/gtest.h>

#include <cairo.h>

#include <string>
#include <thread>
#include <vector>

#include "PaneHost.h"
#include "dravlink/Control.h"
#include "dravlink/PaneLayout.h"
#include "dravlink/PaneWindow.h"
#include "dui/CairoRender.h"
#include "dui/test/DuiTest.h"
#include "tests/support/ImageBackend.h"
#include "win/Window.h"

namespace {

using dravlink::InvokeKind;
using dravlink::Value;
namespace disp = dravlink::disp;

class Recorder : public dravlink::EventSink {
public:
    int OnControlEvent(int id, const dravlink::Args& args) override {
        std::string line = std::to_string(id);
        for (const Value& v : args) line += " " + std::to_string(v.i);
        events.push_back(line);
        return 0;
    }
    std::vector<std::string> events;
};

constexpr unsigned kRed = 0xFF0000;
constexpr unsigned kPaneBorder = 0x4A4A4A;
constexpr unsigned kPaneFill = 0x141414;

class PaneWindowTest : public testing::Test {
protected:
    void SetUp() override {
        control_.SetHost(&recorder_, nullptr);
        // Below the host's top edge, as the host dialog places it, so that
        // host and window coordinates differ.
        ASSERT_TRUE(pane_.Open(window_, RECT{100, 50, 900, 650}, RECT{0, 11, 640, 11 + 480}));
        hwnd_ = window_.Hwnd();
        backend_ = &pane_.Backend();
        Put(disp::SelColor, Value::Long(0x0000FF));  // red as 0xBBGGRR
        dui::test::PumpPending();
    }
    void TearDown() override { pane_.Close(); }
    void Put(int dispid, Value v) { control_.Invoke(dispid, InvokeKind::PropertyPut, {std::move(v)}); }
    int CurWnd() { return control_.Invoke(disp::CurWnd, InvokeKind::PropertyGet, {}).i; }
    std::vector<RECT> Panes() {
        RECT rc{};
        win::GetClientRect(hwnd_, &rc);
        return dravlink::PaneRects(control_.Panes().wndNum, rc);
    }
    // Colour of the border on the middle of a pane's left edge, and inside it.
    unsigned Border(const RECT& r) { return backend_->Pixel(r.left, (r.top + r.bottom) / 2); }
    unsigned Inside(const RECT& r) { return backend_->Pixel(r.left + 3, (r.top + r.bottom) / 2); }
    POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

    dravtest::PaneHost pane_;
    HWND hwnd_ = nullptr;
    dravlink::Control control_;
    dravlink::PaneWindow window_{control_};
    Recorder recorder_;
    testsupport::ImageBackend* backend_ = nullptr;
};

TEST_F(PaneWindowTest, ClickSelectsPaneAndItsBorderTakesTheSelectionColour) {
    ASSERT_GT(backend_->Paints(), 0);
    std::vector<RECT> panes = Panes();
    ASSERT_EQ(panes.size(), 4u);  // the control starts with 4 panes
    EXPECT_EQ(Border(panes[0]), kRed);
    EXPECT_EQ(Inside(panes[0]), kPaneFill);
    for (int i : {1, 2, 3}) EXPECT_EQ(Border(panes[i]), kPaneBorder) << i;

    ASSERT_TRUE(dui::test::ClickAt(hwnd_, Centre(panes[3])));
    EXPECT_EQ(CurWnd(), 3);
    EXPECT_EQ(recorder_.events, std::vector<std::string>{"19 3 0"});  // the pane event
    EXPECT_EQ(Border(panes[3]), kRed);
    EXPECT_EQ(Border(panes[0]), kPaneBorder);

    // The right button selects too, and asks for the pane menu at the point in
    // the host's coordinates.
    recorder_.events.clear();
    const POINT p{panes[2].left + 5, panes[2].top + 6};
    ASSERT_TRUE(win::InjectMouse(win::MouseAction::kDown, win::MouseButton::kRight, {100 + p.x, 50 + 11 + p.y}));
    ASSERT_TRUE(win::InjectMouse(win::MouseAction::kUp, win::MouseButton::kRight, {100 + p.x, 50 + 11 + p.y}));
    dui::test::PumpPending();
    EXPECT_EQ(CurWnd(), 2);
    EXPECT_EQ(recorder_.events, std::vector<std::string>{"9 " + std::to_string(p.x) + " " + std::to_string(p.y + 11)});
    EXPECT_EQ(Border(panes[2]), kRed);
    EXPECT_EQ(Border(panes[3]), kPaneBorder);
}

TEST_F(PaneWindowTest, PropertiesAndResizeRepaintTheLayout) {
    Put(disp::WndNum, Value::Short(13));
    Put(disp::CurWnd, Value::Short(5));
    control_.Invoke(disp::SetUIText, InvokeKind::Method, {Value::Short(6), Value::Text(L"No video")});
    dui::test::PumpPending();
    std::vector<RECT> panes = Panes();
    ASSERT_EQ(panes.size(), 13u);
    EXPECT_EQ(Border(panes[5]), kRed);  // the large pane in the middle
    EXPECT_EQ(Border(panes[0]), kPaneBorder);
    backend_->Save(std::string(SCREENSHOT_DIR) + "pane-13.png");

    // Another selection colour repaints the border.
    Put(disp::SelColor, Value::Long(0x00FF00));
    dui::test::PumpPending();
    EXPECT_EQ(Border(panes[5]), 0x00FF00u);

    // A click on the large pane's middle finds it; a resize lays the panes out again.
    Put(disp::CurWnd, Value::Short(0));
    ASSERT_TRUE(dui::test::ClickAt(hwnd_, Centre(panes[5])));
    EXPECT_EQ(CurWnd(), 5);
    win::MoveWindow(hwnd_, 0, 11, 400, 300, TRUE);
    dui::test::PumpPending();
    panes = Panes();
    EXPECT_EQ(panes[5].right, 300);
    EXPECT_EQ(Border(panes[5]), 0x00FF00u);
    EXPECT_EQ(Border(panes[12]), kPaneBorder);

    Put(disp::WndNum, Value::Short(4));
    Put(disp::CurWnd, Value::Short(1));
    win::MoveWindow(hwnd_, 0, 11, 640, 480, TRUE);
    dui::test::PumpPending();
    backend_->Save(std::string(SCREENSHOT_DIR) + "pane-4.png");
    EXPECT_EQ(Border(Panes()[1]), 0x00FF00u);
}

TEST_F(PaneWindowTest, PropertyChangeFromAnotherThreadRepaintsOnTheWindowsThread) {
    const int before = backend_->Paints();
    std::thread worker([&] { Put(disp::CurWnd, Value::Short(2)); });
    worker.join();
    EXPECT_TRUE(dui::test::PumpUntil([&] { return backend_->Paints() > before; }, 1000));
    EXPECT_EQ(Border(Panes()[2]), kRed);
}

}  // namespace
