/*
 * Implements one grid player: a picture area (CMyStatic), a bar of five buttons with the device
 * name (CPlayerBar), and the player widget that frames both. Bar clicks go MouseDown, then
 * MouseUp, then Press, then SendToPane, which calls the pane's OnPlayerMessage directly with the
 * device ID. The player's own clicks send its index and the packed click point. Device drops send
 * the device ID with the player index. The pane drives the player back through SetPlayerDevice,
 * UpdatePlayerBar, SetSelected and the bar-state setters. device_, barShown_ and keepAspect_
 * together decide LayoutPlayer's geometry.
 */
#include "CVideoPlayer.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "AppMessage.h"
#include "CIDevice.h"
#include "CPopWndPane.h"
#include "CVideoPane.h"
#include "CWindowScroller.h"
#include "DeviceDrag.h"
#include "ILiveViewHost.h"
#include "LangPack.h"
#include "LangTranslate.h"
#include "LiveViewMessages.h"
#include "Skin.h"

namespace vimra {

namespace {

// Packs y into the high 16 bits and x into the low 16 bits, keeping only the low 16 bits of each.
// For example, (10, 20) gives 0x0014000A.
intptr_t PointParam(QPoint p) {
  return static_cast<intptr_t>((static_cast<uint32_t>(p.y() & 0xFFFF) << 16) | static_cast<uint32_t>(p.x() & 0xFFFF));
}

// The five buttons: x, skin item, tooltip off and on, message, whether the
// message needs an open view.
struct ButtonSpec {
  int x;
  int skinItem;
  uint32_t tipOff;
  uint32_t tipOn;
  uint32_t message;
  bool needsView;
};
// Bar button indices 1, 3 and 4 are toggles whose tooltip follows their state. Index 0 is the only
// button that also works without an open view.
constexpr ButtonSpec kButtons[5] = {
    {3, 47, 205, 205, WM_BAR_STOPVIEW, false}, {20, 45, 207, 206, WM_BAR_RECORD, true},
    {40, 46, 208, 208, WM_BAR_SNAPSHOT, true}, {60, 44, 209, 210, WM_BAR_SOUND, true},
    {80, 48, 240, 241, WM_BAR_TALK, true},
};
constexpr int kRecordButton = 1;
constexpr int kSoundButton = 3;
constexpr int kTalkButton = 4;

}  // namespace

// ---------------------------------------------------------------------------
// CMyStatic

CMyStatic::CMyStatic(CVideoPlayer* player) : VideoWidget(player), player_(player) {
  setObjectName("CMyStatic");
  lang::SetCtrlId(this, 2);
  // Mouse input falls through to the player.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Reads the state of the device's current play stream and maps it to a language text. Any other
// state, such as playing, gives an empty text, so no text is drawn.
QString CMyStatic::StateText() const {
  CIDevice* d = player_->Device();
  if (!d) return QString();
  const int32_t state = d->GetState(d->GetPlayStreamMode());
  uint32_t text = 0;
  if (state == kStateConnecting)
    text = 258;
  else if (state == kStateRefused)
    text = 264;
  else if (state == kStateLost || state == kStateGaveUp)
    text = 259;
  return text ? lang::LangText(text) : QString();
}

void CMyStatic::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!player_->Device()) {
    p.fillRect(rect(), QColor(kPlayerBackground));
    return;
  }
  const QString text = StateText();
  // The library's last picture as this window holds it; the background
  // where it has none.
  if (DrawLatestPicture(p)) {
    // The region left over after removing the picture area can be up to four rectangles around the
    // picture, and each is filled so every pixel of the widget is painted.
    QRegion rest(rect());
    rest -= PictureArea().toAlignedRect();
    for (const QRect& r : rest) p.fillRect(r, QColor(kPlayerBackground));
  } else {
    p.fillRect(rect(), QColor(kPlayerBackground));
  }
  if (text.isEmpty()) return;
  // From a little left of the middle; a text that would run past the right
  // edge (a long one in a small player) moves left until it ends there, and
  // one wider than the player is cut with an ellipsis: it is read whole or
  // visibly cut, never cut off unseen.
  const QFontMetrics metrics(p.font());
  const int advance = metrics.horizontalAdvance(text);
  // Worked example: width 200 and advance 150 give x = max(0, min(60, 50)) = 50, and the text fits
  // in 150. Width 100 and advance 150 give min(10, -50), clamped to 0, and the text is elided to
  // 100.
  const int x = std::max(0, std::min(width() / 2 - 40, width() - advance));
  const QString shown = advance <= width() - x ? text : metrics.elidedText(text, Qt::ElideRight, width() - x);
  p.setPen(Qt::black);
  p.drawText(QRect(x, height() / 2, width() - x, height()), Qt::AlignLeft | Qt::AlignTop, shown);
}

// ---------------------------------------------------------------------------
// CPlayerButton and CPlayerBar

void CPlayerButton::Draw(QPainter& p) {
  // r2 is the raised or sunken frame two pixels outside the button, and r1 is the state box one
  // pixel outside it. Pressed draws dark top-left and light bottom-right, so the button looks
  // sunken; hover draws it raised.
  const QRect r2 = rect.adjusted(-2, -2, 2, 2);
  const QRect r1 = rect.adjusted(-1, -1, 1, 1);
  if (pressed || hover) {
    const QPalette& pal = owner->palette();
    const QColor topLeft = pressed ? pal.color(QPalette::Dark) : pal.color(QPalette::Light);
    const QColor bottomRight = pressed ? pal.color(QPalette::Light) : pal.color(QPalette::Dark);
    p.setPen(topLeft);
    p.drawLine(r2.topLeft(), r2.topRight());
    p.drawLine(r2.topLeft(), r2.bottomLeft());
    p.setPen(bottomRight);
    p.drawLine(r2.bottomLeft(), r2.bottomRight());
    p.drawLine(r2.topRight(), r2.bottomRight());
  }
  if (state) {
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r1.adjusted(0, 0, -1, -1));
  }
  if (!bitmap.isNull()) p.drawPixmap(rect, bitmap);
}

void CPlayerButton::SetState(bool on) {
  state = on;
  // Repaints r2's area, because Draw paints up to two pixels outside the button's rect.
  if (owner) owner->update(rect.adjusted(-2, -2, 2, 2));
}

CPlayerBar::CPlayerBar(CVideoPlayer* player) : QWidget(player), player_(player) {
  setObjectName("CPlayerBar");
  lang::SetCtrlId(this, 3);
  setMouseTracking(true);
  for (int i = 0; i < 5; ++i) {
    CPlayerButton& b = buttons_[i];
    b.owner = this;
    b.bitmap = LoadSkinBitmap(kButtons[i].skinItem);
    // Each button is 15 by 15 at y 3, so the last one ends at x 95, left of the name text that
    // starts at 100.
    b.rect = QRect(kButtons[i].x, 3, 15, 15);
  }
}

void CPlayerBar::SetText(const QString& text) {
  text_ = text;
  update();
}

QString CPlayerBar::TooltipOf(int i) const {
  return lang::LangText(buttons_[i].state ? kButtons[i].tipOn : kButtons[i].tipOff);
}

void CPlayerBar::SetTooltip(int i) {
  tooltip_ = TooltipOf(i);
  setToolTip(tooltip_);
}

void CPlayerBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The skin background is loaded on every paint, and the button palette colour is used when the
  // skin has none.
  const QPixmap background = LoadSkinBitmap(49);
  if (background.isNull())
    p.fillRect(rect(), palette().color(QPalette::Button));
  else
    p.drawPixmap(rect(), background);
  for (CPlayerButton& b : buttons_) b.Draw(p);
  QFont font("Tahoma");
  font.setPointSizeF(8.5);
  p.setFont(font);
  p.setPen(Qt::black);
  p.drawText(QRect(100, 3, std::max(0, width() - 100), height() - 3), Qt::AlignLeft | Qt::AlignTop, text_);
}

// Hover is tracked per button. Leaving a button clears its pressed state only when the left button
// is not held, so a held button stays pressed and still fires in MouseUp. The tooltip text is
// renewed on each hover change and shown only while some button is hovered.
void CPlayerBar::MouseMove(QPoint at, bool leftHeld) {
  bool anyHover = false;
  for (int i = 0; i < 5; ++i) {
    CPlayerButton& b = buttons_[i];
    const bool inside = b.rect.contains(at);
    if (inside != b.hover) {
      if (!inside && !leftHeld) b.pressed = false;
      b.hover = inside;
      update(b.rect.adjusted(-2, -2, 2, 2));
      SetTooltip(i);
    }
    anyHover = anyHover || b.hover;
  }
  if (anyHover)
    QToolTip::showText(mapToGlobal(at), tooltip_, this);
  else
    QToolTip::hideText();
}

// Only the first button under the point becomes pressed.
void CPlayerBar::MouseDown(QPoint at) {
  for (CPlayerButton& b : buttons_) {
    if (!b.rect.contains(at)) continue;
    b.pressed = true;
    update(b.rect.adjusted(-2, -2, 2, 2));
    return;
  }
}

// Does nothing without a device. Buttons other than stop-view also need an open view. SendToPane
// is a direct call, so it returns only after the pane has handled the message.
void CPlayerBar::Press(int i) {
  CIDevice* d = player_->Device();
  if (!d) return;
  if (kButtons[i].needsView && !d->IsViewOpen()) return;
  player_->SendToPane(kButtons[i].message, d->GetID(), 0);
  if (i == kRecordButton || i == kSoundButton || i == kTalkButton) {
    QToolTip::hideText();
    SetTooltip(i);  // the state after the pane's answer
  }
}

void CPlayerBar::MouseUp(QPoint at) {
  for (int i = 0; i < 5; ++i) {
    CPlayerButton& b = buttons_[i];
    if (!b.pressed) continue;
    b.hover = b.rect.contains(at);
    b.pressed = false;
    update(b.rect.adjusted(-2, -2, 2, 2));
    // Sent wherever the button is released once it was pressed.
    Press(i);
    return;
  }
}

// Does what a click on the record button does, without mouse input, and likewise needs an open
// view.
void CPlayerBar::ClickRecordButton() {
  CIDevice* d = player_->Device();
  if (!d || !d->IsViewOpen()) return;
  player_->SendToPane(WM_BAR_RECORD, d->GetID(), 0);
  QToolTip::hideText();
  SetTooltip(kRecordButton);
}

void CPlayerBar::mouseMoveEvent(QMouseEvent* event) {
  MouseMove(event->position().toPoint(), event->buttons() & Qt::LeftButton);
}

void CPlayerBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) MouseDown(event->position().toPoint());
}

void CPlayerBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) MouseUp(event->position().toPoint());
}

void CPlayerBar::mouseDoubleClickEvent(QMouseEvent* event) {
  // A down and an up: a double click on a toggle toggles twice.
  if (event->button() != Qt::LeftButton) return;
  MouseDown(event->position().toPoint());
  MouseUp(event->position().toPoint());
}

// Moves to a point outside every button, so each hover is cleared and the tooltip is hidden.
void CPlayerBar::leaveEvent(QEvent*) { MouseMove(QPoint(-100, -100)); }

// ---------------------------------------------------------------------------
// CVideoPlayer

CVideoPlayer::CVideoPlayer(CVideoPane* pane, int index, ILiveViewHost* host)
    : QWidget(pane), pane_(pane), index_(index), host_(host) {
  setObjectName("CVideoPlayer");
  // Each player gets its own control ID from its index.
  lang::SetCtrlId(this, kControlIdBase + index);
  // Everything is drawn in the paint handler; nothing is erased first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::ClickFocus);
  setAcceptDrops(true);
  display_ = new CMyStatic(this);
  bar_ = new CPlayerBar(this);
  hide();
}

void CVideoPlayer::SendToPane(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  pane_->OnPlayerMessage(msg, wParam, lParam);
}

// The stream size is used only when keepAspect_ is set and the device returns its client
// parameters. The width and height are taken as 16-bit values. Without the stream size,
// LayoutPlayerRects lays out without keeping the aspect. The bar's geometry is set only while it
// is shown.
void CVideoPlayer::LayoutPlayer() {
  int streamWidth = 0;
  int streamHeight = 0;
  bool keep = false;
  if (keepAspect_ && device_) {
    OVNET_ClientParam param{};
    if (device_->GetClientParam(&param)) {
      streamWidth = static_cast<uint16_t>(param.width);
      streamHeight = static_cast<uint16_t>(param.height);
      keep = true;
    }
  }
  const PlayerRects r = LayoutPlayerRects(width(), height(), barShown_, keep, streamWidth, streamHeight);
  if (barShown_) bar_->setGeometry(ToQRect(r.bar));
  display_->setGeometry(ToQRect(r.display));
}

void CVideoPlayer::resizeEvent(QResizeEvent*) { LayoutPlayer(); }

// Draws a one-pixel frame in the selected or grid colour. A player with a device but no open view
// is filled in the grid colour; any other player is filled with the player background.
void CVideoPlayer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor frame(selected_ ? kSelectedFrameColour : kGridColour);
  p.fillRect(QRect(0, 0, width(), 1), frame);
  p.fillRect(QRect(0, height() - 1, width(), 1), frame);
  p.fillRect(QRect(0, 0, 1, height()), frame);
  p.fillRect(QRect(width() - 1, 0, 1, height()), frame);
  const bool dark = device_ && !device_->IsViewOpen();
  p.fillRect(rect().adjusted(1, 1, -1, -1), QColor(dark ? kGridColour : kPlayerBackground));
}

// Only a change repaints the four frame lines. selected_ is assigned last, so the test below can
// still see that the player was already selected before this click.
void CVideoPlayer::SetSelected(bool selected) {
  if (selected != selected_) {
    const int r = width();
    const int b = height();
    update(QRect(0, 0, 1, b));
    update(QRect(0, 0, r, 1));
    update(QRect(0, b - 1, r, 1));
    update(QRect(r - 1, 1, 1, b - 1));
  }
  // A click on a player that was already selected refreshes the PTZ
  // panel's image settings of its connected device.
  if (selected_ && selected && device_ && device_->IsViewOpen() &&
      device_->GetState(device_->GetPlayStreamMode()) == kStatePlaying)
    host_->RefreshImageSliders(device_);
  selected_ = selected;
}

// A new device ends any PTZ drag, because the drag window reads device_ through its lambda.
// device_ is set before RefreshPlayerState, so that call's device check passes.
void CVideoPlayer::SetPlayerDevice(CIDevice* device) {
  if (device != device_) EndPtzDrag();
  device_ = device;
  if (!device) {
    bar_->Button(kRecordButton).SetState(false);
    bar_->SetText(QString());
    display_->ClearPicture();
    update();
    return;
  }
  const int32_t state = device->GetState(device->GetPlayStreamMode());
  if (state != kStatePlaying)
    RefreshPlayerState(device);
  else if (device->IsViewOpen())
    LayoutPlayer();
  bar_->Button(kRecordButton).SetState(device->IsRecording() != 0);
  bar_->SetText(QString::fromStdString(device->GetName()));
  update();
}

// Sets the record, talk and sound buttons from the device, and sets all three off when there is no
// device.
void CVideoPlayer::UpdatePlayerBar() {
  bar_->Button(kRecordButton).SetState(device_ && device_->IsRecording());
  bar_->Button(kTalkButton).SetState(device_ && device_->IsTalking());
  bar_->Button(kSoundButton).SetState(device_ && device_->IsAudioOn());
  bar_->SetText(device_ ? QString::fromStdString(device_->GetName()) : QString());
}

void CVideoPlayer::ClearPlayer() {
  for (int i : {kRecordButton, kSoundButton, kTalkButton}) bar_->Button(i).SetState(false);
  bar_->SetText(QString());
  LayoutPlayer();
  display_->ClearPicture();
  update();
}

void CVideoPlayer::RefreshPlayerState(CIDevice* device) {
  if (!device || device != device_) return;
  if (device->GetState(device->GetPlayStreamMode()) == kStateConnecting)
    bar_->SetText(QString::fromStdString(device->GetName()));
  LayoutPlayer();
  display_->update();
}

void CVideoPlayer::SetSoundButton(bool on) { bar_->Button(kSoundButton).SetState(on); }

void CVideoPlayer::SetBarShown(bool shown) {
  barShown_ = shown;
  bar_->setVisible(shown);
  LayoutPlayer();
}

void CVideoPlayer::SetKeepAspect(bool keep) {
  keepAspect_ = keep;
  LayoutPlayer();
}

// Left and right clicks select the player first and then send its index with the packed point. A
// middle click opens the PTZ drag window at the player's centre, but only when the host gives a
// PTZ drag host. The window reads the current device and speed on each use.
void CVideoPlayer::mousePressEvent(QMouseEvent* event) {
  const intptr_t at = PointParam(event->position().toPoint());
  if (event->button() == Qt::LeftButton) {
    SetSelected(true);
    SendToPane(WM_PLAYER_CLICK, static_cast<uintptr_t>(index_), at);
  } else if (event->button() == Qt::RightButton) {
    SetSelected(true);
    SendToPane(WM_PLAYER_RCLICK, static_cast<uintptr_t>(index_), at);
  } else if (event->button() == Qt::MiddleButton) {
    if (IPtzHost* ptz = host_->PtzDragHost()) {
      ILiveViewHost* const host = host_;
      ptzDragWindow_ = CWindowScroller::Open(
          this, QPoint(width() / 2, height() / 2), *ptz, [this] { return device_; },
          [host] { return host->PtzDragSpeed(); });
    }
  }
}

void CVideoPlayer::EndPtzDrag() {
  if (ptzDragWindow_) ptzDragWindow_->End();
}

void CVideoPlayer::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton)
    SendToPane(WM_PLAYER_DBLCLK, static_cast<uintptr_t>(index_), PointParam(event->position().toPoint()));
}

// While the pane moves a player it holds the mouse; moves and the release
// that reach the player meanwhile are the pane's.
void CVideoPlayer::mouseMoveEvent(QMouseEvent* event) {
  if (pane_->IsDragging()) pane_->OnDragMove(mapTo(pane_, event->position().toPoint()));
}

void CVideoPlayer::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && pane_->IsDragging())
    pane_->OnDragRelease(mapTo(pane_, event->position().toPoint()));
}

// Escape ends pop-out full screen, repaints the main window and clears the pane's flag. The key
// still goes on to the base handler.
void CVideoPlayer::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && pane_->IsFullScreen()) {
    if (CPopWndPane* pop = host_->PopOutWindow()) pop->FullScreenOff();
    host_->RepaintMainWindow();
    pane_->ClearFullScreenFlag();
  }
  QWidget::keyPressEvent(event);
}

CIDevice* CVideoPlayer::DraggedChannelOrCamera(const QMimeData* data) const {
  // Only a drag that started in this process: nothing another program
  // offers is taken for a device.
  CIDevice* d = DraggedDevice(data, [this](uint32_t id) { return host_->GetDevice(id); });
  // Only a dragged device of type 2 or 3 is taken.
  return d && (d->GetType() == 2 || d->GetType() == 3) ? d : nullptr;
}

bool CVideoPlayer::AcceptsDrag(const QMimeData* data) const { return DraggedChannelOrCamera(data) != nullptr; }

// Refused during patrol play, with a message. Otherwise the pane gets the device ID, with this
// player's index as lParam.
bool CVideoPlayer::Drop(const QMimeData* data) {
  CIDevice* d = DraggedChannelOrCamera(data);
  if (!d) return false;
  if (host_->InPatrolPlay()) {
    AppMessageBox(lang::GetLangString(211));
    return false;
  }
  SendToPane(WM_PANE_DROP, d->GetID(), index_);
  return true;
}

void CVideoPlayer::dragEnterEvent(QDragEnterEvent* event) {
  // The answer is worked out once when the drag enters and reused for every move event of that
  // drag.
  acceptDrag_ = AcceptsDrag(event->mimeData());
  AnswerDeviceDrop(event, acceptDrag_);
}

void CVideoPlayer::dragMoveEvent(QDragMoveEvent* event) { AnswerDeviceDrop(event, acceptDrag_); }

void CVideoPlayer::dropEvent(QDropEvent* event) { AnswerDeviceDrop(event, Drop(event->mimeData())); }

}  // namespace vimra
