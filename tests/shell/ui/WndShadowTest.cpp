// The drop shadow's silhouette, brush and bitmap on small windows.
#include <gtest/gtest.h>

#include <string>

#include "shell/ui/WndShadow.h"
#include "win/Window.h"

namespace {

using kvui::ComputeShadow;
using kvui::RowSpan;
using kvui::ShadowParams;

std::vector<RowSpan> Rect(int w, int h) {
    return kvui::RegionSpans(w, h, [](int, int) { return true; });
}

// Opacity in tenths of the darkness, one digit per pixel.
std::string Picture(const kvui::ShadowBitmap& b, int darkness) {
    std::string s;
    for (int y = 0; y < b.height; ++y) {
        for (int x = 0; x < b.width; ++x) {
            int a = b.AlphaAt(x, y);
            s += a == 0 ? '.' : static_cast<char>('0' + std::min(9, a * 10 / (darkness + 1)));
        }
        s += '\n';
    }
    return s;
}

TEST(WndShadowTest, RegionSpansFindRowEnds) {
    // A rounded corner: the top row starts one pixel in.
    auto rows = kvui::RegionSpans(5, 3, [](int x, int y) { return !(y == 0 && (x == 0 || x == 4)); });
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].left, 1);
    EXPECT_EQ(rows[0].right, 3);
    EXPECT_EQ(rows[1].left, 0);
    EXPECT_EQ(rows[1].right, 4);
    auto none = kvui::RegionSpans(3, 2, [](int, int) { return false; });
    EXPECT_TRUE(none[0].Empty() && none[1].Empty());
}

TEST(WndShadowTest, SilhouetteShrinksBySharpnessBeyondSize) {
    ShadowParams p;
    p.size = 1;
    p.sharpness = 2;
    auto sil = kvui::ShadowSilhouette(Rect(8, 6), p);
    ASSERT_EQ(sil.size(), 8u);  // 6 rows + a margin row above and below
    EXPECT_TRUE(sil[0].Empty());
    EXPECT_TRUE(sil[1].Empty());  // the outer rows lose a neighbour
    EXPECT_EQ(sil[2].left, 2);
    EXPECT_EQ(sil[2].right, 7);
    EXPECT_TRUE(sil[7].Empty());
}

TEST(WndShadowTest, BrushFadesFromTheInnerRadius) {
    ShadowParams p;
    p.darkness = 200;
    p.size = 4;
    p.sharpness = 2;
    int r = 0;
    auto brush = kvui::ShadowBrush(p, &r);
    ASSERT_EQ(r, 4);
    const int n = 2 * r + 1;
    auto at = [&](int dx, int dy) { return brush[static_cast<size_t>((r + dy) * n + r + dx)]; };
    EXPECT_EQ(at(0, 0), 200);
    EXPECT_EQ(at(1, 0), 200);            // inside the inner radius 2
    EXPECT_EQ(at(3, 0), 133);            // 200 * (1 - 1/3)
    EXPECT_EQ(at(4, 0), 66);
    EXPECT_EQ(at(4, 4), 0);              // beyond the radius
}

TEST(WndShadowTest, SmallWindowMatchesGoldenSilhouette) {
    ShadowParams p;
    p.darkness = 150;
    p.sharpness = 2;
    p.size = 2;
    p.xOffset = 1;
    p.yOffset = 1;
    p.color = 0x102030;
    auto bmp = ComputeShadow(6, 4, Rect(6, 4), p);
    ASSERT_EQ(bmp.width, 10);
    ASSERT_EQ(bmp.height, 8);
    // The window covers x 1..6, y 1..4 (shifted by the offsets); the rim fades
    // over two pixels around the silhouette.
    const std::string golden =
        "..333333..\n"
        ".......65.\n"
        "3......963\n"
        "3......963\n"
        "3......963\n"
        "3699999963\n"
        ".56666665.\n"
        "..333333..\n";
    EXPECT_EQ(Picture(bmp, p.darkness), golden) << Picture(bmp, p.darkness);
    // Premultiplied colour.
    std::uint32_t px = bmp.pixels[static_cast<size_t>(6 * bmp.width + 4)];
    std::uint32_t a = px >> 24;
    EXPECT_EQ((px >> 16) & 0xFF, 0x10 * a / 255);
    EXPECT_EQ(px & 0xFF, 0x30 * a / 255);
}

TEST(WndShadowTest, EmptyOrDegenerateWindowsGiveEmptyShadows) {
    ShadowParams p;
    auto bmp = ComputeShadow(0, 0, {}, p);
    EXPECT_TRUE(bmp.pixels.empty());
    p.size = 3;
    bmp = ComputeShadow(4, 4, kvui::RegionSpans(4, 4, [](int, int) { return false; }), p);
    for (auto px : bmp.pixels) EXPECT_EQ(px, 0u);
}

}  // namespace

namespace {

// A shadow follows its parent: hidden while minimised, shown again after,
// redrawn at the next paint after growing.
TEST(WndShadowWindowTest, FollowsTheParent) {
    win::EnsureClass(L"ShadowParent", win::DefWindowProc);
    HWND parent = win::CreateWindowEx(0, L"ShadowParent", L"", WS_POPUP | WS_VISIBLE, 50, 60, 100, 80,
                                      nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(parent);
    {
        kvui::CWndShadow shadow;
        EXPECT_FALSE(shadow.SetSize(25));
        ASSERT_TRUE(shadow.SetSize(4));
        ASSERT_TRUE(shadow.SetPosition(1, 1));
        shadow.Create(parent);
        ASSERT_TRUE(win::IsWindow(shadow.GetHWND()));
        EXPECT_EQ(shadow.GetStatus(), 7);
        EXPECT_EQ(shadow.Bitmap().width, 108);
        RECT rc{};
        win::GetWindowRect(shadow.GetHWND(), &rc);
        EXPECT_EQ(rc.left, 47);
        EXPECT_EQ(rc.top, 57);

        win::ShowWindow(parent, SW_MINIMIZE);
        EXPECT_FALSE(win::IsWindowVisible(shadow.GetHWND()));
        win::ShowWindow(parent, SW_RESTORE);
        EXPECT_TRUE(win::IsWindowVisible(shadow.GetHWND()));
        win::MoveWindow(parent, 70, 60, 140, 80, TRUE);
        EXPECT_TRUE(shadow.IsUpdatePending());
        win::UpdateWindow(parent);
        win::InvalidateRect(parent, nullptr, FALSE);
        win::UpdateWindow(parent);
        EXPECT_FALSE(shadow.IsUpdatePending());
        EXPECT_EQ(shadow.Bitmap().width, 148);
        win::GetWindowRect(shadow.GetHWND(), &rc);
        EXPECT_EQ(rc.left, 67);
    }
    // The parent keeps working once the shadow object is gone.
    win::MoveWindow(parent, 0, 0, 10, 10, TRUE);
    win::DestroyWindow(parent);
}

}  // namespace
