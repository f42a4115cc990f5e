/*
 * Computes where the grid's cells go and where a player puts its picture and its bar, in plain
 * integer pixels.
 */
#include "PaneGeometry.h"

namespace vimra {

GridShape GridShapeOf(int paneCount) {
  switch (paneCount) {
    case 1: return {1, 1};
    case 4: return {2, 2};
    case 6: return {3, 3};
    case 8: return {4, 4};
    case 16: return {4, 4};
    case 20: return {5, 4};
    case 25: return {5, 5};
    case 36: return {6, 6};
    default: return {3, 3};
  }
}

bool IsOfferedLayout(int paneCount) {
  for (int n : {1, 4, 6, 8, 9, 16, 20, 25, 36})
    if (n == paneCount) return true;
  return false;
}

std::vector<PaneRect> ArrangeCells(int paneCount, int width, int height) {
  const GridShape g = GridShapeOf(paneCount);
  // Cell size leaves one pixel before, between and after the cells: width 400 over 4 columns gives
  // (400 - 5) / 4 = 98.
  const int cw = (width - g.columns - 1) / g.columns;
  const int ch = (height - g.rows - 1) / g.rows;
  std::vector<PaneRect> cells;
  int k = 0;  // next grid position
  // Layout 6 is a 3 x 3 grid whose first cell spans two by two, and starting k at 6 fills the
  // bottom row with the other three; layout 8 does the same on 4 x 4 with a three-by-three cell
  // and k at 12.
  if (paneCount == 6) {
    cells.push_back({1, 1, 2 * cw + 1, 2 * ch + 1});
    cells.push_back({2 * cw + 3, 1, cw, ch});
    cells.push_back({2 * cw + 3, ch + 2, cw, ch});
    k = 6;
  } else if (paneCount == 8) {
    cells.push_back({1, 1, 3 * cw + 2, 3 * ch + 2});
    for (int i = 0; i < 3; ++i) cells.push_back({3 * cw + 4, 1 + i * (ch + 1), cw, ch});
    k = 12;
  }
  while (static_cast<int>(cells.size()) < paneCount) {
    cells.push_back({(cw + 1) * (k % g.columns) + 1, (ch + 1) * (k / g.columns) + 1, cw, ch});
    ++k;
  }
  return cells;
}

PlayerRects LayoutPlayerRects(int width, int height, bool barShown, bool keepAspect, int streamWidth,
                              int streamHeight) {
  const int w = width - 2;
  // 22 is the top frame pixel, the 20-pixel bar and the bottom frame pixel; the bar starts at
  // height - 21, right where the picture ends.
  const int h = barShown ? height - 22 : height - 2;
  int xOffset = 0;
  int yOffset = 0;
  if (keepAspect && w != 0 && h != 0 && streamHeight != 0) {
    const double r = static_cast<double>(w) / h;
    const double v = static_cast<double>(streamWidth) / streamHeight;
    // A stream narrower than the area gets side margins: area 400 x 200 with a 4:3 stream gives
    // xOffset (400 - 266.7) / 2 = 66 and a 268-wide picture; a wider stream gets top and bottom
    // margins instead.
    if (v < r)
      xOffset = static_cast<int>((w - h * v) * 0.5);
    else
      yOffset = static_cast<int>((h - w / v) * 0.5);
  }
  PlayerRects rects;
  rects.bar = {xOffset + 1, height - 21, w - 2 * xOffset, 20};
  rects.display = {xOffset + 1, yOffset + 1, w - 2 * xOffset, h - 2 * yOffset};
  return rects;
}

}  // namespace vimra
