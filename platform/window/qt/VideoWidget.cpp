// Threads: worker threads enter QtWindowPort only (through the window
// registry); everything else runs on the GUI thread. QtWindowPort::mu_
// guards the port's copy of the widget's size and visibility, the latest
// picture and the target of posted messages. A binding's destructor detaches
// the port under mu_, so a message being posted while the widget goes away
// either reaches the live binding or is dropped. Qt's own event queue lock
// is the only lock taken inside mu_. BufferPool::mu_ guards the free picture
// buffers; it is never held together with another lock (a picture's buffer
// returns to the pool when its last QImage goes, which happens outside mu_:
// on the GUI thread after a paint, or on the worker after it replaced the
// latest picture).
#include "VideoWidget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <condition_variable>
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

// Picture buffers the GUI thread has let go of, kept for the next pictures
// of the same size. Shared with the QImages that wrap buffers, which may
// outlive the port.
class BufferPool {
 public:
  void Put(std::unique_ptr<PictureBuffer> buffer) {
    std::lock_guard<std::mutex> lock(mu_);
    if (free_.size() < kKeep) free_.push_back(std::move(buffer));
  }

  // A free buffer of this size, or null; buffers of another size go.
  std::unique_ptr<PictureBuffer> Take(int width, int height) {
    std::lock_guard<std::mutex> lock(mu_);
    while (!free_.empty()) {
      std::unique_ptr<PictureBuffer> b = std::move(free_.back());
      free_.pop_back();
      if (b->Width() == width && b->Height() == height) return b;
    }
    return nullptr;
  }

 private:
  // The one being drawn, the latest and the one on screen are in use; a
  // few more cover a GUI thread that is late.
  static constexpr size_t kKeep = 3;
  std::mutex mu_;
  std::vector<std::unique_ptr<PictureBuffer>> free_;  // guarded by mu_
};

// A buffer as a QImage that hands the buffer back to its pool when the last
// copy of the image goes, on whichever thread that happens.
struct WrappedBuffer {
  std::shared_ptr<BufferPool> pool;
  PictureBuffer* buffer;
};

void ReturnBuffer(void* info) {
  auto* wrapped = static_cast<WrappedBuffer*>(info);
  wrapped->pool->Put(std::unique_ptr<PictureBuffer>(wrapped->buffer));
  delete wrapped;
}

QImage WrapBuffer(std::unique_ptr<PictureBuffer> buffer, const std::shared_ptr<BufferPool>& pool) {
  auto* info = new WrappedBuffer{pool, buffer.get()};
  // B, G, R, X rows are Format_RGB32 as it is laid out in memory, which the
  // widget's backing store takes without a conversion.
  QImage image(buffer->Bits(), buffer->Width(), buffer->Height(), buffer->Stride(), QImage::Format_RGB32, &ReturnBuffer,
               info);
  if (image.isNull()) {
    delete info;
    return image;
  }
  buffer.release();  // the image owns it now
  return image;
}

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

  uint64_t Presented() const {
    std::lock_guard<std::mutex> lock(mu_);
    return presented_;
  }

  bool WaitForPresented(uint64_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mu_);
    return presentedCv_.wait_for(lock, timeout, [&] { return presented_ >= count; });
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
    std::unique_ptr<PictureBuffer> buffer = pool_->Take(width, height);
    if (!buffer) buffer = PictureBuffer::Create(width, height);
    if (!buffer) return false;
    const size_t row = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
      std::memcpy(buffer->Bits() + static_cast<size_t>(buffer->Stride()) * y, bgrx + static_cast<size_t>(stride) * y,
                  row);
    return Show(std::move(buffer));
  }

  bool PresentBuffer(std::unique_ptr<PictureBuffer>* buffer) override {
    const int width = (*buffer)->Width();
    const int height = (*buffer)->Height();
    if (!Show(std::move(*buffer))) return false;
    // The picture before this one, unless the GUI thread still shows it,
    // or one it let go of earlier.
    *buffer = pool_->Take(width, height);
    return true;
  }

  bool Post(uint32_t msg, uintptr_t wParam, intptr_t lParam) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (!target_) return false;
    QCoreApplication::postEvent(target_, new MessageEvent(msg, wParam, lParam));
    return true;
  }

 private:
  // Makes `buffer` the latest picture. The one it replaces goes back to the
  // pool at once when the GUI thread does not hold it.
  bool Show(std::unique_ptr<PictureBuffer> buffer) {
    QImage image = WrapBuffer(std::move(buffer), pool_);
    if (image.isNull()) return false;
    std::lock_guard<std::mutex> lock(mu_);
    if (!target_) return false;
    std::swap(picture_, image);
    fresh_ = true;
    ++presented_;
    presentedCv_.notify_all();
    return true;
  }

  const std::shared_ptr<BufferPool> pool_ = std::make_shared<BufferPool>();
  mutable std::mutex mu_;
  mutable std::condition_variable presentedCv_;  // each present
  // --- guarded by mu_
  QObject* target_;
  int width_ = 0;
  int height_ = 0;
  bool visible_ = false;
  QImage picture_;  // the latest picture, shared with the GUI thread once taken
  bool fresh_ = false;
  uint64_t presented_ = 0;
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

uint64_t WindowBinding::PresentedCount() const { return port_->Presented(); }

bool WindowBinding::WaitForPresented(uint64_t count, std::chrono::milliseconds timeout) const {
  return port_->WaitForPresented(count, timeout);
}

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
      case QEvent::ScreenChangeInternal: UpdateGeometry(); break;
      default: break;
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

void VideoWidget::ClearPicture() {
  QImage discarded;
  binding_->TakePicture(&discarded);
  shown_ = QImage();
  update();
}

QRectF VideoWidget::PictureArea() const {
  // Pictures come in device pixels. Their size in the widget's units, rather
  // than a device pixel ratio set on the image, which would copy it.
  const qreal ratio = devicePixelRatioF();
  return shown_.isNull() ? QRectF() : QRectF(0, 0, shown_.width() / ratio, shown_.height() / ratio);
}

bool VideoWidget::DrawLatestPicture(QPainter& painter) {
  QImage latest;
  if (binding_->TakePicture(&latest) || shown_.isNull()) shown_ = latest;
  if (shown_.isNull()) return false;
  painter.drawImage(PictureArea(), shown_);
  return true;
}

void VideoWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawLatestPicture(painter);
  const QRectF area = PictureArea();
  if (!area.contains(QRectF(rect()))) {
    // Until a picture of the new size arrives, the rest stays black.
    QRegion rest(rect());
    rest -= area.toAlignedRect();
    for (const QRect& r : rest) painter.fillRect(r, Qt::black);
  }
}

}  // namespace vimra
