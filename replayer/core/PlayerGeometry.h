// The geometry of the player's windows, as pure functions: the grid of
// panes, the slider's thumb, the enlarged window of full screen.
#pragma once

#include <optional>

namespace vimra::replayer {

struct PaneRect {
  int left = 0;
  int top = 0;
  int right = 0;  // exclusive
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const PaneRect&) const = default;
};

// Cell i of a grid of n panes (n a square) in an area of w x h pixels, with
// one-pixel lines between and around the cells. Nothing when n is not a
// square of 1 .. 6, i is outside it, or the area is 100 pixels or less in a
// side.
std::optional<PaneRect> GridCell(int n, int i, int w, int h);
// The single pane of one-pane mode: the area inset by one pixel.
std::optional<PaneRect> SinglePane(int w, int h);

// The slider: the thumb's centre for value v, and the value under x (the
// inverse), both rounded. The track runs between the margins.
struct SliderMetrics {
  int min = 0;
  int max = 100;
  int width = 0;
  int leftMargin = 2;
  int rightMargin = 2;
  int thumbWidth = 10;
};
int ThumbCenter(const SliderMetrics& m, int value);
int ValueAt(const SliderMetrics& m, int x);

// Full screen: the window rectangle that puts the view (at viewRect, in
// screen coordinates) over the whole screen (screenWidth x screenHeight),
// frame, menu and bars outside it.
PaneRect FullScreenRect(const PaneRect& window, const PaneRect& view, int screenWidth, int screenHeight);

}  // namespace vimra::replayer
