#include "dravlink/PaneLayout.h"

#include <iterator>

namespace dravlink {

namespace {

// A layout: an n x n grid whose cells are panes, except that one square of
// `bigSpan` cells at (bigCol, bigRow) is one pane (span 1: none).
struct Grid {
    int count;
    int n;
    int bigCol, bigRow, bigSpan;
};

constexpr Grid kGrids[] = {
    {1, 1, 0, 0, 1},  {4, 2, 0, 0, 1},  {6, 3, 0, 0, 2},  {8, 4, 0, 0, 3},  {9, 3, 0, 0, 1},
    {13, 4, 1, 1, 2}, {16, 4, 0, 0, 1}, {36, 6, 0, 0, 1}, {64, 8, 0, 0, 1},
};

const Grid& GridFor(int wndNum) {
    for (const Grid& g : kGrids)
        if (wndNum <= g.count) return g;
    return kGrids[std::size(kGrids) - 1];
}

// Grid line i of n over [from, to): whole pixels, so neighbours share an edge.
LONG Line(LONG from, LONG to, int i, int n) {
    return from + static_cast<LONG>(static_cast<long long>(to - from) * i / n);
}

}  // namespace

int LayoutPaneCount(int wndNum) { return GridFor(wndNum).count; }

std::vector<RECT> PaneRects(int wndNum, const RECT& client) {
    const Grid& g = GridFor(wndNum);
    auto cell = [&](int col, int row, int span) {
        return RECT{Line(client.left, client.right, col, g.n), Line(client.top, client.bottom, row, g.n),
                    Line(client.left, client.right, col + span, g.n),
                    Line(client.top, client.bottom, row + span, g.n)};
    };
    std::vector<RECT> panes;
    panes.reserve(g.count);
    for (int row = 0; row < g.n; ++row) {
        for (int col = 0; col < g.n; ++col) {
            const bool inBig = col >= g.bigCol && col < g.bigCol + g.bigSpan && row >= g.bigRow &&
                               row < g.bigRow + g.bigSpan;
            if (!inBig) panes.push_back(cell(col, row, 1));
            else if (col == g.bigCol && row == g.bigRow) panes.push_back(cell(col, row, g.bigSpan));
        }
    }
    return panes;
}

int PaneAt(const std::vector<RECT>& panes, POINT pt) {
    for (std::size_t i = 0; i < panes.size(); ++i) {
        const RECT& r = panes[i];
        if (pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace dravlink
