// The grid's cell arithmetic and a player's picture and bar placement.
#include <gtest/gtest.h>

#include "PaneGeometry.h"

namespace vimra {
namespace {

TEST(Geometry, CellsOfTheLayouts) {
  struct Case {
    int panes, width, height;
    std::vector<PaneRect> expected;  // the first cells, then the last one
  };
  const Case cases[] = {
      // cw = ch = (301 - 4) / 3 = 99; one big cell of 2 x 2, then the right
      // column and the bottom row.
      {6,
       301,
       301,
       {{1, 1, 199, 199},
        {201, 1, 99, 99},
        {201, 101, 99, 99},
        {1, 201, 99, 99},
        {101, 201, 99, 99},
        {201, 201, 99, 99}}},
      // 4 x 4 cells of (401 - 5) / 4 = 99: a big cell of 3 x 3, three cells
      // to its right, four in the bottom row.
      {8,
       401,
       401,
       {{1, 1, 299, 299},
        {301, 1, 99, 99},
        {301, 101, 99, 99},
        {301, 201, 99, 99},
        {1, 301, 99, 99},
        {101, 301, 99, 99},
        {201, 301, 99, 99},
        {301, 301, 99, 99}}},
      // Five columns and four rows.
      {20, 506, 405, {{1, 1, 100, 100}, {102, 1, 100, 100}, {405, 1, 100, 100}, {1, 102, 100, 100}}},
      {1, 300, 200, {{1, 1, 298, 198}}},
      {4, 301, 201, {{1, 1, 149, 99}, {151, 1, 149, 99}, {1, 101, 149, 99}, {151, 101, 149, 99}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.panes);
    const std::vector<PaneRect> cells = ArrangeCells(c.panes, c.width, c.height);
    ASSERT_EQ(static_cast<int>(cells.size()), c.panes);
    if (c.panes == 20) {
      EXPECT_EQ(GridShapeOf(20).columns, 5);
      EXPECT_EQ(GridShapeOf(20).rows, 4);
      EXPECT_EQ(cells[0], c.expected[0]);
      EXPECT_EQ(cells[1], c.expected[1]);
      EXPECT_EQ(cells[4], c.expected[2]);  // end of the first row
      EXPECT_EQ(cells[5], c.expected[3]);  // start of the second
      EXPECT_EQ(cells[19], (PaneRect{405, 304, 100, 100}));
      continue;
    }
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(cells[i], c.expected[i]) << "cell " << i;
  }
  // A count the grid does not know is laid out on 3 x 3.
  EXPECT_EQ(GridShapeOf(12).columns, 3);
  EXPECT_FALSE(IsOfferedLayout(12));
  EXPECT_TRUE(IsOfferedLayout(36));
}

TEST(Geometry, PlayerKeepsTheStreamsAspect) {
  struct Case {
    const char* name;
    int width, height;
    bool bar, keep;
    int streamW, streamH;
    PaneRect display, bar_;
  };
  const Case cases[] = {
      // 640 x 480 in 400 x 200: bars left and right, offset 66.67 cut to 66.
      {"narrow picture", 402, 202, false, true, 640, 480, {67, 1, 268, 200}, {}},
      // 1280 x 720 in 200 x 400: bars above and below, offset 143.75 cut to 143.
      {"wide picture", 202, 402, false, true, 1280, 720, {1, 144, 200, 114}, {}},
      {"bar shown", 202, 122, true, false, 0, 0, {1, 1, 200, 100}, {1, 101, 200, 20}},
      {"bar narrowed with the picture", 402, 222, true, true, 640, 480, {67, 1, 268, 200}, {67, 201, 268, 20}},
      {"unknown stream height", 402, 202, false, true, 640, 0, {1, 1, 400, 200}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PlayerRects r = LayoutPlayerRects(c.width, c.height, c.bar, c.keep, c.streamW, c.streamH);
    EXPECT_EQ(r.display, c.display);
    if (c.bar) { EXPECT_EQ(r.bar, c.bar_); }
  }
}

}  // namespace
}  // namespace vimra
