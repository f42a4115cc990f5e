/*
 * Builds and checks the six-byte device payload for drags between widgets of this client.
 * StartDeviceDrag wraps the ID in a private data object. Each drop target then calls
 * AcceptDeviceDrop or DraggedDevice, which take the ID only from that object type and look the
 * device up at the moment of the event.
 */
#include "DeviceDrag.h"

#include <QDrag>
#include <QDropEvent>
#include <QMimeData>

#include "ByteOrder.h"
#include "DeviceStore.h"

namespace vimra {

namespace {

// Only this class's objects pass DraggedDeviceId: Qt hands a drop inside the
// process the very object the drag was given, while a drag from another
// program comes as the platform's data object.
class DeviceDragData final : public QMimeData {};

}  // namespace

QByteArray EncodeDeviceDrag(uint32_t deviceId) {
  uint8_t bytes[kDeviceDragSize] = {kDeviceDragMarker, kDeviceDragMarker};
  // Bytes 0 and 1 hold the markers and bytes 2 to 5 the ID, low byte first; ID 30 becomes marker,
  // marker, 1E 00 00 00.
  PutLe32(bytes + 2, deviceId);
  return QByteArray(reinterpret_cast<const char*>(bytes), kDeviceDragSize);
}

std::optional<uint32_t> DecodeDeviceDrag(const QByteArray& bytes) {
  if (bytes.size() != kDeviceDragSize) return std::nullopt;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
  if (p[0] != kDeviceDragMarker || p[1] != kDeviceDragMarker) return std::nullopt;
  return GetLe32(p + 2);
}

QMimeData* NewDeviceDragData(uint32_t deviceId) {
  auto* data = new DeviceDragData;
  data->setData(kDeviceDragMimeType, EncodeDeviceDrag(deviceId));
  return data;
}

std::optional<uint32_t> DraggedDeviceId(const QMimeData* data) {
  // A data object from another program fails this cast, so its bytes are never decoded.
  if (!dynamic_cast<const DeviceDragData*>(data)) return std::nullopt;
  return DecodeDeviceDrag(data->data(kDeviceDragMimeType));
}

CIDevice* DraggedDevice(const QMimeData* data, const DeviceLookup& lookup) {
  const std::optional<uint32_t> id = DraggedDeviceId(data);
  // An empty lookup gives null instead of throwing std::bad_function_call.
  return id && lookup ? lookup(*id) : nullptr;
}

CIDevice* DraggedDevice(const QMimeData* data, const DeviceStore& devices) {
  const std::optional<uint32_t> id = DraggedDeviceId(data);
  return id ? devices.GetDevice(*id) : nullptr;
}

CIDevice* AcceptDeviceDrop(QDropEvent* event, const DeviceLookup& lookup) {
  CIDevice* device = DraggedDevice(event->mimeData(), lookup);
  AnswerDeviceDrop(event, device != nullptr);
  return device;
}

void AnswerDeviceDrop(QDropEvent* event, bool accept) {
  if (!accept) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void StartDeviceDrag(QObject* source, uint32_t deviceId) {
  auto* drag = new QDrag(source);
  drag->setMimeData(NewDeviceDragData(deviceId));
  // exec blocks until the drop or cancel ends; the QDrag, parented to source, takes over the data
  // object.
  drag->exec(Qt::CopyAction);
}

}  // namespace vimra
