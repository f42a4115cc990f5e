// The payload of a device dragged out of the device tree, and the check
// that every drop target of the client (video panes, groups, the map) makes
// before it takes one.
//
// The payload travels under a private MIME type: the marker bytes 0xF8 0xF8
// followed by the device ID (32 bits, little-endian). A drop is taken only
// when the data object is one this process made for a device drag (a drag
// from another program arrives as the platform's own data object and is
// refused, whatever bytes it carries) and the ID names a device of the map.
// The ID is looked up at the drop, so a device deleted while it was being
// dragged is simply refused.
//
// User-interface thread only.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <optional>

class QDropEvent;
class QMimeData;
class QObject;

namespace vimra {

class CIDevice;
class DeviceStore;

inline constexpr char kDeviceDragMimeType[] = "application/x-vimra-device";
inline constexpr uint8_t kDeviceDragMarker = 0xF8;
inline constexpr int kDeviceDragSize = 6;

// The device of an ID, or null.
using DeviceLookup = std::function<CIDevice*(uint32_t id)>;

// The six payload bytes of a device ID.
QByteArray EncodeDeviceDrag(uint32_t deviceId);
// The ID of six payload bytes with both markers; nullopt for anything else.
std::optional<uint32_t> DecodeDeviceDrag(const QByteArray& bytes);

// A new data object of this process for a device drag (the caller owns it
// until a QDrag takes it).
QMimeData* NewDeviceDragData(uint32_t deviceId);
// The ID of a drag that started in this process with a valid payload.
std::optional<uint32_t> DraggedDeviceId(const QMimeData* data);
// The dragged device, when the drag started in this process and names a
// device that `lookup` knows; else null.
CIDevice* DraggedDevice(const QMimeData* data, const DeviceLookup& lookup);
CIDevice* DraggedDevice(const QMimeData* data, const DeviceStore& devices);

// For drag-enter, drag-move and drop events of a drop target: accepts the
// event with the copy action and returns the device when the drag is a
// device drag of this process naming a device of the map; else ignores it
// and returns null.
CIDevice* AcceptDeviceDrop(QDropEvent* event, const DeviceLookup& lookup);
// Answers a drag-enter, drag-move or drop event of a target that decided
// itself: the copy effect that the device tree offers, or no effect.
void AnswerDeviceDrop(QDropEvent* event, bool accept);

// Drags the device from `source` with the copy effect only; returns when
// the drop or the cancel is over.
void StartDeviceDrag(QObject* source, uint32_t deviceId);

}  // namespace vimra
