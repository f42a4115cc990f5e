// The device drag payload: its bytes, and the check that refuses a drag
// from another program or one naming a device the map does not hold.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMimeData>
#include <memory>

#include "CIDevice.h"
#include "DeviceDrag.h"
#include "QtApp.h"

namespace vimra {
namespace {

TEST(DeviceDragBytes, MarkersThenTheIdLittleEndian) {
  const QByteArray bytes = EncodeDeviceDrag(0x01020304);
  EXPECT_EQ(bytes, QByteArray("\xF8\xF8\x04\x03\x02\x01", 6));

  struct Case {
    QByteArray bytes;
    std::optional<uint32_t> id;
  };
  const Case cases[] = {
      {bytes, 0x01020304u},
      {QByteArray("\xF8\xF8\x0A\x00\x00\x00", 6), 10u},
      {QByteArray("\xF8\xF7\x0A\x00\x00\x00", 6), std::nullopt},  // one marker wrong
      {QByteArray("\xF8\xF8\x0A\x00\x00", 5), std::nullopt},      // short
      {QByteArray("\xF8\xF8\x0A\x00\x00\x00\x00", 7), std::nullopt},
      {QByteArray(), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeDeviceDrag(c.bytes), c.id) << c.bytes.toHex().toStdString();
}

using DeviceDragTest = test::WithQtApp<QGuiApplication>;

TEST_F(DeviceDragTest, OnlyThisProcessesDragOfAKnownDeviceIsTaken) {
  CIPCamera camera;
  camera.SetID(20);
  const DeviceLookup lookup = [&](uint32_t id) -> CIDevice* { return id == 20 ? &camera : nullptr; };

  std::unique_ptr<QMimeData> own(NewDeviceDragData(20));
  EXPECT_EQ(DraggedDeviceId(own.get()), 20u);
  EXPECT_EQ(DraggedDevice(own.get(), lookup), &camera);

  std::unique_ptr<QMimeData> unknown(NewDeviceDragData(30));
  EXPECT_EQ(DraggedDevice(unknown.get(), lookup), nullptr);

  // The same bytes under the same type, but from a data object that no
  // device drag of this process made (another program's drag).
  QMimeData foreign;
  foreign.setData(kDeviceDragMimeType, EncodeDeviceDrag(20));
  EXPECT_EQ(DraggedDeviceId(&foreign), std::nullopt);
  EXPECT_EQ(DraggedDevice(&foreign, lookup), nullptr);
  EXPECT_EQ(DraggedDevice(nullptr, lookup), nullptr);
}

}  // namespace
}  // namespace vimra
