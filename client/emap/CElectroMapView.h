// The map view (control 20001, a tab of the main view): one map's picture,
// stretched by its zoom and scrollable, grey outside the picture, and the
// device icons of that map on it. Devices dragged from the device tree are
// placed on an unlocked map; icons are moved by the mouse while unlocked;
// a locked map opens a device's pop-up video on a double click; a double
// click on the picture doubles it or brings it back; the left button pans.
// The icon rows of table EMapElementInfo are written here.
//
// The view shows maps of the store (MapStore.h) and never owns them; the
// store tells it when the map it shows goes (ForgetMap).
// User-interface thread only.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "MapRules.h"
#include "MapStore.h"

class QMimeData;

namespace vimra {
class CIDevice;
}

namespace vimra::emap {

class CDragIcon;

// What the view asks of the main frame.
class IMapViewHost {
 public:
  virtual ~IMapViewHost() = default;
  virtual EMapRecord* FindMapOfDevice(uint32_t deviceId) = 0;
  virtual CIDevice* GetDevice(uint32_t deviceId) = 0;
  virtual std::string GetDeviceName(uint32_t deviceId) = 0;
  virtual void LogOperation(const std::string& operation, const std::string& detail) = 0;
  // The device's video in a pop-up that the view then places and shows;
  // null when there is none.
  virtual QWidget* DevicePopup(uint32_t deviceId) = 0;
  // The view out of its tab into the pop-out window, full screen; and back.
  virtual void EnterFullScreen(QWidget* view) = 0;
  virtual void LeaveFullScreen(QWidget* view) = 0;
};

// What the icon properties dialog edits.
struct IconProperties {
  std::string name;
  bool showName = true;
  uint32_t color = kNewLabelColor;  // 0x00BBGGRR
};

class CElectroMapView : public QAbstractScrollArea {
 public:
  explicit CElectroMapView(IMapViewHost& host, QWidget* parent = nullptr);
  ~CElectroMapView() override;

  // ---- what the store calls
  void ShowMap(EMapRecord* map, bool onlyIfNotShown, bool keepIconsInside);
  bool LoadMapPicture(EMapRecord* map);
  void LoadMapIcons(EMapRecord* map);
  std::unique_ptr<MapIcon> CreateIconFromRecord(const EMapElementRecord& record);
  void ForgetMap(EMapRecord* map);
  EMapRecord* CurrentMap() const { return currentMap_; }
  // What the view says while it shows no map (how to get one); empty while
  // it shows one.
  QString EmptyHint() const;

  // ---- icons
  // A device dropped at a client point (WM_MAP_DROP).
  void AddDeviceIcon(uint32_t deviceId, int x, int y);
  bool InsertIcon(const MapIcon& icon);
  void UpdateIcon(const MapIcon& icon);
  void SaveMapIcons(EMapRecord* map);
  void DeleteIcon(EMapRecord* map, uint32_t deviceId);
  // Scrolls so that the icon is in sight (alarms).
  void EnsureIconVisible(EMapRecord* map, uint32_t deviceId);
  // The alarm's part: the icon's map shown (if it is not), the icon in
  // sight and blinking.
  void BlinkDeviceIcon(EMapRecord* map, uint32_t deviceId);
  MapIcon* SelectedIcon() const;
  MapIcon* IconOf(uint32_t deviceId) const;

  // ---- modes and commands
  void ToggleZoom();
  bool IsZoomed() const { return zoomed_; }
  bool IsLocked() const { return locked_; }
  void SetLocked(bool locked) { locked_ = locked; }
  bool IsFullScreen() const { return fullScreen_; }
  void OnToggleFullScreen();  // 32940, Esc while full screen
  void OnCommand(int id);     // 32838 delete icon, 32839 attributes, 32894 lock, 32940 full screen
  void OnIconAttributes();
  // The properties dialog; tests replace it. nullopt: cancelled.
  std::function<std::optional<IconProperties>(const IconProperties& now, const std::string& deviceName)>
      runIconProperty;

  // The icons' messages (MapMessages.h), handled in order.
  void OnIconMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam);
  // Mouse steps of an icon drag, in client points (tests drive them).
  void DragIconTo(const QPoint& client);
  void EndIconDrag();
  bool IsDraggingIcon() const { return draggingIcon_; }

  // The drop of the device tree's drag: only a drag of this process naming a
  // channel or camera of the device map.
  bool AcceptsDrag(const QMimeData* data);
  bool Drop(const QMimeData* data, const QPoint& client);

  int PictureWidth() const { return pictureWidth_; }
  int PictureHeight() const { return pictureHeight_; }
  ViewGeometry Geometry() const;
  void SetScroll(int hpos, int vpos);

  static constexpr uint32_t kBackgroundColor = 0xC0C0C0;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  std::unique_ptr<MapIcon> NewIcon();
  void PlaceIcon(MapIcon& icon, bool show);
  void UpdateScrollRanges();
  void ShowMapMenu(const QPoint& global);
  void ShowIconMenu(const QPoint& global);

  IMapViewHost& host_;
  bool panning_ = false;
  QPoint lastPoint_;
  int pictureWidth_ = 0, pictureHeight_ = 0;
  QImage picture_;
  bool zoomed_ = false;
  uint32_t selectedIcon_ = 0;  // device id of the icon last clicked; 0 none
  bool draggingIcon_ = false;
  EMapRecord* currentMap_ = nullptr;
  int grabX_ = 0, grabY_ = 0;
  int nextIconId_ = 1;
  bool locked_ = true;  // every run starts locked
  bool fullScreen_ = false;
  bool acceptDrag_ = false;
};

// The icon properties dialog (182): the linked device, the label text (at
// most 127 characters), whether it is shown, and its colour in a swatch
// that opens the colour dialog when clicked.
std::optional<IconProperties> RunIconProperty(QWidget* parent, const IconProperties& now,
                                              const std::string& deviceName);

}  // namespace vimra::emap
