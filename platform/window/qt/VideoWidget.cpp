// Threads: worker threads enter QtWindowPort only (through the window
// registry); everything else runs on the GUI thread. QtWindowPort::mu_
// guards the port's copy of the widget's size and visibility, the latest
// picture and the target of posted messages. A binding's destructor detaches
// the port under mu_, so a message being posted while the widget goes away
// either reaches the live binding or is dropped. Qt's own event queue lock
// is the only lock taken inside mu_.
#include "VideoWidget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

namespace vimra {

namespace {

QEvent::Type MessageEventType() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

class MessageEvent : public QEvent {
 public:
  MessageEvent(uint32_t msg, uintptr_t wParam, intptr_t lParam)
      : QEvent(MessageEventType()), msg(msg), wParam(wParam), lParam(lParam) {}
  const uint32_t msg;
  const uintptr_t wParam;
  const intptr_t lParam;
};

}  // namespace

class QtWindowPort : public IWindow {
 public:
  explicit QtWindowPort(QObject* target) : target_(target) {}

  void Detach() {
    std::lock_guard<std::mutex> lock(mu_);
    target_ = nullptr;
  }

  void SetGeometry(int width, int height, bool visible) {
    std::lock_guard<std::mutex> lock(mu_);
    width_ = width;
    height_ = height;
    visible_ = visible;
  }

  bool Take(QImage* picture) {
    std::lock_guard<std::mutex> lock(mu_);
    *picture = picture_;
    const bool fresh = fresh_;
    fresh_ = false;
    return fresh;
  }

  bool HasNew() const {
    std::lock_guard<std::mutex> lock(mu_);
    return fresh_;
  }

  bool ClientSize(int* width, int* height) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (!target_) return false;
    *width = width_;
    *height = height_;
    return true;
  }

  bool IsVisible() override {
    std::lock_guard<std::mutex> lock(mu_);
    return target_ && visible_;
  }

  bool Present(const uint8_t* bgrx, int width, int height, int stride) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (!target_) return false;
    // The GUI thread may still hold the last picture: write into the one
    // before it instead, which it has let go by now, rather than copy or
    // allocate a picture for every frame.
    if (!picture_.isDetached()) std::swap(picture_, spare_);
    if (picture_.width() != width || picture_.height() != height || !picture_.isDetached())
      picture_ = QImage(width, height, QImage::Format_RGB32);
    if (picture_.isNull()) return false;
    uchar* bits = picture_.bits();
    const size_t row = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
      std::memcpy(bits + static_cast<size_t>(picture_.bytesPerLine()) * y, bgrx + static_cast<size_t>(stride) * y, row);
    fresh_ = true;
    return true;
  }

  bool Post(uint32_t msg, uintptr_t wParam, intptr_t lParam) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (!target_) return false;
    QCoreApplication::postEvent(target_, new MessageEvent(msg, wParam, lParam));
    return true;
  }

 private:
  mutable std::mutex mu_;
  // --- guarded by mu_
  QObject* target_;
  int width_ = 0;
  int height_ = 0;
  bool visible_ = false;
  QImage picture_;
  QImage spare_;  // the picture before it, reused once the GUI thread let it go
  bool fresh_ = false;
};

// ---------------------------------------------------------------------------

WindowBinding::WindowBinding(QWidget* widget) : QObject(widget), widget_(widget) {
  port_ = std::make_shared<QtWindowPort>(this);
  handle_ = RegisterWindow(port_);
  UpdateGeometry();
  widget_->installEventFilter(this);
}

WindowBinding::~WindowBinding() {
  UnregisterWindow(handle_);
  port_->Detach();
}

void WindowBinding::OnMessage(uint32_t msg, Handler handler) { handlers_[msg] = std::move(handler); }

void WindowBinding::OnOtherMessages(AnyHandler handler) { other_ = std::move(handler); }

bool WindowBinding::TakePicture(QImage* picture) { return port_->Take(picture); }

bool WindowBinding::HasNewPicture() const { return port_->HasNew(); }

void WindowBinding::UpdateGeometry() {
  const qreal ratio = widget_->devicePixelRatioF();
  port_->SetGeometry(qRound(widget_->width() * ratio), qRound(widget_->height() * ratio), widget_->isVisible());
}

bool WindowBinding::eventFilter(QObject* watched, QEvent* event) {
  if (watched == widget_) {
    switch (event->type()) {
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::ScreenChangeInternal:
        UpdateGeometry();
        break;
      default:
        break;
    }
  }
  return QObject::eventFilter(watched, event);
}

void WindowBinding::customEvent(QEvent* event) {
  if (event->type() != MessageEventType()) return;
  const auto* m = static_cast<MessageEvent*>(event);
  auto it = handlers_.find(m->msg);
  if (it != handlers_.end()) {
    if (it->second) it->second(m->wParam, m->lParam);
  } else if (other_) {
    other_(m->msg, m->wParam, m->lParam);
  }
}

// ---------------------------------------------------------------------------

namespace {

// One 16 ms timer for every video widget of the program.
class RepaintTicker : public QObject {
 public:
  // Made with the first widget of an application and deleted with it.
  static RepaintTicker* Instance() {
    if (!instance_) instance_ = new RepaintTicker(QCoreApplication::instance());
    return instance_;
  }
  static RepaintTicker* Existing() { return instance_; }

  void Add(VideoWidget* w) {
    widgets_.insert(w);
    if (!timer_.isActive()) timer_.start();
  }

  void Remove(VideoWidget* w) {
    widgets_.erase(w);
    if (widgets_.empty()) timer_.stop();
  }

 private:
  explicit RepaintTicker(QObject* parent) : QObject(parent) {
    timer_.setInterval(16);
    connect(&timer_, &QTimer::timeout, this, [this] {
      for (VideoWidget* w : widgets_) w->RepaintIfNew();
    });
  }

  static inline QPointer<RepaintTicker> instance_;
  QTimer timer_;
  std::set<VideoWidget*> widgets_;
};

}  // namespace

VideoWidget::VideoWidget(QWidget* parent) : QWidget(parent), binding_(new WindowBinding(this)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  RepaintTicker::Instance()->Add(this);
}

VideoWidget::~VideoWidget() {
  if (RepaintTicker* ticker = RepaintTicker::Existing()) ticker->Remove(this);
}

void VideoWidget::RepaintIfNew() {
  if (isVisible() && binding_->HasNewPicture()) update();
}

void VideoWidget::paintEvent(QPaintEvent*) {
  QImage latest;
  if (binding_->TakePicture(&latest) || shown_.isNull()) shown_ = latest;
  QPainter painter(this);
  const qreal ratio = devicePixelRatioF();
  if (!shown_.isNull() && shown_.devicePixelRatio() != ratio) shown_.setDevicePixelRatio(ratio);
  const QRectF area = shown_.isNull() ? QRectF() : QRectF(QPointF(0, 0), shown_.deviceIndependentSize());
  if (!area.contains(QRectF(rect()))) {
    // Until a picture of the new size arrives, the rest stays black.
    QRegion rest(rect());
    rest -= area.toAlignedRect();
    for (const QRect& r : rest) painter.fillRect(r, Qt::black);
  }
  if (!shown_.isNull()) painter.drawImage(QPointF(0, 0), shown_);
}

}  // namespace vimra
