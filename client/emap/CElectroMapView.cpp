/*
 * Shows one map picture in a scroll area, with its device icons as child widgets of the viewport.
 * Each icon keeps its content position (icon x, y) apart from its place on screen, which is
 * content minus the scroll values. ShowMap loads a map's picture and shows its icons instead of
 * the previous map's. Icons come from stored rows (LoadMapIcons) or from device drops
 * (AddDeviceIcon), and UpdateIcon writes them back after moves, zooms and attribute changes. Icon
 * widgets report clicks through queued calls to OnIconMessage, which starts an icon drag that the
 * viewport's mouse events continue and end. A left drag on empty space pans instead. The lock flag
 * blocks drops and icon drags, and only a locked map opens the double-click popup.
 */
#include "CElectroMapView.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "AppMessage.h"
#include "CDragIcon.h"
#include "CIDevice.h"
#include "DeviceDrag.h"
#include "DeviceInfo.h"
#include "LangPack.h"
#include "LangTranslate.h"
#include "MapMessages.h"
#include "Skin.h"

namespace vimra::emap {

namespace {

// The scroll bars' single step, in pixels.
constexpr int kLineStep = 16;
// How to get a map into the empty view.
constexpr uint32_t kTextNoMapShown = 1711;

}  // namespace

CElectroMapView::CElectroMapView(IMapViewHost& host, QWidget* parent) : QAbstractScrollArea(parent), host_(host) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFocusPolicy(Qt::StrongFocus);  // the view takes the focus when clicked
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  viewport()->setAutoFillBackground(false);
  // The attribute dialog is a replaceable function; OnIconAttributes does nothing while it is
  // empty.
  runIconProperty = [this](const IconProperties& now, const std::string& deviceName) {
    return RunIconProperty(this, now, deviceName);
  };
}

CElectroMapView::~CElectroMapView() = default;

// ---- geometry -------------------------------------------------------------------------

ViewGeometry CElectroMapView::Geometry() const {
  // A snapshot of scroll values and sizes for the layout helpers (drop adjustment, drag limits,
  // ensure-visible). A bar counts as shown when its range maximum is above 0.
  ViewGeometry g;
  g.hpos = horizontalScrollBar()->value();
  g.vpos = verticalScrollBar()->value();
  g.hbar = horizontalScrollBar()->maximum() > 0;
  g.vbar = verticalScrollBar()->maximum() > 0;
  g.vbarWidth = verticalScrollBar()->sizeHint().width();
  g.hbarHeight = horizontalScrollBar()->sizeHint().height();
  g.clientWidth = viewport()->width();
  g.clientHeight = viewport()->height();
  g.pictureWidth = pictureWidth_;
  g.pictureHeight = pictureHeight_;
  return g;
}

void CElectroMapView::UpdateScrollRanges() {
  const QSize area = viewport()->size();
  // The range ends at picture size minus viewport size. A 1200-pixel picture in an 800-pixel view
  // scrolls from 0 to 400; a smaller picture gets a range of 0 and no bar. The page step stays at
  // least 1 for an empty viewport.
  horizontalScrollBar()->setRange(0, std::max(0, pictureWidth_ - area.width()));
  horizontalScrollBar()->setPageStep(std::max(1, area.width()));
  horizontalScrollBar()->setSingleStep(kLineStep);
  verticalScrollBar()->setRange(0, std::max(0, pictureHeight_ - area.height()));
  verticalScrollBar()->setPageStep(std::max(1, area.height()));
  verticalScrollBar()->setSingleStep(kLineStep);
}

void CElectroMapView::SetScroll(int hpos, int vpos) {
  horizontalScrollBar()->setValue(hpos);
  verticalScrollBar()->setValue(vpos);
}

void CElectroMapView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollRanges();
}

void CElectroMapView::scrollContentsBy(int dx, int dy) {
  // The icons and their labels move with the picture.
  viewport()->scroll(dx, dy);
}

void CElectroMapView::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  const QRect area = viewport()->rect();
  const QRect picture(-horizontalScrollBar()->value(), -verticalScrollBar()->value(), pictureWidth_, pictureHeight_);
  // The background fill is clipped to the part of the viewport outside the picture, so the picture
  // area is painted once. With no picture the rectangle is empty and the whole viewport is filled.
  p.setClipRegion(QRegion(area).subtracted(QRegion(picture)));
  p.fillRect(area, QColor::fromRgb(kBackgroundColor));
  p.setClipping(false);
  if (!picture_.isNull() && !picture.isEmpty()) {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(picture, picture_);
  }
  if (const QString hint = EmptyHint(); !hint.isEmpty()) {
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(area.adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap, hint);
  }
}

QString CElectroMapView::EmptyHint() const { return currentMap_ ? QString() : lang::LangText(kTextNoMapShown); }

// ---- maps -----------------------------------------------------------------------------

bool CElectroMapView::LoadMapPicture(EMapRecord* map) {
  const std::string path = MapPicturePath(map->orgName);
  QImage image;
  if (path.empty() || !image.load(QString::fromStdString(path))) return false;
  picture_ = std::move(image);
  const int factor = ZoomTenths(map->state);
  zoomed_ = (map->state & kMapZoomSet) != 0;
  // The factor is in tenths: a 640-pixel-wide picture with factor 20 is shown 1280 wide. The
  // 64-bit product keeps the multiplication from overflowing before the division.
  pictureWidth_ = static_cast<int>(static_cast<int64_t>(picture_.width()) * factor / 10);
  pictureHeight_ = static_cast<int>(static_cast<int64_t>(picture_.height()) * factor / 10);
  UpdateScrollRanges();
  viewport()->update();
  return true;
}

void CElectroMapView::PlaceIcon(MapIcon& icon, bool show) {
  CDragIcon* w = DragIconOf(icon);
  if (!w) return;
  // The widget goes at content minus scroll. An icon at x 500 with a horizontal scroll of 300
  // lands at viewport x 200.
  w->MoveIcon(icon.x - horizontalScrollBar()->value(), icon.y - verticalScrollBar()->value(), show);
  if (show) w->SetShowName(icon.showName != 0);
}

void CElectroMapView::ShowMap(EMapRecord* map, bool onlyIfNotShown, bool keepIconsInside) {
  // With onlyIfNotShown, asking for the current map does nothing. Otherwise the current map is
  // hidden and shown again, which reloads its picture and re-places its icons.
  if (!map || (onlyIfNotShown && map == currentMap_)) return;
  if (currentMap_) {
    for (auto& [id, icon] : currentMap_->icons)
      if (CDragIcon* w = DragIconOf(*icon)) w->HideWithLabel();
    currentMap_->state &= ~kMapShown;
  }
  LoadMapPicture(map);  // a picture that cannot be loaded leaves the old one
  for (auto& [id, icon] : map->icons) {
    if (keepIconsInside) {
      // Moves icons that lie beyond the new picture's size back inside it. This changes their
      // stored positions, but they are not saved here.
      const MapPoint p = KeepInside({icon->x, icon->y}, pictureWidth_, pictureHeight_);
      icon->x = p.x;
      icon->y = p.y;
    }
    // Placed from its content position whatever was scrolled meanwhile.
    PlaceIcon(*icon, true);
  }
  map->state |= kMapShown;
  currentMap_ = map;
}

void CElectroMapView::ForgetMap(EMapRecord* map) {
  if (!map || map != currentMap_) return;
  // Only the shown map can be forgotten. Releasing the grab ends a viewport grab taken by an icon
  // click.
  picture_ = QImage();
  pictureWidth_ = pictureHeight_ = 0;
  currentMap_ = nullptr;
  selectedIcon_ = 0;
  if (draggingIcon_) viewport()->releaseMouse();
  draggingIcon_ = false;
  UpdateScrollRanges();
  viewport()->update();
}

std::unique_ptr<MapIcon> CElectroMapView::NewIcon() {
  auto icon = std::make_unique<MapIcon>();
  // Each icon gets the next control id. Its widget has the viewport as parent and is also deleted
  // by IconWindow when the icon goes.
  auto* w = new CDragIcon(viewport(), nextIconId_++);
  // Queued, so OnIconMessage runs after the widget's own event handler returns and then looks the
  // icon up again by device id.
  w->post = [this](uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    QMetaObject::invokeMethod(
        this, [this, msg, wParam, lParam] { OnIconMessage(msg, wParam, lParam); }, Qt::QueuedConnection);
  };
  w->SetBitmaps(LoadSkinBitmap(16), LoadSkinBitmap(15), LoadSkinBitmap(14));
  icon->window = std::make_unique<IconWindow>(w);
  return icon;
}

std::unique_ptr<MapIcon> CElectroMapView::CreateIconFromRecord(const EMapElementRecord& r) {
  auto icon = NewIcon();
  CDragIcon* w = DragIconOf(*icon);
  icon->description = r.Describe;
  icon->iconType = r.IconType;
  // The device id goes both into the icon and into its widget, which sends it back with each
  // click.
  icon->deviceId = w->deviceId = r.LinkObjID;
  icon->showName = r.Is_ShowName;
  icon->mapId = r.ParentMapID;
  icon->labelColor = r.TextRGB;
  w->SetLabelColor(r.TextRGB);
  icon->label = r.IocnName;
  w->SetLabelText(r.IocnName);
  const MapPoint at = StoredIconPoint(r.CX, r.CY);
  icon->x = at.x;
  icon->y = at.y;
  w->MoveIcon(at.x, at.y);  // hidden until its map is shown
  return icon;
}

void CElectroMapView::LoadMapIcons(EMapRecord* map) {
  std::vector<EMapElementRecord> rows;
  if (!ReadIconRows(map->id, &rows)) {
    AppMessageBox(lang::GetLangString(235));
    return;
  }
  // Icons are keyed by device id, so two rows for one device leave only the later one.
  for (const EMapElementRecord& r : rows) map->icons[r.LinkObjID] = CreateIconFromRecord(r);
}

// ---- icon rows ------------------------------------------------------------------------

bool CElectroMapView::InsertIcon(const MapIcon& icon) {
  if (InsertIconRow(icon.ToRecord())) return true;
  AppMessageBox("add map icon failed!!");
  return false;
}

void CElectroMapView::UpdateIcon(const MapIcon& icon) {
  if (!UpdateIconRow(icon.ToRecord())) AppMessageBox(lang::GetLangString(235));
}

void CElectroMapView::SaveMapIcons(EMapRecord* map) {
  for (auto& [id, icon] : map->icons) UpdateIcon(*icon);
}

void CElectroMapView::DeleteIcon(EMapRecord* map, uint32_t deviceId) {
  DeleteIconRowsOfDevice(deviceId);
  if (map) map->icons.erase(deviceId);
  if (selectedIcon_ == deviceId) selectedIcon_ = 0;
}

MapIcon* CElectroMapView::IconOf(uint32_t deviceId) const {
  if (!currentMap_) return nullptr;
  auto it = currentMap_->icons.find(deviceId);
  return it == currentMap_->icons.end() ? nullptr : it->second.get();
}

MapIcon* CElectroMapView::SelectedIcon() const { return selectedIcon_ ? IconOf(selectedIcon_) : nullptr; }

// ---- drops ----------------------------------------------------------------------------

bool CElectroMapView::AcceptsDrag(const QMimeData* data) {
  // Only channels and IP cameras may be dropped.
  CIDevice* d = DraggedDevice(data, [this](uint32_t id) { return host_.GetDevice(id); });
  return d && (d->GetType() == kTypeChannel || d->GetType() == kTypeIpCamera);
}

bool CElectroMapView::Drop(const QMimeData* data, const QPoint& client) {
  if (!AcceptsDrag(data)) return false;
  // AcceptsDrag succeeded, so a dragged id is present.
  AddDeviceIcon(*DraggedDeviceId(data), client.x(), client.y());
  return true;
}

void CElectroMapView::AddDeviceIcon(uint32_t deviceId, int x, int y) {
  if (!currentMap_) return;
  if (locked_) {
    AppMessageBox(lang::GetLangString(249));
    return;
  }
  EMapRecord* holder = host_.FindMapOfDevice(deviceId);
  const ViewGeometry g = Geometry();
  // The stored position is the adjusted drop point plus the scroll values; the widget gets the
  // adjusted viewport point.
  const MapPoint at = AdjustDropPoint(g, {x, y});
  // One icon per device: dropping a device that is already on this map moves its icon. A device
  // held by another map is refused with a message.
  if (holder == currentMap_) {
    MapIcon& icon = *currentMap_->icons.at(deviceId);
    icon.x = g.hpos + at.x;
    icon.y = g.vpos + at.y;
    if (CDragIcon* w = DragIconOf(icon)) w->MoveIcon(at.x, at.y);
    UpdateIcon(icon);
    return;
  }
  if (holder) {
    AppMessageBox(lang::GetLangString(194));
    return;
  }
  auto icon = NewIcon();
  CDragIcon* w = DragIconOf(*icon);
  icon->labelColor = kNewLabelColor;
  w->SetLabelColor(kNewLabelColor);
  icon->label = host_.GetDeviceName(deviceId);
  w->SetLabelText(icon->label);
  icon->x = g.hpos + at.x;
  icon->y = g.vpos + at.y;
  w->MoveIcon(at.x, at.y, true);
  w->SetShowName(true);
  icon->showName = 1;
  icon->deviceId = w->deviceId = deviceId;
  icon->mapId = currentMap_->id;
  // The icon is moved into the map's table before its row is written, so the reference stays valid
  // after the unique_ptr moves.
  MapIcon& added = *(currentMap_->icons[deviceId] = std::move(icon));
  InsertIcon(added);  // a failure leaves the icon on the map without a row
}

void CElectroMapView::dragEnterEvent(QDragEnterEvent* event) {
  acceptDrag_ = AcceptsDrag(event->mimeData());
  AnswerDeviceDrop(event, acceptDrag_);
}

void CElectroMapView::dragMoveEvent(QDragMoveEvent* event) { AnswerDeviceDrop(event, acceptDrag_); }

void CElectroMapView::dropEvent(QDropEvent* event) {
  AnswerDeviceDrop(event, Drop(event->mimeData(), event->position().toPoint()));
}

// ---- zoom, sight, blink ---------------------------------------------------------------

void CElectroMapView::ToggleZoom() {
  if (!currentMap_) return;
  // Zoom switches between the loaded size and double it; halving an odd size drops a pixel. The
  // scroll ranges are updated before icons are re-placed, so the scroll values used for re-placing
  // are already kept within the new ranges. Icons are mapped using the new picture size, and all
  // of them are saved.
  const bool in = !zoomed_;
  currentMap_->state = WithZoom(currentMap_->state, in);
  pictureWidth_ = in ? pictureWidth_ * 2 : pictureWidth_ / 2;
  pictureHeight_ = in ? pictureHeight_ * 2 : pictureHeight_ / 2;
  UpdateScrollRanges();
  viewport()->update();
  for (auto& [id, icon] : currentMap_->icons) {
    const MapPoint p =
        in ? ZoomInPoint({icon->x, icon->y}) : ZoomOutPoint({icon->x, icon->y}, pictureWidth_, pictureHeight_);
    icon->x = p.x;
    icon->y = p.y;
    if (CDragIcon* w = DragIconOf(*icon))
      w->MoveIcon(icon->x - horizontalScrollBar()->value(), icon->y - verticalScrollBar()->value());
  }
  zoomed_ = in;
  SaveMapIcons(currentMap_);
}

void CElectroMapView::EnsureIconVisible(EMapRecord* map, uint32_t deviceId) {
  if (!map) return;
  auto it = map->icons.find(deviceId);
  if (it == map->icons.end()) return;
  if (const auto to = EnsureVisibleScroll(Geometry(), {it->second->x, it->second->y})) {
    SetScroll(to->x, to->y);
    viewport()->update();
  }
}

void CElectroMapView::BlinkDeviceIcon(EMapRecord* map, uint32_t deviceId) {
  if (!map) return;
  auto it = map->icons.find(deviceId);
  if (it == map->icons.end()) return;
  // The map is shown first, without moving icons inside, so EnsureIconVisible works from this
  // map's picture geometry.
  ShowMap(map, true, false);
  EnsureIconVisible(map, deviceId);
  if (CDragIcon* w = DragIconOf(*it->second)) w->StartBlink();
}

// ---- icon messages, dragging an icon --------------------------------------------------

void CElectroMapView::OnIconMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  const auto deviceId = static_cast<uint32_t>(wParam);
  MapIcon* icon = IconOf(deviceId);
  CDragIcon* w = icon ? DragIconOf(*icon) : nullptr;
  if (!w) return;  // an icon deleted meanwhile
  switch (msg) {
    case WM_ICON_CLICK: {
      if (locked_) return;
      // The grab point arrives as x in the low 16 bits and y in the next 16, relative to the icon.
      // The viewport grabs the mouse so that move and release events reach this view during the
      // drag.
      grabX_ = static_cast<int>(lParam & 0xFFFF);
      grabY_ = static_cast<int>((lParam >> 16) & 0xFFFF);
      selectedIcon_ = deviceId;
      QCursor::setPos(w->mapToGlobal(QPoint(grabX_, grabY_)));
      viewport()->grabMouse(Qt::ClosedHandCursor);
      w->update();
      draggingIcon_ = true;
      break;
    }
    case WM_ICON_DBLCLK: {
      // The popup opens only while the map is locked, the opposite of dragging.
      if (!locked_) return;
      selectedIcon_ = deviceId;
      if (QWidget* popup = host_.DevicePopup(deviceId)) {
        popup->move(QCursor::pos());
        popup->show();
      }
      break;
    }
    case WM_ICON_RCLICK:
      selectedIcon_ = deviceId;
      w->update();
      ShowIconMenu(QCursor::pos());
      break;
  }
}

void CElectroMapView::DragIconTo(const QPoint& client) {
  MapIcon* icon = SelectedIcon();
  if (!draggingIcon_ || !icon) return;
  const ViewGeometry g = Geometry();
  // Leaving the allowed area ends the drag, which saves the position reached.
  if (!DragAllowed(g, {client.x(), client.y()})) {
    EndIconDrag();
    return;
  }
  // The icon's top left follows the cursor minus the grab point. A cursor at viewport x 250, grab
  // x 16 and scroll 100 give content x 334.
  icon->x = g.hpos + client.x() - grabX_;
  icon->y = g.vpos + client.y() - grabY_;
  if (CDragIcon* w = DragIconOf(*icon)) w->MoveIcon(client.x() - grabX_, client.y() - grabY_);
}

void CElectroMapView::EndIconDrag() {
  if (!draggingIcon_) return;
  viewport()->releaseMouse();
  draggingIcon_ = false;
  MapIcon* icon = SelectedIcon();
  if (!icon) return;
  if (CDragIcon* w = DragIconOf(*icon)) {
    w->update();
    w->Label()->update();
  }
  UpdateIcon(*icon);
}

// ---- mouse and keys -------------------------------------------------------------------

void CElectroMapView::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (event->button() == Qt::LeftButton) {
    // Presses that reach the viewport start panning.
    panning_ = true;
    lastPoint_ = p;
  } else if (event->button() == Qt::RightButton) {
    ShowMapMenu(event->globalPosition().toPoint());
  }
}

void CElectroMapView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (draggingIcon_) {
    DragIconTo(p);
    return;
  }
  if (!panning_) return;
  const ViewGeometry g = Geometry();
  // Panning stops once the cursor leaves the viewport or nothing can scroll.
  if (!viewport()->rect().contains(p) || (!g.hbar && !g.vbar)) {
    viewport()->setCursor(Qt::ArrowCursor);
    panning_ = false;
    return;
  }
  int h = g.hpos, v = g.vpos;
  // The picture follows the cursor: moving the mouse up 30 pixels raises vpos by 30, kept within
  // the bar's range.
  if (g.vbar) v = std::clamp(g.vpos + (lastPoint_.y() - p.y()), 0, verticalScrollBar()->maximum());
  if (g.hbar) h = std::clamp(g.hpos + (lastPoint_.x() - p.x()), 0, horizontalScrollBar()->maximum());
  SetScroll(h, v);
  viewport()->setCursor(Qt::OpenHandCursor);
  lastPoint_ = p;
}

void CElectroMapView::mouseReleaseEvent(QMouseEvent*) {
  // While an icon drag grabs the mouse, its release arrives here; either running action ends.
  if (draggingIcon_) EndIconDrag();
  if (panning_) {
    viewport()->setCursor(Qt::ArrowCursor);
    panning_ = false;
  }
}

void CElectroMapView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) ToggleZoom();
}

void CElectroMapView::keyPressEvent(QKeyEvent* event) {
  // Escape only leaves full screen; other keys get the scroll area's default handling.
  if (event->key() == Qt::Key_Escape && fullScreen_) {
    OnToggleFullScreen();
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

// ---- menus and commands ---------------------------------------------------------------

void CElectroMapView::ShowIconMenu(const QPoint& global) {
  auto* menu = new QMenu(this);
  // The menu is built from default texts and command ids, then translated. It deletes itself when
  // closed.
  for (auto [cmd, text] : {std::pair{32838, "Delete"}, std::pair{32839, "Icon Attribute"}}) {
    QAction* a = menu->addAction(text);
    lang::SetCmdId(a, cmd);
    QObject::connect(a, &QAction::triggered, this, [this, id = cmd] { OnCommand(id); });
  }
  lang::TranslateMenuItems(menu, "178", "|0");
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(global);
}

void CElectroMapView::ShowMapMenu(const QPoint& global) {
  auto* menu = new QMenu(this);
  for (auto [cmd, text, on] :
       {std::tuple{32894, "Lock the Map(&L)", locked_}, std::tuple{32940, "Full Screen(&F)", fullScreen_}}) {
    QAction* a = menu->addAction(text);
    lang::SetCmdId(a, cmd);
    a->setCheckable(true);
    a->setChecked(on);
    QObject::connect(a, &QAction::triggered, this, [this, id = cmd] { OnCommand(id); });
  }
  lang::TranslateMenuItems(menu, "178", "|5");
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(global);
}

void CElectroMapView::OnCommand(int id) {
  switch (id) {
    case 32838:
      // Removes the selected icon's rows and its entry on the current map; the selection clears
      // either way.
      if (currentMap_ && SelectedIcon()) DeleteIcon(currentMap_, selectedIcon_);
      selectedIcon_ = 0;
      break;
    case 32839: OnIconAttributes(); break;
    case 32894: locked_ = !locked_; break;
    case 32940: OnToggleFullScreen(); break;
  }
}

void CElectroMapView::OnIconAttributes() {
  MapIcon* icon = SelectedIcon();
  if (!currentMap_ || !icon || !runIconProperty) return;
  CDragIcon* w = DragIconOf(*icon);
  // Each field the dialog changed is copied to the icon and its widget. Once the dialog returns a
  // choice, the icon is saved and the operation logged, even when nothing changed.
  const IconProperties now{icon->label, icon->showName != 0, icon->labelColor};
  const auto chosen = runIconProperty(now, host_.GetDeviceName(icon->deviceId));
  if (!chosen) return;
  if (chosen->showName != now.showName) {
    icon->showName = chosen->showName ? 1 : 0;
    if (w) w->SetShowName(chosen->showName);
  }
  if (chosen->name != icon->label) {
    icon->label = chosen->name;
    if (w) w->SetLabelText(chosen->name);
  }
  if (chosen->color != icon->labelColor) {
    icon->labelColor = chosen->color;
    if (w) w->SetLabelColor(chosen->color);
  }
  UpdateIcon(*icon);
  host_.LogOperation(lang::GetLangString(155), lang::GetLangString(155) + lang::GetLangString(185));
}

void CElectroMapView::OnToggleFullScreen() {
  if (!fullScreen_)
    host_.EnterFullScreen(this);
  else
    host_.LeaveFullScreen(this);
  fullScreen_ = !fullScreen_;
}

}  // namespace vimra::emap
