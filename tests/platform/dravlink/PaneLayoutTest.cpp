// Pane geometry of every split layout: the panes tile the window exactly, the
// large pane of 6, 8 and 13 lies where the layout puts it, and other pane
// counts show the next larger layout.
#include <gtest/gtest.h>

#include "dravlink/PaneLayout.h"

namespace {

using dravlink::PaneRects;

long long Area(const RECT& r) { return static_cast<long long>(r.right - r.left) * (r.bottom - r.top); }

bool Overlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

TEST(PaneLayout, EveryLayoutTilesTheWindowWithoutOverlap) {
    const RECT clients[] = {{0, 0, 640, 480}, {13, 7, 13 + 1001, 7 + 577}, {0, 0, 97, 61}};
    for (int count : {1, 4, 6, 8, 9, 13, 16, 36, 64}) {
        for (const RECT& client : clients) {
            SCOPED_TRACE(testing::Message() << count << " panes in " << client.right - client.left << "x"
                                            << client.bottom - client.top);
            const std::vector<RECT> panes = PaneRects(count, client);
            ASSERT_EQ(panes.size(), static_cast<std::size_t>(count));
            long long covered = 0;
            for (std::size_t i = 0; i < panes.size(); ++i) {
                const RECT& p = panes[i];
                EXPECT_GE(p.left, client.left);
                EXPECT_GE(p.top, client.top);
                EXPECT_LE(p.right, client.right);
                EXPECT_LE(p.bottom, client.bottom);
                EXPECT_GT(Area(p), 0) << "pane " << i;
                covered += Area(p);
                for (std::size_t j = i + 1; j < panes.size(); ++j)
                    EXPECT_FALSE(Overlap(p, panes[j])) << "panes " << i << " and " << j;
            }
            EXPECT_EQ(covered, Area(client));
        }
    }
}

TEST(PaneLayout, LargePaneOfTheMixedLayouts) {
    const RECT client{0, 0, 1200, 960};
    struct Case {
        int count;
        std::size_t big;
        RECT rect;
    };
    const Case cases[] = {
        {6, 0, {0, 0, 800, 640}},     // 2x2 of 3x3 at the top left
        {8, 0, {0, 0, 900, 720}},     // 3x3 of 4x4 at the top left
        {13, 5, {300, 240, 900, 720}},  // 2x2 in the middle of 4x4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const std::vector<RECT> panes = PaneRects(c.count, client);
        const RECT& big = panes[c.big];
        EXPECT_EQ(big.left, c.rect.left);
        EXPECT_EQ(big.top, c.rect.top);
        EXPECT_EQ(big.right, c.rect.right);
        EXPECT_EQ(big.bottom, c.rect.bottom);
        for (std::size_t i = 0; i < panes.size(); ++i) {
            if (i != c.big) {
                EXPECT_LT(Area(panes[i]), Area(big) / 2) << "pane " << i;
            }
        }
    }
    // Reading order: 13's first row holds four small panes before the large one.
    const std::vector<RECT> thirteen = PaneRects(13, client);
    EXPECT_EQ(thirteen[3].left, 900);
    EXPECT_EQ(thirteen[4].top, 240);
    EXPECT_EQ(thirteen[4].left, 0);
}

TEST(PaneLayout, OtherCountsShowTheNextLargerLayout) {
    const std::pair<int, int> cases[] = {{-3, 1}, {0, 1}, {1, 1}, {2, 4}, {5, 6},  {7, 8},
                                         {10, 13}, {14, 16}, {20, 36}, {37, 64}, {500, 64}};
    for (auto [asked, shown] : cases) {
        EXPECT_EQ(dravlink::LayoutPaneCount(asked), shown) << asked;
        EXPECT_EQ(PaneRects(asked, RECT{0, 0, 320, 240}).size(), static_cast<std::size_t>(shown)) << asked;
    }
}

TEST(PaneLayout, PaneAtFindsThePaneUnderAPoint) {
    const std::vector<RECT> panes = PaneRects(4, RECT{0, 0, 200, 100});
    EXPECT_EQ(dravlink::PaneAt(panes, {0, 0}), 0);
    EXPECT_EQ(dravlink::PaneAt(panes, {99, 49}), 0);
    EXPECT_EQ(dravlink::PaneAt(panes, {100, 49}), 1);  // right and bottom edges belong to the next pane
    EXPECT_EQ(dravlink::PaneAt(panes, {99, 50}), 2);
    EXPECT_EQ(dravlink::PaneAt(panes, {199, 99}), 3);
    EXPECT_EQ(dravlink::PaneAt(panes, {200, 50}), -1);
    EXPECT_EQ(dravlink::PaneAt(panes, {-1, 10}), -1);
}

}  // namespace
