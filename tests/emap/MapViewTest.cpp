// The map view: drops, zoom, scrolling an icon into sight, blinking, moving
// icons, the properties dialog, and what the user sees.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>

#include "CDragIcon.h"
#include "CIconProperty.h"
#include "DeviceDrag.h"
#include "DeviceInfo.h"
#include "DialogControls.h"
#include "EmapFixture.h"
#include "LangPack.h"
#include "MapMessages.h"

namespace vimra::emap {
namespace {

using test::EmapTest;
using test::L;

class MapViewTest : public EmapTest {
 protected:
  void SetUp() override {
    EmapTest::SetUp();
    AddDevice(7, "Gate", kTypeIpCamera);
    AddDevice(8, "Hall", kTypeChannel);
    AddDevice(9, "Yard", kTypeChannel);
    AddDevice(50, "Server", kTypeDvs);
  }
  // Maps 1 and 2 (pictures of the sizes), map 1 shown, the view unlocked.
  void TwoMaps(int w = 400, int h = 300) {
    MakePicture(home_.file("Map/1.bmp"), w, h);
    MakePicture(home_.file("Map/2.bmp"), w, h, QColor(0xc8, 0xe0, 0xe8));
    AddMapRow(1, 0, "1.bmp", "Site");
    AddMapRow(2, 0, "2.bmp", "Yard");
    Load();
    view_->show();
    store_->OnMapSelect(1);
    view_->SetLocked(false);
  }
  bool DropAt(uint32_t device, QPoint at) {
    const std::unique_ptr<QMimeData> data(NewDeviceDragData(device));
    return view_->Drop(data.get(), at);
  }
  CDragIcon* Icon(uint32_t map, uint32_t device) {
    EMapRecord* m = store_->FindMap(map);
    auto it = m->icons.find(device);
    return it == m->icons.end() ? nullptr : DragIconOf(*it->second);
  }
  MapIcon& IconData(uint32_t map, uint32_t device) { return *store_->FindMap(map)->icons.at(device); }
};

TEST_F(MapViewTest, DroppedDevicesGetIconsWhereTheRulesPutThem) {
  TwoMaps();
  ASSERT_TRUE(DropAt(7, {2, 2}));
  CDragIcon* gate = Icon(1, 7);
  ASSERT_NE(gate, nullptr);
  EXPECT_EQ(gate->pos(), QPoint(5, 5));
  EXPECT_FALSE(gate->isHidden());
  EXPECT_EQ(gate->LabelText(), "Gate");
  EXPECT_FALSE(gate->Label()->isHidden());
  std::vector<EMapElementRecord> rows = IconRows(1);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].LinkObjID, 7u);
  EXPECT_EQ(rows[0].CX, 5);
  EXPECT_EQ(rows[0].CY, 5);
  EXPECT_EQ(rows[0].TextRGB, 0x0000FFu);  // red as the database keeps it
  EXPECT_EQ(rows[0].Is_ShowName, 1);
  EXPECT_EQ(rows[0].IocnName, "Gate");

  // 10 px left of the right edge: 45 px inside.
  ASSERT_TRUE(DropAt(8, {390, 100}));
  EXPECT_EQ(Icon(1, 8)->pos(), QPoint(355, 100));

  // The same channel again moves its icon; no second row.
  ASSERT_TRUE(DropAt(8, {200, 150}));
  EXPECT_EQ(Icon(1, 8)->pos(), QPoint(200, 150));
  EXPECT_EQ(Rows("SELECT * FROM [EMapElementInfo] WHERE [LinkObjID] = 8 AND [CX] = 200 AND [CY] = 150"), 1);
  EXPECT_EQ(IconRows(1).size(), 2u);

  // On another map it is refused with 194.
  store_->OnMapSelect(2);
  EXPECT_TRUE(Icon(1, 8)->isHidden());
  ASSERT_TRUE(DropAt(8, {50, 50}));
  EXPECT_EQ(messages_, std::vector<std::string>{L(194)});
  EXPECT_TRUE(store_->FindMap(2)->icons.empty());

  // A video server, an unknown id and another program's drag are refused.
  const std::unique_ptr<QMimeData> server(NewDeviceDragData(50));
  const std::unique_ptr<QMimeData> unknown(NewDeviceDragData(60));
  QMimeData foreign;
  foreign.setData(kDeviceDragMimeType, EncodeDeviceDrag(9));
  EXPECT_FALSE(view_->AcceptsDrag(server.get()));
  EXPECT_FALSE(view_->AcceptsDrag(unknown.get()));
  EXPECT_FALSE(view_->AcceptsDrag(&foreign));
  EXPECT_FALSE(view_->Drop(&foreign, {50, 50}));
  QDropEvent drop(QPointF(50, 50), Qt::CopyAction, server.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view_->viewport(), &drop);
  EXPECT_FALSE(drop.isAccepted());

  // A locked map takes no drop: 249.
  view_->SetLocked(true);
  messages_.clear();
  ASSERT_TRUE(DropAt(9, {50, 50}));
  EXPECT_EQ(messages_, std::vector<std::string>{L(249)});
  EXPECT_TRUE(store_->FindMap(2)->icons.empty());
}

TEST_F(MapViewTest, AnEmptyViewSaysHowToShowAMap) {
  Load();
  view_->show();
  EXPECT_EQ(view_->EmptyHint().toStdString(), L(1711));
  // The hint is written across the middle of the grey ground.
  const QImage empty = view_->grab().toImage();
  test::SaveScreenshot(view_.get(), "emap_empty");
  const QRgb ground = qRgb(0xC0, 0xC0, 0xC0);
  int written = 0;
  for (int y = empty.height() / 3; y < 2 * empty.height() / 3; ++y)
    for (int x = 0; x < empty.width(); ++x) written += empty.pixel(x, y) != ground;
  EXPECT_GT(written, 100);

  MakePicture(home_.file("Map/1.bmp"), 400, 300);
  AddMapRow(1, 0, "1.bmp", "Site");
  store_->FreeMaps();
  tree_->clear();
  Load();
  store_->OnMapSelect(1);
  EXPECT_TRUE(view_->EmptyHint().isEmpty());
}

TEST_F(MapViewTest, ADoubleClickDoublesThePictureAndTheNextBringsItBack) {
  TwoMaps();
  AddIconRow(1, 7, 100, 50, "Gate");
  store_->FreeMaps();
  tree_->clear();
  Load();
  store_->OnMapSelect(1);
  QTest::mouseDClick(view_->viewport(), Qt::LeftButton, {}, QPoint(300, 250));
  EXPECT_TRUE(view_->IsZoomed());
  EXPECT_EQ(view_->PictureWidth(), 800);
  EXPECT_EQ(store_->FindMap(1)->state, kMapShown | kMapZoomSet | (20u << 8));
  EXPECT_EQ(IconData(1, 7).x, 218);
  EXPECT_EQ(IconData(1, 7).y, 118);
  EXPECT_EQ(IconRows(1)[0].CX, 218);

  view_->ToggleZoom();
  EXPECT_FALSE(view_->IsZoomed());
  EXPECT_EQ(view_->PictureWidth(), 400);
  EXPECT_EQ(store_->FindMap(1)->state, kMapShown);
  EXPECT_EQ(IconData(1, 7).x, 100);
  EXPECT_EQ(IconData(1, 7).y, 50);
  EXPECT_EQ(IconRows(1)[0].CY, 50);
  EXPECT_EQ(Icon(1, 7)->pos(), QPoint(100, 50));
}

TEST_F(MapViewTest, AnIconNearTheRightEdgeIsScrolledToTheMiddle) {
  TwoMaps(2000, 1000);
  AddIconRow(1, 7, 100, 100, "Gate");
  store_->FreeMaps();
  tree_->clear();
  Load();
  store_->OnMapSelect(1);
  const ViewGeometry g = view_->Geometry();
  ASSERT_TRUE(g.hbar && g.vbar);
  view_->EnsureIconVisible(store_->FindMap(1), 7);  // well inside: no scroll
  EXPECT_EQ(view_->horizontalScrollBar()->value(), 0);

  IconData(1, 7).x = g.clientWidth - 10;
  view_->EnsureIconVisible(store_->FindMap(1), 7);
  EXPECT_EQ(view_->horizontalScrollBar()->value(), g.clientWidth - 10 - g.clientWidth / 2);
  EXPECT_EQ(view_->verticalScrollBar()->value(), 0);
  // The icon windows moved with the picture.
  EXPECT_EQ(Icon(1, 7)->pos().x(), 100 - view_->horizontalScrollBar()->value());
}

TEST_F(MapViewTest, AClickStopsTheBlinkingAndMovesTheIconOnlyWhenUnlocked) {
  TwoMaps();
  AddIconRow(1, 7, 100, 50, "Gate");
  store_->FreeMaps();
  tree_->clear();
  Load();
  store_->OnMapSelect(2);
  view_->SetLocked(true);
  view_->BlinkDeviceIcon(store_->FindMap(1), 7);
  EXPECT_EQ(view_->CurrentMap(), store_->FindMap(1));
  CDragIcon* gate = Icon(1, 7);
  EXPECT_TRUE(gate->IsBlinking());
  EXPECT_EQ(gate->CurrentPicture(), 0);
  gate->BlinkTick();
  EXPECT_EQ(gate->CurrentPicture(), 2);
  gate->BlinkTick();
  EXPECT_EQ(gate->CurrentPicture(), 0);
  // The timer alternates the pictures on its own.
  gate->BlinkTick();
  QTRY_COMPARE_WITH_TIMEOUT(gate->CurrentPicture(), 0, 5000);

  QTest::mouseClick(gate, Qt::LeftButton, {}, QPoint(16, 16));
  EXPECT_FALSE(gate->IsBlinking());
  EXPECT_EQ(gate->CurrentPicture(), 0);
  QCoreApplication::processEvents();
  EXPECT_FALSE(view_->IsDraggingIcon());  // locked: it stays

  // Locked, a double click opens the device's pop-up.
  view_->OnIconMessage(WM_ICON_DBLCLK, 7, 0);
  EXPECT_EQ(popups_, std::vector<uint32_t>{7});

  // Unlocked, a click takes the icon; it follows the mouse and is saved
  // where it is let go; too near the edge ends the drag there.
  view_->SetLocked(false);
  view_->BlinkDeviceIcon(store_->FindMap(1), 7);
  QTest::mousePress(gate, Qt::LeftButton, {}, QPoint(16, 16));
  EXPECT_FALSE(gate->IsBlinking());
  QCoreApplication::processEvents();
  ASSERT_TRUE(view_->IsDraggingIcon());
  const int half = gate->width() / 2;
  view_->DragIconTo({200, 150});
  EXPECT_EQ(gate->pos(), QPoint(200 - half, 150 - half));
  view_->DragIconTo({15, 150});  // within 20 px of the left edge
  EXPECT_FALSE(view_->IsDraggingIcon());
  EXPECT_EQ(Rows("SELECT * FROM [EMapElementInfo] WHERE [CX] = ? AND [CY] = ?", {200 - half, 150 - half}), 1);
  view_->releaseMouse();
}

TEST_F(MapViewTest, TheIconPropertiesChangeTheLabel) {
  TwoMaps();
  ASSERT_TRUE(DropAt(7, {100, 100}));
  view_->OnIconMessage(WM_ICON_RCLICK, 7, 0);
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* menu = qobject_cast<QMenu*>(w)) menu->close();

  // The dialog as it opens: the label's state; OK without changes keeps it.
  {
    CIconProperty dialog({"Gate", true, 0x0000FF}, "Gate");
    EXPECT_TRUE(test::Control<QCheckBox>(&dialog, 1092)->isChecked());
    EXPECT_EQ(test::Control<QLineEdit>(&dialog, 1090)->text(), "Gate");
    EXPECT_EQ(test::Control<QLineEdit>(&dialog, 1090)->maxLength(), 127);
    const IconProperties same = dialog.Result();
    EXPECT_EQ(same.name, "Gate");
    EXPECT_TRUE(same.showName);
    EXPECT_EQ(same.color, 0x0000FFu);
    test::SaveScreenshot(&dialog, "emap_icon_property");
  }

  view_->runIconProperty = [](const IconProperties&, const std::string& device) {
    EXPECT_EQ(device, "Gate");
    return std::optional<IconProperties>({"Main gate", false, 0x00FF00});
  };
  view_->OnCommand(32839);
  CDragIcon* gate = Icon(1, 7);
  EXPECT_EQ(gate->LabelText(), "Main gate");
  EXPECT_TRUE(gate->Label()->isHidden());
  const auto rows = IconRows(1);
  EXPECT_EQ(rows[0].IocnName, "Main gate");
  EXPECT_EQ(rows[0].Is_ShowName, 0);
  EXPECT_EQ(rows[0].TextRGB, 0x00FF00u);
  EXPECT_EQ(log_.back(), L(155) + "|" + L(155) + L(185));

  // Delete, without asking.
  view_->OnCommand(32838);
  EXPECT_EQ(Icon(1, 7), nullptr);
  EXPECT_TRUE(IconRows(1).empty());
  EXPECT_EQ(view_->SelectedIcon(), nullptr);
}

TEST_F(MapViewTest, FullScreenAndEscape) {
  TwoMaps();
  view_->OnCommand(32940);
  EXPECT_TRUE(view_->IsFullScreen());
  EXPECT_EQ(fullScreen_, 1);
  QTest::keyClick(view_.get(), Qt::Key_Escape);
  EXPECT_FALSE(view_->IsFullScreen());
  EXPECT_EQ(fullScreen_, 0);
  view_->OnCommand(32894);
  EXPECT_TRUE(view_->IsLocked());
}

TEST_F(MapViewTest, AMapWithThreeIconsOneBlinking) {
  TwoMaps(560, 360);
  view_->resize(600, 400);
  ASSERT_TRUE(DropAt(7, {60, 60}));
  ASSERT_TRUE(DropAt(8, {260, 160}));
  ASSERT_TRUE(DropAt(9, {420, 260}));
  view_->BlinkDeviceIcon(store_->FindMap(1), 8);
  Icon(1, 8)->BlinkTick();  // showing the blink picture
  const QImage shot = test::SaveScreenshot(view_.get(), "emap_three_icons");
  // Grey right of and below the picture; the picture itself; a red blink.
  EXPECT_EQ(shot.pixelColor(590, 390), QColor(0xC0, 0xC0, 0xC0));
  EXPECT_EQ(shot.pixelColor(5, 200), QColor(0xe8, 0xe0, 0xc8));
  const QColor blink = shot.pixelColor(Icon(1, 8)->geometry().center());
  EXPECT_GT(blink.red(), blink.blue() + 40);
  const QColor normal = shot.pixelColor(Icon(1, 7)->geometry().center());
  EXPECT_GT(normal.blue(), normal.red());
}

}  // namespace
}  // namespace vimra::emap

namespace vimra::emap {
namespace {

// Rows of the database once held an icon at 2^30: doubling it for the zoom
// overflowed. Loaded, it is bounded, and the zoom goes there and back.
TEST_F(MapViewTest, AStoredIconFarOutsideIsBoundedWhenLoaded) {
  TwoMaps();
  AddIconRow(1, 7, 1 << 30, -(1 << 30), "Gate");
  store_->FreeMaps();
  tree_->clear();
  Load();
  store_->OnMapSelect(1);
  EXPECT_EQ(IconData(1, 7).x, kIconPositionLimit);
  EXPECT_EQ(IconData(1, 7).y, -kIconPositionLimit);
  view_->ToggleZoom();
  EXPECT_EQ(IconData(1, 7).x, 2 * kIconPositionLimit + 18);
  view_->ToggleZoom();
  EXPECT_EQ(IconData(1, 7).x, 360);  // halving pulls it onto the picture
  EXPECT_EQ(IconData(1, 7).y, 3);
}

}  // namespace
}  // namespace vimra::emap
