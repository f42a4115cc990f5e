// Small helpers the user and log windows share.
#pragma once

#include <QPoint>
#include <QString>

class QMouseEvent;
class QWidget;

namespace vimra {

// Language text `id` for a widget.
QString LangText(int id);
// An OK box (AppMessageBox) with language text `id`.
void ShowLangMessage(int id);

// Moves a window by a press and drag on a part that acts as its caption
// bar: through the window manager where it can, else by hand.
class WindowDrag {
 public:
  void Press(QWidget* window, QMouseEvent* event);
  void Move(QWidget* window, QMouseEvent* event);

 private:
  QPoint offset_;
};

}  // namespace vimra
