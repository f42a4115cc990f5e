// The device context of RGB surfaces: a QPainter on a QImage that shares the
// surface's memory, with the few GDI calls the overlay uses. The painter is
// begun on the first drawing call only: an overlay that has nothing to draw
// over a picture costs no paint engine.
//
// Threads: a context is used by the thread that got it (a display thread).
// Painting into a QImage is allowed outside the GUI thread; text needs the
// font database of a Qt GUI application, so TextOut declines without one.
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <memory>
#include <utility>

#include "DDrawInternal.h"

namespace vimra {

namespace {

// GDI reads a positive font height as the cell height (ascent plus descent)
// and a negative one as the character height; Qt's pixel size is the
// latter. Sizing the cell keeps marks such as "Rec" within the room the
// overlay leaves for them.
void SetGdiHeight(QFont* font, int height) {
  const int wanted = std::clamp(height < 0 ? -height : height, 1, 512);
  font->setPixelSize(wanted);
  if (height <= 0) return;
  const int cell = QFontMetrics(*font).height();
  if (cell > wanted) font->setPixelSize(std::max(1, wanted * wanted / cell));
}

QColor FromColorref(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

QImage::Format ImageFormat(SurfaceKind kind) {
  switch (kind) {
    case kSurfaceRGB32: return QImage::Format_RGB32;
    case kSurfaceRGB24: return QImage::Format_BGR888;
    case kSurfaceRGB565: return QImage::Format_RGB16;
    case kSurfaceRGB555: return QImage::Format_RGB555;
    default: return QImage::Format_Invalid;
  }
}

class QtSurfaceDC : public SurfaceDC {
 public:
  QtSurfaceDC(uint8_t* bits, int width, int height, int pitch, QImage::Format format)
      : bits_(bits), width_(width), height_(height), pitch_(pitch), format_(format) {}

  int Width() const override { return width_; }
  int Height() const override { return height_; }

  uint32_t SetTextColor(uint32_t colorref) override { return std::exchange(text_, colorref); }
  uint32_t SetBkColor(uint32_t colorref) override { return std::exchange(background_, colorref); }
  int SetBkMode(int mode) override { return std::exchange(mode_, mode == kDCTransparent ? kDCTransparent : kDCOpaque); }
  DCFont SelectFont(const DCFont& font) override { return std::exchange(font_, font); }

  void FrameRect(const DDRect& r, uint32_t colorref) override {
    // Coordinates from a device may be anything: bring them just outside the
    // surface first, which keeps off-surface edges off the surface.
    const int left = std::clamp(r.left, -1, Width() + 1);
    const int right = std::clamp(r.right, -1, Width() + 1);
    const int top = std::clamp(r.top, -1, Height() + 1);
    const int bottom = std::clamp(r.bottom, -1, Height() + 1);
    if (right <= left || bottom <= top) return;
    const QColor c = FromColorref(colorref);
    QPainter& painter = Paint();
    painter.fillRect(QRect(left, top, right - left, 1), c);
    painter.fillRect(QRect(left, bottom - 1, right - left, 1), c);
    painter.fillRect(QRect(left, top, 1, bottom - top), c);
    painter.fillRect(QRect(right - 1, top, 1, bottom - top), c);
  }

  void FillRect(const DDRect& r, uint32_t colorref) override {
    const int left = std::clamp(r.left, 0, Width());
    const int right = std::clamp(r.right, 0, Width());
    const int top = std::clamp(r.top, 0, Height());
    const int bottom = std::clamp(r.bottom, 0, Height());
    if (right > left && bottom > top)
      Paint().fillRect(QRect(left, top, right - left, bottom - top), FromColorref(colorref));
  }

  bool TextOut(int x, int y, const std::string& utf8) override {
    if (!CanDrawText()) return false;
    QPainter& painter = Paint();
    painter.setFont(SelectedFont());
    const QString text = Text(utf8);
    const QRect box = painter.boundingRect(QRect(x, y, 1 << 16, 1 << 12), kTextFlags, text);
    if (mode_ == kDCOpaque) painter.fillRect(box, FromColorref(background_));
    painter.setPen(FromColorref(text_));
    painter.drawText(box, kTextFlags, text);
    return true;
  }

  int TextWidth(const std::string& utf8) override {
    if (!CanDrawText()) return 0;
    return QFontMetrics(SelectedFont()).boundingRect(QRect(0, 0, 1 << 16, 1 << 12), kTextFlags, Text(utf8)).width();
  }

  QPainter* Painter() override { return &Paint(); }

 private:
  static constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;

  static bool CanDrawText() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }
  static QString Text(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  }
  QFont SelectedFont() const {
    QFont font = font_.face.empty() ? QGuiApplication::font() : QFont(QString::fromStdString(font_.face));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(font_.weight, 100, 900)));
    SetGdiHeight(&font, font_.height);
    return font;
  }

  QPainter& Paint() {
    if (!painter_) {
      image_ = QImage(bits_, width_, height_, pitch_, format_);
      painter_ = std::make_unique<QPainter>(&image_);
    }
    return *painter_;
  }

  uint8_t* const bits_;
  const int width_;
  const int height_;
  const int pitch_;
  const QImage::Format format_;
  QImage image_;
  std::unique_ptr<QPainter> painter_;  // ended before the image goes
  uint32_t text_ = 0x000000;
  uint32_t background_ = 0xFFFFFF;
  int mode_ = kDCOpaque;
  DCFont font_;
};

}  // namespace

std::unique_ptr<SurfaceDC> MakeSurfaceDC(uint8_t* bits, int width, int height, int pitch, SurfaceKind kind) {
  const QImage::Format format = ImageFormat(kind);
  if (format == QImage::Format_Invalid || !bits) return nullptr;
  return std::make_unique<QtSurfaceDC>(bits, width, height, pitch, format);
}

}  // namespace vimra
