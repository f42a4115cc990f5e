// The arithmetic of the live-view grid and of one player in it, without
// widgets: where each cell of a layout goes, and where a player puts its
// picture and its button bar. Pixels, integer arithmetic as the grid has
// always placed its cells.
#pragma once

#include <vector>

namespace vimra {

struct PaneRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PaneRect&) const = default;
  bool Contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

// Columns and rows of a layout of n panes; counts the grid does not know
// take 3 x 3.
struct GridShape {
  int columns = 3;
  int rows = 3;
};
GridShape GridShapeOf(int paneCount);

// Whether the layout is one the commands offer (1, 4, 6, 8, 9, 16, 20, 25,
// 36).
bool IsOfferedLayout(int paneCount);

// The rectangles of cells 0 to n - 1 in a client area of width x height:
// 1-pixel gaps around and between cells; layouts 6 and 8 have one big cell.
std::vector<PaneRect> ArrangeCells(int paneCount, int width, int height);

// Where a player of client size width x height puts its picture and its
// bar. With keepAspect and a known stream size, the picture keeps the
// stream's width-to-height ratio, centred between equal bars.
struct PlayerRects {
  PaneRect display;
  PaneRect bar;  // meaningful only while the bar is shown
};
PlayerRects LayoutPlayerRects(int width, int height, bool barShown, bool keepAspect, int streamWidth, int streamHeight);

}  // namespace vimra
