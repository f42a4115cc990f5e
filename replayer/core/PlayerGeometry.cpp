/*
 * Computes pane cells, slider positions and the full-screen window rectangle from plain numbers,
 * with no state and no window calls.
 */
#include "PlayerGeometry.h"

#include <cmath>

namespace vimra::replayer {

std::optional<PaneRect> GridCell(int n, int i, int w, int h) {
  int b = 0;
  // b is the side of the grid, found only for n = 1, 4, 9, 16, 25 or 36; any other n leaves it 0.
  for (int k = 1; k <= 6; ++k)
    if (k * k == n) b = k;
  if (b == 0 || i < 0 || i >= n || w <= 100 || h <= 100) return std::nullopt;
  // Each cell is one pixel less than an equal share of the area, leaving room for the b + 1 lines.
  // With n = 4 and w = 201, c = 99, so cell 0 spans x 1..100 and cell 1 spans 101..200, with the
  // lines at 0, 100 and 200.
  const int c = (w - b - 1) / b;
  const int d = (h - b - 1) / b;
  const int column = i % b;
  const int row = i / b;
  PaneRect r;
  r.left = column * (c + 1) + 1;
  r.top = row * (d + 1) + 1;
  r.right = c * (column + 1) + column + 1;
  r.bottom = d * (row + 1) + row + 1;
  return r;
}

std::optional<PaneRect> SinglePane(int w, int h) {
  if (w <= 100 || h <= 100) return std::nullopt;
  return PaneRect{1, 1, w - 1, h - 1};
}

int ThumbCenter(const SliderMetrics& m, int value) {
  // With width 112, margins 2 and thumb 10, the track is 98, so value 50 of 0..100 is centred at
  // 0.5 * 98 + 2 + 5 = 56; ValueAt(56) gives 50 back.
  const int track = m.width - m.leftMargin - m.thumbWidth - m.rightMargin;
  const double span = m.max > m.min ? static_cast<double>(value - m.min) / (m.max - m.min) : 0.0;
  return static_cast<int>(std::lround(span * track + m.leftMargin + m.thumbWidth / 2.0));
}

int ValueAt(const SliderMetrics& m, int x) {
  const int track = m.width - m.leftMargin - m.thumbWidth - m.rightMargin;
  // An empty track or range cannot be inverted, so every x reads as the minimum.
  if (track <= 0 || m.max <= m.min) return m.min;
  const double span = (x - m.leftMargin - m.thumbWidth / 2.0) / track;
  const long v = std::lround(span * (m.max - m.min) + m.min);
  return static_cast<int>(v < m.min ? m.min : v > m.max ? m.max : v);
}

PaneRect FullScreenRect(const PaneRect& window, const PaneRect& view, int screenWidth, int screenHeight) {
  PaneRect r;
  r.left = window.left - view.left;
  r.top = window.top - view.top;
  // The window grows by the view's distance to each screen edge, so the view itself lands at 0, 0
  // with the screen's size.
  r.right = window.right + screenWidth - view.right;
  r.bottom = window.bottom + screenHeight - view.bottom;
  return r;
}

}  // namespace vimra::replayer
