// The map's arithmetic and name rules, as tables.
#include <gtest/gtest.h>

#include "MapRules.h"

namespace vimra::emap {
namespace {

ViewGeometry Plain(int pw, int ph, int cw = 600, int ch = 400) {
  ViewGeometry g;
  g.pictureWidth = pw;
  g.pictureHeight = ph;
  g.clientWidth = cw;
  g.clientHeight = ch;
  g.vbarWidth = 15;
  g.hbarHeight = 15;
  return g;
}

TEST(MapRules, DropPoints) {
  ViewGeometry scrolled = Plain(2000, 1500, 400, 300);
  scrolled.hbar = scrolled.vbar = true;
  scrolled.hpos = 1600;
  scrolled.vpos = 1200;
  const struct {
    ViewGeometry g;
    MapPoint in, out;
  } cases[] = {
      {Plain(400, 300), {2, 2}, {5, 5}},          // pulled in from the top-left corner
      {Plain(400, 300), {4, 5}, {7, 5}},          // 5 is far enough
      {Plain(400, 300), {390, 100}, {355, 100}},  // 10 px left of the right edge: 45 px inside
      {Plain(400, 300), {100, 290}, {100, 255}},
      {Plain(400, 300), {355, 255}, {355, 255}},
      // Scrolled to the end: back by 45 and the other bar.
      {scrolled, {390, 100}, {330, 100}},
      {scrolled, {100, 290}, {100, 230}},
      {scrolled, {300, 200}, {300, 200}},
  };
  for (const auto& c : cases) { EXPECT_EQ(AdjustDropPoint(c.g, c.in), c.out) << c.in.x << "," << c.in.y; }
}

TEST(MapRules, ZoomMovesIconsOutAndBack) {
  EXPECT_EQ(ZoomInPoint({100, 50}), (MapPoint{218, 118}));
  EXPECT_EQ(ZoomOutPoint({218, 118}, 400, 300), (MapPoint{100, 50}));
  // Halving keeps icons 3 px in from the top-left and 40 px from the far edges.
  EXPECT_EQ(ZoomOutPoint({0, 0}, 400, 300), (MapPoint{3, 3}));
  EXPECT_EQ(ZoomOutPoint({780, 580}, 400, 300), (MapPoint{360, 260}));
  EXPECT_EQ(KeepInside({390, 10}, 400, 300), (MapPoint{360, 10}));

  EXPECT_EQ(ZoomTenths(0), 10);
  EXPECT_EQ(ZoomTenths(kMapShown | kMapZoomSet | (20u << 8)), 20);
  EXPECT_EQ(ZoomTenths(20u << 8), 10);  // the factor counts only with bit 2
  EXPECT_EQ(WithZoom(kMapShown, true), kMapShown | kMapZoomSet | (20u << 8));
  EXPECT_EQ(WithZoom(kMapShown | kMapZoomSet | (20u << 8), false), kMapShown);
}

TEST(MapRules, EnsureIconVisible) {
  ViewGeometry bars = Plain(2000, 1000, 400, 300);
  bars.hbar = bars.vbar = true;
  ViewGeometry scrolledEnd = bars;
  scrolledEnd.hpos = 1600;
  scrolledEnd.vpos = 700;
  const struct {
    ViewGeometry g;
    MapPoint icon;
    std::optional<MapPoint> to;
  } cases[] = {
      {bars, {100, 100}, std::nullopt},      // well inside
      {bars, {390, 100}, MapPoint{190, 0}},  // 10 px inside the right edge: centred
      {bars, {100, 290}, MapPoint{0, 140}},
      {bars, {1900, 950}, MapPoint{1600, 700}},  // near the end: as far as the picture goes
      {bars, {0, 0}, std::nullopt},              // on the edge but the position stays 0
      {scrolledEnd, {150, 100}, MapPoint{0, 0}},
      {Plain(400, 300, 600, 400), {590, 10}, std::nullopt},  // no bars: nothing to scroll
  };
  for (const auto& c : cases) { EXPECT_EQ(EnsureVisibleScroll(c.g, c.icon), c.to) << c.icon.x << "," << c.icon.y; }
}

TEST(MapRules, DragStaysInside) {
  const ViewGeometry g = Plain(400, 300);
  EXPECT_TRUE(DragAllowed(g, {21, 21}));
  EXPECT_FALSE(DragAllowed(g, {20, 100}));
  EXPECT_FALSE(DragAllowed(g, {100, 20}));
  EXPECT_TRUE(DragAllowed(g, {379, 279}));
  EXPECT_FALSE(DragAllowed(g, {380, 100}));
  EXPECT_FALSE(DragAllowed(g, {100, 280}));
}

TEST(MapRules, PictureFiles) {
  const std::string name59 = std::string(55, 'a') + ".jpg";
  const struct {
    std::string name;
    size_t limit;
    int result;
  } cases[] = {
      {"plan.jpg", kAddNameLimit, 0},
      {"PLAN.Gif", kAddNameLimit, 0},
      {"map.BMP", kAddNameLimit, 0},
      {"plan.jpeg", kAddNameLimit, 135},
      {"plan.png", kAddNameLimit, 135},
      {"jpg", kAddNameLimit, 135},
      {"", kAddNameLimit, 135},
      {name59, kAddNameLimit, 134},
      {name59, kReloadNameLimit, 0},
      {std::string(54, 'a') + ".jpg", kAddNameLimit, 0},
      {"\xe5\x9c\xb0\xe5\x9b\xbe.jpg", 6, 0},  // characters, not bytes
  };
  for (const auto& c : cases) EXPECT_EQ(CheckPictureFile(c.name, c.limit), c.result) << c.name;

  EXPECT_EQ(MakePictureName(0x2a3f1c, 0x41e3, ".jpg"), "2a3f1c-41e3.jpg");
  EXPECT_EQ(ExtensionOf("a.b.jpg"), ".jpg");
  EXPECT_EQ(StemOf("a.b.jpg"), "a.b");
  EXPECT_EQ(StemOf("plan"), "plan");
  EXPECT_EQ(FileNameOf("/home/u/maps/plan.jpg"), "plan.jpg");

  for (const char* bad : {"", ".", "..", "../x.jpg", "a/b.jpg", "a\\b.jpg", "/etc/passwd"})
    EXPECT_FALSE(IsPlainFileName(bad)) << bad;
  EXPECT_FALSE(IsPlainFileName(std::string("a\0b", 3)));
  EXPECT_TRUE(IsPlainFileName("2a3f1c-41e3.jpg"));
  EXPECT_EQ(MapPicturePath("../x.jpg"), "");
}

TEST(MapRules, StoredColoursAreRedInTheLowByte) {
  EXPECT_EQ(ColorRefToRgb(0x0000FF), 0xFFFF0000u);  // red
  EXPECT_EQ(ColorRefToRgb(0xFF0000), 0xFF0000FFu);  // blue
  EXPECT_EQ(RgbToColorRef(0xFF123456u), 0x563412u);
  EXPECT_EQ(RgbToColorRef(ColorRefToRgb(0x00ABCDEF)), 0x00ABCDEFu);
}

}  // namespace
}  // namespace vimra::emap

namespace vimra::emap {
namespace {

TEST(MapRules, StoredPositionsAreBoundedBothWays) {
  constexpr int32_t kLimit = kIconPositionLimit;
  EXPECT_EQ(StoredIconPoint(100, -7), (MapPoint{100, -7}));
  EXPECT_EQ(StoredIconPoint(1 << 30, -(1 << 30)), (MapPoint{kLimit, -kLimit}));
  EXPECT_EQ(StoredIconPoint(INT32_MAX, INT32_MIN), (MapPoint{kLimit, -kLimit}));
  // Bounded, a position still doubles inside an int.
  EXPECT_EQ(ZoomInPoint(StoredIconPoint(1 << 30, 1 << 30)), (MapPoint{2 * kLimit + 18, 2 * kLimit + 18}));
}

}  // namespace
}  // namespace vimra::emap
