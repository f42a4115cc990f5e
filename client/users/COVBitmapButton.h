// The client's picture button: normal, pressed, focused and disabled
// pictures, each drawn in its state when it is set, the normal one
// otherwise. Without a normal picture it is drawn as a plain push button
// with its text, so a missing skin never leaves a blank spot.
#pragma once

#include <QAbstractButton>
#include <QPixmap>

namespace vimra {

class COVBitmapButton : public QAbstractButton {
 public:
  explicit COVBitmapButton(QWidget* parent = nullptr);

  void SetPictures(const QPixmap& normal, const QPixmap& pressed, const QPixmap& focused = QPixmap(),
                   const QPixmap& disabled = QPixmap());

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap normal_, pressed_, focused_, disabled_;
};

}  // namespace vimra
