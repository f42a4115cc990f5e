// A page of the frame's two docking bars (work bar, file bar): a widget
// whose caption, the text of its tab, changes with its content.
// User-interface thread only.
#pragma once

#include <QWidget>

namespace vimra::replayer {

class PlayerPage : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  const QString& Caption() const { return caption_; }

 signals:
  void captionChanged(const QString& caption);

 protected:
  void SetCaption(const QString& caption) {
    caption_ = caption;
    emit captionChanged(caption);
  }

 private:
  QString caption_;
};

}  // namespace vimra::replayer
