// Where the control's video panes lie in its window: the split layouts of the
// pane-count property, as pure geometry.
//
// Layouts: 1, 4, 9, 16, 36 and 64 are square grids; 6, 8 and 13 are one large
// pane with small ones around it (6: 2x2 of a 3x3 grid at the top left;
// 8: 3x3 of a 4x4 grid at the top left; 13: 2x2 in the middle of a 4x4 grid).
// Panes are numbered in reading order of their top-left corners, so the large
// pane is pane 0 of 6 and 8 and pane 5 of 13. Any other count shows the next
// larger layout (at least 1, at most 64).
//
// Threads: any.
#pragma once

#include <vector>

#include "win/WinTypes.h"

namespace dravlink {

// The layout shown for a pane count.
int LayoutPaneCount(int wndNum);
// The panes of the layout over `client`; together they cover it exactly, with
// no overlap (grid lines fall on whole pixels).
std::vector<RECT> PaneRects(int wndNum, const RECT& client);
// The pane under a point, or -1.
int PaneAt(const std::vector<RECT>& panes, POINT pt);

}  // namespace dravlink
